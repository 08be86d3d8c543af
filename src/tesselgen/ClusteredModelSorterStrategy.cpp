// The clustered model sorter: distance matrix, complete-linkage merging, round-robin delivery.
#include "tesselgen/ClusteredModelSorterStrategy.h"

#include "tesselgen/SearchRecord.h"

#include "molbase/Binstream.h"
#include "molbase/CException.h"
#include "molbase/CompleteLinkage.h"
#include "molbase/Messagestream.h"
#include "molbase/MolBase.h"
#include "molbase/Superposition.h"

#include <cfloat>
#include <deque>
#include <iomanip>
#include <iostream>
#include <sstream>

namespace {
const char* const kSource = "src/ClusteredModelSorterStrategy";

// 100 a / b rounded up.
long long Percent(long long a, long long b)
{
  // Adding b - 1 before the integer division rounds up, so 1 of 3 gives 102 / 3 = 34. b must not
  // be zero; with a single model the pair total is 0, but BuildMatrix then never enters the loop
  // that calls this.
  return (100 * a + b - 1) / b;
}

// The turning mark of a progress line.
char Mark(long long counter)
{
  return "|/-\\"[counter % 4];
}

// A progress line after the first starts with ESC M, which moves a terminal's cursor one line
// up, so that it overwrites the one before.
const char kLineUp[] = "\033M";
} // namespace

ClusterNode::ClusterNode(float height, int member, const ClusteredModelSorterStrategy* owner)
    : mHeight(height), mMembers{member}, mOwner(owner)
{
}

// Takes over both children and holds the union of their members. The check and its message need
// both pointers, so they come before the moves at the end.
ClusterNode::ClusterNode(float height, std::unique_ptr<ClusterNode> left,
                         std::unique_ptr<ClusterNode> right,
                         const ClusteredModelSorterStrategy* owner)
    : mHeight(height), mOwner(owner)
{
  if (!left || !right)
    throw CLibException("Invalid node cluster specification.");
  for (int m : right->mMembers)
    if (left->mMembers.count(m)) {
      std::ostringstream text;
      text << *left << " and " << *right
           << " cannot be merged because their intersection is not empty.";
      throw CLibException(text.str().c_str());
    }
  mMembers = left->mMembers;
  mMembers.insert(right->mMembers.begin(), right->mMembers.end());
  mLeft = std::move(left);
  mRight = std::move(right);
}

// A deep copy: the children are cloned recursively, while the owner pointer is shared. Distance on
// the copy therefore still asks the same sorter, which must outlive every node that refers to it.
ClusterNode::ClusterNode(const ClusterNode& other)
    : mHeight(other.mHeight), mMembers(other.mMembers),
      mLeft(other.mLeft ? new ClusterNode(*other.mLeft) : nullptr),
      mRight(other.mRight ? new ClusterNode(*other.mRight) : nullptr), mOwner(other.mOwner)
{
}

ClusterNode& ClusterNode::operator=(const ClusterNode& other)
{
  if (this != &other) {
    // The full copy is made before anything changes, so a failed allocation leaves this node as it
    // was, and assigning one of its own descendants works. The old children go when the local copy
    // is destroyed.
    ClusterNode copy(other);
    mHeight = copy.mHeight;
    mMembers.swap(copy.mMembers);
    mLeft.swap(copy.mLeft);
    mRight.swap(copy.mRight);
    mOwner = copy.mOwner;
  }
  return *this;
}

float ClusterNode::Distance(const ClusterNode& other) const
{
  float d = 0.0f;
  for (int a : mMembers)
    for (int b : other.mMembers) {
      float x = mOwner->ModelDistance(a, b);
      if (x > d)
        d = x;
    }
  return d;
}

std::ostream& operator<<(std::ostream& os, const ClusterNode& node)
{
  os << "Cluster[";
  for (int m : node.GetMembers())
    os << m << ",";
  return os << "]";
}

ClusteredModelSorterStrategy::ClusteredModelSorterStrategy(int partitions, float bound,
                                                           AtomSet* atoms)
    : mPartitions(partitions), mBound(bound), mAtoms(atoms ? atoms : DefaultRmsdAtomSet())
{
}

ClusteredModelSorterStrategy::ClusteredModelSorterStrategy(
    const ClusteredModelSorterStrategy& other)
    : ModelSorterStrategy(other), mPartitions(other.mPartitions), mBound(other.mBound),
      mAtoms(other.mAtoms->clone()), mAtomLists(other.mAtomLists), mMatrix(other.mMatrix),
      mClusters(other.mClusters), mClusterCursor(other.mClusterCursor)
{
}

ClusteredModelSorterStrategy&
ClusteredModelSorterStrategy::operator=(const ClusteredModelSorterStrategy& other)
{
  if (this != &other) {
    // Cloned first, so that a throw here leaves the target untouched; the old set is deleted only
    // after every other member has been assigned.
    std::unique_ptr<AtomSet> atoms(other.mAtoms->clone());
    ModelSorterStrategy::operator=(other);
    mPartitions = other.mPartitions;
    mBound = other.mBound;
    mAtomLists = other.mAtomLists;
    mMatrix = other.mMatrix;
    mClusters = other.mClusters;
    mClusterCursor = other.mClusterCursor;
    delete mAtoms;
    mAtoms = atoms.release();
  }
  return *this;
}

