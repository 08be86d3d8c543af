// The property lattice: t_Property, pt_Misc, the catalogued pt_ classes, their p_ singletons,
// the registry by name, property sets, the binary and text forms and NexusInit.
#ifndef NEXUS_PROPERTYTYPE_H
#define NEXUS_PROPERTYTYPE_H

#include "molbase/ResidueType.h"

#include <map>
#include <ostream>
#include <set>
#include <string>

class iBinstream;
class oBinstream;

// The place of every class in the class order: the root, pt_Misc, then the catalogue rows.
enum PropertyOrder : unsigned {
  po_any,
  po_Misc,
#define PROPERTY(id, name, base, number, predicate) po_##id,
#include "nexus/PropertyCatalogue.def"
#undef PROPERTY
  po_count
};

// Singletons: every class but pt_Misc.
constexpr unsigned kPropertySingletonCount = po_count - 1;
// The largest type number of the binary encoding.
constexpr int kPropertyNumberMax = 192;

void NexusInit();

// A named property. Every catalogued class, and the root "any", has exactly one object, made by
// NexusInit and reached through its p_ singleton; pt_Misc has one object per name made at run
// time. Properties are used through pointers, compared by identity for exact tests and with
// `is` for kind-of tests, and never freed.
//
// Each property carries a serial number: the class order for the root and the catalogued
// classes, then 190, 191, ... for misc properties in the order they are made. Property sets and
// query trees order by it, so their printouts and stored bytes do not depend on where the
// objects happen to sit in memory.
class t_Property {
public:
  virtual ~t_Property();

  virtual operator const char*() const;

  // clang-format off
  // True for the property's own class and each of its ancestors.
  virtual bool is_any() const { return true; }
  virtual bool is_Misc() const { return false; }
#define NEXUS_PREDICATE_OWN(id) virtual bool is_##id() const { return false; }
#define NEXUS_PREDICATE_DEFERRED(id)
#define NEXUS_PREDICATE_THEN_Ww(id) NEXUS_PREDICATE_OWN(id) NEXUS_PREDICATE_OWN(Ww)
#define PROPERTY(id, name, base, number, predicate) NEXUS_PREDICATE_##predicate(id)
#include "nexus/PropertyCatalogue.def"
#undef PROPERTY
#undef NEXUS_PREDICATE_OWN
#undef NEXUS_PREDICATE_DEFERRED
#undef NEXUS_PREDICATE_THEN_Ww
  // clang-format on

  // Whether this property's class is p's class or lies below it; p must not be null.
  virtual bool is(const t_Property* p) const
  {
    return p->describe(this);
  }
  // Whether x is not null and of this object's class or a class below it. The root accepts
  // every property.
  virtual bool describe(const t_Property* x) const
  {
    return x != nullptr;
  }
  // The type number (0 for the root), and for a pt_Misc its name.
  virtual oBinstream& Binoutput(oBinstream& os) const;

  // Copies nothing: a property's class is its whole value.
  t_Property& operator=(const t_Property&)
  {
    return *this;
  }
  t_Property(const t_Property&) = delete;

  unsigned getSerial() const
  {
    return mSerial;
  }

protected:
  explicit t_Property(unsigned serial) : mSerial(serial) {}

private:
  friend void NexusInit();
  t_Property() : mSerial(po_any) {}

  unsigned mSerial;
};

// Orders properties by their serial numbers, never by address.
struct less_property {
  bool operator()(const t_Property* a, const t_Property* b) const
  {
    return a->getSerial() < b->getSerial();
  }
};

// A set of shared properties; membership is identity.
typedef std::set<const t_Property*, less_property> PropertySet;

// A property named at run time (PDB file names, names outside the catalogue): one object per
// name, made by getMiscProperty. Every pt_Misc is a kind of every other.
class pt_Misc : public t_Property {
public:
  // Copies name (not null). A new object gets the next misc serial number.
  explicit pt_Misc(const char* name);
  pt_Misc(const pt_Misc& other);
  // Takes a copy of the other's name; keeps its own serial number.
  pt_Misc& operator=(const pt_Misc& other);
  ~pt_Misc() override;

  operator const char*() const override { return mName.c_str(); }
  bool is_Misc() const override { return true; }
  bool describe(const t_Property* x) const override;
  oBinstream& Binoutput(oBinstream& os) const override;

private:
  std::string mName;
};

// The catalogued classes. Only NexusInit makes their objects, one each.
#define PROPERTY(id, name, base, number, predicate)                                                \
  class pt_##id : public base {                                                                    \
  public:                                                                                          \
    ~pt_##id() override;                                                                           \
    operator const char*() const override;                                                         \
    bool is_##id() const override { return true; }                                                 \
    bool describe(const t_Property* x) const override;                                             \
    oBinstream& Binoutput(oBinstream& os) const override;                                          \
    pt_##id& operator=(const pt_##id&) { return *this; }                                           \
    pt_##id(const pt_##id&) = delete;                                                              \
                                                                                                   \
  protected:                                                                                       \
    explicit pt_##id(unsigned serial) : base(serial) {}                                            \
                                                                                                   \
  private:                                                                                         \
    friend void NexusInit();                                                                       \
    pt_##id() : pt_##id(po_##id) {}                                                                \
  };
#include "nexus/PropertyCatalogue.def"
#undef PROPERTY

// The singletons, null until NexusInit: p_any, then one per catalogued class.
extern const t_Property* p_any;
#define PROPERTY(id, name, base, number, predicate) extern const t_Property* p_##id;
#include "nexus/PropertyCatalogue.def"
#undef PROPERTY

// The singleton table in class order without pt_Misc: the root at 0, pt_pairing at 1, ...,
// pt_Bh at 188 (a class of order k sits at k - 1).
extern const t_Property* gPropertyTable[kPropertySingletonCount];

// Name to property. gPropertyString holds the singletons under their own name texts;
// gMiscPropertyString holds the misc properties under private copies of their names. Both live
// to the end of the process, and so do the properties they hold.
typedef std::map<const char*, const t_Property*, less_string> PropertyMap;
extern PropertyMap& gPropertyString;
extern PropertyMap& gMiscPropertyString;

// Makes the singletons and their name map, then the pairing-pattern table. Called once, after
// MolBaseInit; a second call changes nothing.
void NexusInit();

// The fixed property of that name, else the misc property of that name (made on first use).
// Never null; name must not be null.
const t_Property* getProperty(const char* name);
// The misc property of that name, made on first use, whether or not a fixed property has the
// same name. Never null; name must not be null.
const t_Property* getMiscProperty(const char* name);

// The singleton of a fixed type number (0, 2 to 20, 24 to 192), else null.
const t_Property* PropertyOfNumber(int number);

// Filled by the pairing-pattern table; NexusInit calls it last.
void buildPairingPatterns();

// Writes "nexus 1.2" and an end of line on standard output.
void Nexus_version();

// Writes p (not null) in the binary encoding.
oBinstream& operator<<(oBinstream& os, const t_Property* p);
// Reads a property. A type number that names no class throws CIntLibException
// "Invalid binary property number <n>"; a short read leaves p unchanged and the stream failed.
iBinstream& operator>>(iBinstream& is, const t_Property*& p);
// The property's name, nothing else.
std::ostream& operator<<(std::ostream& os, const t_Property& p);
std::ostream& operator<<(std::ostream& os, const t_Property* p);

#endif
