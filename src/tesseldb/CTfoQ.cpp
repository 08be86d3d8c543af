// Transform queries: directions and the two residues' types on top of the query's file names
// and condition, which is evaluated with the label's faces.
#include "tesseldb/CQuery.h"

#include "tesseldb/CLabel.h"
#include "tesseldb/LabelIO.h"
#include "molbase/CException.h"

namespace {
const char* const kSource = "src/CTfoQ";
// Where Match reports a label of the wrong kind, as users and logs know it.
constexpr int kWrongLabelLine = 171;

// Prints one element per line, the first beside the heading. The callers pass an indent as wide as
// the heading, 13 characters, so the names line up.
template <class Set>
void ShowList(std::ostream& os, const char* heading, const Set& set, const char* indent)
{
  os << heading << std::flush;
  bool first = true;
  for (const auto* element : set) {
    if (!first)
      os << indent << std::flush;
    first = false;
    os << NameOf(element) << std::endl;
  }
}
} // namespace

CTfoQ::~CTfoQ() = default;

CTfoQ& CTfoQ::operator=(const CTfoQ& other)
{
  if (this != &other) {
    CQuery::operator=(other);
    directions = other.directions;
    refTypes = other.refTypes;
    resTypes = other.resTypes;
  }
  return *this;
}

bool CTfoQ::operator==(const CQuery& other) const
{
  const CTfoQ* o = dynamic_cast<const CTfoQ*>(&other);
  return o && directions == o->directions && refTypes == o->refTypes && resTypes == o->resTypes &&
         CQuery::operator==(other);
}

// Compares directions, reference types, residue types and then the base; the first field that
// differs decides. With equal directions and different reference types, the residue types and the
// base are not looked at. A query of another kind is never greater, which agrees with
// CResQ::operator< placing residue queries first.
bool CTfoQ::operator<(const CQuery& other) const
{
  const CTfoQ* o = dynamic_cast<const CTfoQ*>(&other);
  if (!o)
    return false;
  if (directions != o->directions)
    return SetLess(directions, o->directions);
  if (refTypes != o->refTypes)
    return SetLess(refTypes, o->refTypes);
  if (resTypes != o->resTypes)
    return SetLess(resTypes, o->resTypes);
  return CQuery::operator<(other);
}

void CTfoQ::AddProperty(const t_Property* p)
{
  CQuery::AddProperty(p);
}

CQuery& CTfoQ::operator+=(const CQuery& other)
{
  CQuery::operator+=(other);
  if (const CTfoQ* o = dynamic_cast<const CTfoQ*>(&other)) {
    // Copies, so that adding a query to itself does not insert a set's own range while the set
    // changes.
    PropertySet dirs = o->directions;
    ResidueTypeSet refs = o->refTypes, ress = o->resTypes;
    directions.insert(dirs.begin(), dirs.end());
    refTypes.insert(refs.begin(), refs.end());
    resTypes.insert(ress.begin(), ress.end());
  }
  return *this;
}

bool CTfoQ::Match(const CLabel& label) const
{
  const CTfoL* l = dynamic_cast<const CTfoL*>(&label);
  if (!l)
    throw CIntLibException("Match: Wrong label type passed.", kSource, kWrongLabelLine);
  // Each empty set accepts everything. A query with one direction and no types takes any residue
  // pair in that direction, if the file name and the condition also fit.
  if (!directions.empty() && !Holds(directions, l->GetDirection()))
    return false;
  if (!resTypes.empty() && !Holds(resTypes, l->GetResType()))
    return false;
  if (!refTypes.empty() && !Holds(refTypes, l->GetRefType()))
    return false;
  // File names are tested here and CQuery::Match is not called, because the condition below needs
  // the faces of both residues as well as the label's properties.
  if (!fileNames.empty() && !Holds(fileNames, l->GetFileName()))
    return false;
  return exp.Eval(l->GetProperties(), l->GetRefFaces(), l->GetResFaces());
}

void CTfoQ::Clear()
{
  // The base part has to be cleared too, or old file names and conditions would go on restricting
  // the matches.
  CQuery::Clear();
  directions.clear();
  refTypes.clear();
  resTypes.clear();
}

void CTfoQ::AddRefTypes(const ResidueTypeSet& types)
{
  refTypes.insert(types.begin(), types.end());
}

void CTfoQ::AddResTypes(const ResidueTypeSet& types)
{
  resTypes.insert(types.begin(), types.end());
}

oBinstream& operator<<(oBinstream& os, const CTfoQ& q)
{
  // A copy takes the normalisation, so writing leaves the query as it was.
  CQuery part(q);
  os << part;
  // The three lists carry no tag that tells them apart, so only their order does: directions,
  // reference types, residue types. The reader relies on it.
  WritePropertyList(os, q.GetDirections());
  WriteResidueTypeList(os, q.GetRefTypes());
  return WriteResidueTypeList(os, q.GetResTypes());
}

iBinstream& operator>>(iBinstream& is, CTfoQ& q)
{
  // Stops at the first part that fails; what was read before it stays in the query.
  if (!(is >> static_cast<CQuery&>(q)))
    return is;
  if (!ReadPropertyList(is, [&q](const t_Property* d) { q.AddDirection(d); }))
    return is;
  if (!ReadResidueTypeList(is, [&q](const t_Residue* t) { q.AddRefType(t); }))
    return is;
  return ReadResidueTypeList(is, [&q](const t_Residue* t) { q.AddResType(t); });
}

std::ostream& operator<<(std::ostream& os, const CTfoQ& q)
{
  os << "Transfo Query:" << std::endl;
  ShowList(os, "  Direction: ", q.GetDirections(), "             ");
  ShowList(os, "    RefType: ", q.GetRefTypes(), "             ");
  ShowList(os, "    ResType: ", q.GetResTypes(), "             ");
  // The cast selects the base printer; without it this operator would call itself without end.
  return os << static_cast<const CQuery&>(q);
}
