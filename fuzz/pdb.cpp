// PDB text read as residues, as one model and as a molecule, then validated and written back.
#include "FuzzSupport.h"

#include "molbase/CException.h"
#include "molbase/CResidue.h"
#include "molbase/Model.h"
#include "molbase/Pdbstream.h"

#include <memory>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  fuzz::StartUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  std::ostringstream sink;
  try {
    fuzz::InputBuffer text(data, size);
    iPdbstream in(&text);
    std::vector<std::unique_ptr<Residue>> residues;
    while (!in.eof() && !in.IsEND()) {
      auto r = std::make_unique<Residue>();
      in >> *r;
      if (!r->empty())
        residues.push_back(std::move(r));
    }
    oPdbstream out(sink.rdbuf());
    for (const auto& r : residues)
      out << *r;
  } catch (const CException&) {
  }
  try {
    fuzz::InputBuffer text(data, size);
    iPdbstream in(&text);
    Model model;
    in >> model;
    // Validation as cladon does it: the modified nucleotides of a chain kept.
    model.validate(model.chainModifiedNucleotides());
    oPdbstream out(sink.rdbuf());
    out << model;
  } catch (const CException&) {
  }
  try {
    fuzz::InputBuffer text(data, size);
    iPdbstream in(&text);
    Molecule molecule;
    in >> molecule;
    for (Model* m : molecule)
      m->validate();
    oPdbstream out(sink.rdbuf());
    out << molecule;
  } catch (const CException&) {
  }
  return 0;
}
