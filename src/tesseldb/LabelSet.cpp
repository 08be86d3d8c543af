// Label sets: selection, diversity order, truncation, coverage and the binary form.
#include "tesseldb/LabelSet.h"

#include "tesseldb/CLabel.h"
#include "tesseldb/CQuery.h"
#include "tesseldb/DiversitySort.h"
#include "tesseldb/TfoDistance.h"

#include "molbase/Binstream.h"
#include "molbase/CException.h"

#include <algorithm>
#include <memory>

namespace {
// Labels read from streams: nobody owns them, and they must outlive every set that holds
// them, so the process keeps them to the end.
std::vector<std::unique_ptr<CLabel>>& Orphans()
{
  // Created on the first call, so labels can be adopted even while other static objects are being
  // set up.
  static std::vector<std::unique_ptr<CLabel>> orphans;
  return orphans;
}

// The distance of transform labels prepared once per label, shared by the sort's threads.
class TfoMetric {
public:
  // Frame i belongs to labels[i], so the indexes given to the methods are positions in the list as
  // passed here.
  explicit TfoMetric(const std::vector<const CTfoL*>& labels)
  {
    std::vector<TfoFrame> frames;
    frames.reserve(labels.size());
    TfoFrame farthest;
    for (const CTfoL* label : labels) {
      frames.emplace_back(label->GetTransfo());
      // Only the reach enters the turn bound, so the largest reach paired with itself covers every
      // pair: reaches 3 and 7 give 2e-6 * (1 + 7 + 7) = 3e-5, while that pair needs 2.2e-5.
      farthest.reach = std::max(farthest.reach, frames.back().reach);
    }
    mTurnBoundMax = TfoTurnBound(farthest, farthest);
    mTable.Build(std::move(frames));
  }
  float Exact(std::size_t a, std::size_t b) const { return TfoDistance(mFrames[a], mFrames[b]); }
  void Fast(const std::size_t a[8], const std::size_t b[8], float d[8], float bound[8]) const
  {
    const TfoFrame* asked[8];
    const TfoFrame* arg[8];
    for (int k = 0; k < 8; ++k) {
      // Pointers into the table's own frames let the fast path recognise eight consecutive indexes
      // and load their values straight from the table.
      asked[k] = &mFrames[a[k]];
      arg[k] = &mFrames[b[k]];
    }
    TfoFastDistance8(asked, arg, d, bound, &mTable);
  }
  float TurnBound(std::size_t a, std::size_t b) const
  {
    return TfoTurnBound(mFrames[a], mFrames[b]);
  }
  float TurnBoundMax() const { return mTurnBoundMax; }
  bool HasFast() const { return true; }
  unsigned int Threads() const { return SortThreadCount(); }

private:
  TfoTable mTable;
  // Refers to the vector that Build fills; a copied metric would still read the original's frames.
  const std::vector<TfoFrame>& mFrames = mTable.frames;
  float mTurnBoundMax = 0;
};
} // namespace

CLabel* LabelSet::Adopt(CLabel* label)
{
  // The label must come from new and be adopted only once, since the list deletes it at process
  // exit.
  Orphans().emplace_back(label);
  return label;
}

void LabelSet::Clear()
{
  sortedCount = 0;
  labels.clear();
}

LabelSet::const_iterator LabelSet::erase(const_iterator position)
{
  // Tested before the erase invalidates position: with a sorted count of 3, erasing index 1 leaves
  // 2, erasing index 3 leaves 3.
  if (static_cast<std::size_t>(position - labels.cbegin()) < sortedCount)
    --sortedCount;
  return labels.erase(position);
}

LabelSet* LabelSet::Select(const CQuery& q) const
{
  LabelSet* result = Clone();
  result->Clear();
  for (CLabel* label : labels)
    if (q.Match(*label))
      result->labels.push_back(label);
  return result;
}

