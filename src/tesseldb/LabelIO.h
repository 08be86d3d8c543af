// Shared pieces of labels and queries: counted lists of the binary forms, names, set order.
#ifndef TESSEL_LABELIO_H
#define TESSEL_LABELIO_H

#include "molbase/Binstream.h"
#include "molbase/ResidueType.h"
#include "nexus/PropertyType.h"

#include <algorithm>

// The name of a property or a residue type, empty for none.
inline const char* NameOf(const t_Property* p)
{
  return p ? static_cast<const char*>(*p) : "";
}
inline const char* NameOf(const t_Residue* t)
{
  return t ? static_cast<const char*>(*t) : "";
}

// Reads a count and that many properties, giving each to add. A negative count fails the
// stream; a count larger than the input ends with the input.
template <class Add> iBinstream& ReadPropertyList(iBinstream& is, Add add)
{
  int n = 0;
  if (!(is >> n))
    return is;
  if (n < 0) {
    is.setstate(std::ios::failbit);
    return is;
  }
  for (int i = 0; i < n; ++i) {
    const t_Property* p = nullptr;
    if (!(is >> p))
      return is;
    add(p);
  }
  return is;
}

// The count, then the properties in set order.
oBinstream& WritePropertyList(oBinstream& os, const PropertySet& set);

// Reads a count and that many residue types, giving each to add. A negative count or a code of
// no type fails the stream.
template <class Add> iBinstream& ReadResidueTypeList(iBinstream& is, Add add)
{
  int n = 0;
  if (!(is >> n))
    return is;
  if (n < 0) {
    is.setstate(std::ios::failbit);
    return is;
  }
  for (int i = 0; i < n; ++i) {
    t_Residue* t = nullptr;
    if (!(is >> t))
      return is;
    if (!t) {
      is.setstate(std::ios::failbit);
      return is;
    }
    add(t);
  }
  return is;
}

// The count, then the types in set order.
template <class Set> oBinstream& WriteResidueTypeList(oBinstream& os, const Set& set)
{
  os << int(set.size());
  for (const t_Residue* t : set)
    os << t;
  return os;
}

// Lexicographic order of two ordered sets, by the sets' own order.
template <class Set> bool SetLess(const Set& a, const Set& b)
{
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), a.key_comp());
}

// Membership of an element that may be null (null belongs to no set).
template <class Set, class T> bool Holds(const Set& set, T* element)
{
  return element && set.count(element) != 0;
}

#endif
