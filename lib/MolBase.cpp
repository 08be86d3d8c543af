// Library start-up: the global tables in their order of building, MolBaseInit and the version text.
#include "molbase/MolBase.h"

#include <ctime>
#include <iostream>

AtomicBondMap gAtomicBond;
// The registries and the types they hold live to the very end of the process.
MiscAtomMap& gMiscAtomString = *new MiscAtomMap;
MiscResidueMap& gMiscResidueString = *new MiscResidueMap;

#define MOLBASE_DEFINE_SETS(t) AtomTypeSet g##t##OblAtomSet;
MOLBASE_ATOM_SET_RESIDUES(MOLBASE_DEFINE_SETS)
#undef MOLBASE_DEFINE_SETS
#define MOLBASE_DEFINE_SETS(t) AtomTypeSet g##t##OptAtomSet;
MOLBASE_ATOM_SET_RESIDUES(MOLBASE_DEFINE_SETS)
#undef MOLBASE_DEFINE_SETS

void MolBaseInit()
{
  if (a_NucleicAcid)
    return;
  MakeAtomTypes();
  MakeResidueTypes();
  setAtomSets();
  setAtomicGeometry();
}

std::ostream& MolBase_version()
{
  return std::cout << "molbase 1.3\n"
                   << "  molecular types, residues, PDB and binary streams for RNA modelling\n"
                   << "  166 atom types, 40 residue types\n";
}

char* get_current_time(char* buf)
{
  std::time_t now = std::time(nullptr);
  std::tm local;
  localtime_r(&now, &local);
  std::strftime(buf, 16, "%Y/%m/%d", &local);
  return buf;
}