ClusteredModelSorterStrategy::~ClusteredModelSorterStrategy()
{
  delete mAtoms;
}

ModelSorterStrategy* ClusteredModelSorterStrategy::Clone() const
{
  return new ClusteredModelSorterStrategy(*this);
}

void ClusteredModelSorterStrategy::Insert(Model* model, int id)
{
  // The entry and its atom list are appended together, because mAtomLists[i] must belong to
  // mEntries[i] when the matrix is built and when the sort reorders both.
  ModelSorterStrategy::Insert(model, id);
  mAtomLists.push_back(MakeAtomList(*model, *mAtoms));
  RequireRmsdAtoms(mAtomLists.back());
}

void ClusteredModelSorterStrategy::Rewind()
{
  ModelSorterStrategy::Rewind();
  mClusterCursor = 0;
}

void ClusteredModelSorterStrategy::Clear()
{
  // The partition target, the bound and the atom set survive; only the models and what was derived
  // from them go.
  ModelSorterStrategy::Clear();
  mClusters.clear();
  mMatrix.clear();
  mAtomLists.clear();
  Rewind();
}

float ClusteredModelSorterStrategy::ModelDistance(int i, int j) const
{
  // i and j are positions at the time of BuildMatrix. MergeClusters reorders the entries
  // afterwards but not the matrix, so the indices do not follow the delivery order.
  return i == j ? 0.0f : mMatrix.ref(i, j);
}

void ClusteredModelSorterStrategy::BuildMatrix()
{
  int n = static_cast<int>(mEntries.size());
  // Widened before multiplying: 50000 models give a product of 2499950000, beyond a 32-bit int,
  // and 1249975000 pairs.
  long long total = static_cast<long long>(n) * (n - 1) / 2;
  mMatrix = SymmetricalMatrix<float>(n);
  gOut->setLevel(2) << "dmatrix " << n << "x" << n << " 1x" << total << std::endl;
  gOut->setLevel(2) << "- Building distance matrix " << std::setw(3) << 0 << "% " << '|'
                    << std::endl;
  // Each model's atoms fetched once, not once per pair.
  std::vector<CGatheredAtoms> gathered;
  gathered.reserve(mAtomLists.size());
  for (const AtomList& list : mAtomLists)
    gathered.emplace_back(list.begin(), list.end());
  long long count = 0;
  for (int i = 0; i + 1 < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      mMatrix.ref(i, j) = AlignedRmsd(gathered[i], gathered[j], nullptr);
      ++count;
    }
    gOut->setLevel(2) << kLineUp << "- Building distance matrix " << std::setw(3)
                      << Percent(count, total) << "% " << Mark(count) << std::endl;
  }
}

void ClusteredModelSorterStrategy::Sort()
{
  // Without a change since the last sort, the clusters and the delivery order stand, and the
  // costly matrix is not rebuilt.
  if (!mModified)
    return;
  if (mEntries.empty())
    throw CFatalIntLibException("Could not sort models: empty cache.", kSource, __LINE__);
  BuildMatrix();
  MergeClusters();
}

