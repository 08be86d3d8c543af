// Clash constraints: no atom of one holder residue too close to an atom of another, by a fixed
// distance or by van der Waals radii, and their maker for every residue pair of a generator.
#ifndef TESSEL_CCLASHCST_H
#define TESSEL_CCLASHCST_H

#include "tesselgen/CConstraint.h"

#include "molbase/AbstractResidue.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class CFragGen;

// The atoms of one residue that clash tests read: C1' and the atoms the set accepts, held in
// the residue's frame once per conformation and placed, all of them side by side, once per
// placement, with a sphere that holds the tested atoms. Shared by the constraints of one
// residue and one atom set (GenerateClashCsts), so that each placement is read once.
class ClashAtoms {
public:
  static constexpr std::size_t kLanes = 4;

  // Takes the set.
  ClashAtoms(Model::model_iterator residue, AtomSet* set);
  // Collects the atoms the set accepts (in the residue's order) and C1'; true when C1' is
  // there. Collecting again after the residue changed its atoms is allowed.
  bool Collect();
  // The placed atoms as the residue now stands, with the radii in vdw_distance mode.
  void Update(bool vdw)
  {
    if (mStamp != mResidue->stamp() || (vdw && !mRadii))
      Refresh(vdw);
  }
  // The placed sphere; after Update.
  void UpdateSphere()
  {
    if (mSphereStamp != mStamp)
      RefreshSphere();
  }

  // The position among the tested atoms of the atom of that type, Count() when absent.
  std::size_t PositionOf(const t_Atom* type) const;
  // The tested atoms: their count, and their placed coordinates and radii, which run on with
  // atoms too far away to clash with any to a whole number of kLanes.
  std::size_t Count() const { return mIndices.size(); }
  std::size_t Padded() const { return (Count() + kLanes - 1) / kLanes * kLanes; }
  const float* X() const { return mX.data() + 1; }
  const float* Y() const { return mY.data() + 1; }
  const float* Z() const { return mZ.data() + 1; }
  const float* R() const { return mR.data() + 1; }
  // C1' as placed.
  float RefX() const { return mX[0]; }
  float RefY() const { return mY[0]; }
  float RefZ() const { return mZ[0]; }

  // The least and the largest radius (vdw_distance); the placed sphere: its centre and a
  // radius widened by what rounding can take from it.
  float mMinR = 0, mMaxR = 0;
  float mCX = 0, mCY = 0, mCZ = 0, mReach = 0;

private:
  void ReadLocal(bool vdw);
  void Refresh(bool vdw);
  void RefreshSphere();

  Model::model_iterator mResidue;
  std::unique_ptr<AtomSet> mSet;
  // The residue's storage indices of the tested atoms, and of C1' (kEnd when absent).
  std::vector<unsigned> mIndices;
  unsigned mRef = 0;
  // Slot 0 is C1', slots 1 to Count() the tested atoms, the rest padding; the local atoms,
  // the placed ones, the radii (0 for padding).
  std::vector<float> mLocalX, mLocalY, mLocalZ;
  std::vector<float> mX, mY, mZ, mR;
  // The residue's stamps at which the placed atoms and the sphere were made, and its local
  // stamp at which the local atoms were read.
  std::uint64_t mStamp = 0, mSphereStamp = 0, mLocalStamp = 0;
  bool mRadii = false;
  // The sphere in the residue's frame.
  CPoint3D mLocalCentre;
  float mLocalRadius = 0;
};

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
  friend void GenerateClashCsts(float, CFragGen*, AtomSet*, bool, float, PendingConstraints&);

  // Collects the atoms of both residues (again) into atom blocks of their own unless blocks
  // are shared already, and the bonded pairs; true when both C1' atoms are there.
  bool Collect();
  // Whether the pair of tested atoms a of mResA and b of mResB is one of mBonded.
  bool Bonded(std::size_t a, std::size_t b) const;
  // The atom test of the two blocks, the residue pre-tests passed.
  bool PairsClash(const ClashAtoms& a, const ClashAtoms& b) const;

  Model::model_iterator mResA;
  Model::model_iterator mResB;
  AtomSet* mAtomSet;
  bool mVdwDistance = false;
  // The tested atoms of each residue; shared with the other constraints of the residue made
  // with it (GenerateClashCsts) and with copies.
  std::shared_ptr<ClashAtoms> mAtomsA;
  std::shared_ptr<ClashAtoms> mAtomsB;
  // Positions among the tested atoms of A and of B of the pairs across the link of consecutive
  // residues.
  std::vector<std::pair<std::size_t, std::size_t>> mBonded;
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
