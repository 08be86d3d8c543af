// The property lattice: the generated classes, the singletons, the registry and the encodings.
#include "nexus/PropertyType.h"

#include "molbase/Binstream.h"
#include "molbase/CException.h"

#include <cstring>
#include <iostream>

namespace {
const char* const kSource = "lib/PropertyTypeImp";
// Where the reader reports a number that names no class; stored files' readers expect it.
constexpr int kInvalidNumberLine = 808;

// Misc properties are numbered after every class of the catalogue.
unsigned gNextMiscSerial = po_count;

// Type number to singleton, filled by NexusInit.
const t_Property* gPropertyByNumber[kPropertyNumberMax + 1];

// The map key is the property's own name, taken through its conversion to const char*. A second
// property with the same number or name would replace the first in that table.
void Register(const t_Property* p, unsigned position, int number)
{
  gPropertyTable[position] = p;
  gPropertyByNumber[number] = p;
  gPropertyString[*p] = p;
}
} // namespace

const t_Property* p_any = nullptr;
#define PROPERTY(id, name, base, number, predicate) const t_Property* p_##id = nullptr;
#include "nexus/PropertyCatalogue.def"
#undef PROPERTY

const t_Property* gPropertyTable[kPropertySingletonCount];

// Both maps live on the heap and are not deleted here, so no static destructor empties them while
// other code is still shutting down.
PropertyMap& gPropertyString = *new PropertyMap;
PropertyMap& gMiscPropertyString = *new PropertyMap;

t_Property::~t_Property() = default;

t_Property::operator const char*() const
{
  return "any";
}

oBinstream& t_Property::Binoutput(oBinstream& os) const
{
  return os << int(0);
}

pt_Misc::pt_Misc(const char* name) : t_Property(gNextMiscSerial++), mName(name) {}

// A copy takes a fresh serial but keeps the name. It is not entered in gMiscPropertyString, so a
// lookup by that name does not return the copy.
pt_Misc::pt_Misc(const pt_Misc& other) : t_Property(gNextMiscSerial++), mName(other.mName) {}

// Only the name is assigned; the serial given at construction stays with the object.
pt_Misc& pt_Misc::operator=(const pt_Misc& other)
{
  if (this != &other)
    mName = other.mName;
  return *this;
}

pt_Misc::~pt_Misc() = default;

// True for two misc properties even when their names differ; a null x gives false, as dynamic_cast
// passes null through.
bool pt_Misc::describe(const t_Property* x) const
{
  return dynamic_cast<const pt_Misc*>(x) != nullptr;
}

// The 1 tells operator>> that a name follows, so no catalogue class can use 1 as its number and
// still be read back.
oBinstream& pt_Misc::Binoutput(oBinstream& os) const
{
  return os << int(1) << mName.c_str();
}

// The dynamic_cast also accepts classes derived from pt_id, so a general property describes its
// specialisations but not the reverse.
#define PROPERTY(id, name, base, number, predicate)                                                \
  pt_##id::~pt_##id() = default;                                                                   \
  pt_##id::operator const char*() const                                                            \
  {                                                                                                \
    return name;                                                                                   \
  }                                                                                                \
  bool pt_##id::describe(const t_Property* x) const                                                \
  {                                                                                                \
    return dynamic_cast<const pt_##id*>(x) != nullptr;                                             \
  }                                                                                                \
  oBinstream& pt_##id::Binoutput(oBinstream& os) const                                             \
  {                                                                                                \
    return os << int(number);                                                                      \
  }
#include "nexus/PropertyCatalogue.def"
#undef PROPERTY

// Must run before the p_ pointers, the tables or the catalogue names are used; until then they are
// null or empty. Later calls return at once because p_any is set.
void NexusInit()
{
  if (p_any)
    return;
  p_any = new t_Property;
  Register(p_any, 0, 0);
#define PROPERTY(id, name, base, number, predicate)                                                \
  p_##id = new pt_##id;                                                                            \
  Register(p_##id, po_##id - 1, number);
#include "nexus/PropertyCatalogue.def"
#undef PROPERTY
  // Comes last, once all the singletons are registered.
  buildPairingPatterns();
}

// Catalogue names win over misc ones. An unknown name is not an error: it becomes a new misc
// property.
const t_Property* getProperty(const char* name)
{
  PropertyMap::const_iterator found = gPropertyString.find(name);
  if (found != gPropertyString.end())
    return found->second;
  return getMiscProperty(name);
}

// Gives one object per name, so equal names yield equal pointers. The catalogue is not consulted
// here.
const t_Property* getMiscProperty(const char* name)
{
  PropertyMap::const_iterator found = gMiscPropertyString.find(name);
  if (found != gMiscPropertyString.end())
    return found->second;
  const t_Property* p = new pt_Misc(name);
  // The map needs a key that outlives the caller's buffer; operator>> frees its own right after
  // this call.
  char* key = new char[std::strlen(name) + 1];
  std::strcpy(key, name);
  gMiscPropertyString[key] = p;
  return p;
}

// Null for a number out of range and for one within range that no class has registered.
const t_Property* PropertyOfNumber(int number)
{
  if (number < 0 || number > kPropertyNumberMax)
    return nullptr;
  return gPropertyByNumber[number];
}

void Nexus_version()
{
  std::cout << "nexus" << ' ' << "1.2" << std::endl;
}

oBinstream& operator<<(oBinstream& os, const t_Property* p)
{
  return p->Binoutput(os);
}

// A stored 0 gives p_any, while 1 followed by "foo" gives getMiscProperty("foo"). When reading
// fails or the number is unknown, p keeps its old value.
iBinstream& operator>>(iBinstream& is, const t_Property*& p)
{
  int number = 0;
  if (!(is >> number))
    return is;
  if (number == 1) {
    // Starts as null so that the delete[] below is harmless if the read allocates nothing.
    char* name = nullptr;
    is >> &name;
    if (is)
      p = getMiscProperty(name);
    delete[] name;
    return is;
  }
  const t_Property* fixed = PropertyOfNumber(number);
  if (!fixed)
    throw CIntLibException("Invalid binary property number ", kSource, kInvalidNumberLine)
        << number;
  p = fixed;
  return is;
}

std::ostream& operator<<(std::ostream& os, const t_Property& p)
{
  return os << static_cast<const char*>(p);
}

std::ostream& operator<<(std::ostream& os, const t_Property* p)
{
  return os << *p;
}
