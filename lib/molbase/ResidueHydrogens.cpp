// Computed hydrogens and lone pairs of nucleotides, by fixed local constructions on the heavy
// atoms.
#include "molbase/AbstractResidue.h"
#include "molbase/Messagestream.h"

#include <initializer_list>
#include <vector>

namespace {
const float kAromaticCH = 1.08f;
const float kNH = 1.0f;
const float kLonePair = 1.0f;
const float kSp3CH = 1.09f;
const float kOH = 1.03f;
const float kPlanarPair = 1.7320508f; // tan 60°: 120° from the bond at the terminal atom
const float kMethylene = 1.386f;
const float kHydroxyl = 0.354f;
const float kMethylTilt = 2.7474773f;     // tan 70°
const float kMethylAzimuth = 0.57735026f; // 1/√3: the other two directions, 120° around

CPoint3D unit(CPoint3D v)
{
  return v.Normalize();
}

// On x, on the outer bisector of its two ring neighbours.
CPoint3D bisector(const CPoint3D& x, const CPoint3D& a, const CPoint3D& b, float d)
{
  return x + unit(unit(x - a) + unit(x - b)) * d;
}

// Two points on the terminal atom y bonded to the ring atom x, in the ring plane, 60° off the
// bond axis on either side; p gets the side of n × w.
void planarPair(const CPoint3D& y, const CPoint3D& x, const CPoint3D& a, const CPoint3D& b, float d,
                CPoint3D& p, CPoint3D& q)
{
  CPoint3D w = unit(y - x);
  CPoint3D n = unit(unit(x - a).Cross(unit(x - b)));
  p = y + unit(w + unit(n.Cross(w)) * kPlanarPair) * d;
  q = y + unit(w + unit(w.Cross(n)) * kPlanarPair) * d;
}

CPoint3D tetrahedral(const CPoint3D& x, const CPoint3D& a, const CPoint3D& b, const CPoint3D& c)
{
  return x + unit(unit(x - a) + unit(x - b) + unit(x - c)) * kSp3CH;
}

// The two hydrogens of a CH2 on either side of the plane of x and its neighbours.
void methylene(const CPoint3D& x, const CPoint3D& a, const CPoint3D& b, CPoint3D& first,
               CPoint3D& second)
{
  CPoint3D bis = unit(unit(x - a) + unit(x - b));
  CPoint3D n = unit(unit(x - a).Cross(unit(x - b)));
  first = x + unit(n * kMethylene + bis) * kSp3CH;
  second = x + unit(n * -kMethylene + bis) * kSp3CH;
}

// The hydrogen on the oxygen o bonded to c, in the plane that r fixes; side +1 or -1.
CPoint3D hydroxyl(const CPoint3D& o, const CPoint3D& c, const CPoint3D& r, float side)
{
  CPoint3D u = unit(o - c);
  CPoint3D a = unit(c - r);
  CPoint3D t = unit(a.Cross(u).Cross(u));
  return o + unit(u * kHydroxyl + t * side) * kOH;
}

// Hydrogen k (0, 1, 2) of the methyl carbon m bonded to c, whose ring neighbour r orients it:
// the first lies in the plane of r, c and m, on the side of r.
CPoint3D methyl(const CPoint3D& m, const CPoint3D& c, const CPoint3D& r, int k)
{
  CPoint3D u = unit(m - c);
  CPoint3D v = unit(c - r);
  CPoint3D n = unit(u.Cross(v));
  CPoint3D p = u.Cross(n);
  CPoint3D e = k == 0 ? p : k == 1 ? unit(n - p * kMethylAzimuth) : unit(-n - p * kMethylAzimuth);
  return m + unit(u + e * kMethylTilt) * kAromaticCH;
}

enum Kind { Bisector, PlanarPair, Methyl };

// One construction: the new atoms in their order of insertion, on `on`; a planar pair is on the
// terminal atom `on` bonded to `bonded`, a methyl on `on` bonded to `bonded` with `a` for its
// orientation; `a` and `b` are the ring neighbours.
struct Placement {
  Kind kind;
  std::vector<t_Atom**> made;
  t_Atom** on;
  t_Atom** bonded;
  t_Atom** a;
  t_Atom** b;
  float d;
  bool firstGetsP; // planar pair: whether the first made atom takes the n × w side
};

struct BaseBlock {
  bool (t_Residue::*is)() const;
  std::vector<t_Atom**> critical;
  std::vector<Placement> hydrogens;
  std::vector<Placement> lonePairs;
};

const std::vector<Placement> kOxoPyrimidineLonePairs = {
    {PlanarPair, {&a_1LP2, &a_2LP2}, &a_O2, &a_C2, &a_N1, &a_N3, kLonePair, true},
    {PlanarPair, {&a_1LP4, &a_2LP4}, &a_O4, &a_C4, &a_N3, &a_C5, kLonePair, false},
};

// In the order the residue type is asked.
const BaseBlock kBases[] = {
    {&t_Residue::is_A,
     {&a_C2, &a_N1, &a_N3, &a_C8, &a_N7, &a_N9, &a_C6, &a_C5, &a_N6, &a_C4},
     {{Bisector, {&a_H2}, &a_C2, nullptr, &a_N1, &a_N3, kAromaticCH, false},
      {Bisector, {&a_H8}, &a_C8, nullptr, &a_N7, &a_N9, kAromaticCH, false},
      {PlanarPair, {&a_1H6, &a_2H6}, &a_N6, &a_C6, &a_N1, &a_C5, kNH, true}},
     {{Bisector, {&a_LP1}, &a_N1, nullptr, &a_C2, &a_C6, kLonePair, false},
      {Bisector, {&a_LP3}, &a_N3, nullptr, &a_C2, &a_C4, kLonePair, false},
      {Bisector, {&a_LP7}, &a_N7, nullptr, &a_C5, &a_C8, kLonePair, false}}},
    {&t_Residue::is_G,
     {&a_N1, &a_C2, &a_C6, &a_C8, &a_N7, &a_N9, &a_N3, &a_N2, &a_C4, &a_C5, &a_O6},
     {{Bisector, {&a_H1}, &a_N1, nullptr, &a_C2, &a_C6, kNH, false},
      {Bisector, {&a_H8}, &a_C8, nullptr, &a_N7, &a_N9, kAromaticCH, false},
      {PlanarPair, {&a_1H2, &a_2H2}, &a_N2, &a_C2, &a_N1, &a_N3, kNH, false}},
     {{Bisector, {&a_LP3}, &a_N3, nullptr, &a_C2, &a_C4, kLonePair, false},
      {Bisector, {&a_LP7}, &a_N7, nullptr, &a_C5, &a_C8, kLonePair, false},
      {PlanarPair, {&a_1LP6, &a_2LP6}, &a_O6, &a_C6, &a_N1, &a_C5, kLonePair, false}}},
    {&t_Residue::is_C,
     {&a_C5, &a_C4, &a_C6, &a_N1, &a_N3, &a_N4, &a_C2, &a_O2},
     {{Bisector, {&a_H5}, &a_C5, nullptr, &a_C4, &a_C6, kAromaticCH, false},
      {Bisector, {&a_H6}, &a_C6, nullptr, &a_C5, &a_N1, kAromaticCH, false},
      {PlanarPair, {&a_1H4, &a_2H4}, &a_N4, &a_C4, &a_N3, &a_C5, kNH, false}},
     {{Bisector, {&a_LP3}, &a_N3, nullptr, &a_C2, &a_C4, kLonePair, false},
      {PlanarPair, {&a_1LP2, &a_2LP2}, &a_O2, &a_C2, &a_N1, &a_N3, kLonePair, true}}},
    {&t_Residue::is_U,
     {&a_N3, &a_C2, &a_C4, &a_C5, &a_C6, &a_N1, &a_O2, &a_O4},
     {{Bisector, {&a_H3}, &a_N3, nullptr, &a_C2, &a_C4, kNH, false},
      {Bisector, {&a_H5}, &a_C5, nullptr, &a_C4, &a_C6, kAromaticCH, false},
      {Bisector, {&a_H6}, &a_C6, nullptr, &a_C5, &a_N1, kAromaticCH, false}},
     kOxoPyrimidineLonePairs},
    {&t_Residue::is_T,
     {&a_N3, &a_C2, &a_C4, &a_C5, &a_C6, &a_N1, &a_O2, &a_O4, &a_C5M},
     {{Bisector, {&a_H3}, &a_N3, nullptr, &a_C2, &a_C4, kNH, false},
      {Bisector, {&a_H6}, &a_C6, nullptr, &a_C5, &a_N1, kAromaticCH, false},
      {Methyl, {&a_1H5M, &a_2H5M, &a_3H5M}, &a_C5M, &a_C5, &a_C4, nullptr, kAromaticCH, false}},
     kOxoPyrimidineLonePairs},
};

const BaseBlock* baseOf(const t_Residue* type)
{
  for (const BaseBlock& block : kBases)
    if ((type->*block.is)())
      return &block;
  return nullptr;
}

// Places one construction; false, with nothing inserted, when a reference atom is missing.
bool construct(AbstractResidue& r, const Placement& pl)
{
  const CAtom* on = r.ref(*pl.on);
  const CAtom* a = r.ref(*pl.a);
  const CAtom* b = pl.b ? r.ref(*pl.b) : nullptr;
  const CAtom* bonded = pl.bonded ? r.ref(*pl.bonded) : nullptr;
  if (!on || !a || (pl.b && !b) || (pl.bonded && !bonded))
    return false;
  std::vector<CPoint3D> points;
  switch (pl.kind) {
  case Bisector:
    points.push_back(bisector(*on, *a, *b, pl.d));
    break;
  case PlanarPair: {
    CPoint3D p, q;
    planarPair(*on, *bonded, *a, *b, pl.d, p, q);
    points.push_back(pl.firstGetsP ? p : q);
    points.push_back(pl.firstGetsP ? q : p);
    break;
  }
  case Methyl:
    for (int k = 0; k < 3; ++k)
      points.push_back(methyl(*on, *bonded, *a, k));
    break;
  }
  for (std::size_t i = 0; i < points.size(); ++i)
    r.insert_local(CAtom(points[i].x, points[i].y, points[i].z, *pl.made[i]));
  return true;
}

// Inserts the atom when its reference atoms are all present.
void insertIf(AbstractResidue& r, t_Atom* type, std::initializer_list<t_Atom*> needs,
              CPoint3D (*make)(const AbstractResidue&))
{
  for (t_Atom* t : needs)
    if (!r.ref(t))
      return;
  CPoint3D p = make(r);
  r.insert_local(CAtom(p.x, p.y, p.z, type));
}

const CAtom& at(const AbstractResidue& r, t_Atom* t)
{
  return *r.ref(t);
}

void addSugarHydrogens(AbstractResidue& r)
{
  t_Residue* type = r.GetType();
  t_Atom* glycosidic = type->is_Purine() ? a_N9 : a_N1;
  if (r.ref(a_C1p) && r.ref(a_C2p) && r.ref(glycosidic) && r.ref(a_O4p)) {
    CPoint3D p = tetrahedral(at(r, a_C1p), at(r, a_C2p), at(r, glycosidic), at(r, a_O4p));
    r.insert_local(CAtom(p.x, p.y, p.z, a_H1p));
  }
  insertIf(r, a_H3p, {a_C3p, a_C2p, a_O3p, a_C4p}, [](const AbstractResidue& s) {
    return tetrahedral(at(s, a_C3p), at(s, a_C2p), at(s, a_O3p), at(s, a_C4p));
  });
  insertIf(r, a_H4p, {a_C4p, a_C3p, a_O4p, a_C5p}, [](const AbstractResidue& s) {
    return tetrahedral(at(s, a_C4p), at(s, a_C3p), at(s, a_O4p), at(s, a_C5p));
  });
  if (r.ref(a_C5p) && r.ref(a_C4p) && r.ref(a_O5p)) {
    CPoint3D first, second;
    methylene(at(r, a_C5p), at(r, a_C4p), at(r, a_O5p), first, second);
    r.insert_local(CAtom(first.x, first.y, first.z, a_1H5p));
    r.insert_local(CAtom(second.x, second.y, second.z, a_2H5p));
  }
  insertIf(r, a_HO3p, {a_O3p, a_C3p, a_C4p}, [](const AbstractResidue& s) {
    return hydroxyl(at(s, a_O3p), at(s, a_C3p), at(s, a_C4p), 1.f);
  });
  if (type->is_RNA()) {
    insertIf(r, a_H2p, {a_C2p, a_C1p, a_C3p, a_O2p}, [](const AbstractResidue& s) {
      return tetrahedral(at(s, a_C2p), at(s, a_C1p), at(s, a_C3p), at(s, a_O2p));
    });
    insertIf(r, a_HO2p, {a_O2p, a_C2p, a_C1p}, [](const AbstractResidue& s) {
      return hydroxyl(at(s, a_O2p), at(s, a_C2p), at(s, a_C1p), -1.f);
    });
  } else if (type->is_DNA() && r.ref(a_C2p) && r.ref(a_C1p) && r.ref(a_C3p)) {
    CPoint3D first, second;
    methylene(at(r, a_C2p), at(r, a_C1p), at(r, a_C3p), first, second);
    r.insert_local(CAtom(first.x, first.y, first.z, a_1H2p));
    r.insert_local(CAtom(second.x, second.y, second.z, a_2H2p));
  }
}
} // namespace

void AbstractResidue::addHydrogens()
{
  // Validation never calls it without a type; a direct caller gets nothing rather than a crash.
  if (!mType)
    return;
  if (const BaseBlock* base = baseOf(mType)) {
    for (t_Atom** t : base->critical)
      if (!ref(*t)) {
        gOut->setLevel(2) << "Residue " << (const char*)*mType << "-" << mId
                          << " is missing one or more critical atoms." << std::endl;
        mType = GetMiscResidueType((const char*)*mType);
        return;
      }
    for (const Placement& pl : base->hydrogens)
      construct(*this, pl);
  }
  if (mType->is_NucleicAcid())
    addSugarHydrogens(*this);
}

void AbstractResidue::addLP()
{
  if (!mType)
    return;
  if (const BaseBlock* base = baseOf(mType))
    for (const Placement& pl : base->lonePairs)
      construct(*this, pl);
}
