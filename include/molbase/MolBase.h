// Library start-up: the global tables, MolBaseInit, the version text and the date of PDB headers.
#ifndef MOLBASE_MOLBASE_H
#define MOLBASE_MOLBASE_H

#include "molbase/AbstractResidue.h"
#include "molbase/AtomType.h"
#include "molbase/CPoint3D.h"
#include "molbase/CTransfo.h"
#include "molbase/ResidueType.h"
#include "molbase/Superposition.h"

#include <map>
#include <ostream>
#include <set>
#include <vector>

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

// The user that written files record: LOGNAME, or "anonymous" when it is unset or empty.
const char* get_user_name();

// ---- RMSD and least-squares superposition ----------------------------------

// RMSD of the first a.size() atoms of a and b as they stand (paired by rank, types not
// compared). b must be at least as long as a (CFatalIntLibException otherwise); an empty a
// gives a result that is not a number.
float rmsd(const std::vector<AbstractResidue::ResidueIterator>& a,
           const std::vector<AbstractResidue::ResidueIterator>& b);
// RMSD of two ranges walked in step. Paired atoms of different types, or ranges of different
// lengths, throw CFatalIntLibException.
float rmsd(const AbstractResidue::ResidueIterator& begin1,
           const AbstractResidue::ResidueIterator& end1,
           const AbstractResidue::ResidueIterator& begin2,
           const AbstractResidue::ResidueIterator& end2);
float rmsd(const AbstractResidue::ResidueConstIterator& begin1,
           const AbstractResidue::ResidueConstIterator& end1,
           const AbstractResidue::ResidueConstIterator& begin2,
           const AbstractResidue::ResidueConstIterator& end2);

// The second half of the superposition (Kabsch, through the eigenvectors of R^T R): the
// centroids c1 and c2, the correlation matrix R (row by row; rows index the coordinates of the
// second set, columns those of the first), half the sum of squares about the centroids E0 and
// the number of pairs n. Gives the RMSD after superposition and, when out is not null, the
// transform p -> U (p - c1) + c2 that superposes the first set onto the second. U is always a
// proper rotation; a mirror image is told by the sign of the third singular value.
float __rmsd_with_align_aux(CPoint3D& c1, CPoint3D& c2, double* R, double E0, int n,
                            CTransfo* out);

// Eigenvalues d (unsorted) and eigenvectors v (as columns, row by row) of the symmetric n x n
// matrix a, by cyclic Jacobi rotations (at most 50 sweeps); nrot counts the rotations. The
// upper triangle of a is destroyed.
void jacobi(double* a, int n, double* d, double* v, int* nrot);
// One rotation on a[i][j] and a[k][l] of the n x n matrix a.
void jacobi_rotate(double* a, int i, int j, int k, int l, int n, double s, double tau);

namespace molbase_detail {
// The superposition over n pairs of points given as x, y, z triples.
float alignedRmsd(const float* a, const float* b, int n, CTransfo* out);
// Per-thread room for the gathered coordinates, so that repeated superpositions allocate
// nothing.
CGatheredAtoms& alignScratch(int which);
} // namespace molbase_detail

// RMSD after the optimal rigid superposition of the atoms of the first range onto their
// partners in the second (paired in order until either range ends; types not compared). When
// out is not null it receives the superposing transform: applied to an atom of the first range
// it gives the position that best matches its partner. Fewer than three well-spread atoms give
// a meaningless superposition. The ranges hold atom iterators (pointers into arrays of
// AbstractResidue::ResidueIterator). Each atom is fetched once per call; a structure compared
// many times is better gathered once (CGatheredAtoms).
template <class It> float rmsd_with_align(It first1, It last1, It first2, It last2, CTransfo* out)
{
  CGatheredAtoms& a = molbase_detail::alignScratch(0);
  CGatheredAtoms& b = molbase_detail::alignScratch(1);
  a.Clear();
  b.Clear();
  for (; first1 != last1 && first2 != last2; ++first1, ++first2) {
    const CPoint3D& p = **first1;
    const CPoint3D& q = **first2;
    a.Add(p.x, p.y, p.z);
    b.Add(q.x, q.y, q.z);
  }
  a.Finish();
  b.Finish();
  return AlignedRmsd(a, b, out);
}

#endif
