// ffimport: gives a LEaP-named PDB file back the residue identifiers of the file that ffexport
// read, through the correspondence file that ffexport wrote in the current directory.
#include "leapfiles.h"

#include "molbase/AbstractResidue.h"
#include "molbase/CException.h"
#include "molbase/CResId.h"
#include "molbase/Model.h"
#include "molbase/MolBase.h"
#include "molbase/Pdbstream.h"

#include <cerrno>
#include <exception>
#include <fstream>
#include <getopt.h>
#include <iostream>
#include <map>

namespace {

const char* const kProgram = "ffimport";
const char* const kSource = "ffexport/ffimport.cpp";

void usage(std::ostream& os)
{
  os << "Usage: ffimport [-h] <inPdb> <outPdb>" << std::endl;
}

int run(const char* inName, const char* outName);

} // namespace

int main(int argc, char** argv)
{
  MolBaseInit();
  int c;
  while ((c = getopt(argc, argv, "h")) != -1) {
    if (c == 'h') {
      usage(std::cout);
      return 0;
    }
    usage(std::cerr);
    return 1;
  }
  if (argc - optind != 2) {
    usage(std::cerr);
    return 1;
  }
  try {
    return run(argv[optind], argv[optind + 1]);
  } catch (const CException& e) {
    std::cout.flush();
    std::cerr << kProgram << ": " << e << std::endl;
    return 1;
  } catch (const std::exception& e) {
    // Caught here so that the staged outputs are removed on the way out.
    std::cout.flush();
    std::cerr << kProgram << ": " << e.what() << " (converting " << argv[optind] << ")"
              << std::endl;
    return 1;
  }
}

namespace {

int run(const char* inName, const char* outName)
{
  std::cout << "Working on: [" << inName << "]" << std::endl;
  izfPdbstream in;
  in.open(inName, binmode::in);
  if (in.fail()) {
    leap::printUnreadable(kSource, in);
    return 1;
  }
  Model model;
  in >> model;
  in.RequireAtomRecords();

  // LEaP-side identifier -> identifier before export.
  std::map<CResId, CResId> idMap;
  std::ifstream corresp(leap::kCorrespFile);
  if (!corresp) {
    std::cerr << kProgram << ": Can't read file \"" << leap::kCorrespFile
              << "\" in the current directory (written there by ffexport)" << std::endl;
    return 1;
  }
  if (!leap::readCorrespondence(corresp, idMap, kProgram))
    return 1;
  if (idMap.empty()) {
    std::cerr << kProgram << ": \"" << leap::kCorrespFile
              << "\" in the current directory lists no residue" << std::endl;
    return 1;
  }

  // A residue that the correspondence does not know would come back under no identifier of
  // the original: the whole file is refused before anything is written.
  for (const AbstractResidue& residue : model) {
    const CResId& leapId = residue;
    if (idMap.find(leapId) == idMap.end()) {
      std::cerr << kProgram << ": Residue " << leapId << " of " << inName << " is not listed in \""
                << leap::kCorrespFile << "\"" << std::endl
                << "  (the correspondence must be the one ffexport wrote with this file)"
                << std::endl;
      return 1;
    }
  }

  // Written beside the output and put in its place only when complete.
  StagedOutput outFile(outName);
  ofPdbstream out;
  if (outFile.ready())
    out.open(outFile.path(), binmode::out);
  if (!outFile.ready() || !out.is_open() || !out) {
    leap::printCantWrite(kProgram, outName, errno);
    return 1;
  }
  for (AbstractResidue& residue : model) {
    residue = idMap.find(residue)->second;
    out << residue;
  }
  // The closing of an ofPdbstream would add END; LEaP-side files go back without it, so the
  // stream is only flushed here and closed by its destructor.
  out.flush();
  if (!out) {
    leap::printCantWrite(kProgram, outName, 0);
    return 1;
  }
  if (!outFile.commit()) {
    leap::printCantWrite(kProgram, outName, errno);
    return 1;
  }
  return 0;
}

} // namespace
