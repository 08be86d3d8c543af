// ffexport: a nucleic-acid PDB file in the naming of the AMBER LEaP program, the residue
// correspondence file, and base pairs turned into AMBER restraint namelists.
#include "leapfiles.h"

#include "molbase/AbstractResidue.h"
#include "molbase/CException.h"
#include "molbase/CResId.h"
#include "molbase/Model.h"
#include "molbase/MolBase.h"
#include "molbase/Pdbstream.h"

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <getopt.h>
#include <iostream>
#include <map>
#include <memory>
#include <vector>

namespace {

const char* const kProgram = "ffexport";
const char* const kSource = "ffexport/ffexport.cpp";

// Largest O3'(i)-P(i+1) distance (Angstroms) at which residue i+1 continues the strand of
// residue i. Bonded O3'-P is about 1.6; 2.0 is the adjacency distance used elsewhere in the
// package. 0 would link nothing and turn every residue into a 5' end without its phosphate.
float adjacencyCutoff = 2.0f;

std::vector<const char*> gFiles;

void usage(std::ostream& os)
{
  os << "Usage: ffexport [-hv] [-d distance] <inPdb> <outPdb> [<inRest> <outRest>]" << std::endl;
}

void version()
{
  std::cout << "ffexport"
            << " "
            << "4.0"
            << " ("
            << "Mar 31 2004"
            << ")" << std::endl;
  MolBase_version();
}

// The option loop. Returns -1 to go on, else the exit status; the positional arguments are
// left in gFiles.
int getOptions(int argc, char** argv)
{
  int c;
  while ((c = getopt(argc, argv, "hvd:")) != -1) {
    switch (c) {
    case 'h':
      usage(std::cout);
      return 0;
    case 'v':
      version();
      return 0;
    case 'd': {
      char* end = nullptr;
      errno = 0;
      float value = std::strtof(optarg, &end);
      if (end == optarg || *end != '\0' || errno == ERANGE || value != value) {
        std::cerr << kProgram << ": -d needs a distance in Angstroms, not \"" << optarg << "\""
                  << std::endl;
        return 1;
      }
      adjacencyCutoff = value;
      std::cout << "Using O3'-P distance equal or below " << adjacencyCutoff
                << " as adjacency criterion." << std::endl;
      break;
    }
    default:
      usage(std::cerr);
      return 1;
    }
  }
  gFiles.assign(argv + optind, argv + argc);
  if (gFiles.size() != 2 && gFiles.size() != 4) {
    usage(std::cerr);
    return 1;
  }
  return -1;
}

// One hydrogen bond of a canonical pair, by the base letters of its two residues. The atom
// types are reached through their singleton variables, which MolBaseInit fills.
struct HBondRestraint {
  char donorBase;
  t_Atom** donor;
  t_Atom** hydrogen;
  t_Atom** acceptor;
};

struct CanonicalPair {
  char first;       // base of the first residue of the listed pair
  char second;      // base of the second
  const char* kind; // "WC" or "Wobble"
  const HBondRestraint* bonds;
  unsigned bondCount;
};

const HBondRestraint kCGBonds[] = {
    {'C', &a_N4, &a_2H4, &a_O6},
    {'G', &a_N2, &a_2H2, &a_O2},
    {'G', &a_N1, &a_H1, &a_N3},
};
const HBondRestraint kAUBonds[] = {
    {'A', &a_N6, &a_1H6, &a_O4},
    {'U', &a_N3, &a_H3, &a_N1},
};
const HBondRestraint kGUBonds[] = {
    {'G', &a_N1, &a_H1, &a_O2},
    {'U', &a_N3, &a_H3, &a_O6},
};

// Tried in this order; the first match gives the restraints.
const CanonicalPair kCanonicalPairs[] = {
    {'C', 'G', "WC", kCGBonds, 3},     {'G', 'C', "WC", kCGBonds, 3},
    {'A', 'U', "WC", kAUBonds, 2},     {'U', 'A', "WC", kAUBonds, 2},
    {'G', 'U', "Wobble", kGUBonds, 2}, {'U', 'G', "Wobble", kGUBonds, 2},
};

// Whether the type is of that base, in its generic, RNA or DNA form.
bool hasBase(const t_Residue* t, char base)
{
  switch (base) {
  case 'A':
    return t->is_A();
  case 'C':
    return t->is_C();
  case 'G':
    return t->is_G();
  case 'U':
    return t->is_U();
  }
  return false;
}

// A distance restraint and an angle restraint for one hydrogen bond between residue p (donor
// D and hydrogen H) and residue q (acceptor A).
void dumpHBondRestraint(leap::OutputFile& out, const CResId& p, const CResId& q, const t_Atom* D,
                        const t_Atom* H, const t_Atom* A)
{
  const char* ps = p;
  const char* qs = q;
  out.print(" &rst iresid=1,\n");
  out.print("      iat(1)=%s, iat(2)=%s,\n", ps, qs);
  out.print("      atnam(1)= '%s', atnam(2)= '%s',\n", D->getAmberRep(), A->getAmberRep());
  out.print("      r1= 1.0, r2= 1.5, r3= 3.0, r4= 5.0,\n");
  out.print("      rk2=0.0, rk3=32.0\n");
  out.print(" &end\n");
  out.print(" &rst iresid=1,\n");
  out.print("      iat(1)=%s, iat(2)=%s, iat(3)=%s,\n", ps, ps, qs);
  out.print("      atnam(1)= '%s', atnam(2)= '%s', atnam(3)= '%s',\n", D->getAmberRep(),
            H->getAmberRep(), A->getAmberRep());
  out.print("      r1= 150, r2= 170, r3= 190, r4= 210,\n");
  out.print("      rk2=20.0, rk3=20.0\n");
  out.print(" &end\n");
}

// Removes the hydrogens and gives O2' an uncatalogued type that the writer prints as "O2'"
// (the catalogued type prints "O2*", which LEaP does not know).
void cleanResidueAtoms(AbstractResidue& residue)
{
  std::vector<t_Atom*> hydrogens;
  for (AbstractResidue::ResidueIterator it = residue.begin(); it != residue.end(); ++it)
    if (it->GetType()->is_Hydrogen())
      hydrogens.push_back(it->GetType());
  for (t_Atom* t : hydrogens)
    residue.erase(t);

  AbstractResidue::ResidueIterator o2p = residue.find(a_O2p);
  if (o2p != residue.end()) {
    CAtom atom = *o2p;
    atom.SetAll(atom.x, atom.y, atom.z, GetMiscAtomType("O2'", " O2'"), atom.GetAltLoc());
    residue.erase(a_O2p);
    residue.insert(atom);
  }
}

// The LEaP residue name: R or D, the base letter, then 5, 3 or a blank.
void leapName(const t_Residue* type, char marker, char name[4])
{
  const char* typeName = *type;
  name[0] = type->is_RNA() ? 'R' : type->is_DNA() ? 'D' : '?';
  // "rA", "dT" ...: the base letter is second; a generic one-letter type gives its only letter.
  name[1] = typeName[0] != '\0' && typeName[1] != '\0' ? typeName[1] : typeName[0];
  name[2] = marker;
  name[3] = '\0';
}

// Restraint mode: every pair of the list whose residues make a canonical pair gives its
// hydrogen-bond restraints, written to restFile (the staged output of restName). Returns the
// exit status.
int writeRestraints(const char* listName, const char* restName, StagedOutput& restFile,
                    Model& model, const std::vector<t_Residue*>& inputTypes,
                    std::map<CResId, CResId>& idMap)
{
  std::ifstream list(listName);
  if (!list) {
    std::cerr << kProgram << ": Can't read file \"" << listName << "\"" << std::endl;
    return 1;
  }
  leap::OutputFile rest;
  if (!restFile.ready() || !rest.open(restFile.path())) {
    leap::printCantWrite(kProgram, restName, restFile.ready() ? rest.error() : errno);
    return 1;
  }

  leap::PairReader pairs(list, listName);
  while (pairs.next()) {
    const char* w1 = pairs.first();
    const char* w2 = pairs.second();
    std::cout << w1 << " - " << w2 << " -> ";
    CResId id1(w1);
    CResId id2(w2);
    const CResId new1 = idMap[id1];
    const CResId new2 = idMap[id2];
    Model::model_iterator r1 = model.find(new1);
    Model::model_iterator r2 = model.find(new2);
    std::cout << new1 << " - " << new2 << std::endl;
    if (r1 == model.end() || r2 == model.end()) {
      // The identifier as the list writes it: the converted one is -1 for every unknown.
      const bool first = r1 == model.end();
      std::cerr << "ffexport: Can't find residue " << (first ? w1 : w2) << " (" << listName
                << ", line " << (first ? pairs.firstLine() : pairs.secondLine()) << ") in "
                << gFiles[0] << std::endl;
      return 1;
    }
    const t_Residue* t1 = inputTypes[r1 - model.begin()];
    const t_Residue* t2 = inputTypes[r2 - model.begin()];

    const CanonicalPair* match = nullptr;
    for (const CanonicalPair& pair : kCanonicalPairs)
      if (hasBase(t1, pair.first) && hasBase(t2, pair.second)) {
        match = &pair;
        break;
      }
    if (match == nullptr) {
      std::cout << "Pairing " << t1 << ":" << id1 << " * " << t2 << ":" << id2
                << " is not canonical...  (ignored)" << std::endl;
      continue;
    }
    rest.print("\n# %c:%c %s pairing between %s and %s\n", match->first, match->second, match->kind,
               static_cast<const char*>(id1), static_cast<const char*>(id2));
    for (unsigned i = 0; i < match->bondCount; ++i) {
      const HBondRestraint& b = match->bonds[i];
      bool donorFirst = b.donorBase == match->first;
      dumpHBondRestraint(rest, donorFirst ? new1 : new2, donorFirst ? new2 : new1, *b.donor,
                         *b.hydrogen, *b.acceptor);
    }
  }

  if (pairs.refused()) {
    pairs.report(kProgram);
    return 1;
  }
  if (!rest.close()) {
    leap::printCantWrite(kProgram, restName, rest.error());
    return 1;
  }
  return 0;
}

int run()
{
  const char* inName = gFiles[0];
  const char* outName = gFiles[1];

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

  // Only nucleic acids go to LEaP; their types are kept before renaming for the pair tests.
  std::vector<t_Residue*> inputTypes;
  for (Model::model_iterator it = model.begin(); it != model.end();) {
    if (it->GetType()->is_NucleicAcid()) {
      std::cout << "n" << std::flush;
      inputTypes.push_back(it->GetType());
      ++it;
    } else {
      std::cout << "?" << std::flush;
      it = model.erase(it);
    }
  }
  std::cout << std::endl;
  if (inputTypes.empty()) {
    std::cerr << kProgram << ": File " << inName << " holds no nucleotide" << std::endl;
    return 1;
  }

  // linked[i]: residue i continues the strand of residue i - 1.
  std::vector<bool> linked;
  const AbstractResidue* previous = nullptr;
  for (const AbstractResidue& residue : model) {
    const CAtom* o3p = previous ? previous->res(a_O3p) : nullptr;
    const CAtom* p = residue.res(a_P);
    linked.push_back(o3p != nullptr && p != nullptr && (*o3p | *p) <= adjacencyCutoff);
    previous = &residue;
  }

  // Every output goes to a temporary file beside it and takes its place only once the whole
  // export has succeeded: a failed run leaves the files of the previous one as they were.
  StagedOutput pdbFile(outName);
  StagedOutput correspFile(leap::kCorrespFile);
  ofPdbstream out;
  if (pdbFile.ready())
    out.open(pdbFile.path(), binmode::out);
  if (!pdbFile.ready() || !out.is_open() || !out) {
    leap::printCantWrite(kProgram, outName, errno);
    return 1;
  }
  leap::OutputFile corresp;
  if (!correspFile.ready() || !corresp.open(correspFile.path())) {
    leap::printCantWrite(kProgram, leap::kCorrespFile,
                         correspFile.ready() ? corresp.error() : errno);
    return 1;
  }

  std::map<CResId, CResId> idMap;
  int k = 1;
  size_t i = 0;
  for (Model::model_iterator it = model.begin(); it != model.end(); ++it, ++i) {
    AbstractResidue& residue = *it;
    char marker = ' ';
    if (!linked[i]) {
      for (t_Atom* t : {a_P, a_O1P, a_O2P})
        if (residue.exists(t))
          residue.erase(t);
      marker = '5';
    } else if (i + 1 == model.size() || !linked[i + 1]) {
      marker = '3';
    }
    char name[4];
    leapName(inputTypes[i], marker, name);
    residue.setType(GetMiscResidueType(name));

    const CResId before = residue;
    const CResId after(k++, ' ', ' ');
    idMap[before] = after;
    residue = after;
    leap::writeCorrespLine(corresp, before, after);

    cleanResidueAtoms(residue);
    std::cout << name << std::endl;
  }
  if (!corresp.close()) {
    leap::printCantWrite(kProgram, leap::kCorrespFile, corresp.error());
    return 1;
  }

  for (const AbstractResidue& residue : model)
    out << residue;
  out.close();
  if (!out) {
    leap::printCantWrite(kProgram, outName, 0);
    return 1;
  }
  std::cout << std::flush;
  std::cout << "Coordinates wrote in file " << '"' << outName << '"' << "." << std::endl;

  std::unique_ptr<StagedOutput> restFile;
  if (gFiles.size() == 4) {
    restFile.reset(new StagedOutput(gFiles[3]));
    if (int status = writeRestraints(gFiles[2], gFiles[3], *restFile, model, inputTypes, idMap))
      return status;
  }
  if (!pdbFile.commit()) {
    leap::printCantWrite(kProgram, outName, errno);
    return 1;
  }
  if (!correspFile.commit()) {
    leap::printCantWrite(kProgram, leap::kCorrespFile, errno);
    return 1;
  }
  if (restFile && !restFile->commit()) {
    leap::printCantWrite(kProgram, gFiles[3], errno);
    return 1;
  }
  if (restFile)
    std::cout << "done." << std::endl;
  return 0;
}

} // namespace

int main(int argc, char** argv)
{
  MolBaseInit();
  int status = getOptions(argc, argv);
  if (status >= 0)
    return status;
  try {
    return run();
  } catch (const CException& e) {
    std::cout.flush();
    std::cerr << kProgram << ": " << e << std::endl;
    return 1;
  } catch (const std::exception& e) {
    // Caught here so that the staged outputs are removed on the way out.
    std::cout.flush();
    std::cerr << kProgram << ": " << e.what() << " (converting " << gFiles[0] << ")" << std::endl;
    return 1;
  }
}
