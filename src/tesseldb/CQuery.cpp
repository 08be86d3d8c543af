// Queries: the part every query has (file names and condition), its order, merging, matching
// and its binary and text forms.
#include "tesseldb/CQuery.h"

#include "tesseldb/CLabel.h"
#include "tesseldb/LabelIO.h"

// Combines a set of accepted file names with a condition on properties, and lets such queries be
// merged, ordered, matched against labels and streamed. Both parts count in equality and in the
// order, which have to agree when queries serve as keys.
CQuery::~CQuery() = default;

CQuery& CQuery::operator=(const CQuery& other)
{
  if (this != &other) {
    fileNames = other.fileNames;
    exp = other.exp;
  }
  return *this;
}

bool CQuery::operator==(const CQuery& other) const
{
  return fileNames == other.fileNames && exp == other.exp;
}

bool CQuery::operator<(const CQuery& other) const
{
  if (SetLess(fileNames, other.fileNames))
    return true;
  // The condition only breaks ties between equal name sets.
  if (fileNames == other.fileNames)
    return exp < other.exp;
  return false;
}

void CQuery::AddProperty(const t_Property* p)
{
  exp.AddProperty(p);
}

CQuery& CQuery::operator+=(const CQuery& other)
{
  // Copied first so that q += q does not insert a set's own range into itself.
  PropertySet names = other.fileNames;
  fileNames.insert(names.begin(), names.end());
  exp += other.exp;
  return *this;
}

bool CQuery::Match(const CLabel& label) const
{
  if (!fileNames.empty() && !Holds(fileNames, label.GetFileName()))
    return false;
  static const PropertySet none;
  return exp.Eval(label.GetProperties(), none, none);
}

void CQuery::Swap()
{
  exp.Swap();
}

// Not virtual here: called through a CQuery reference, it leaves a derived query's own sets as
// they are.
void CQuery::Clear()
{
  fileNames.clear();
  exp.Clear();
}

oBinstream& operator<<(oBinstream& os, const CQuery& q)
{
  WritePropertyList(os, q.GetFileNames());
  return os << q.GetExp();
}

iBinstream& operator>>(iBinstream& is, CQuery& q)
{
  if (!ReadPropertyList(is, [&q](const t_Property* p) { q.AddFileName(p); }))
    return is;
  return is >> q.GetExp();
}

std::ostream& operator<<(std::ostream& os, const CQuery& q)
{
  os << "  Filenames:";
  for (const t_Property* name : q.GetFileNames())
    os << ' ' << *name;
  os << std::endl;
  return os << "  Properties: " << q.GetExp() << std::endl;
}
