// The residue interface: identity, order, and the atom iterators that skip what their filter
// rejects.
#include "molbase/AbstractResidue.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace {
using Index = AbstractResidue::AtomIndex;

// An iterator without a filter takes every atom and holds none: end(), find() and the lists
// of atoms that callers keep allocate nothing, and copying them clones nothing.
AtomSet* cloneOf(const AtomSet* filter)
{
  // Each iterator deletes its own filter, so a copied iterator needs a clone; sharing the pointer
  // would delete it twice.
  return filter ? filter->clone() : nullptr;
}

// The walks shared by both iterator kinds. An atom is judged by its local copy: a filter looks
// at the type only, which placement does not change.
bool accepted(const AbstractResidue& r, const Index& index, unsigned p, const AtomSet* filter)
{
  return filter == nullptr || (*filter)(r.ref(index[p].index));
}

// Leaves p alone when its atom is accepted, otherwise moves it to the next accepted atom or to
// kEnd. The iterator constructors rely on this to start on an atom the filter takes.
void skipRejected(const AbstractResidue& r, const Index& index, unsigned& p, const AtomSet* filter)
{
  if (filter == nullptr)
    return;
  // kEnd is tested first because it names no entry that could be looked up.
  while (p != Index::kEnd && !(*filter)(r.ref(index[p].index)))
    p = index.next(p);
}

// Advancing an iterator already at the end leaves it there.
void stepForward(const AbstractResidue& r, const Index& index, unsigned& p, const AtomSet* filter)
{
  if (p == Index::kEnd)
    return;
  p = index.next(p);
  skipRejected(r, index, p, filter);
}

// Stops on the n-th accepted atom after p, or at the end.
void stepOver(const AbstractResidue& r, const Index& index, unsigned& p, const AtomSet* filter,
              int n)
{
  // Rejected atoms are passed without being counted. With atoms accepted, rejected, accepted and n
  // = 1, a walk from the first stops on the third; n = 2 runs on to kEnd. A zero or negative n
  // moves nothing.
  while (n > 0 && p != Index::kEnd) {
    p = index.next(p);
    if (p != Index::kEnd && accepted(r, index, p, filter))
      --n;
  }
}
} // namespace

// ---- the residue ----------------------------------------------------------

AbstractResidue::AbstractResidue(const AbstractResidue& other)
    : mId(other.mId), mType(other.mType), mTransfo(other.mTransfo), mAtomIndex(other.mAtomIndex),
      mStamp(other.mStamp), mLocalStamp(other.mLocalStamp)
{
}

// One counter serves all residues, so no two calls return the same stamp, even from different
// threads. Relaxed order is enough because only the uniqueness of the number matters, not the
// order of other memory accesses.
std::uint64_t AbstractResidue::NextLocalStamp()
{
  static std::atomic<std::uint64_t> count{1};
  return count.fetch_add(1, std::memory_order_relaxed);
}

// Assignment replaces what this object held, so it must change both stamps, while the copy
// constructor can take them over unchanged. Stamps 5 here and 8 in other give an mStamp of 9.
// Assigning a residue to itself changes no stamp.
AbstractResidue& AbstractResidue::operator=(const AbstractResidue& other)
{
  if (this != &other) {
    mId = other.mId;
    mType = other.mType;
    mTransfo = other.mTransfo;
    mAtomIndex = other.mAtomIndex;
    // Past both: nothing read from either before holds for what this residue now is.
    mStamp = std::max(mStamp, other.mStamp) + 1;
    mLocalStamp = NextLocalStamp();
  }
  return *this;
}

// Renames the residue only: type, transform, atoms and both stamps stay as they were.
AbstractResidue& AbstractResidue::operator=(const CResId& id)
{
  mId = id;
  return *this;
}

// Atoms and placement are not compared, so two conformations of one residue count as equal.
bool AbstractResidue::operator==(const AbstractResidue& other) const
{
  return mId == other.mId && mType == other.mType;
}

