// Complete linkage from nearest-neighbour lists and a queue of the clusters by their nearest
// pair, and the least-mean-square members of the tree.
#include "molbase/CompleteLinkage.h"

#include <algorithm>
#include <cfloat>
#include <iterator>
#include <limits>

namespace {
// The value the scan compares: the largest of 0 and the distances, NaN left out, at most the
// largest finite float.
float clamped(float v)
{
  return v > 0 ? (v < FLT_MAX ? v : FLT_MAX) : 0.0f;
}

std::size_t rowStart(std::size_t i, std::size_t n)
{
  // Pair (i, j) at i*n - i*(i+3)/2 + j - 1: the row's start without j.
  return i * n - i * (i + 3) / 2 - 1;
}

// Asks for the cache line of a distance that is read soon; nothing else changes.
void prefetch(const float* p)
{
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}
} // namespace

CompleteLinkage::CompleteLinkage(const float* distances, std::size_t n)
    : mN(n), mActive(n), mRow(n), mTime(n), mNext(n), mPrev(n), mNeighbour(n, 0), mStale(n, 0),
      mKey(n), mHeapPos(n)
{
  const std::size_t pairs = n > 1 ? n * (n - 1) / 2 : 0;
  mD.resize(pairs);
  for (std::size_t k = 0; k < pairs; ++k)
    mD[k] = clamped(distances[k]);
  const auto last = std::uint32_t(n);
  for (std::uint32_t i = 0; i < last; ++i) {
    mRow[i] = rowStart(i, n);
    mTime[i] = i;
    mNext[i] = i + 1;
    mPrev[i] = i == 0 ? last : i - 1;
  }
  if (n < 2)
    return;

  // Every pair once, in the scan's own order, so that the first pair at a distance keeps it:
  // a slot's partners before it are met (in ascending order) before those after it.
  std::vector<float> best(n, std::numeric_limits<float>::infinity());
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const float* row = mD.data() + mRow[i];
    float bi = best[i];
    std::uint32_t ni = mNeighbour[i];
    for (std::size_t j = i + 1; j < n; ++j) {
      const float d = row[j];
      if (d < bi) {
        bi = d;
        ni = std::uint32_t(j);
      }
      if (d < best[j]) {
        best[j] = d;
        mNeighbour[j] = std::uint32_t(i);
      }
    }
    best[i] = bi;
    mNeighbour[i] = ni;
  }
  mHeap.resize(n);
  for (std::uint32_t i = 0; i < last; ++i) {
    mKey[i] = keyOf(i, mNeighbour[i], best[i]);
    mHeap[i] = i;
    mHeapPos[i] = i;
  }
  for (std::size_t i = n / 2; i-- > 0;)
    siftDown(i);
}

// The distances of a column (pairs (z, c) for the active slots z before c) lie a row apart in
// the condensed matrix, each on its own cache line, in an order the processor cannot guess:
// walking the active slots, the column entries a few slots ahead are asked for early.
class CompleteLinkage::Lookahead {
public:
  Lookahead(const CompleteLinkage& linkage, std::uint32_t from, std::uint32_t end)
      : mL(linkage), mEnd(end), mAt(from)
  {
    for (int k = 0; k < kDistance && mAt < mEnd; ++k)
      mAt = mL.mNext[mAt];
  }
  // Asks for the entry of column c in the row kDistance slots ahead, and moves on; c is the
  // end given, so every entry asked for exists.
  void Fetch(std::uint32_t c)
  {
    if (mAt >= mEnd)
      return;
    prefetch(&mL.mD[mL.mRow[mAt] + c]);
    mAt = mL.mNext[mAt];
  }
  // The same, with column c1 too while that row is before it.
  void Fetch(std::uint32_t c1, std::uint32_t c)
  {
    if (mAt < c1)
      prefetch(&mL.mD[mL.mRow[mAt] + c1]);
    Fetch(c);
  }

private:
  static constexpr int kDistance = 48;
  const CompleteLinkage& mL;
  const std::uint32_t mEnd;
  std::uint32_t mAt;
};

