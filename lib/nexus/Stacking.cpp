// The stacking annotation of a relation: ring centres and mean-plane normals of the two bases,
// the ring-pair test and the "reverse" decision.
#include "nexus/Relation.h"

#include "molbase/AbstractResidue.h"
#include "molbase/CException.h"

#include <algorithm>
#include <cmath>

namespace {
const char* const kSource = "lib/Stacking";

// Bounds of the ring-pair test, inclusive.
constexpr float kMaxCentreDistance = 4.5f;
constexpr float kMaxPlaneAngle = 0.61f;
constexpr float kMaxOffsetAngle = 0.61f;
constexpr float kHalfPi = 1.5707963267948966f;

// A ring: its atoms in the order that fixes the normal's orientation, with the single-precision
// cosine and sine of 2 pi j / N for atom j (the mean-plane construction of Cremer and Pople).
struct Ring {
  int size;
  t_Atom* const* atoms[6];
  float cosines[6];
  float sines[6];
};

const Ring kSixRing = {6,
                       {&a_N1, &a_C2, &a_N3, &a_C4, &a_C5, &a_C6},
                       {1.0f, 0.5f, -0.5f, -1.0f, -0.5f, 0.5f},
                       {0.0f, 0.8660254f, 0.8660254f, 0.0f, -0.8660254f, -0.8660254f}};
const Ring kFiveRing = {5,
                        {&a_C4, &a_C5, &a_N7, &a_C8, &a_N9},
                        {1.0f, 0.309017f, -0.809017f, -0.809017f, 0.309017f},
                        {0.0f, 0.9510565f, 0.5877853f, -0.5877853f, -0.9510565f}};

struct RingFrame {
  CPoint3D centre;
  CPoint3D normal;
};

// The centre and unit normal of the residue's ring; false when a ring atom is missing.
bool ringFrame(const AbstractResidue& r, const Ring& ring, RingFrame& frame)
{
  CPoint3D positions[6];
  CPoint3D centre;
  for (int j = 0; j < ring.size; ++j) {
    AbstractResidue::ResidueConstIterator it = r.find(*ring.atoms[j]);
    if (it == r.end())
      return false;
    positions[j] = *it;
    centre += positions[j];
  }
  centre /= float(ring.size);
  CPoint3D rc, rs;
  for (int j = 0; j < ring.size; ++j) {
    CPoint3D u = positions[j] - centre;
    // Zero coefficients are left out, as rounding would otherwise differ.
    if (ring.cosines[j] != 0)
      rc += u * ring.cosines[j];
    if (ring.sines[j] != 0)
      rs += u * ring.sines[j];
  }
  CPoint3D n = rc.Cross(rs);
  frame.centre = centre;
  frame.normal = n / n.Length();
  return true;
}

CPoint3D ringNormal(const AbstractResidue* r, const Ring& ring)
{
  RingFrame frame;
  if (!r || !ringFrame(*r, ring, frame))
    throw CIntLibException("Ring normal of a residue without its base ring atoms", kSource,
                           __LINE__);
  return frame.normal;
}

// Rounding can put the dot product of two unit vectors just outside [-1, 1]: clamped, so that
// parallel rings are measured as parallel. A value that is not a number stays one.
float arcCosine(float c)
{
  if (c > 1.0f)
    c = 1.0f;
  else if (c < -1.0f)
    c = -1.0f;
  return std::acos(c);
}

// The acute angle between the lines of two unit vectors.
float lineAngle(const CPoint3D& a, const CPoint3D& b)
{
  float c = a * b;
  return std::min(arcCosine(c), arcCosine(-c));
}

bool ringsStacked(const RingFrame& a, const RingFrame& b)
{
  float d = a.centre | b.centre;
  // Coinciding centres give the line of the centres no direction: the bounds do not hold.
  if (!(d > 0))
    return false;
  CPoint3D v = (b.centre - a.centre) / d;
  float plane = lineAngle(a.normal, b.normal);
  float offset = std::min(lineAngle(a.normal, v), lineAngle(b.normal, v));
  // Written so that a value that is not a number fails every bound.
  return d <= kMaxCentreDistance && plane <= kMaxPlaneAngle && offset <= kMaxOffsetAngle;
}

bool isPurine(const t_Residue* t)
{
  return t && t->is_Purine();
}

bool isPyrimidine(const t_Residue* t)
{
  return t && t->is_Pyrimidine();
}
} // namespace

CPoint3D Relation::getSixRingNormal(const AbstractResidue* r)
{
  return ringNormal(r, kSixRing);
}

CPoint3D Relation::getFiveRingNormal(const AbstractResidue* r)
{
  return ringNormal(r, kFiveRing);
}

void Relation::computeStacking()
{
  const t_Residue* refType = mRef->GetType();
  const t_Residue* resType = mRes->GetType();
  if ((refType && refType->is_AminoAcid()) || (resType && resType->is_AminoAcid()))
    return;
  // A residue without its six-membered ring is not stacked: there is nothing to decide from.
  RingFrame refSix, resSix;
  if (!ringFrame(*mRef, kSixRing, refSix) || !ringFrame(*mRes, kSixRing, resSix))
    return;

  // The ring order turns the purine and the pyrimidine normals opposite ways when their bases
  // stack alike, so the sense of "reverse" depends on the kinds.
  float lengths = refSix.normal.Length() * resSix.normal.Length();
  float theta = lengths == 0 ? 0.0f : arcCosine((refSix.normal * resSix.normal) / lengths);
  bool sameKind =
      (isPurine(refType) && isPurine(resType)) || (isPyrimidine(refType) && isPyrimidine(resType));
  bool reverse = sameKind ? theta > kHalfPi : theta < kHalfPi;

  RingFrame refFive, resFive;
  bool refHasFive = isPurine(refType) && ringFrame(*mRef, kFiveRing, refFive);
  bool resHasFive = isPurine(resType) && ringFrame(*mRes, kFiveRing, resFive);
  bool stacked = ringsStacked(refSix, resSix) || (refHasFive && ringsStacked(refFive, resSix)) ||
                 (resHasFive && ringsStacked(refSix, resFive)) ||
                 (refHasFive && resHasFive && ringsStacked(refFive, resFive));
  if (!stacked)
    return;
  mProperties.insert(p_stack);
  if (reverse)
    mProperties.insert(p_reverse);
}

void Relation::ensureStacking()
{
  if (!mStackingDone) {
    computeStacking();
    mStackingDone = true;
  }
}

bool Relation::isStacking()
{
  ensureStacking();
  return hasProperty(p_stack);
}

bool Relation::isReverse()
{
  ensureStacking();
  return hasProperty(p_reverse);
}
