// Atoms and atom sets: text and binary forms, membership, conjunction and the set reader.
#include "molbase/CAtom.h"

#include "molbase/Binstream.h"

#include <cstdio>
#include <ostream>

// The copy is allocated with new and belongs to the caller.
CAtom* CAtom::clone() const
{
  return new CAtom(*this);
}

void CAtom::SetAll(float nx, float ny, float nz, t_Atom* type, char altLoc)
{
  SetXYZ(nx, ny, nz);
  mType = type;
  mAltLoc = altLoc;
}

std::ostream& operator<<(std::ostream& os, const CAtom& a)
{
  // Viewed as a point, so that the point's operator is chosen; passing the atom itself would call
  // this function again.
  const CPoint3D& p = a;
  os << p << ' ';
  if (a.GetType())
    os << (const char*)*a.GetType();
  else
    os << "(none)";
  return os << ' ' << a.GetAltLoc();
}

// Writes the position, the type and the alternate location, in the order the reader below expects.
oBinstream& operator<<(oBinstream& os, const CAtom& a)
{
  os << static_cast<const CPoint3D&>(a);
  // A missing type is written as the int 0, which reads back as null as long as no catalogue type
  // has that code.
  if (a.GetType())
    os << a.GetType();
  else
    os << 0;
  return os << a.GetAltLoc();
}

// Reads into locals first, so a failing stream leaves the atom as it was. An unknown type code
// does not fail the stream: the atom is then set with a null type.
iBinstream& operator>>(iBinstream& is, CAtom& a)
{
  CPoint3D p;
  t_Atom* type = nullptr;
  char altLoc = ' ';
  if (is >> p >> type >> altLoc)
    a.SetAll(p.x, p.y, p.z, type, altLoc);
  return is;
}

// The accept expressions may use t, so an atom without a type is turned away before them; only the
// set of all atoms takes it. The void cast covers expressions that ignore t. These sets hold no
// data, so the tag is their whole binary form.
#define MOLBASE_DEFINE_ATOM_SET(cls, name, tag, accepts)                                           \
  bool cls::operator()(const CAtom& atom) const                                                    \
  {                                                                                                \
    const t_Atom* t = atom.GetType();                                                              \
    (void)t;                                                                                       \
    if (tag != all_atom_set::kTag && !t)                                                           \
      return false;                                                                                \
    return accepts;                                                                                \
  }                                                                                                \
  oBinstream& cls::BinOutput(oBinstream& os) const                                                 \
  {                                                                                                \
    return os << kTag;                                                                             \
  }
// The reader expands the same list, which keeps the tags written and the tags recognised in step.
MOLBASE_ATOM_SETS(MOLBASE_DEFINE_ATOM_SET)
#undef MOLBASE_DEFINE_ATOM_SET

atomset_and::atomset_and(AtomSet* first, AtomSet* second) : mFirst(first), mSecond(second) {}

// Both parts are cloned because each conjunction owns its two sets and deletes them.
atomset_and::atomset_and(const atomset_and& other)
    : mFirst(other.mFirst->clone()), mSecond(other.mSecond->clone())
{
}

atomset_and& atomset_and::operator=(const atomset_and& other)
{
  if (this == &other)
    return *this;
  // Both clones are made before anything is deleted: other may be a part of this conjunction, and
  // would be gone otherwise.
  AtomSet* first = other.mFirst->clone();
  AtomSet* second = other.mSecond->clone();
  delete mFirst;
  delete mSecond;
  mFirst = first;
  mSecond = second;
  // The text buffer is dropped and allocated again when the text is next asked for.
  delete[] mName;
  mName = nullptr;
  return *this;
}

atomset_and::~atomset_and()
{
  delete mFirst;
  delete mSecond;
  delete[] mName;
}

bool atomset_and::operator()(const CAtom& atom) const
{
  return (*mFirst)(atom) && (*mSecond)(atom);
}

// The text is rebuilt at each call in one buffer owned by this object. The pointer is good until
// this object is assigned to or destroyed, and text beyond kNameMax characters is cut.
atomset_and::operator const char*() const
{
  if (!mName)
    mName = new char[kNameMax + 1];
  const char* second = *mSecond;
  const char* first = *mFirst;
  // A nested conjunction answers from its own buffer, so the two texts never overlap ours.
  std::snprintf(mName, kNameMax + 1, "%s %s", first, second);
  return mName;
}

// Prefix order without an end mark: for A and (B and C), the tags are and, A, and, B, C. readSet
// relies on each conjunction being followed by exactly two sets.
oBinstream& atomset_and::BinOutput(oBinstream& os) const
{
  os << kTag;
  mFirst->BinOutput(os);
  return mSecond->BinOutput(os);
}

oBinstream& operator<<(oBinstream& os, const AtomSet* set)
{
  return set->BinOutput(os);
}

namespace {
// Null when the tag belongs to no set or the stream fails. depth counts the conjunctions
// around this set.
AtomSet* readSet(iBinstream& is, int depth)
{
  const bool nested = depth > 0;
  char tag = 0;
  if (!(is >> tag))
    return nullptr;
  switch (tag) {
#define MOLBASE_READ_ATOM_SET(cls, name, t, accepts)                                               \
  case t:                                                                                          \
    return new cls;
    MOLBASE_ATOM_SETS(MOLBASE_READ_ATOM_SET)
#undef MOLBASE_READ_ATOM_SET
  case atomset_and::kTag: {
    // Bounds the recursion on input that nests too deeply. The outermost conjunction has depth 0,
    // so a limit of 2 would accept depths 0 and 1. The stream is failed because the remaining
    // parts stay unread.
    if (depth >= atomset_and::kNestMax) {
      is.setstate(std::ios::failbit);
      return nullptr;
    }
    AtomSet* first = readSet(is, depth + 1);
    if (!first)
      return nullptr;
    AtomSet* second = readSet(is, depth + 1);
    // The first set has no owner yet, so it must be released here.
    if (!second) {
      delete first;
      return nullptr;
    }
    return new atomset_and(first, second);
  }
  // At the outermost level an unknown tag leaves the stream good, with only the tag consumed, so a
  // caller can tell it from a read failure.
  default:
    // Inside a conjunction the rest of the record cannot be found again.
    if (nested)
      is.setstate(std::ios::failbit);
    return nullptr;
  }
}
} // namespace

// The caller owns the new set. When none could be read, the pointer keeps its old value; a set it
// pointed to before is not deleted in either case.
iBinstream& operator>>(iBinstream& is, AtomSet*& set)
{
  if (AtomSet* read = readSet(is, 0))
    set = read;
  return is;
}
