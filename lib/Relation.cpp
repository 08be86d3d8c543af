// The residue-pair relation record: construction, the distance of two relations and the text
// form.
#include "nexus/Relation.h"

#include "molbase/AbstractResidue.h"

#include <ostream>

Relation::Relation()
    : mRef(nullptr), mRes(nullptr), mDirection(nullptr), mRefFace(nullptr), mResFace(nullptr),
      mScore(0), mPairingDone(false), mStackingDone(false), mAdjacencyDone(false)
{
}

Relation::Relation(const AbstractResidue* ref, const AbstractResidue* res) : Relation()
{
  mRef = ref;
  mRes = res;
  // Inverse works in place, so the reference frame is copied first and the residue keeps its own.
  // The product ref^-1 * res takes a point from the frame of res to the common space, then into
  // the frame of ref. Both pointers are dereferenced and must not be null.
  mTfo = static_cast<const CTransfo&>(*ref);
  mTfo.Inverse();
  mTfo *= static_cast<const CTransfo&>(*res);
}

bool Relation::hasProperty(const t_Property* p) const
{
  return mProperties.count(p) != 0;
}

float Relation::distance(const Relation& other) const
{
  // Inverted on a copy, since other is const. Both product orders are measured because transforms
  // do not commute in general.
  CTransfo inverse(other.mTfo);
  inverse.Inverse();
  return ((mTfo * inverse).Strength() + (inverse * mTfo).Strength()) * 0.5f;
}

std::ostream& operator<<(std::ostream& os, const Relation& r)
{
  if (r.mRef)
    os << static_cast<const CResId&>(*r.mRef);
  os << "-";
  if (r.mRes)
    os << static_cast<const CResId&>(*r.mRes);
  os << " ";
  for (const t_Property* p : r.mProperties)
    os << static_cast<const char*>(*p) << " ";
  if (r.mRefFace && r.mResFace)
    os << static_cast<const char*>(*r.mRefFace) << "/" << static_cast<const char*>(*r.mResFace)
       << std::endl;
  return os;
}