// Orders by identifier alone. Two residues with the same identifier but different types are
// unequal, yet neither is less, so an ordered set using this operator holds just one of them.
bool AbstractResidue::operator<(const AbstractResidue& other) const
{
  return mId < other.mId;
}

bool AbstractResidue::exists(const t_Atom* type) const
{
  return find(type) != end();
}

// A miscellaneous type does not say what kind of molecule it is, so the presence of three sugar
// atoms decides. A residue without a type answers false.
bool AbstractResidue::isModifiedNucleotide() const
{
  return mType != nullptr && mType->is_Misc() && mAtomIndex.count(a_C1p) &&
         mAtomIndex.count(a_C4p) && mAtomIndex.count(a_O4p);
}

// ---- atom index -----------------------------------------------------------

std::size_t AbstractResidue::AtomIndex::lowerBound(unsigned place) const
{
  // Binary search in the half-open range [low, high) for the first entry whose place is not
  // smaller. With places 2, 5, 9, a search for 5 gives 1 and a search for 10 gives 3, the size. It
  // needs the entries sorted by place, which emplace maintains.
  std::size_t low = 0, high = mEntries.size();
  while (low < high) {
    const std::size_t middle = (low + high) / 2;
    if (mEntries[middle].place < place)
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

unsigned AbstractResidue::AtomIndex::find(const t_Atom* type) const
{
  // The place of the type is the key, not its address; type must not be null.
  const unsigned place = type->getPlace();
  const std::size_t p = lowerBound(place);
  // The size is checked first because lowerBound answers one past the last entry when all places
  // are smaller.
  return p < mEntries.size() && mEntries[p].place == place ? unsigned(p) : kEnd;
}

// Returns the position of the entry and whether it is new. A type already present keeps its old
// atom index, and the one passed in is ignored. Positions follow the order of places, while index
// is the number of the atom in the residue, so the two usually differ.
std::pair<unsigned, bool> AbstractResidue::AtomIndex::emplace(const t_Atom* type, unsigned index)
{
  const unsigned place = type->getPlace();
  // Atoms mostly come in the order of their types: the last entry is looked at first.
  const std::size_t n = mEntries.size();
  const std::size_t p = n > 0 && mEntries[n - 1].place < place ? n : lowerBound(place);
  if (p < n && mEntries[p].place == place)
    return {unsigned(p), false};
  // Inserting before the end moves later entries up by one, so a position obtained earlier may now
  // name another atom.
  mEntries.insert(mEntries.begin() + std::ptrdiff_t(p), Entry{type, index, place});
  return {unsigned(p), true};
}

// Position must name an existing entry, not kEnd. The atom numbers above the removed one drop by
// one to close the gap: entries numbered 3, 0, 2 become 2, 1 once the entry numbered 0 is erased.
void AbstractResidue::AtomIndex::erase(unsigned position)
{
  const unsigned gone = mEntries[position].index;
  mEntries.erase(mEntries.begin() + std::ptrdiff_t(position));
  for (Entry& e : mEntries)
    if (e.index > gone)
      --e.index;
}

// ---- iterators ------------------------------------------------------------
//
// The two kinds differ in what they give: the placed atom, or res, which avoids placing an
// unmoved residue.

AbstractResidue::ResidueIterator::ResidueIterator()
    : mResidue(nullptr), mPosition(AtomIndex::kEnd), mFilter(nullptr)
{
}

// Takes ownership of filter, which may be null; residue must not be. A start on a rejected atom is
// moved forward at once.
AbstractResidue::ResidueIterator::ResidueIterator(AbstractResidue* residue, unsigned position,
                                                  AtomSet* filter)
    : mResidue(residue), mPosition(position), mFilter(filter)
{
  skipRejected(*mResidue, mResidue->mAtomIndex, mPosition, mFilter);
}

AbstractResidue::ResidueIterator::ResidueIterator(const ResidueIterator& other)
    : mResidue(other.mResidue), mPosition(other.mPosition), mFilter(cloneOf(other.mFilter))
{
}

// The source keeps its residue and position but loses its filter, so stepping it afterwards would
// visit every atom.
AbstractResidue::ResidueIterator::ResidueIterator(ResidueIterator&& other) noexcept
    : mResidue(other.mResidue), mPosition(other.mPosition),
      mFilter(std::exchange(other.mFilter, nullptr))
{
}

AbstractResidue::ResidueIterator&
AbstractResidue::ResidueIterator::operator=(ResidueIterator&& other) noexcept
{
  if (this != &other) {
    // The inner exchange empties other, the outer one installs that filter here and hands back the
    // old one for deletion. No clone is made, so nothing is allocated.
    delete std::exchange(mFilter, std::exchange(other.mFilter, nullptr));
    mResidue = other.mResidue;
    mPosition = other.mPosition;
  }
  return *this;
}

AbstractResidue::ResidueIterator::~ResidueIterator()
{
  delete mFilter;
}

AbstractResidue::ResidueIterator&
AbstractResidue::ResidueIterator::operator=(const ResidueIterator& other)
{
  if (this != &other) {
    // Cloned before the old filter is deleted: if cloning throws, this iterator is unchanged.
    AtomSet* filter = cloneOf(other.mFilter);
    delete mFilter;
    mFilter = filter;
    mResidue = other.mResidue;
    mPosition = other.mPosition;
  }
  return *this;
}

AbstractResidue::ResidueIterator& AbstractResidue::ResidueIterator::operator++()
{
  stepForward(*mResidue, mResidue->mAtomIndex, mPosition, mFilter);
  return *this;
}

// Copies the iterator, and so clones any filter; the prefix form avoids that cost in loops.
AbstractResidue::ResidueIterator AbstractResidue::ResidueIterator::operator++(int)
{
  ResidueIterator before(*this);
  ++*this;
  return before;
}

AbstractResidue::ResidueIterator& AbstractResidue::ResidueIterator::operator+=(int n)
{
  stepOver(*mResidue, mResidue->mAtomIndex, mPosition, mFilter, n);
  return *this;
}

// Filters are not compared, so a filtered iterator that has run out equals the unfiltered end().
// Two default iterators are equal, and a default one never equals one with a residue.
bool AbstractResidue::ResidueIterator::operator==(const ResidueIterator& other) const
{
  // Default iterators hold no position that could be compared.
  if (!mResidue || !other.mResidue)
    return mResidue == other.mResidue;
  return mResidue == other.mResidue && mPosition == other.mPosition;
}

// The iterator must stand on an atom: neither a default iterator nor one at the end may be
// dereferenced. The same holds for the other accessors.
CAtom& AbstractResidue::ResidueIterator::operator*() const
{
  return mResidue->place(mResidue->mAtomIndex[mPosition].index);
}

CAtom* AbstractResidue::ResidueIterator::operator->() const
{
  return &mResidue->place(mResidue->mAtomIndex[mPosition].index);
}

// Reads the atom in the residue's own frame, without asking for placement.
const CAtom& AbstractResidue::ResidueIterator::Local() const
{
  return mResidue->ref(mResidue->mAtomIndex[mPosition].index);
}

// Returns the position by value, so it does not depend on the residue's storage afterwards.
CPoint3D AbstractResidue::ResidueIterator::Placed() const
{
  return mResidue->placedCopy(mResidue->mAtomIndex[mPosition].index);
}

AbstractResidue::ResidueConstIterator::ResidueConstIterator()
    : mResidue(nullptr), mPosition(AtomIndex::kEnd), mFilter(nullptr)
{
}

AbstractResidue::ResidueConstIterator::ResidueConstIterator(const AbstractResidue* residue,
                                                            unsigned position, AtomSet* filter)
    : mResidue(residue), mPosition(position), mFilter(filter)
{
  skipRejected(*mResidue, mResidue->mAtomIndex, mPosition, mFilter);
}

AbstractResidue::ResidueConstIterator::ResidueConstIterator(const ResidueConstIterator& other)
    : mResidue(other.mResidue), mPosition(other.mPosition), mFilter(cloneOf(other.mFilter))
{
}

// Converts from the mutable iterator, keeping its position. The filter is cloned, so either one
// may be destroyed first.
AbstractResidue::ResidueConstIterator::ResidueConstIterator(const ResidueIterator& other)
    : mResidue(other.mResidue), mPosition(other.mPosition), mFilter(cloneOf(other.mFilter))
{
}

AbstractResidue::ResidueConstIterator::ResidueConstIterator(ResidueConstIterator&& other) noexcept
    : mResidue(other.mResidue), mPosition(other.mPosition),
      mFilter(std::exchange(other.mFilter, nullptr))
{
}

AbstractResidue::ResidueConstIterator&
AbstractResidue::ResidueConstIterator::operator=(ResidueConstIterator&& other) noexcept
{
  if (this != &other) {
    delete std::exchange(mFilter, std::exchange(other.mFilter, nullptr));
    mResidue = other.mResidue;
    mPosition = other.mPosition;
  }
  return *this;
}

AbstractResidue::ResidueConstIterator::~ResidueConstIterator()
{
  delete mFilter;
}

AbstractResidue::ResidueConstIterator&
AbstractResidue::ResidueConstIterator::operator=(const ResidueConstIterator& other)
{
  if (this != &other) {
    AtomSet* filter = cloneOf(other.mFilter);
    delete mFilter;
    mFilter = filter;
    mResidue = other.mResidue;
    mPosition = other.mPosition;
  }
  return *this;
}

AbstractResidue::ResidueConstIterator&
AbstractResidue::ResidueConstIterator::operator=(const ResidueIterator& other)
{
  // No self-assignment test is needed, as the two iterators are of different classes and own
  // separate filters.
  AtomSet* filter = cloneOf(other.mFilter);
  delete mFilter;
  mFilter = filter;
  mResidue = other.mResidue;
  mPosition = other.mPosition;
  return *this;
}

AbstractResidue::ResidueConstIterator& AbstractResidue::ResidueConstIterator::operator++()
{
  stepForward(*mResidue, mResidue->mAtomIndex, mPosition, mFilter);
  return *this;
}

AbstractResidue::ResidueConstIterator AbstractResidue::ResidueConstIterator::operator++(int)
{
  ResidueConstIterator before(*this);
  ++*this;
  return before;
}

AbstractResidue::ResidueConstIterator& AbstractResidue::ResidueConstIterator::operator+=(int n)
{
  stepOver(*mResidue, mResidue->mAtomIndex, mPosition, mFilter, n);
  return *this;
}

bool AbstractResidue::ResidueConstIterator::operator==(const ResidueConstIterator& other) const
{
  if (!mResidue || !other.mResidue)
    return mResidue == other.mResidue;
  return mResidue == other.mResidue && mPosition == other.mPosition;
}

const CAtom& AbstractResidue::ResidueConstIterator::operator*() const
{
  return mResidue->res(mResidue->mAtomIndex[mPosition].index);
}

const CAtom* AbstractResidue::ResidueConstIterator::operator->() const
{
  return &mResidue->res(mResidue->mAtomIndex[mPosition].index);
}

// ---- stream operators -----------------------------------------------------

iBinstream& operator>>(iBinstream& is, AbstractResidue& r)
{
  // The stream operators only forward: the type of stream selects the overload of read or write,
  // and the residue decides the format.
  return r.read(is);
}

oBinstream& operator<<(oBinstream& os, const AbstractResidue& r)
{
  return r.write(os);
}

iPdbstream& operator>>(iPdbstream& is, AbstractResidue& r)
{
  return r.read(is);
}

oPdbstream& operator<<(oPdbstream& os, const AbstractResidue& r)
{
  return r.write(os);
}

std::ostream& operator<<(std::ostream& os, const AbstractResidue& r)
{
  return r.write(os);
}
