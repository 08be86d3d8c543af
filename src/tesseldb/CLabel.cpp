// Labels: the part every label has (file name, properties) and the label stream operators.
#include "tesseldb/CLabel.h"

#include "tesseldb/LabelIO.h"

// Implements what both kinds of label share: a file name and a set of property pointers, with
// copying, comparison, and binary and text forms. The stream operators forward to the virtual
// Read, Write and Display, so a derived label handles its own fields through a base reference. The
// binary form is the file name, the property count, then the properties, and Read depends on that
// order.
oBinstream& WritePropertyList(oBinstream& os, const PropertySet& set)
{
  os << int(set.size());
  for (const t_Property* p : set)
    os << p;
  return os;
}

CLabel::CLabel(const char* name) : fileName(name ? getMiscProperty(name) : nullptr) {}

CLabel::~CLabel() = default;

CLabel& CLabel::operator=(const CLabel& other)
{
  if (this != &other) {
    fileName = other.fileName;
    properties = other.properties;
  }
  return *this;
}

bool CLabel::operator==(const CLabel& other) const
{
  return properties == other.properties;
}

void CLabel::AddProperties(PropertySet::const_iterator first, PropertySet::const_iterator last)
{
  // Goes through the virtual AddProperty, so an override sees the properties one by one.
  for (; first != last; ++first)
    AddProperty(*first);
}

iBinstream& CLabel::Read(iBinstream& is)
{
  const t_Property* name = nullptr;
  if (!(is >> name))
    return is;
  // Assigned only after the name was read, so a failure up to here leaves the label unchanged.
  fileName = name;
  properties.clear();
  return ReadPropertyList(is, [this](const t_Property* p) { properties.insert(p); });
}

oBinstream& CLabel::Write(oBinstream& os) const
{
  // A label made without a file name is stored under the empty name, which reads back.
  const t_Property* name = GetFileName();
  os << (name ? name : getMiscProperty(""));
  return WritePropertyList(os, GetProperties());
}

std::ostream& CLabel::Display(std::ostream& os) const
{
  os << "  FileName:    " << NameOf(GetFileName()) << std::endl;
  os << "  Properties:  ";
  bool first = true;
  for (const t_Property* p : GetProperties()) {
    if (!first)
      os << "               ";
    first = false;
    os << *p << std::endl;
  }
  return os;
}

iBinstream& operator>>(iBinstream& is, CLabel& label)
{
  return label.Read(is);
}

oBinstream& operator<<(oBinstream& os, const CLabel& label)
{
  return label.Write(os);
}

std::ostream& operator<<(std::ostream& os, const CLabel& label)
{
  return label.Display(os);
}
