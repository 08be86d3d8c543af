// Agglomerative complete-linkage clustering over a condensed distance matrix, in O(n²) time,
// and the least-mean-square member of every cluster it forms.
#ifndef MOLBASE_COMPLETELINKAGE_H
#define MOLBASE_COMPLETELINKAGE_H

#include <cstddef>
#include <cstdint>
#include <vector>

// One merge. Clusters are numbered in the order they come to exist: the leaves 0 .. n-1, the
// k-th merge n + k. first < second.
struct LinkageMerge {
  std::size_t first;
  std::size_t second;
  float height;
};

// The clustering that scans every pair of active clusters, kept in the order they came to
// exist, and joins the first pair at the smallest complete-linkage distance (the largest
// distance between a member of each, at least 0); the joined cluster comes last. The same
// merges at the same heights, ties included, are found here from nearest-neighbour lists kept
// up to date at each merge (distances only grow under complete linkage, so a stale neighbour
// is a lower bound and is looked for again only when it reaches the top of the queue).
//
// Distances not above 0 (and NaN) count as 0, distances at or above the largest finite float
// as that float: so when no pair lies below it, the first two clusters are joined at it.
class CompleteLinkage {
public:
  // distances: the n(n-1)/2 values of the pairs (i, j), i < j, at i*n - i*(i+3)/2 + j - 1;
  // copied, the caller's matrix stays as it is. Null is allowed for n < 2.
  CompleteLinkage(const float* distances, std::size_t n);

  // The merge the scan would make next; false when fewer than two clusters are left.
  bool Peek(LinkageMerge& next);
  // Makes the merge that Peek reported (finds it first when Peek was not called).
  void Merge();
  std::size_t ActiveCount() const { return mActive; }

  // Every merge down to one cluster, in order.
  static std::vector<LinkageMerge> Tree(const float* distances, std::size_t n);

private:
  class Lookahead;
  struct Key {
    float d;
    std::uint32_t t1, t2; // the pair's creation numbers, t1 < t2
  };
  static bool less(const Key& a, const Key& b)
  {
    if (a.d != b.d)
      return a.d < b.d;
    if (a.t1 != b.t1)
      return a.t1 < b.t1;
    return a.t2 < b.t2;
  }

  float& at(std::size_t i, std::size_t j) { return mD[mRow[i] + j]; } // i < j
  Key keyOf(std::uint32_t x, std::uint32_t y, float d) const;
  void findNeighbour(std::uint32_t x);
  void settleTop();
  void heapSwap(std::size_t a, std::size_t b);
  void siftUp(std::size_t i);
  void siftDown(std::size_t i);
  void heapRemove(std::uint32_t slot);
  void heapUpdate(std::uint32_t slot);

  std::size_t mN;
  std::size_t mActive;
  std::size_t mMerges = 0;
  std::vector<float> mD;         // working distances, by slot
  std::vector<std::size_t> mRow; // start of each slot's row, less its own index
  std::vector<std::uint32_t> mTime;
  std::vector<std::uint32_t> mNext, mPrev; // active slots in ascending order (mN ends)
  std::uint32_t mFirst = 0;
  std::vector<std::uint32_t> mNeighbour;
  std::vector<char> mStale;
  std::vector<Key> mKey;
  std::vector<std::uint32_t> mHeap, mHeapPos;
  bool mPeeked = false;
};

// The least-mean-square member of every merge's cluster: the member whose sum of squared
// distances to the other members is smallest, the lowest index among equal sums (a first
// member whose sum is not a number stays). distances as above, unchanged. The sums are kept
// per leaf and grown at each merge by the pairs it joins.
std::vector<int> LeastMeanSquareMembers(const float* distances, std::size_t n,
                                        const std::vector<LinkageMerge>& merges);

#endif
