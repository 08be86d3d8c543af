// The backtracking generator: constraint placement, the systematic and random steps, checks,
// reports and its record.
#include "tesselgen/CBacktrackFG.h"

#include "molbase/Indent.h"
#include "tesseldb/CEvalGlobals.h"
#include "tesseldb/SafeSave.h"
#include "tesselgen/CStatusMgr.h"
#include "tesselgen/SearchRecord.h"

#include "molbase/Binstream.h"
#include "molbase/CException.h"
#include "molbase/Messagestream.h"
#include "molbase/Pdbstream.h"

#include <sstream>

// Assembles a structure from an ordered list of generators, where mIndex is the level to work on
// next. Next walks the levels depth first and resumes from mIndex, while RandomNext starts each
// draw at level 0 and retries or steps back within the two global limits. In both, a level counts
// as accepted once its generator has made a choice and Check has passed the constraints listed for
// it. Reset must come before a new enumeration, and it also settles a negative backtrack limit.
// Write and Read carry the position, so a search can resume in the middle.
int gMaxRetries = 100;
// While this is negative, RandomNext gives up at the first exhausted level, because its backtrack
// counters start at 1 and already exceed the limit.
int gMaxBacktrackLevels = -1;

CBacktrackFG::CBacktrackFG() = default;

CBacktrackFG::CBacktrackFG(const char* name) : CFragGen(name) {}

// The level pointers are copied, not the generators, so both objects drive the same levels and
// moving one affects the other. Sharing mOwnedLevels keeps adopted levels alive until the last
// copy is gone.
CBacktrackFG::CBacktrackFG(const CBacktrackFG& other)
    : CFragGen(other), mLevels(other.mLevels), mLevelConstraints(other.mLevelConstraints),
      mIndex(other.mIndex), mHighestLevel(other.mHighestLevel), mProbabilistic(false),
      mFGFailures(other.mFGFailures), mGlobalFailures(other.mGlobalFailures),
      mSuccessCount(other.mSuccessCount), mOwnedLevels(other.mOwnedLevels)
{
}

CBacktrackFG& CBacktrackFG::operator=(const CBacktrackFG& other)
{
  if (this == &other)
    return *this;
  CFragGen::operator=(other);
  mLevels = other.mLevels;
  mLevelConstraints = other.mLevelConstraints;
  mIndex = other.mIndex;
  mHighestLevel = other.mHighestLevel;
  mFGFailures = other.mFGFailures;
  mGlobalFailures = other.mGlobalFailures;
  mSuccessCount = other.mSuccessCount;
  mOwnedLevels = other.mOwnedLevels;
  return *this;
}

CBacktrackFG::~CBacktrackFG() = default;

void CBacktrackFG::AddLevel(CFragGen* level)
{
  // mLevels and mLevelConstraints run in parallel: entry i of one belongs to entry i of the other,
  // so they must grow together.
  mLevels.push_back(level);
  mLevelConstraints.emplace_back();
}

void CBacktrackFG::AdoptLevel(CFragGen* level)
{
  // The shared pointer starts a new ownership count, so the generator must not already be owned
  // elsewhere, nor adopted twice.
  mOwnedLevels.emplace_back(level);
  AddLevel(level);
}

// Lists the generators below each level before this one, so children precede their parent. A
// generator used by two levels appears twice.
std::vector<CFragGen*> CBacktrackFG::GetAllFGs()
{
  std::vector<CFragGen*> all;
  for (CFragGen* level : mLevels) {
    std::vector<CFragGen*> below = level->GetAllFGs();
    all.insert(all.end(), below.begin(), below.end());
  }
  all.push_back(this);
  return all;
}

ResidueSet CBacktrackFG::GetResidues() const
{
  ResidueSet all;
  for (const CFragGen* level : mLevels) {
    ResidueSet r = level->GetResidues();
    all.insert(r.begin(), r.end());
  }
  return all;
}

// Empty because a residue that one level needs has to be placed by an earlier level of the same
// list; IsConsistent checks this.
ResidueSet CBacktrackFG::GetNeededResidues() const
{
  return ResidueSet();
}

ResidueSet CBacktrackFG::GetPlacedResidues() const
{
  ResidueSet all;
  for (const CFragGen* level : mLevels) {
    ResidueSet r = level->GetPlacedResidues();
    all.insert(r.begin(), r.end());
  }
  return all;
}

