// Cycle constraints: the step from one holder residue to another, repeated, comes back to its
// start after exactly a given number of steps.
#ifndef TESSEL_CCYCLECST_H
#define TESSEL_CCYCLECST_H

#include "tesselgen/CConstraint.h"

// With S the placement of mResB in the frame of mResA, passes when the translation of S^n
// (n = mRepeat) is at most mCutoff Å and no smaller power comes back that close. mBest keeps
// the smallest translation of S^n seen, across evaluations and status files.
class CCycleCst : public CConstraint {
public:
  // The largest float: no translation seen yet.
  static constexpr float kNoBest = 3.4028235e38f;

  // For the factory: Read fills it.
  CCycleCst() = default;
  CCycleCst(Model::model_iterator resA, Model::model_iterator resB, int repeat, float cutoff);

  // Nothing to look up.
  void Init() override;
  // Lowers mBest. A repeat count of 0 or less cannot close: every evaluation fails.
  bool Evaluate() override;
  ResidueSet GetResidues() const override;
  void Report(std::ostream& os) const override;
  void GlobalReport(std::ostream& os) const override;
  void Display(std::ostream& os, int n) const override;
  std::ostream& Dump(std::ostream& os) const override;
  void Write(oBinstream& os) const override;
  // The residues must be in the holder (else CLibException).
  void Read(iBinstream& is, CResHolder& holder) override;

  int GetRepeat() const { return mRepeat; }
  float GetCutoff() const { return mCutoff; }
  float GetBest() const { return mBest; }

  // Class-wide counts of evaluations and failures, over every cycle constraint.
  inline static int sCalls = 0;
  inline static int sFailures = 0;

private:
  Model::model_iterator mResA;
  Model::model_iterator mResB;
  int mRepeat = 0;
  float mCutoff = 0;
  float mBest = 0;
};

#endif
