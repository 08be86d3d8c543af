// The backtracking generator: a structure assembled level by level, systematically or at random.
#ifndef TESSEL_CBACKTRACKFG_H
#define TESSEL_CBACKTRACKFG_H

#include "tesselgen/CFragGen.h"

#include <memory>
#include <vector>

// Attempts at one level of a random draw before it backtracks (counted from 1).
extern int gMaxRetries;
// Backtracks allowed per random draw, of each kind (counted from 1); a negative value becomes
// the number of levels of the next generator reset.
extern int gMaxBacktrackLevels;

// An ordered list of levels, each another generator with its own list of constraints, tested
// as soon as the level has placed its residues. Next enumerates every combination of the
// levels' choices depth first; RandomNext draws one placement from level 0 upwards within the
// two limits above. Both run the status check after each accepted level.
class CBacktrackFG : public CFragGen {
public:
  // No levels, at no level: Next is false until Reset.
  CBacktrackFG();
  explicit CBacktrackFG(const char* name);
  // Same levels and the same level constraints; the copy starts as not probabilistic.
  CBacktrackFG(const CBacktrackFG& other);
  // Leaves the target's probabilistic flag as it was.
  CBacktrackFG& operator=(const CBacktrackFG& other);
  ~CBacktrackFG() override;

  std::vector<CFragGen*> GetAllFGs() override;
  ResidueSet GetResidues() const override;
  ResidueSet GetNeededResidues() const override;
  ResidueSet GetPlacedResidues() const override;
  // A constraint goes to the first level at which the levels so far cover its residues: to
  // that level's generator when it takes it, else to that level's list.
  bool AcceptConstraint(CConstraint* c) override;
  void DistributeConstraints(PendingConstraints& pending) override;
  void Init() override;
  void Reset() override;
  bool Next() override;
  bool RandomNext() override;
  void Reposition() override;
  double GetStructureBound() const override;
  bool IsClosed() const override;
  // Every level's own check, then that each level finds the residues it needs placed by the
  // levels before it and places none of theirs; warns on gOut for each breach.
  bool IsConsistent() const override;
  void Report(std::ostream& os) const override;
  void ReportConstraints(std::ostream& os) const override;
  void Display(std::ostream& os, int n) const override;
  void Write(oBinstream& os) const override;
  // Makes its levels through the generator factory; they belong to no one (GetAllFGs lists
  // them). A damaged record throws and releases the levels read so far.
  void Read(iBinstream& is, CResHolder& holder) override;
  // Appends a level (not owned) with an empty constraint list.
  virtual void AddLevel(CFragGen* level);

  // AddLevel for a generator that this one owns from then on (the copies a script makes for
  // one backtrack expression); copies of this generator share it.
  void AdoptLevel(CFragGen* level);

  std::size_t GetLevelCount() const { return mLevels.size(); }
  CFragGen* GetLevel(std::size_t i) const { return mLevels[i]; }
  const ConstraintList& GetLevelConstraints(std::size_t i) const { return mLevelConstraints[i]; }
  int GetIndex() const { return mIndex; }
  int GetHighestLevel() const { return mHighestLevel; }
  int GetSuccessCount() const { return mSuccessCount; }
  int GetFGFailures() const { return mFGFailures; }
  int GetGlobalFailures() const { return mGlobalFailures; }

protected:
  // Writes the residues of the levels up to the highest one to "out.pdb.gz".
  void PartialOutput() const;

  std::vector<CFragGen*> mLevels;
  std::vector<ConstraintList> mLevelConstraints;
  int mIndex = -1;
  int mHighestLevel = -1;
  bool mProbabilistic = false;
  int mFGFailures = 0;
  int mGlobalFailures = 0;
  int mSuccessCount = 0;

private:
  std::vector<std::shared_ptr<CFragGen>> mOwnedLevels;
};

#endif