bool CBacktrackFG::AcceptConstraint(CConstraint* c)
{
  ResidueSet covered;
  for (std::size_t i = 0; i < mLevels.size(); ++i) {
    ResidueSet r = mLevels[i]->GetResidues();
    covered.insert(r.begin(), r.end());
    // With level 0 covering residues 1 and 2 and level 1 covering 3, a constraint on 2 and 3 is
    // still uncovered after level 0 and lands at level 1. That is the earliest point at which it
    // can be tested, which cuts bad branches soonest.
    if (Outside(*c, covered).empty()) {
      // When the level's generator declines, the list takes ownership of c. If false is returned
      // at the end, c has been stored nowhere and remains the caller's.
      if (!mLevels[i]->AcceptConstraint(c))
        mLevelConstraints[i].emplace_back(c);
      return true;
    }
  }
  return false;
}

void CBacktrackFG::DistributeConstraints(PendingConstraints& pending)
{
  // The levels choose first, so constraints settle as deep as possible and only the remainder
  // reaches this generator.
  for (CFragGen* level : mLevels)
    level->DistributeConstraints(pending);
  CFragGen::DistributeConstraints(pending);
}

void CBacktrackFG::Init()
{
  if (mReady)
    return;
  for (CFragGen* level : mLevels)
    level->Init();
  // Set only after the levels succeed: if one throws, a later Init goes through them again.
  mReady = true;
  mHighestLevel = -1;
}

void CBacktrackFG::Reset()
{
  mNodeCount = 0;
  // Level 0 with freshly reset levels is the start of an enumeration. mHighestLevel is left alone,
  // so the report keeps the deepest level reached across resets.
  mIndex = 0;
  mFGFailures = 0;
  mGlobalFailures = 0;
  mSuccessCount = 0;
  if (gMaxBacktrackLevels < 0)
    gMaxBacktrackLevels = static_cast<int>(mLevels.size());
  for (CFragGen* level : mLevels)
    level->Reset();
}

void CBacktrackFG::Reposition()
{
  for (CFragGen* level : mLevels)
    level->Reposition();
}

double CBacktrackFG::GetStructureBound() const
{
  double bound = 1;
  // The product counts combinations before constraints reject any: levels with 3 and 4 choices
  // give 12. Without levels the bound is 1.
  for (const CFragGen* level : mLevels)
    bound *= level->GetStructureBound();
  return bound;
}

void CBacktrackFG::PartialOutput() const
{
  ResidueSet reached;
  for (int i = 0; i <= mHighestLevel && i < static_cast<int>(mLevels.size()); ++i) {
    ResidueSet r = mLevels[static_cast<std::size_t>(i)]->GetResidues();
    reached.insert(r.begin(), r.end());
  }
  // Written beside and renamed over the file, so that a reader, or the other processes of a
  // probabilistic search writing it at the same time, only ever find a whole file.
  TemporaryFile temp("out.pdb.gz");
  if (!temp.IsOpen())
    return;
  ozfPdbstream out;
  out.open(temp.GetName(), binmode::out, 1);
  out << reached;
  // Closing writes the END record.
  out.close();
  // Tested only after closing, because closing writes too. On failure the temporary file is not
  // committed and an earlier output stays in place.
  if (!out.fail())
    temp.Commit();
}

bool CBacktrackFG::Next()
{
  // An exhausted search leaves mIndex at -1, so further calls keep returning false until Reset.
  if (mIndex < 0)
    return false;
  const int levels = static_cast<int>(mLevels.size());
  // With two levels of 2 and 3 choices and no rejections, the first call descends through both,
  // the next two advance level 1 only, and the fourth finds level 1 exhausted, resets it and moves
  // level 0 on. A choice that fails Check leaves mIndex unchanged, so the loop tries the next
  // choice of the same level.
  while (mIndex >= 0 && mIndex < levels) {
    CFragGen* level = mLevels[static_cast<std::size_t>(mIndex)];
    if (!level->Next()) {
      // The count is taken before the reset, which may clear it, as Reset of this class does.
      CountNodes(level->GetNodeCount());
      level->Reset();
      --mIndex;
    } else if (Check(mLevelConstraints[static_cast<std::size_t>(mIndex)])) {
      if (mIndex > mHighestLevel) {
        mHighestLevel = mIndex;
        gOut->setLevel(2) << "Highest level= " << level->GetName() << std::endl;
        if (gPartialOutput)
          PartialOutput();
      }
      // A checkpoint taken here must resume with the next level (still reset), not with the
      // next choice of this one: the choice just accepted has its structures still to come.
      ++mIndex;
      CStatusMgr::CheckStatus();
    }
  }
  if (mIndex < 0)
    return false;
  // The next call must continue with the deepest level, so mIndex steps back from one past the
  // end. Without levels it becomes -1: one empty structure is returned, then false.
  mIndex = levels - 1;
  return true;
}