LabelSet& LabelSet::SortByDiversity(unsigned int n)
{
  // Transform labels: a distance that threads can share. Others (residue conformations, whose
  // residues place their atoms when first asked) on one thread, through the label distance.
  std::vector<const CTfoL*> transfos;
  if (dynamic_cast<const CTfoLSet*>(this)) {
    transfos.reserve(labels.size());
    for (const CLabel* label : labels) {
      const CTfoL* t = dynamic_cast<const CTfoL*>(label);
      // One label of another kind leaves transfos shorter than labels, which sends the whole set
      // to the label distance below.
      if (!t)
        break;
      transfos.push_back(t);
    }
  }
  if (!labels.empty() && transfos.size() == labels.size()) {
    TfoMetric metric(transfos);
    // The metric holds its own copies of the transforms, so the pointer list is freed before the
    // sort.
    transfos = std::vector<const CTfoL*>();
    DiversitySortWith(labels, sortedCount, n, metric);
  } else {
    DiversitySort(labels, sortedCount, n,
                  [](const CLabel* a, const CLabel* b) { return a->Distance(*b); });
  }
  return *this;
}

LabelSet* LabelSet::Truncate(unsigned int n) const
{
  LabelSet* result = Clone();
  // A larger n must not reach resize, which would pad the set with null labels.
  if (n < result->labels.size())
    result->labels.resize(n);
  return result;
}

std::vector<float> LabelSet::Coverage(float threshold, unsigned int k) const
{
  std::vector<float> profile;
  std::size_t total = labels.size();
  if (total < 2)
    return profile;
  std::size_t limit = std::min<std::size_t>(k, total);
  std::vector<char> covered(total, 0);
  std::size_t count = 0;
  // The last label gets no turn, so k = 10 on 4 labels yields 3 entries.
  for (std::size_t i = 0; i < std::min(limit, total - 1); ++i) {
    // A label counts itself unless an earlier one covered it. With four labels where the first
    // reaches only the third, and the second nothing new, the profile starts 0.5, 0.75.
    if (!covered[i]) {
      covered[i] = 1;
      ++count;
    }
    // Earlier labels were all marked by their own turn, so only later ones are tested.
    for (std::size_t j = i + 1; j < total; ++j)
      if (!covered[j] && labels[i]->Distance(*labels[j]) <= threshold) {
        covered[j] = 1;
        ++count;
      }
    profile.push_back(static_cast<float>(count) / static_cast<float>(total));
  }
  return profile;
}

void LabelSet::AddProperty(const t_Property* p)
{
  for (CLabel* label : labels)
    label->AddProperty(p);
}

CLabel* CResLSet::NewLabel() const
{
  return new CResL;
}

CLabel* CTfoLSet::NewLabel() const
{
  return new CTfoL;
}

iBinstream& operator>>(iBinstream& is, LabelSet& set)
{
  int n = 0;
  is >> n;
  if (is.fail())
    throw CLibException("Truncated label set: its label count is missing.");
  if (n < 0)
    throw CLibException("Corrupt label set: negative label count ") << n << ".";
  // No room is reserved from the count: a damaged count only costs the labels actually there.
  for (int k = 0; k < n; ++k) {
    // Frees the label if reading it fails or throws; only a label that was read whole is adopted.
    std::unique_ptr<CLabel> label(set.NewLabel());
    is >> *label;
    if (is.fail())
      throw CLibException("Truncated or corrupt label set: label ")
          << (k + 1) << " of " << n << " cannot be read.";
    set.push_back(LabelSet::Adopt(label.release()));
  }
  int sorted = 0;
  is >> sorted;
  if (is.fail())
    throw CLibException("Truncated label set: its sorted count is missing.");
  if (sorted < 0)
    throw CLibException("Corrupt label set: negative sorted count ") << sorted << ".";
  set.SetSortedCount(static_cast<unsigned int>(sorted));
  return is;
}

oBinstream& operator<<(oBinstream& os, const LabelSet& set)
{
  os << static_cast<int>(set.size());
  for (const CLabel* label : set)
    os << *label;
  os << static_cast<int>(set.GetSortedCount());
  return os;
}

std::ostream& operator<<(std::ostream& os, const LabelSet& set)
{
  for (const CLabel* label : set)
    os << *label << std::endl;
  return os;
}
