// The residue pairs of a model in contact: the sweep of the residues' x ranges, tested along
// y and z.
#include "tesseldb/ContactPairs.h"

#include "molbase/AbstractResidue.h"
#include "molbase/Model.h"

#include <algorithm>
#include <cfloat>
#include <numeric>

namespace {
struct Extent {
  float min[3];
  float max[3];
};

Extent extentOf(const AbstractResidue& r)
{
  Extent e;
  for (int axis = 0; axis < 3; ++axis) {
    e.min[axis] = FLT_MAX;
    e.max[axis] = -FLT_MAX;
  }
  for (AbstractResidue::ResidueConstIterator it = r.begin(); it != r.end(); ++it)
    for (int axis = 0; axis < 3; ++axis) {
      e.min[axis] = std::min(e.min[axis], (*it)[axis]);
      e.max[axis] = std::max(e.max[axis], (*it)[axis]);
    }
  return e;
}

// Whether the gap between the two ranges along the axis is at most kContactGap, measured from
// the range that starts first, as a sweep over ranges sorted by their start measures it.
bool near(const Extent& a, const Extent& b, int axis)
{
  if (b.min[axis] >= a.min[axis])
    return b.min[axis] - kContactGap <= a.max[axis];
  return a.min[axis] - kContactGap <= b.max[axis];
}

} // namespace

// The x ranges, sorted by their start, are swept once: a range meets only those that start
// within kContactGap of its end, and only those pairs are tested along y and z. This finds the
// pairs that a sweep of each axis in turn, counting the axes each pair is near on, would.
std::vector<std::pair<AbstractResidue*, AbstractResidue*>> ContactPairs(Model& model)
{
  std::vector<AbstractResidue*> residues;
  for (AbstractResidue& r : model)
    residues.push_back(&r);
  const int n = int(residues.size());
  std::vector<int> byId(n);
  std::iota(byId.begin(), byId.end(), 0);
  std::stable_sort(byId.begin(), byId.end(), [&](int a, int b) {
    return static_cast<const CResId&>(*residues[a]) < static_cast<const CResId&>(*residues[b]);
  });
  // Residues renumbered by that order, so that a pair of numbers sorts as the pairs must.
  std::vector<AbstractResidue*> ordered(n);
  std::vector<Extent> extents(n);
  for (int k = 0; k < n; ++k) {
    ordered[k] = residues[byId[k]];
    extents[k] = extentOf(*ordered[k]);
  }
  std::vector<int> byX(n);
  std::iota(byX.begin(), byX.end(), 0);
  std::sort(byX.begin(), byX.end(),
            [&](int a, int b) { return extents[a].min[0] < extents[b].min[0]; });

  std::vector<std::pair<int, int>> pairs;
  for (int i = 0; i < n; ++i) {
    const Extent& r = extents[byX[i]];
    for (int j = i + 1; j < n; ++j) {
      const Extent& s = extents[byX[j]];
      if (s.min[0] - kContactGap > r.max[0])
        break;
      if (near(r, s, 1) && near(r, s, 2))
        pairs.emplace_back(std::min(byX[i], byX[j]), std::max(byX[i], byX[j]));
    }
  }
  std::sort(pairs.begin(), pairs.end());
  std::vector<std::pair<AbstractResidue*, AbstractResidue*>> result;
  result.reserve(pairs.size());
  for (const auto& p : pairs)
    result.emplace_back(ordered[p.first], ordered[p.second]);
  return result;
}
