// The residue-pair relation record: construction, the lazy pairing queries, the distance of
// two relations and the text form.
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
  mTfo = static_cast<const CTransfo&>(*ref);
  mTfo.Inverse();
  mTfo *= static_cast<const CTransfo&>(*res);
}

void Relation::ensurePairing()
{
  // The flag is set only once the analysis returned, so an exception leaves it to run again.
  if (!mPairingDone) {
    computePairing();
    mPairingDone = true;
  }
}

bool Relation::isPairing()
{
  ensurePairing();
  return hasProperty(p_pairing);
}

const t_Property* Relation::getCisTrans()
{
  ensurePairing();
  if (hasProperty(p_cis))
    return p_cis;
  if (hasProperty(p_trans))
    return p_trans;
  return nullptr;
}

float Relation::getScore()
{
  ensurePairing();
  return mScore;
}

bool Relation::hasProperty(const t_Property* p) const
{
  return mProperties.count(p) != 0;
}

float Relation::distance(const Relation& other) const
{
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