bool CBacktrackFG::RandomNext()
{
  mProbabilistic = true;
  mIndex = 0;
  const int levels = static_cast<int>(mLevels.size());
  // Every attempt raises one of the counters below, and each is bounded by the two limits, so
  // a draw always ends.
  int fgTries = 1, cstTries = 1, fgBacktracks = 1, cstBacktracks = 1;
  while (mIndex < levels) {
    CStatusMgr::CheckStatus();
    CFragGen* level = mLevels[static_cast<std::size_t>(mIndex)];
    if (!level->RandomNext()) {
      // The counter starts at 1, so a limit of 100 allows 100 attempts in total; the hundredth
      // failure goes on to backtrack.
      if (fgTries < gMaxRetries) {
        ++fgTries;
        continue;
      }
      // With a limit of 3 a draw may step back twice for this reason, and the third exhausted
      // level ends it. The constraint failures below have their own counter under the same limit.
      if (fgBacktracks >= gMaxBacktrackLevels) {
        ++mFGFailures;
        return false;
      }
      ++fgBacktracks;
      CountNodes(level->GetNodeCount());
      level->Reset();
      fgTries = 1;
      if (--mIndex < 0) {
        ++mFGFailures;
        return false;
      }
    } else if (Check(mLevelConstraints[static_cast<std::size_t>(mIndex)])) {
      CStatusMgr::CheckStatus();
      // Equality is included so that the partial output is refreshed each time the highest level
      // is reached again, while the message appears only for a new one.
      if (mIndex >= mHighestLevel) {
        if (mIndex > mHighestLevel) {
          mHighestLevel = mIndex;
          // In one piece: the processes of a probabilistic search share the stream.
          std::ostringstream text;
          text << "Highest level= " << level->GetName() << "\n \tfound a mIndex = " << mIndex << "/"
               << levels << " after backtracking for " << fgBacktracks << " - " << cstBacktracks
               << "\n\tafter trying the same level for " << fgTries << " - " << cstTries << "\n";
          gOut->setLevel(4) << text.str() << std::flush;
        }
        if (gPartialOutput)
          PartialOutput();
      }
      // Retries are counted per level and start afresh on the next one; the backtrack counters
      // keep running for the whole draw.
      fgTries = 1;
      cstTries = 1;
      ++mIndex;
    } else {
      if (cstTries < gMaxRetries) {
        ++cstTries;
        continue;
      }
      if (cstBacktracks >= gMaxBacktrackLevels) {
        ++mGlobalFailures;
        return false;
      }
      ++cstBacktracks;
      cstTries = 1;
      // Unlike the branch for a generator that finds no choice, this step back does not reset the
      // level being left.
      if (--mIndex < 0) {
        ++mGlobalFailures;
        return false;
      }
    }
  }
  // Leaves mIndex at the last level, as Next does after a success.
  --mIndex;
  ++mSuccessCount;
  return true;
}

bool CBacktrackFG::IsClosed() const
{
  return true;
}

namespace {
void Warn(const std::string& name)
{
  gOut->setLevel(2) << std::endl
                    << "CBacktrackFG::IsConsistent WARNING (CBacktrack '" << name
                    << "' ) : " << std::endl;
}
} // namespace

bool CBacktrackFG::IsConsistent() const
{
  // Gathers the result without stopping early, so that one run reports each breach.
  bool consistent = true;
  ResidueSet placed;
  for (const CFragGen* level : mLevels) {
    if (!level->IsConsistent())
      consistent = false;
    // Needs are compared with the residues of earlier levels only, since this level's own are
    // inserted at the end of the pass. If level 1 needs residue 5 and level 0 places it, all is
    // well; with the two swapped, a warning follows.
    if (!level->IsClosed())
      for (const Model::model_iterator& r : level->GetNeededResidues())
        if (placed.count(r) == 0) {
          consistent = false;
          Warn(mName);
          gOut->setLevel(2) << "Residue '" << static_cast<const CResId&>(*r) << "' needed by FG '"
                            << level->GetName() << "' has not been placed yet!!" << std::endl;
        }
    ResidueSet mine = level->GetPlacedResidues();
    for (const Model::model_iterator& r : mine)
      if (placed.count(r) != 0) {
        consistent = false;
        Warn(mName);
        gOut->setLevel(2) << "Residue '" << static_cast<const CResId&>(*r) << "' placed by FG '"
                          << level->GetName() << "' is already placed by " << std::endl
                          << "another FG!! " << std::endl;
      }
    placed.insert(mine.begin(), mine.end());
  }
  return consistent;
}

