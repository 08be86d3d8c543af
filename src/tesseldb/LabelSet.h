// Label sets: ordered selections of residue-conformation or transform labels with their sorted
// part.
#ifndef TESSEL_LABELSET_H
#define TESSEL_LABELSET_H

#include <cstddef>
#include <ostream>
#include <vector>

class CLabel;
class CQuery;
class t_Property;
class iBinstream;
class oBinstream;

// A set never owns its labels: the database owns those it loaded, and labels read from a
// stream (a server reply, a status file) are kept by the process until it ends.
class LabelSet {
public:
  using const_iterator = std::vector<CLabel*>::const_iterator;

  LabelSet() = default;
  LabelSet(const LabelSet& other) = default;
  LabelSet& operator=(const LabelSet& other) = default;
  virtual ~LabelSet() = default;

  // A new set of the same class holding the same labels and sorted count; the caller owns it.
  virtual LabelSet* Clone() const = 0;
  // A new empty label of the set's kind; the caller owns it.
  virtual CLabel* NewLabel() const = 0;

  // Empties the set and its sorted part.
  void Clear();
  // A new set of this class with the labels that match q, in this set's order, sorted count 0.
  LabelSet* Select(const CQuery& q) const;
  // Orders the set for diversity until its first n labels (or all of them) are sorted; the
  // sorted part found stays in front. A set never sorted before loses its near-duplicates.
  LabelSet& SortByDiversity(unsigned int n);
  // A new set with the first min(n, size) labels; the sorted count is copied unchanged.
  LabelSet* Truncate(unsigned int n) const;
  // Entry i: the share of the set within `threshold` of one of its first i+1 labels.
  std::vector<float> Coverage(float threshold, unsigned int k) const;
  void AddProperty(const t_Property* p);

  std::size_t size() const { return labels.size(); }
  bool empty() const { return labels.empty(); }
  CLabel* operator[](std::size_t i) const { return labels[i]; }
  const_iterator begin() const { return labels.begin(); }
  const_iterator end() const { return labels.end(); }
  void push_back(CLabel* label) { labels.push_back(label); }
  // Takes the label at position out of the set (the label itself is not deleted); the labels
  // after it move up. A label of the sorted part leaves that part one label shorter. Returns
  // the position of the label that followed.
  const_iterator erase(const_iterator position);
  unsigned int GetSortedCount() const { return sortedCount; }
  void SetSortedCount(unsigned int n) { sortedCount = n; }

  // Keeps a label that belongs to no one alive until the end of the process.
  static CLabel* Adopt(CLabel* label);

protected:
  std::vector<CLabel*> labels;
  unsigned int sortedCount = 0;
};

class CResLSet : public LabelSet {
public:
  CResLSet() = default;
  CResLSet(const CResLSet& other) = default;
  CResLSet& operator=(const CResLSet& other) = default;
  LabelSet* Clone() const override { return new CResLSet(*this); }
  CLabel* NewLabel() const override;
};

class CTfoLSet : public LabelSet {
public:
  CTfoLSet() = default;
  CTfoLSet(const CTfoLSet& other) = default;
  CTfoLSet& operator=(const CTfoLSet& other) = default;
  LabelSet* Clone() const override { return new CTfoLSet(*this); }
  CLabel* NewLabel() const override;
};

// int n, n labels in full, int sorted count. The reader appends the labels after those the set
// holds and replaces the sorted count. A negative count, a label that cannot be read or a
// missing sorted count throws CLibException; the labels read before stay in the set.
iBinstream& operator>>(iBinstream& is, LabelSet& set);
oBinstream& operator<<(oBinstream& os, const LabelSet& set);
// Every label in its readable form, each followed by an end of line.
std::ostream& operator<<(std::ostream& os, const LabelSet& set);

#endif
