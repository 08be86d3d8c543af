// Clash constraints: no atom of one holder residue too close to an atom of another, by a fixed
// distance or by van der Waals radii, and their maker for every residue pair of a generator.
#ifndef TESSEL_CCLASHCST_H
#define TESSEL_CCLASHCST_H

#include "tesselgen/CConstraint.h"

#include "molbase/AbstractResidue.h"

#include <cstddef>
#include <utility>
#include <vector>

class CFragGen;

// Rejects a placement where an atom of mResA, among those that mAtomSet accepts, comes too
// close to such an atom of mResB: closer than d (fixed_distance), or closer than the sum of the
// two radii plus the margin (vdw_distance). Residues whose C1' atoms are d + 15 Å apart or more
// are not examined. When one residue follows the other in its chain, the atoms bonded across
// their O3'-P link or two bonds apart (O3'-P, C3'-P, O3'-OP1, O3'-OP2, O3'-O5') never clash:
// which residues follow each other comes from their identifiers, so records do not carry it.
class CClashCst : public CConstraint {
public:
  // For the factory: every atom, fixed_distance, margin 1.
  CClashCst();
  // Takes the set (null gives every atom). The atoms are collected by Init.
  CClashCst(Model::model_iterator resA, Model::model_iterator resB, float d, AtomSet* set, bool vdw,
            float margin);
  CClashCst(const CClashCst& other);
  CClashCst& operator=(const CClashCst& other);
  ~CClashCst() override;

  // Collects the atoms of both residues and their C1' atoms, once. A residue without C1'
  // throws CIntLibException "Bad flag!"; the constraint stays ready and fails every
  // evaluation.
  void Init() override;
  // False at the first clashing pair; a pair exactly at the limit does not clash.
  bool Evaluate() override;
  ResidueSet GetResidues() const override;
  void Report(std::ostream& os) const override;
  void GlobalReport(std::ostream& os) const override;
  void Display(std::ostream& os, int n) const override;
  std::ostream& Dump(std::ostream& os) const override;
  void Write(oBinstream& os) const override;
  // The residues must be in the holder and the set readable (else CLibException); the atoms are
  // collected again. A residue without C1' is reported on gOut and fails every evaluation.
  void Read(iBinstream& is, CResHolder& holder) override;

  bool IsVdw() const { return mVdwDistance; }
  float GetDistSq() const { return mDistSq; }
  float GetFarSq() const { return mFarSq; }
  float GetMargin() const { return mMargin; }
  const AtomSet* GetAtomSet() const { return mAtomSet; }

  // Class-wide counts of evaluations and failures, over every clash constraint.
  inline static int sCalls = 0;
  inline static int sFailures = 0;

private:
  // Fills the atom lists and the bonded pairs, replacing what they held.
  void Collect();
  // Whether the pair of mAtomsA[a] and mAtomsB[b] is one of mBonded.
  bool Bonded(std::size_t a, std::size_t b) const;

  Model::model_iterator mResA;
  Model::model_iterator mResB;
  AtomSet* mAtomSet;
  bool mVdwDistance = false;
  std::vector<AbstractResidue::ResidueIterator> mAtomsA;
  std::vector<AbstractResidue::ResidueIterator> mAtomsB;
  // Positions in mAtomsA and mAtomsB of the atom pairs across the link of consecutive residues.
  std::vector<std::pair<std::size_t, std::size_t>> mBonded;
  AbstractResidue::ResidueIterator mRefA;
  AbstractResidue::ResidueIterator mRefB;
  float mDistSq = 0;
  float mFarSq = 0;
  float mMargin = 1.0f;
  // Both C1' atoms were found; an unresolved constraint is never measured.
  bool mResolved = false;
};

// Appends to out one constraint for every pair of residues of the generator (i before j in
// identifier order), each with a copy of the set, which the call takes over and deletes.
// Writes "Generated <count> residue clash cst." on gOut (level 3).
void GenerateClashCsts(float d, CFragGen* generator, AtomSet* set, bool vdw, float margin,
                       PendingConstraints& out);

#endif