CompleteLinkage::Key CompleteLinkage::keyOf(std::uint32_t x, std::uint32_t y, float d) const
{
  const std::uint32_t tx = mTime[x], ty = mTime[y];
  return Key{d, std::min(tx, ty), std::max(tx, ty)};
}

void CompleteLinkage::findNeighbour(std::uint32_t x)
{
  Key best{std::numeric_limits<float>::infinity(), 0, 0};
  std::uint32_t neighbour = x;
  const std::uint32_t tx = mTime[x];
  std::uint32_t y = mFirst;
  Lookahead ahead(*this, y, x);
  for (; y < x; y = mNext[y]) {
    ahead.Fetch(x);
    const float d = mD[mRow[y] + x];
    if (d <= best.d) {
      const Key k{d, std::min(tx, mTime[y]), std::max(tx, mTime[y])};
      if (less(k, best)) {
        best = k;
        neighbour = y;
      }
    }
  }
  if (y == x)
    y = mNext[y];
  const float* row = mD.data() + mRow[x];
  for (; y < mN; y = mNext[y]) {
    const float d = row[y];
    if (d <= best.d) {
      const Key k{d, std::min(tx, mTime[y]), std::max(tx, mTime[y])};
      if (less(k, best)) {
        best = k;
        neighbour = y;
      }
    }
  }
  mNeighbour[x] = neighbour;
  mKey[x] = best;
  mStale[x] = 0;
}

void CompleteLinkage::settleTop()
{
  // The queue holds lower bounds for the stale slots: the top is the nearest pair once it is
  // current.
  while (mStale[mHeap[0]]) {
    findNeighbour(mHeap[0]);
    siftDown(0);
  }
}

bool CompleteLinkage::Peek(LinkageMerge& next)
{
  if (mActive < 2)
    return false;
  settleTop();
  mPeeked = true;
  const Key& k = mKey[mHeap[0]];
  next = LinkageMerge{k.t1, k.t2, k.d};
  return true;
}

void CompleteLinkage::Merge()
{
  if (mActive < 2)
    return;
  if (!mPeeked)
    settleTop();
  mPeeked = false;
  const std::uint32_t x = mHeap[0], y = mNeighbour[x];
  const std::uint32_t a = std::min(x, y), b = std::max(x, y);

  // a leaves; the joined cluster takes b's slot and comes after every other.
  heapRemove(a);
  const std::uint32_t after = mNext[a], before = mPrev[a];
  if (before < mN)
    mNext[before] = after;
  else
    mFirst = after;
  if (after < mN)
    mPrev[after] = before;
  --mActive;
  const auto tc = std::uint32_t(mN + mMerges);
  ++mMerges;
  mTime[b] = tc;

  // The joined cluster's neighbour: its partners all come before it, so the first at the
  // smallest distance.
  float best = std::numeric_limits<float>::infinity();
  std::uint32_t neighbour = b;
  std::uint32_t bestTime = 0;
  auto visit = [&](std::uint32_t z, float& toA, float& toB) {
    const float d = std::max(toA, toB);
    toB = d;
    if (d < best || (d == best && mTime[z] < bestTime)) {
      best = d;
      neighbour = z;
      bestTime = mTime[z];
    }
    if (mNeighbour[z] == a || mNeighbour[z] == b)
      mStale[z] = 1;
  };
  std::uint32_t z = mFirst;
  Lookahead ahead(*this, z, b);
  for (; z < a; z = mNext[z]) {
    ahead.Fetch(a, b);
    visit(z, mD[mRow[z] + a], mD[mRow[z] + b]);
  }
  for (; z < b; z = mNext[z]) {
    ahead.Fetch(b);
    visit(z, mD[mRow[a] + z], mD[mRow[z] + b]);
  }
  for (z = mNext[b]; z < mN; z = mNext[z])
    visit(z, mD[mRow[a] + z], mD[mRow[b] + z]);

  if (mActive < 2) {
    heapRemove(b);
    return;
  }
  mNeighbour[b] = neighbour;
  mStale[b] = 0;
  mKey[b] = Key{best, bestTime, tc};
  heapUpdate(b);
}

