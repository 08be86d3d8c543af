// The residue-type classes generated from the catalogue, misc residue types and their binary form.
#include "molbase/ResidueType.h"

#include "molbase/Binstream.h"
#include "molbase/MiscTypeRegistry.h"

#include <cstring>

namespace {
// Each catalogue entry gets its position as a value, counted from 0. The constructors pass that
// value plus 1 to t_Residue, so catalogued types take 1 to RP_Count and the first misc type takes
// RP_Count + 1. Reordering the catalogue therefore changes these numbers, but not the codes
// written to a stream.
enum ResiduePlace {
#define RESIDUE_TYPE(id, bases, name, pdb, oneLetter, code) RP_##id,
#include "molbase/ResidueCatalogue.def"
#undef RESIDUE_TYPE
  RP_Count
};

// Misc types order after every catalogued type, among themselves by their making.
unsigned gNextMiscPlace = RP_Count + 1;

// The lock makes reading and advancing the counter one step, so two threads that construct misc
// types at once can't get the same place.
unsigned nextMiscPlace()
{
  std::lock_guard<std::recursive_mutex> lock(molbase_detail::MiscTypeMutex());
  return gNextMiscPlace++;
}

// A stored misc name is read into this much room; a longer one fails the stream.
constexpr std::size_t kStoredNameBuffer = 256;
} // namespace

t_Residue::~t_Residue() {}

t_Residue::operator const char*() const
{
  return "RES";
}

oBinstream& t_Residue::Binoutput(oBinstream& os) const
{
  return os << 1;
}

// The catalogue is expanded once for each purpose, so a new entry gets its class members, pointer,
// creation and code lookup together. In describe, dynamic_cast also accepts a class derived from
// the entry's class, and gives false for null.
#define RESIDUE_TYPE(id, bases, name, pdb, oneLetter, code)                                        \
  rt_##id::rt_##id() : t_Residue(RP_##id + 1) {}                                                   \
  rt_##id::~rt_##id() {}                                                                           \
  rt_##id::operator const char*() const                                                            \
  {                                                                                                \
    return name;                                                                                   \
  }                                                                                                \
  const char* rt_##id::getPDBRep() const                                                           \
  {                                                                                                \
    return pdb;                                                                                    \
  }                                                                                                \
  char rt_##id::getOneLetterRep() const                                                            \
  {                                                                                                \
    return oneLetter;                                                                              \
  }                                                                                                \
  bool rt_##id::describe(const t_Residue* x) const                                                 \
  {                                                                                                \
    return dynamic_cast<const rt_##id*>(x) != nullptr;                                             \
  }                                                                                                \
  oBinstream& rt_##id::Binoutput(oBinstream& os) const                                             \
  {                                                                                                \
    return os << int(code);                                                                        \
  }
#include "molbase/ResidueCatalogue.def"
#undef RESIDUE_TYPE

#define RESIDUE_TYPE(id, bases, name, pdb, oneLetter, code) t_Residue* r_##id = nullptr;
#include "molbase/ResidueCatalogue.def"
#undef RESIDUE_TYPE

// Until this has run the r_ pointers are null, and ResidueTypeOfCode returns null even for a
// catalogued code.
void MakeResidueTypes()
{
#define RESIDUE_TYPE(id, bases, name, pdb, oneLetter, code) r_##id = new rt_##id;
#include "molbase/ResidueCatalogue.def"
#undef RESIDUE_TYPE
}

// The codes become case labels, so two entries that share a code fail to compile. An unknown code
// gives null.
t_Residue* ResidueTypeOfCode(int code)
{
  switch (code) {
#define RESIDUE_TYPE(id, bases, name, pdb, oneLetter, c)                                           \
  case c:                                                                                          \
    return r_##id;
#include "molbase/ResidueCatalogue.def"
#undef RESIDUE_TYPE
  default:
    return nullptr;
  }
}

// A type made without a name takes a place in the order but is not entered in the registry.
rt_Misc::rt_Misc() : t_Residue(nextMiscPlace())
{
  mName[0] = '\0';
}

