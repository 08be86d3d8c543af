// The residue interface: identity, order, and the atom iterators that skip what their filter
// rejects.
#include "molbase/AbstractResidue.h"

#include <utility>

namespace {
using Position = AbstractResidue::AtomIndex::const_iterator;

// An iterator without a filter takes every atom and holds none: end(), find() and the lists
// of atoms that callers keep allocate nothing, and copying them clones nothing.
AtomSet* cloneOf(const AtomSet* filter)
{
  return filter ? filter->clone() : nullptr;
}

// The walks shared by both iterator kinds. An atom is judged by its local copy: a filter looks
// at the type only, which placement does not change.
bool accepted(const AbstractResidue& r, Position p, const AtomSet* filter)
{
  return filter == nullptr || (*filter)(r.ref(p->second));
}

void skipRejected(const AbstractResidue& r, Position& p, Position last, const AtomSet* filter)
{
  if (filter == nullptr)
    return;
  while (p != last && !(*filter)(r.ref(p->second)))
    ++p;
}

void stepForward(const AbstractResidue& r, Position& p, Position last, const AtomSet* filter)
{
  if (p == last)
    return;
  ++p;
  skipRejected(r, p, last, filter);
}

// Stops on the n-th accepted atom after p, or at the end.
void stepOver(const AbstractResidue& r, Position& p, Position last, const AtomSet* filter, int n)
{
  while (n > 0 && p != last) {
    ++p;
    if (p != last && accepted(r, p, filter))
      --n;
  }
}
} // namespace

// ---- the residue ----------------------------------------------------------

AbstractResidue::AbstractResidue(const AbstractResidue& other)
    : mId(other.mId), mType(other.mType), mTransfo(other.mTransfo), mAtomIndex(other.mAtomIndex)
{
}

AbstractResidue& AbstractResidue::operator=(const AbstractResidue& other)
{
  if (this != &other) {
    mId = other.mId;
    mType = other.mType;
    mTransfo = other.mTransfo;
    mAtomIndex = other.mAtomIndex;
  }
  return *this;
}

AbstractResidue& AbstractResidue::operator=(const CResId& id)
{
  mId = id;
  return *this;
}

bool AbstractResidue::operator==(const AbstractResidue& other) const
{
  return mId == other.mId && mType == other.mType;
}

bool AbstractResidue::operator<(const AbstractResidue& other) const
{
  return mId < other.mId;
}

bool AbstractResidue::exists(const t_Atom* type) const
{
  return find(type) != end();
}

// ---- iterators ------------------------------------------------------------
//
// The two kinds differ in what they give: the placed atom, or res, which avoids placing an
// unmoved residue.

AbstractResidue::ResidueIterator::ResidueIterator()
    : mResidue(nullptr), mPosition(), mFilter(nullptr)
{
}

AbstractResidue::ResidueIterator::ResidueIterator(AbstractResidue* residue,
                                                  AtomIndex::const_iterator position,
                                                  AtomSet* filter)
    : mResidue(residue), mPosition(position), mFilter(filter)
{
  skipRejected(*mResidue, mPosition, mResidue->mAtomIndex.end(), mFilter);
}

AbstractResidue::ResidueIterator::ResidueIterator(const ResidueIterator& other)
    : mResidue(other.mResidue), mPosition(other.mPosition), mFilter(cloneOf(other.mFilter))
{
}

AbstractResidue::ResidueIterator::ResidueIterator(ResidueIterator&& other) noexcept
    : mResidue(other.mResidue), mPosition(other.mPosition),
      mFilter(std::exchange(other.mFilter, nullptr))
{
}

AbstractResidue::ResidueIterator&
AbstractResidue::ResidueIterator::operator=(ResidueIterator&& other) noexcept
{
  if (this != &other) {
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
  stepForward(*mResidue, mPosition, mResidue->mAtomIndex.end(), mFilter);
  return *this;
}

AbstractResidue::ResidueIterator AbstractResidue::ResidueIterator::operator++(int)
{
  ResidueIterator before(*this);
  ++*this;
  return before;
}

AbstractResidue::ResidueIterator& AbstractResidue::ResidueIterator::operator+=(int n)
{
  stepOver(*mResidue, mPosition, mResidue->mAtomIndex.end(), mFilter, n);
  return *this;
}

bool AbstractResidue::ResidueIterator::operator==(const ResidueIterator& other) const
{
  // Default iterators hold no position that could be compared.
  if (!mResidue || !other.mResidue)
    return mResidue == other.mResidue;
  return mResidue == other.mResidue && mPosition == other.mPosition;
}

CAtom& AbstractResidue::ResidueIterator::operator*() const
{
  return mResidue->place(mPosition->second);
}

CAtom* AbstractResidue::ResidueIterator::operator->() const
{
  return &mResidue->place(mPosition->second);
}

AbstractResidue::ResidueConstIterator::ResidueConstIterator()
    : mResidue(nullptr), mPosition(), mFilter(nullptr)
{
}

AbstractResidue::ResidueConstIterator::ResidueConstIterator(const AbstractResidue* residue,
                                                            AtomIndex::const_iterator position,
                                                            AtomSet* filter)
    : mResidue(residue), mPosition(position), mFilter(filter)
{
  skipRejected(*mResidue, mPosition, mResidue->mAtomIndex.end(), mFilter);
}

AbstractResidue::ResidueConstIterator::ResidueConstIterator(const ResidueConstIterator& other)
    : mResidue(other.mResidue), mPosition(other.mPosition), mFilter(cloneOf(other.mFilter))
{
}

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
  AtomSet* filter = cloneOf(other.mFilter);
  delete mFilter;
  mFilter = filter;
  mResidue = other.mResidue;
  mPosition = other.mPosition;
  return *this;
}

AbstractResidue::ResidueConstIterator& AbstractResidue::ResidueConstIterator::operator++()
{
  stepForward(*mResidue, mPosition, mResidue->mAtomIndex.end(), mFilter);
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
  stepOver(*mResidue, mPosition, mResidue->mAtomIndex.end(), mFilter, n);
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
  return mResidue->res(mPosition->second);
}

const CAtom* AbstractResidue::ResidueConstIterator::operator->() const
{
  return &mResidue->res(mPosition->second);
}

// ---- stream operators -----------------------------------------------------

iBinstream& operator>>(iBinstream& is, AbstractResidue& r)
{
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