std::vector<LinkageMerge> CompleteLinkage::Tree(const float* distances, std::size_t n)
{
  CompleteLinkage linkage(distances, n);
  std::vector<LinkageMerge> merges;
  merges.reserve(n > 0 ? n - 1 : 0);
  LinkageMerge m;
  while (linkage.Peek(m)) {
    merges.push_back(m);
    linkage.Merge();
  }
  return merges;
}

void CompleteLinkage::heapSwap(std::size_t a, std::size_t b)
{
  std::swap(mHeap[a], mHeap[b]);
  mHeapPos[mHeap[a]] = std::uint32_t(a);
  mHeapPos[mHeap[b]] = std::uint32_t(b);
}

void CompleteLinkage::siftUp(std::size_t i)
{
  while (i > 0) {
    const std::size_t parent = (i - 1) / 2;
    if (!less(mKey[mHeap[i]], mKey[mHeap[parent]]))
      break;
    heapSwap(i, parent);
    i = parent;
  }
}

void CompleteLinkage::siftDown(std::size_t i)
{
  const std::size_t size = mHeap.size();
  for (;;) {
    std::size_t smallest = i;
    const std::size_t l = 2 * i + 1, r = l + 1;
    if (l < size && less(mKey[mHeap[l]], mKey[mHeap[smallest]]))
      smallest = l;
    if (r < size && less(mKey[mHeap[r]], mKey[mHeap[smallest]]))
      smallest = r;
    if (smallest == i)
      return;
    heapSwap(i, smallest);
    i = smallest;
  }
}

void CompleteLinkage::heapRemove(std::uint32_t slot)
{
  const std::size_t i = mHeapPos[slot];
  const std::size_t last = mHeap.size() - 1;
  if (i != last) {
    heapSwap(i, last);
    mHeap.pop_back();
    siftDown(i);
    siftUp(i);
  } else {
    mHeap.pop_back();
  }
}

void CompleteLinkage::heapUpdate(std::uint32_t slot)
{
  const std::size_t i = mHeapPos[slot];
  siftUp(i);
  siftDown(mHeapPos[slot]);
}

std::vector<int> LeastMeanSquareMembers(const float* distances, std::size_t n,
                                        const std::vector<LinkageMerge>& merges)
{
  std::vector<int> lms;
  lms.reserve(merges.size());
  std::vector<double> sum(n, 0.0);
  // Members of every live cluster in ascending order, by cluster number.
  std::vector<std::vector<int>> members(n + merges.size());
  for (std::size_t i = 0; i < n; ++i)
    members[i].push_back(int(i));
  auto distance = [&](int i, int j) {
    return i < j ? distances[rowStart(std::size_t(i), n) + std::size_t(j)]
                 : distances[rowStart(std::size_t(j), n) + std::size_t(i)];
  };
  for (std::size_t k = 0; k < merges.size(); ++k) {
    std::vector<int>& a = members[merges[k].first];
    std::vector<int>& b = members[merges[k].second];
    // Pairs (i, j) with j before i are a column, a row apart each: asked for a few ahead.
    const std::size_t kAhead = 48;
    for (int i : a)
      for (std::size_t t = 0; t < b.size(); ++t) {
        if (t + kAhead < b.size() && b[t + kAhead] < i)
          prefetch(&distances[rowStart(std::size_t(b[t + kAhead]), n) + std::size_t(i)]);
        const int j = b[t];
        const double d = distance(i, j);
        sum[std::size_t(i)] += d * d;
        sum[std::size_t(j)] += d * d;
      }
    std::vector<int>& c = members[n + k];
    c.reserve(a.size() + b.size());
    std::merge(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(c));
    std::vector<int>().swap(a);
    std::vector<int>().swap(b);
    int chosen = c.front();
    double best = sum[std::size_t(chosen)];
    for (int m : c)
      if (sum[std::size_t(m)] < best) {
        best = sum[std::size_t(m)];
        chosen = m;
      }
    lms.push_back(chosen);
  }
  return lms;
}
