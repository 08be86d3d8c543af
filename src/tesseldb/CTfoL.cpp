// Residue-pair transform labels: equality, distance, reversal, binary and text forms.
#include "tesseldb/CLabel.h"

#include "molbase/CException.h"
#include "tesseldb/LabelIO.h"
#include "tesseldb/TfoDistance.h"

#include <typeinfo>

namespace {
const char* const kSource = "src/CTfoL";

void ShowFaces(std::ostream& os, const PropertySet& faces)
{
  for (const t_Property* f : faces)
    os << *f << ' ';
  os << std::endl;
}
} // namespace

// The null pointers mark a label that is not filled yet; Write refuses it until the direction and
// both types are set.
CTfoL::CTfoL() : direction(nullptr), refType(nullptr), resType(nullptr) {}

CTfoL::~CTfoL() = default;

CTfoL& CTfoL::operator=(const CTfoL& other)
{
  if (this != &other) {
    CLabel::operator=(other);
    transfo = other.transfo;
    direction = other.direction;
    refType = other.refType;
    resType = other.resType;
    refId = other.refId;
    resId = other.resId;
    refFaces = other.refFaces;
    resFaces = other.resFaces;
  }
  return *this;
}

// Residue ids and the transform itself are not compared here: two labels can be equal while their
// geometry differs, and Distance measures that.
bool CTfoL::operator==(const CLabel& other) const
{
  if (!CLabel::operator==(other))
    return false;
  const CTfoL* o = dynamic_cast<const CTfoL*>(&other);
  return o && refType == o->refType && resType == o->resType && direction == o->direction &&
         GetRefFaces() == o->GetRefFaces() && GetResFaces() == o->GetResFaces();
}

float CTfoL::Distance(const CLabel& other) const
{
  const CTfoL& o = dynamic_cast<const CTfoL&>(other);
  // TfoDistance expects the second transform inverted. Inverse works in place, so it is applied to
  // a copy and the other label stays unchanged. A label of another kind makes the cast above throw
  // std::bad_cast.
  CTransfo inverse = o.transfo;
  inverse.Inverse();
  return TfoDistance(transfo, inverse);
}

void CTfoL::AddRefFaces(PropertySet::const_iterator first, PropertySet::const_iterator last)
{
  for (; first != last; ++first)
    AddRefFace(*first);
}

void CTfoL::AddResFaces(PropertySet::const_iterator first, PropertySet::const_iterator last)
{
  for (; first != last; ++first)
    AddResFace(*first);
}

void CTfoL::Inverse()
{
  // Turns the label round to describe the same pair from the other residue. The else chain
  // matters: with separate tests HS would become SH and then HS again. Any other direction, null
  // included, stays as it is.
  if (direction == p_DIR_HS)
    direction = p_DIR_SH;
  else if (direction == p_DIR_SH)
    direction = p_DIR_HS;
  else if (direction == p_DIR_5p)
    direction = p_DIR_3p;
  else if (direction == p_DIR_3p)
    direction = p_DIR_5p;
  // Types, ids and faces must change sides together with the transform; leaving one out would
  // attach it to the wrong residue.
  std::swap(refType, resType);
  std::swap(refId, resId);
  std::swap(refFaces, resFaces);
  transfo.Inverse();
}

iBinstream& CTfoL::Read(iBinstream& is)
{
  // Each field reader leaves its field alone on failure; what was read before stays.
  if (!CLabel::Read(is) || !(is >> transfo >> direction >> refType >> resType >> refId >> resId))
    return is;
  if (!ReadPropertyList(is, [this](const t_Property* f) { AddRefFace(f); }))
    return is;
  return ReadPropertyList(is, [this](const t_Property* f) { AddResFace(f); });
}

oBinstream& CTfoL::Write(oBinstream& os) const
{
  // Tested before the first byte goes out, so a refused label leaves no partial record in the
  // stream.
  if (!direction || !refType || !resType)
    throw CIntLibException("Write: transfo label without direction or residue types.", kSource,
                           __LINE__);
  CLabel::Write(os);
  // Read takes the fields in this same order, with the reference faces before the residue faces; a
  // change here needs the same change there.
  os << transfo << direction << refType << resType << refId << resId;
  WritePropertyList(os, GetRefFaces());
  return WritePropertyList(os, GetResFaces());
}

std::ostream& CTfoL::Display(std::ostream& os) const
{
  os << "Transfo label:  " << NameOf(refType) << "  " << NameOf(direction) << "  "
     << NameOf(resType) << std::endl;
  os << "  Ref Id:      " << refId << std::endl;
  os << "  Ref Face(s): ";
  ShowFaces(os, GetRefFaces());
  os << "  Res Id:      " << resId << std::endl;
  os << "  Res Face(s): ";
  ShowFaces(os, GetResFaces());
  CLabel::Display(os);
  return os << transfo << std::endl;
}