void ClusteredModelSorterStrategy::MergeClusters()
{
  const int n = static_cast<int>(mEntries.size());
  // Nodes by cluster number (the leaves, then the merges in order); the active ones are those
  // still held, in that order.
  std::vector<std::unique_ptr<ClusterNode>> nodes;
  // Leaf i gets cluster number i and each merge takes the next number, so with 4 models the first
  // merge is node 4. The numbers that linkage reports index this vector directly, so nothing may
  // be erased from it during the loop.
  for (int i = 0; i < n; ++i)
    nodes.emplace_back(new ClusterNode(0.0f, i, this));
  CompleteLinkage linkage(mMatrix.Data(), static_cast<std::size_t>(n));
  int k = n;
  float dmin = FLT_MAX;
  long long steps = 0;
  bool byBound = false;
  gOut->setLevel(2) << "- Clustering " << std::setw(3) << 0 << "% " << '|' << std::endl;
  while (k > mPartitions) {
    ++steps;
    gOut->setLevel(2) << kLineUp << "- Clustering " << std::setw(3) << 100 - Percent(k, n) << "% "
                      << Mark(steps) << std::endl;
    LinkageMerge next{};
    // Only a distance below the largest float is chosen.
    const bool chosen = linkage.Peek(next) && next.height < FLT_MAX;
    dmin = chosen ? next.height : FLT_MAX;
    // With no mergeable pair dmin is FLT_MAX, so a finite bound also ends the loop here. Only a
    // bound of FLT_MAX gets past this test without a pair, and the next test stops that case.
    if (dmin > mBound) {
      gOut->setLevel(2) << "  Achieved rmsd criterion (" << mBound << " Angstroms) at " << dmin
                        << " Angstroms" << std::endl;
      byBound = true;
      break;
    }
    if (!chosen)
      break;
    linkage.Merge();
    // Moving the two children out leaves null at their old numbers, which is how the active nodes
    // are told apart after the loop.
    nodes.emplace_back(
        new ClusterNode(dmin, std::move(nodes[next.first]), std::move(nodes[next.second]), this));
    --k;
  }
  std::vector<std::unique_ptr<ClusterNode>> active;
  for (std::unique_ptr<ClusterNode>& node : nodes)
    if (node)
      active.push_back(std::move(node));
  mPartitions = k;
  // When the bound ended the loop, the last line printed is the criterion message, and moving the
  // cursor up would overwrite it.
  if (!byBound)
    gOut->setLevel(2) << kLineUp << "- Clustering " << std::setw(3) << 100 << "% " << Mark(steps)
                      << std::endl;
  gOut->setLevel(2) << "Done: " << k << " partitions (" << (k == 1 ? 0 : Percent(k, n))
                    << "%), dmin = " << dmin << " Angstroms (" << mBound << " Angstroms)."
                    << std::endl;

  mClusters.clear();
  std::deque<std::set<int>> queue;
  for (const std::unique_ptr<ClusterNode>& node : active) {
    Cluster cluster;
    // Members are positions in mEntries, so the clusters must be filled before the reordering
    // below changes what those positions mean.
    for (int m : node->GetMembers())
      cluster.push_back(mEntries[m]);
    mClusters.push_back(cluster);
    queue.push_back(node->GetMembers());
  }
  active.clear();

  // Round robin from the last cluster to the first, each visit taking the smallest member
  // left. The atom lists follow their entries, so that a later sort pairs them again.
  std::vector<Entry> order;
  std::vector<AtomList> lists;
  // Clusters are taken from the back and returned to the front while members remain. For {0,3},
  // {1}, {2,4} the order is 2, 1, 0, 4, 3: one from each cluster, then the second members in the
  // same sequence.
  while (!queue.empty()) {
    std::set<int> members = std::move(queue.back());
    queue.pop_back();
    if (members.empty())
      throw CIntLibException("Sort failed: empty set.", kSource, __LINE__);
    int p = *members.begin();
    members.erase(members.begin());
    order.push_back(mEntries[p]);
    lists.push_back(std::move(mAtomLists[p]));
    if (!members.empty())
      queue.push_front(std::move(members));
  }
  mEntries.swap(order);
  mAtomLists.swap(lists);
  mDelivery = 0;
  mClusterCursor = 0;
  // Sort has refused an empty cache and every node holds at least one member, so both front calls
  // are valid.
  SetRandom(mClusters.front().front());
  // Cleared last, so that an exception earlier in the sort leaves the flag set and the next Sort
  // starts over.
  mModified = false;
}

Model* ClusteredModelSorterStrategy::Next()
{
  std::cout << "in c sorter.next (eoc?->" << (AtEnd() ? 1 : 0) << ")" << std::endl;
  return ModelSorterStrategy::Next();
}

Model* ClusteredModelSorterStrategy::RandomNext()
{
  std::cout << "in c sorter.rnext (eoc?->" << (AtEnd() ? 1 : 0) << ")" << std::endl;
  if (mClusters.empty()) {
    ClearRandom();
    return nullptr;
  }
  // The cursor goes through the clusters from first to last and wraps: with 3 clusters, the fourth
  // call draws from cluster 0 again. Models inserted since the last sort are in no cluster yet.
  const Cluster& cluster = mClusters[mClusterCursor % mClusters.size()];
  ++mClusterCursor;
  if (cluster.empty()) {
    ClearRandom();
    return nullptr;
  }
  SetRandom(Draw(cluster));
  return mRandom.model;
}

void ClusteredModelSorterStrategy::Display(std::ostream& os, int) const
{
  os << " Cache size: " << mEntries.size() << " cut in " << mPartitions << " partitions ";
  // A bound of FLT_MAX sets no limit, so it is left out of the text.
  if (mBound < FLT_MAX)
    os << "using a rmsd bound of " << mBound << " Angstroms ";
  os << static_cast<const char*>(*mAtoms) << std::endl;
}

void ClusteredModelSorterStrategy::Read(iBinstream& is)
{
  int partitions = ReadInt(is, "sorter strategy");
  float bound = 0.0f;
  is >> bound;
  AtomSet* atoms = nullptr;
  is >> atoms;
  // Owned from here on, so the set is released if the record check throws. All fields stay in
  // locals until that check has passed.
  std::unique_ptr<AtomSet> owned(atoms);
  // A missing atom set marks the stream as failed, so that the check below treats it like any
  // other damaged record; mAtoms must not become null, since copying and Display dereference it.
  if (!owned)
    is.setstate(std::ios::failbit);
  CheckRecord(is, "sorter strategy");
  Clear();
  mPartitions = partitions;
  mBound = bound;
  delete mAtoms;
  mAtoms = owned.release();
}

void ClusteredModelSorterStrategy::Write(oBinstream& os) const
{
  // The type code comes first, but Read starts at the partition count, so whoever reads the record
  // must have consumed the code already.
  os << kType << mPartitions << mBound << static_cast<const AtomSet*>(mAtoms);
}
