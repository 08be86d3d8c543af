// The cache generator: filtered first pass, replay of the cache, its texts and its record.
#include "tesselgen/CCacheFG.h"

#include "molbase/Indent.h"
#include "tesselgen/SearchRecord.h"

#include "molbase/Binstream.h"
#include "molbase/CException.h"
#include "molbase/Messagestream.h"

#include <cmath>

// Runs a subordinate generator once, keeps the structures its filter accepts, and afterwards
// replays them from the filter's cache. Next has two phases, told apart by mComplete: the first
// pass pulls from mSubFG, and later passes copy cached coordinates into the residues of mPlaced.
// Init must run first, because it fills mPlaced and prepares the filter, and Reset starts each
// pass. RandomNext goes straight to the subordinate and uses neither filter nor cache.
CCacheFG::CCacheFG() : mFilter(new RmsdModelFilterStrategy(0.0f, false, nullptr)) {}

CCacheFG::CCacheFG(const char* name)
    : CFragGen(name), mFilter(new RmsdModelFilterStrategy(0.0f, false, nullptr))
{
}

CCacheFG::CCacheFG(const char* name, CFragGen* sub, ModelFilterStrategy* filter)
    : CFragGen(name), mFilter(filter), mSubFG(sub)
{
  // A null filter is replaced because the other methods dereference mFilter without a check. The
  // filter is owned here; the subordinate is only pointed to.
  if (!mFilter)
    mFilter.reset(new RmsdModelFilterStrategy(0.0f, false, nullptr));
}

CCacheFG::CCacheFG(const CCacheFG& other)
    : CFragGen(other), mFilter(other.mFilter->Clone()), mNodeCounts(other.mNodeCounts),
      mIndex(other.mIndex), mSubFG(other.mSubFG), mPlaced(other.mPlaced), mComplete(other.mComplete)
{
  TakeReplay(other);
}

CCacheFG& CCacheFG::operator=(const CCacheFG& other)
{
  if (this != &other) {
    // Cloned before anything is changed, so a clone that throws leaves the target as it was.
    std::unique_ptr<ModelFilterStrategy> filter(other.mFilter->Clone());
    CFragGen::operator=(other);
    mFilter = std::move(filter);
    mNodeCounts = other.mNodeCounts;
    mIndex = other.mIndex;
    mSubFG = other.mSubFG;
    mPlaced = other.mPlaced;
    mComplete = other.mComplete;
    // Has to follow the change of mFilter, whose cache it points into.
    TakeReplay(other);
  }
  return *this;
}

CCacheFG::~CCacheFG() = default;

void CCacheFG::TakeReplay(const CCacheFG& other)
{
  // Copying the pointer itself would refer to the other object's cache and dangle once that object
  // is gone.
  mReplay = other.mReplay ? &mFilter->GetCache() : nullptr;
}

std::vector<CFragGen*> CCacheFG::GetAllFGs()
{
  std::vector<CFragGen*> all;
  if (mSubFG)
    all = mSubFG->GetAllFGs();
  all.push_back(this);
  return all;
}

ResidueSet CCacheFG::GetResidues() const
{
  return mSubFG ? mSubFG->GetResidues() : ResidueSet();
}

ResidueSet CCacheFG::GetNeededResidues() const
{
  return mSubFG ? mSubFG->GetNeededResidues() : ResidueSet();
}

ResidueSet CCacheFG::GetPlacedResidues() const
{
  return mSubFG ? mSubFG->GetPlacedResidues() : ResidueSet();
}

bool CCacheFG::AcceptConstraint(CConstraint* c)
{
  // The subordinate applies the constraint before a structure reaches the cache, so a replay need
  // not test it again. If it declines, the caller keeps the constraint.
  return mSubFG ? mSubFG->AcceptConstraint(c) : false;
}

void CCacheFG::DistributeConstraints(PendingConstraints& pending)
{
  if (mSubFG)
    mSubFG->DistributeConstraints(pending);
}

void CCacheFG::Init()
{
  if (mReady)
    return;
  if (mSubFG)
    mSubFG->Init();
  CFragGen::Init();
  // Fixes the residue set for the filter and for the replay, which matches cached residues to it
  // by position.
  mPlaced = GetResidues();
  mFilter->Prepare(mPlaced);
}

void CCacheFG::Reset()
{
  if (mSubFG)
    mSubFG->Reset();
  CFragGen::Reset();
  // After a complete pass this alone rewinds the replay, since the cache and its node counts are
  // kept.
  mIndex = -1;
  // A pass left unfinished (a search stopped early) starts again from nothing: the structures
  // it accepted come again from the subordinate, and a filter still holding them would refuse
  // every one.
  if (!mComplete) {
    mFilter->Clear();
    mNodeCounts.clear();
  }
}

bool CCacheFG::Next()
{
  if (mComplete) {
    int k = mIndex + 1;
    // Suppose the subordinate yields 5 structures and the filter refuses 2. The first pass returns
    // true 3 times, then false. After Reset, mIndex is -1 and k runs through 0, 1 and 2 before the
    // replay ends.
    if (!mReplay || k >= static_cast<int>(mReplay->size()))
      return false;
    SetNodeCount(mNodeCounts[k]);
    const Model& cached = (*mReplay)[k];
    // Both sequences are walked in step, so the cached model must hold its residues in the order
    // of mPlaced. The shorter one ends the copy.
    Model::model_const_iterator from = cached.begin();
    for (ResidueSet::const_iterator to = mPlaced.begin();
         to != mPlaced.end() && from != cached.end(); ++to, ++from)
      (*to)->AtomCopy(*from);
    mIndex = k;
    return true;
  }
  if (!mSubFG)
    return false;
  for (;;) {
    // Only exhaustion makes the cache complete. mIndex stays on the last accepted structure, so
    // calling again without Reset also returns false.
    if (!mSubFG->Next()) {
      mComplete = true;
      mReplay = &mFilter->GetCache();
      return false;
    }
    // A refused structure is skipped and the loop asks for the next one, so one call may advance
    // the subordinate many times.
    if (mFilter->InsertResidues(mPlaced)) {
      mFilter->Accepted();
      // One count is added per accepted structure, so that entry k belongs to cached model k in
      // the replay.
      mNodeCounts.push_back(mSubFG->GetNodeCount());
      SetNodeCount(mSubFG->GetNodeCount());
      ++mIndex;
      return true;
    }
  }
}

