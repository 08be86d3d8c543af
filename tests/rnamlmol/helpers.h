// Test helpers for the molecule reader and writer: documents and PDB fragments in scratch
// files, molecules read from them, and atom lists to compare.
#ifndef TESTS_RNAMLMOL_HELPERS_H
#define TESTS_RNAMLMOL_HELPERS_H

#include "../rnamlcxx/helpers.h"

#include "rnamlmol/RnamlReader.h"
#include "rnamlmol/RnamlWriter.h"

#include "molbase/CAtom.h"
#include "molbase/CResidue.h"
#include "molbase/Model.h"
#include "molbase/Pdbstream.h"

#include <memory>
#include <string>
#include <vector>

// The molecules of a document, read in order until read gives null.
inline std::vector<std::unique_ptr<Molecule>> readAll(const char* path, std::string* err = nullptr)
{
  std::vector<std::unique_ptr<Molecule>> out;
  std::string e = stderrOf([&] {
    RnamlReader reader(path);
    while (Molecule* m = reader.read())
      out.emplace_back(m);
    EXPECT_EQ(reader.read(), nullptr);
  });
  if (err != nullptr)
    *err = e;
  return out;
}

inline std::unique_ptr<Molecule> readPdb(const std::string& path)
{
  auto m = std::make_unique<Molecule>();
  izfPdbstream in(path.c_str());
  in >> *m;
  return m;
}

// The atoms a written base holds: pseudo-atoms and lone pairs left out.
inline std::vector<CAtom> writtenAtoms(const AbstractResidue& r)
{
  std::vector<CAtom> out;
  for (auto it = r.begin(new no_pse_lp_atom_set); it != r.end(); ++it)
    out.push_back(*it);
  return out;
}

inline int countOf(const std::string& text, const std::string& piece)
{
  int n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
    ++n;
  return n;
}

#endif
