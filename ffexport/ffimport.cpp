// ffimport: gives a LEaP-named PDB file back the residue identifiers of the file that ffexport
// read, through the correspondence file that ffexport wrote in the current directory.
#include "leapfiles.h"

#include "molbase/AbstractResidue.h"
#include "molbase/CResId.h"
#include "molbase/Model.h"
#include "molbase/MolBase.h"
#include "molbase/Pdbstream.h"

#include <cerrno>
#include <fstream>
#include <iostream>
#include <map>

namespace {

const char* const kProgram = "ffimport";
const char* const kSource = "ffexport/ffimport.cpp";

} // namespace

int main(int argc, char** argv)
{
  MolBaseInit();
  if (argc != 3) {
    std::cerr << "Usage: ffimport <inPdb> <outPdb>" << std::endl;
    return 1;
  }
  const char* inName = argv[1];
  const char* outName = argv[2];

  std::cout << "Working on: [" << inName << "]" << std::endl;
  izfPdbstream in;
  in.open(inName, binmode::in);
  if (in.fail()) {
    leap::printFileNotFound(kSource, inName);
    return 1;
  }
  Model model;
  in >> model;

  // LEaP-side identifier -> identifier before export.
  std::map<CResId, CResId> idMap;
  std::ifstream corresp(leap::kCorrespFile);
  if (!corresp) {
    std::cerr << kProgram << ": Can't read file \"" << leap::kCorrespFile
              << "\" in the current directory (written there by ffexport)" << std::endl;
    return 1;
  }
  if (!leap::readCorrespondence(corresp, idMap)) {
    std::cerr << kProgram << ": Word longer than " << leap::kWordSize - 1 << " characters in \""
              << leap::kCorrespFile << "\"" << std::endl;
    return 1;
  }

  ofPdbstream out;
  out.open(outName, binmode::out);
  if (!out.is_open() || !out) {
    leap::printCantWrite(kProgram, outName, errno);
    return 1;
  }
  for (AbstractResidue& residue : model) {
    const CResId leapId = residue;
    if (idMap.find(leapId) == idMap.end())
      std::cerr << kProgram << ": Residue " << leapId << " is not listed in \""
                << leap::kCorrespFile << "\"; written as " << CResId() << std::endl;
    residue = idMap[leapId];
    out << residue;
  }
  // The closing of an ofPdbstream would add END; LEaP-side files go back without it, so the
  // stream is only flushed here and closed by its destructor.
  out.flush();
  if (!out) {
    leap::printCantWrite(kProgram, outName, 0);
    return 1;
  }
  return 0;
}
