// Residue queries: residue types on top of the query's file names and condition.
#include "tesseldb/CQuery.h"

#include "tesseldb/CLabel.h"
#include "tesseldb/LabelIO.h"
#include "molbase/CException.h"

namespace {
const char* const kSource = "src/CResQ";
// Where Match reports a label of the wrong kind, as users and logs know it.
constexpr int kWrongLabelLine = 87;
} // namespace

CResQ::~CResQ() = default;

CResQ& CResQ::operator=(const CResQ& other)
{
  if (this != &other) {
    CQuery::operator=(other);
    resTypes = other.resTypes;
  }
  return *this;
}

bool CResQ::operator==(const CQuery& other) const
{
  const CResQ* o = dynamic_cast<const CResQ*>(&other);
  return o && CQuery::operator==(other) && resTypes == o->resTypes;
}

// Compares the base query first and the residue types only when the bases are equal, so two
// queries that differ in neither are equivalent keys for the set cache's map. A query of another
// kind sorts after every residue query; CTfoQ::operator< answers false in the mirrored case.
bool CResQ::operator<(const CQuery& other) const
{
  const CResQ* o = dynamic_cast<const CResQ*>(&other);
  if (!o)
    return true;
  if (CQuery::operator<(other))
    return true;
  if (!CQuery::operator==(other))
    return false;
  return SetLess(resTypes, o->resTypes);
}

void CResQ::AddProperty(const t_Property* p)
{
  CQuery::AddProperty(p);
}

CQuery& CResQ::operator+=(const CQuery& other)
{
  CQuery::operator+=(other);
  if (const CResQ* o = dynamic_cast<const CResQ*>(&other)) {
    // The copy keeps the inserted range apart from the set that grows, which matters when a query
    // is added to itself.
    ResidueTypeSet types = o->resTypes;
    resTypes.insert(types.begin(), types.end());
  }
  return *this;
}

bool CResQ::Match(const CLabel& label) const
{
  const CResL* l = dynamic_cast<const CResL*>(&label);
  if (!l)
    throw CIntLibException("Match: Wrong label type passed.", kSource, kWrongLabelLine);
  // An empty type set accepts any residue type. The base then tests what remains.
  if (!resTypes.empty() && !Holds(resTypes, l->GetResType()))
    return false;
  return CQuery::Match(label);
}

void CResQ::Clear()
{
  CQuery::Clear();
  resTypes.clear();
}

oBinstream& operator<<(oBinstream& os, const CResQ& q)
{
  // A copy takes the normalisation, so writing leaves the query as it was.
  CQuery part(q);
  os << part;
  return WriteResidueTypeList(os, q.GetResTypes());
}

iBinstream& operator>>(iBinstream& is, CResQ& q)
{
  // The cast selects the base reader; without it this operator would call itself. The base part
  // comes first because the writer puts it before the type list.
  if (!(is >> static_cast<CQuery&>(q)))
    return is;
  return ReadResidueTypeList(is, [&q](const t_Residue* t) { q.AddResType(t); });
}

std::ostream& operator<<(std::ostream& os, const CResQ& q)
{
  os << "Residue Query:  " << std::flush;
  bool first = true;
  for (const t_Residue* t : q.GetResTypes()) {
    // Later types are indented by 16 blanks, the width of the heading, so the names line up.
    if (!first)
      os << "                " << std::flush;
    first = false;
    os << NameOf(t) << std::endl;
  }
  return os << static_cast<const CQuery&>(q);
}