void CBacktrackFG::Report(std::ostream& os) const
{
  CFragGen::Report(os);
  if (mHighestLevel >= 0 && mHighestLevel < static_cast<int>(mLevels.size()))
    os << "  Highest level= " << mLevels[static_cast<std::size_t>(mHighestLevel)]->GetName()
       << std::endl
       << std::endl;
  if (mProbabilistic)
    os << std::endl
       << "Probabilistic search report: " << std::endl
       << "  success count               " << mSuccessCount << std::endl
       << "  backtrack's FG failures     " << mFGFailures << std::endl
       << "  backtrack's global failures " << mGlobalFailures << std::endl
       << "  max nb of levels allowed for backtracking  " << gMaxBacktrackLevels << std::endl
       << "  max nb of retries on current level         " << gMaxRetries << std::endl;
}

void CBacktrackFG::ReportConstraints(std::ostream& os) const
{
  CFragGen::ReportConstraints(os);
  for (const CFragGen* level : mLevels)
    level->ReportConstraints(os);
  for (const ConstraintList& list : mLevelConstraints)
    for (const std::shared_ptr<CConstraint>& c : list)
      c->Report(os);
}

void CBacktrackFG::Display(std::ostream& os, int n) const
{
  Indent(os, n);
  os << "- Backtrack FG> ";
  CFragGen::Display(os, n + 3);
  Indent(os, n + 3);
  os << "Index: " << mIndex << " Highest level: " << mHighestLevel << std::endl;
  for (std::size_t i = 0; i < mLevels.size(); ++i) {
    mLevels[i]->Display(os, n + 6);
    for (const std::shared_ptr<CConstraint>& c : mLevelConstraints[i])
      c->Display(os, n + 6);
  }
}

void CBacktrackFG::Write(oBinstream& os) const
{
  os << 'B';
  CFragGen::Write(os);
  // The level count precedes the levels, and each level is followed directly by its constraints;
  // Read depends on this interleaving. The success and failure counters are not saved.
  os << mIndex << mHighestLevel << static_cast<int>(mLevels.size());
  for (std::size_t i = 0; i < mLevels.size(); ++i) {
    mLevels[i]->Write(os);
    WriteConstraints(os, mLevelConstraints[i]);
  }
}

void CBacktrackFG::Read(iBinstream& is, CResHolder& holder)
{
  CFragGen::Read(is, holder);
  int index = ReadInt(is, "backtracking generator");
  int highest = ReadInt(is, "backtracking generator");
  int count = ReadCount(is, "backtracking generator");
  std::vector<CFragGen*> levels;
  std::vector<ConstraintList> constraints;
  try {
    for (int i = 0; i < count; ++i) {
      levels.push_back(ReadFragGen(is, holder));
      constraints.push_back(ReadConstraints(is, holder));
    }
    // An index equal to count is valid: Next raises mIndex before the status check, so a
    // checkpoint after the last of 3 levels holds 3. On resuming, Next skips its loop and delivers
    // that finished structure. The highest level names a real level and stops at count - 1.
    if (index < -1 || index > count || highest < -1 || highest >= count)
      throw CLibException("Corrupt backtracking generator record: ")
          << mName.c_str() << " is at level " << index << " (highest " << highest << ") of "
          << count << ".";
  } catch (...) {
    // The levels are raw pointers and must be released by hand; the constraints free themselves
    // through their shared pointers.
    for (CFragGen* level : levels)
      DeleteFGTree(level);
    throw;
  }
  mIndex = index;
  mHighestLevel = highest;
  // Levels are appended, so the restored index refers to the right ones only when the generator
  // held none before.
  mLevels.insert(mLevels.end(), levels.begin(), levels.end());
  mLevelConstraints.insert(mLevelConstraints.end(), constraints.begin(), constraints.end());
}