rt_Misc::rt_Misc(const char* name) : t_Residue(nextMiscPlace())
{
  std::strncpy(mName, name, kNameMax);
  // strncpy writes no terminator when the name fills all kNameMax characters, so it is set here.
  mName[kNameMax] = '\0';
  // A name already there keeps its key (the name field of the type that first registered
  // it, which lives on); only the value moves to the new type.
  std::lock_guard<std::recursive_mutex> lock(molbase_detail::MiscTypeMutex());
  gMiscResidueString[mName] = this;
}

// The copy has the same name but its own place, and it is not registered: a lookup of the name
// still finds whatever was registered before.
rt_Misc::rt_Misc(const rt_Misc& other) : t_Residue(nextMiscPlace())
{
  std::memcpy(mName, other.mName, sizeof mName);
}

rt_Misc& rt_Misc::operator=(const rt_Misc& other)
{
  if (this != &other)
    std::memcpy(mName, other.mName, sizeof mName);
  return *this;
}

rt_Misc::~rt_Misc()
{
  // The library never destroys a misc type; a user who does must not leave the registry
  // pointing at it, nor keyed by its name.
  std::lock_guard<std::recursive_mutex> lock(molbase_detail::MiscTypeMutex());
  auto it = gMiscResidueString.find(mName);
  // The entry concerns this object if its key is this name field, compared by address, or if its
  // value is this object. An unregistered copy matches neither and leaves the entry alone.
  if (it == gMiscResidueString.end() || (it->first != mName && it->second != this))
    return;
  // Read before the erase, which invalidates the iterator.
  t_Residue* registered = it->second;
  gMiscResidueString.erase(it);
  // If A and then B register the same name, the entry has A's name field as key and B as value.
  // Destroying A removes that key and enters B again under B's own field, so the name can still be
  // found.
  if (registered != this) {
    const rt_Misc* other = dynamic_cast<const rt_Misc*>(registered);
    if (other)
      gMiscResidueString[other->mName] = registered;
  }
}

// True for every misc type, whatever its name.
bool rt_Misc::describe(const t_Residue* x) const
{
  return dynamic_cast<const rt_Misc*>(x) != nullptr;
}

oBinstream& rt_Misc::Binoutput(oBinstream& os) const
{
  // The code goes first because operator>> uses it to decide whether a name follows.
  return os << int(kCode) << mName;
}

t_Residue* GetMiscResidueType(const char* name)
{
  // Looked up as the type registers it, so that a longer name finds the type it made.
  char stored[rt_Misc::kNameMax + 1];
  std::strncpy(stored, name, rt_Misc::kNameMax);
  stored[rt_Misc::kNameMax] = '\0';
  // The full name can be passed on, since the constructor shortens it in the same way and
  // registers the new type itself.
  return molbase_detail::FindOrMakeMiscType(
      [&stored]() -> t_Residue* {
        auto it = gMiscResidueString.find(stored);
        return it == gMiscResidueString.end() ? nullptr : it->second;
      },
      [name]() -> t_Residue* { return new rt_Misc(name); });
}

// The pointer is dereferenced, so it must not be null.
oBinstream& operator<<(oBinstream& os, const t_Residue* t)
{
  return t->Binoutput(os);
}

iBinstream& operator>>(iBinstream& is, t_Residue*& t)
{
  int code = 0;
  // Cleared first, so that a failed read of the code or the name leaves null. A code outside the
  // catalogue also gives null, without this function failing the stream.
  t = nullptr;
  if (!(is >> code))
    return is;
  if (code != rt_Misc::kCode) {
    t = ResidueTypeOfCode(code);
    return is;
  }
  char name[kStoredNameBuffer];
  if (is.readText(name, sizeof name))
    t = GetMiscResidueType(name);
  return is;
}

// Prints the type's name; without this overload the stream would print the pointer's address.
std::ostream& operator<<(std::ostream& os, const t_Residue* t)
{
  return os << (const char*)*t;
}
