// Library start-up: the global tables, MolBaseInit, the version text and the date of PDB headers.
#ifndef MOLBASE_MOLBASE_H
#define MOLBASE_MOLBASE_H

#include "molbase/AtomType.h"
#include "molbase/ResidueType.h"

#include <map>
#include <ostream>
#include <set>

// Ideal bond lengths (Å) by pair of atom types, stored under both orders.
typedef std::map<t_Atom*, std::map<t_Atom*, float, less_atom_type>, less_atom_type> AtomicBondMap;
extern AtomicBondMap gAtomicBond;

// The residue types that have per-type atom sets, in their order.
// clang-format off
#define MOLBASE_ATOM_SET_RESIDUES(X)                                                               \
  X(dA)                                                                                            \
  X(rA) X(dC) X(rC) X(dG) X(rG) X(dT) X(rU) X(ALA) X(ARG) X(ASN) X(ASP) X(CYS) X(GLN) X(GLU)       \
      X(GLY) X(HIS) X(ILE) X(LEU) X(LYS) X(MET) X(PHE) X(PRO) X(SER) X(THR) X(TRP) X(TYR) X(VAL)

// The obligatory and optional atom types of each of those residue types.
typedef std::set<t_Atom*, less_atom_type> AtomTypeSet;
#define MOLBASE_DECLARE_SETS(t) extern AtomTypeSet g##t##OblAtomSet;
MOLBASE_ATOM_SET_RESIDUES(MOLBASE_DECLARE_SETS)
#undef MOLBASE_DECLARE_SETS
#define MOLBASE_DECLARE_SETS(t) extern AtomTypeSet g##t##OptAtomSet;
MOLBASE_ATOM_SET_RESIDUES(MOLBASE_DECLARE_SETS)
#undef MOLBASE_DECLARE_SETS

// Sets table[a][b] and table[b][a] to length, overwriting a length already there.
void atomicBondSymetricInsertion(t_Atom* a, t_Atom* b, AtomicBondMap& table, float length);
// Fills gAtomicBond with the ideal lengths of the nucleotide backbone and glycosidic bonds.
void setAtomicGeometry();
// Fills the 56 per-type atom sets; a second call changes nothing.
void setAtomSets();

// Makes the 166 atom types and the 40 residue types in their fixed order, then fills the
// per-type atom sets and gAtomicBond. Every program calls it first; before it every singleton
// is null. A second call changes nothing.
void MolBaseInit();

// Writes the library's version text to standard output and returns that stream.
std::ostream& MolBase_version();

// Today's local date as "YYYY/MM/DD" into buf (at least 16 characters); returns buf.
char* get_current_time(char* buf);

#endif