bool CCacheFG::RandomNext()
{
  return mSubFG ? mSubFG->RandomNext() : false;
}

void CCacheFG::Reposition()
{
  // Once the pass is complete the structures come from the cache, and the subordinate's position
  // no longer matters.
  if (!mComplete && mSubFG)
    mSubFG->Reposition();
}

double CCacheFG::GetStructureBound() const
{
  // Counts the subordinate's structures before filtering, so the cache may hold fewer. Without a
  // subordinate there is no finite bound to give.
  return mSubFG ? mSubFG->GetStructureBound() : HUGE_VAL;
}

bool CCacheFG::IsClosed() const
{
  return true;
}

bool CCacheFG::IsConsistent() const
{
  // A closed subordinate is asked for its own verdict. An open one is reported at once, because
  // cached coordinates fit only while the residues it depends on stay where they were during the
  // first pass.
  if (!mSubFG || mSubFG->IsClosed())
    return mSubFG ? mSubFG->IsConsistent() : true;
  gOut->setLevel(2) << "CCacheFG::IsConsistent WARNING : ( CCacheFG '" << mName << "' )"
                    << std::endl;
  gOut->setLevel(2) << "Subordinate FG ( " << mSubFG->GetName()
                    << " ) is not a closed FG i.e. some residues needed " << std::endl;
  gOut->setLevel(2) << "by subordinate FG are under the control of a higher level FG and "
                    << std::endl;
  gOut->setLevel(2) << "will be moved by current CCacheFG." << std::endl;
  return false;
}

void CCacheFG::Report(std::ostream& os) const
{
  os << "Cache : ";
  CFragGen::Report(os);
  os << "Cache size : " << mFilter->GetCache().size() << std::endl;
  if (mSubFG)
    mSubFG->Report(os);
}

void CCacheFG::ReportConstraints(std::ostream& os) const
{
  os << "Cache : ";
  CFragGen::ReportConstraints(os);
  if (mSubFG)
    mSubFG->ReportConstraints(os);
}

void CCacheFG::Display(std::ostream& os, int n) const
{
  Indent(os, n);
  os << "- Cache FG>  ";
  CFragGen::Display(os, n + 3);
  Indent(os, n + 3);
  os << "Index: " << mIndex;
  mFilter->Display(os, n + 3);
  if (mSubFG)
    mSubFG->Display(os, n + 3);
}

void CCacheFG::Write(oBinstream& os) const
{
  // Checked before the first byte, so a refused write leaves no partial record in the stream.
  if (!mSubFG)
    throw CIntLibException("A cache generator without a subordinate generator has no record.",
                           "src/CCacheFG", __LINE__);
  os << 'C';
  CFragGen::Write(os);
  mFilter->Write(os);
  os << static_cast<int>(mNodeCounts.size());
  for (int count : mNodeCounts)
    os << count;
  os << mIndex;
  mSubFG->Write(os);
  os << static_cast<char>(mComplete ? 1 : 0);
}

void CCacheFG::Read(iBinstream& is, CResHolder& holder)
{
  const char* what = "cache generator";
  CFragGen::Read(is, holder);
  std::unique_ptr<ModelFilterStrategy> filter(ModelFilterStrategy::Create(is));
  if (!filter)
    throw CLibException("Corrupt cache generator record: no filter.");
  std::vector<int> counts = mNodeCounts;
  int n = ReadCount(is, what);
  for (int k = 0; k < n; ++k)
    counts.push_back(ReadInt(is, what));
  int index = ReadInt(is, what);
  int cached = static_cast<int>(filter->GetCache().size());
  // Next reads a node count for each cached model, so there may be more counts than models but not
  // fewer. With 3 cached models, index 2 is accepted and 3 is not; -1 means that nothing has been
  // delivered yet.
  if (static_cast<int>(counts.size()) < cached || index < -1 || index >= cached)
    throw CLibException("Corrupt cache generator record: ")
        << cached << " cached models, " << static_cast<unsigned long>(counts.size())
        << " node counts, index " << index << ".";
  CFragGen* sub = ReadFragGen(is, holder);
  ResidueSet placed;
  bool complete = false;
  try {
    complete = ReadFlag(is, what);
    // The placed residues and the filter's recorded atoms are not in the record: a restored
    // generator takes them again from its subordinate.
    placed = sub->GetResidues();
    // If Init has not run yet, it will prepare the filter itself.
    if (mReady)
      filter->Prepare(placed);
  } catch (...) {
    // Until it is assigned to mSubFG, the subordinate just read is held only by this raw pointer.
    DeleteFGTree(sub);
    throw;
  }
  mFilter = std::move(filter);
  mNodeCounts.swap(counts);
  mIndex = index;
  mSubFG = sub;
  mPlaced.swap(placed);
  mComplete = complete;
  // Taken after the new filter is in place, so that it points into the cache just read.
  mReplay = complete ? &mFilter->GetCache() : nullptr;
}
