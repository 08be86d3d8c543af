// Computed hydrogens and lone pairs: which atoms each base gains and in what order, where they
// lie, and the nucleotides that lack atoms.
#include "NucleotideFixtures.h"

#include "molbase/MolBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {
// The types of the atoms stored after the first n, in storage order.
std::vector<const t_Atom*> addedAfter(const AbstractResidue& r, unsigned n)
{
  // This relies on new atoms being appended, so the count taken before a call marks where its
  // additions begin.
  std::vector<const t_Atom*> types;
  for (unsigned i = n; i < r.size(); ++i)
    types.push_back(r.ref(i).GetType());
  return types;
}

// Throwing turns an absent atom into a failed test that names it, where following a null pointer
// would crash the whole run.
const CAtom& at(const AbstractResidue& r, t_Atom* t)
{
  const CAtom* a = r.res(t);
  if (!a)
    throw std::runtime_error(std::string("missing ") + (const char*)*t);
  return *a;
}
} // namespace

TEST(Hydrogens, EachBaseGainsItsAtomsInOrder)
{
  // The table keeps the addresses of the type pointers and reads them inside the loop, so whatever
  // they hold at that moment is used.
  const struct {
    t_Residue** type;
    int number;
    std::vector<t_Atom**> hydrogens, lonePairs;
  } cases[] = {
      {&r_rA,
       kAdenine,
       {&a_H2, &a_H8, &a_1H6, &a_2H6, &a_H1p, &a_H3p, &a_H4p, &a_1H5p, &a_2H5p, &a_HO3p, &a_H2p,
        &a_HO2p},
       {&a_LP1, &a_LP3, &a_LP7}},
      {&r_rG,
       kGuanine,
       {&a_H1, &a_H8, &a_1H2, &a_2H2, &a_H1p, &a_H3p, &a_H4p, &a_1H5p, &a_2H5p, &a_HO3p, &a_H2p,
        &a_HO2p},
       {&a_LP3, &a_LP7, &a_1LP6, &a_2LP6}},
      {&r_rC,
       kCytosine,
       {&a_H5, &a_H6, &a_1H4, &a_2H4, &a_H1p, &a_H3p, &a_H4p, &a_1H5p, &a_2H5p, &a_HO3p, &a_H2p,
        &a_HO2p},
       {&a_LP3, &a_1LP2, &a_2LP2}},
      {&r_rU,
       kUracil,
       {&a_H3, &a_H5, &a_H6, &a_H1p, &a_H3p, &a_H4p, &a_1H5p, &a_2H5p, &a_HO3p, &a_H2p, &a_HO2p},
       {&a_1LP2, &a_2LP2, &a_1LP4, &a_2LP4}},
  };
  for (const auto& c : cases) {
    auto r = nucleotide(*c.type, c.number);
    ASSERT_EQ(r->GetType(), *c.type);
    unsigned heavy = r->size();
    r->addHydrogens();
    std::vector<const t_Atom*> expected;
    for (t_Atom** t : c.hydrogens)
      expected.push_back(*t);
    EXPECT_EQ(addedAfter(*r, heavy), expected) << *c.type;
    // The count is taken again so that the second comparison sees lone pairs only, after the
    // hydrogens.
    unsigned withHydrogens = r->size();
    r->addLP();
    expected.clear();
    for (t_Atom** t : c.lonePairs)
      expected.push_back(*t);
    EXPECT_EQ(addedAfter(*r, withHydrogens), expected) << *c.type;
  }
}

TEST(Hydrogens, ThymidineGainsMethylHydrogensAndTwoC2pHydrogens)
{
  // Leaving out O2' makes the residue a deoxy one, as the next line confirms. That is why it later
  // gains two hydrogens on C2' and none on O2'.
  auto t = nucleotide(r_T, kThymine, {a_O2p});
  ASSERT_EQ(t->GetType(), r_dT);
  unsigned heavy = t->size();
  t->addHydrogens();
  EXPECT_EQ(addedAfter(*t, heavy),
            (std::vector<const t_Atom*>{a_H3, a_H6, a_1H5M, a_2H5M, a_3H5M, a_H1p, a_H3p, a_H4p,
                                        a_1H5p, a_2H5p, a_HO3p, a_1H2p, a_2H2p}));
  unsigned withHydrogens = t->size();
  t->addLP();
  EXPECT_EQ(addedAfter(*t, withHydrogens),
            (std::vector<const t_Atom*>{a_1LP2, a_2LP2, a_1LP4, a_2LP4}));
}

// Distance from the atom it is placed on, in ångström.
TEST(Hydrogens, BondLengthsOfEveryPlacedAtom)
{
  // Lengths depend on the kind of bond: 1.08 on ring and methyl carbons, 1.09 on sugar carbons,
  // 1.03 on hydroxyl oxygens and 1.0 on nitrogens, lone pairs included.
  const struct {
    t_Atom** made;
    t_Atom** on;
    float length;
  } adenine[] = {
      {&a_H2, &a_C2, 1.08f},    {&a_H8, &a_C8, 1.08f},    {&a_1H6, &a_N6, 1.0f},
      {&a_2H6, &a_N6, 1.0f},    {&a_H1p, &a_C1p, 1.09f},  {&a_H3p, &a_C3p, 1.09f},
      {&a_H4p, &a_C4p, 1.09f},  {&a_1H5p, &a_C5p, 1.09f}, {&a_2H5p, &a_C5p, 1.09f},
      {&a_HO3p, &a_O3p, 1.03f}, {&a_H2p, &a_C2p, 1.09f},  {&a_HO2p, &a_O2p, 1.03f},
      {&a_LP1, &a_N1, 1.0f},    {&a_LP3, &a_N3, 1.0f},    {&a_LP7, &a_N7, 1.0f},
  };
  auto a = nucleotide(r_rA, kAdenine);
  a->addHydrogens();
  a->addLP();
  for (const auto& b : adenine)
    EXPECT_NEAR(at(*a, *b.made) | at(*a, *b.on), b.length, 1e-4) << (const char*)**b.made;

  const struct {
    t_Atom** made;
    t_Atom** on;
    float length;
  } thymine[] = {
      {&a_H3, &a_N3, 1.0f},     {&a_H6, &a_C6, 1.08f},    {&a_1H5M, &a_C5M, 1.08f},
      {&a_2H5M, &a_C5M, 1.08f}, {&a_3H5M, &a_C5M, 1.08f}, {&a_1H2p, &a_C2p, 1.09f},
      {&a_2H2p, &a_C2p, 1.09f}, {&a_1LP2, &a_O2, 1.0f},   {&a_2LP4, &a_O4, 1.0f},
  };
  auto t = nucleotide(r_T, kThymine, {a_O2p});
  t->addHydrogens();
  t->addLP();
  for (const auto& b : thymine)
    EXPECT_NEAR(at(*t, *b.made) | at(*t, *b.on), b.length, 1e-4) << (const char*)**b.made;
}

TEST(Hydrogens, RingHydrogensBisectTheRingAngleInThePlane)
{
  auto a = nucleotide(r_rA, kAdenine);
  a->addHydrogens();
  const CAtom &h2 = at(*a, a_H2), &c2 = at(*a, a_C2), &n1 = at(*a, a_N1), &n3 = at(*a, a_N3);
  // Three checks are needed together. Lying in the plane at equal angles would also fit a hydrogen
  // pointing into the ring. The sum rules that out: for a ring angle of 120 degrees, the outward
  // direction gives 120 + 120 + 120 = 360, the inward one 60 + 60 + 120 = 240.
  EXPECT_NEAR(offPlane(h2, n1, c2, n3), 0, 1e-3);
  EXPECT_NEAR(angle(h2, c2, n1), angle(h2, c2, n3), 1e-2);
  EXPECT_NEAR(angle(h2, c2, n1) + angle(h2, c2, n3) + angle(n1, c2, n3), 360, 1e-2);
}

// Amino hydrogens and carbonyl lone pairs: in the base plane (through the bond, perpendicular to
// the ring's normal), 120° from the bond, one on either side; the table says which takes the side
// of n x w.
TEST(Hydrogens, PlanarPairsLieInTheBasePlaneAt120Degrees)
{
  // The terminal atom carries the pair and is bonded to the ring atom, whose two ring neighbours
  // are a and b. The order of a and b matters, since swapping them flips the normal and with it
  // the meaning of the last column.
  const struct {
    t_Residue** type;
    int number;
    t_Atom **first, **second, **terminal, **ring, **a, **b;
    bool firstOnNormalSide;
  } pairs[] = {
      {&r_rA, kAdenine, &a_1H6, &a_2H6, &a_N6, &a_C6, &a_N1, &a_C5, true},
      {&r_rG, kGuanine, &a_1H2, &a_2H2, &a_N2, &a_C2, &a_N1, &a_N3, false},
      {&r_rC, kCytosine, &a_1H4, &a_2H4, &a_N4, &a_C4, &a_N3, &a_C5, false},
      {&r_rG, kGuanine, &a_1LP6, &a_2LP6, &a_O6, &a_C6, &a_N1, &a_C5, false},
      {&r_rC, kCytosine, &a_1LP2, &a_2LP2, &a_O2, &a_C2, &a_N1, &a_N3, true},
      {&r_rU, kUracil, &a_1LP2, &a_2LP2, &a_O2, &a_C2, &a_N1, &a_N3, true},
      {&r_rU, kUracil, &a_1LP4, &a_2LP4, &a_O4, &a_C4, &a_N3, &a_C5, false},
  };
  for (const auto& p : pairs) {
    auto r = nucleotide(*p.type, p.number);
    r->addHydrogens();
    r->addLP();
    const CAtom &y = at(*r, *p.terminal), &x = at(*r, *p.ring);
    // Both vectors run from a neighbour to the ring atom, so their cross product is normal to the
    // ring at that corner.
    CPoint3D ua = x - at(*r, *p.a), ub = x - at(*r, *p.b);
    CPoint3D n = ua.Normalize().Cross(ub.Normalize());
    n.Normalize();
    CPoint3D w = y - x;
    w.Normalize();
    // Perpendicular to both the normal and the bond, this direction lies in the ring plane and
    // separates the two sides of the bond.
    CPoint3D side = n.Cross(w);
    side.Normalize();
    // The plane of the bond and the in-plane direction: the ring plane when the bond lies in it.
    CPoint3D normal = w.Cross(side);
    double sides[2];
    int k = 0;
    for (t_Atom** made : {p.first, p.second}) {
      const CAtom& h = at(*r, *made);
      EXPECT_NEAR(h | y, 1.0, 1e-4) << (const char*)**made;
      EXPECT_NEAR(angle(x, y, h), 120, 0.05) << (const char*)**made;
      EXPECT_NEAR((h - y) * normal, 0, 1e-4) << (const char*)**made;
      // With length 1 at 120 degrees from the bond, the offset to the side is sin 60, about 0.866,
      // positive for one atom and negative for the other.
      sides[k++] = (h - y) * side;
    }
    EXPECT_NEAR(sides[0], -sides[1], 1e-4) << (const char*)**p.first;
    // Exchanging the two names would pass every check above. Only this sign ties each name to its
    // side.
    EXPECT_EQ(sides[0] > 0, p.firstOnNormalSide) << (const char*)**p.first;
  }
}

TEST(Hydrogens, MethylHydrogensAre110DegreesOffTheAxis120Apart)
{
  auto t = nucleotide(r_T, kThymine, {a_O2p});
  t->addHydrogens();
  const CAtom &c4 = at(*t, a_C4), &c5 = at(*t, a_C5), &m = at(*t, a_C5M);
  // The order matters: the first hydrogen is the one expected to eclipse C4.
  const CAtom* h[] = {&at(*t, a_1H5M), &at(*t, a_2H5M), &at(*t, a_3H5M)};
  for (const CAtom* a : h)
    EXPECT_NEAR(angle(c5, m, *a), 110, 0.05) << (const char*)*a->GetType();
  // Around the C5-C5M axis: the first eclipses C4, the others at 120 and -120.
  double first = dihedral(c4, c5, m, *h[0]);
  double second = dihedral(c4, c5, m, *h[1]);
  double third = dihedral(c4, c5, m, *h[2]);
  EXPECT_NEAR(first, 0, 0.05);
  EXPECT_NEAR(std::fabs(second), 120, 0.05);
  EXPECT_NEAR(std::fabs(third), 120, 0.05);
  // Opposite signs put the second and third on different sides of the first. Without this check
  // both could sit at 120 degrees in the same place.
  EXPECT_LT(second * third, 0);
}

TEST(Hydrogens, SugarHydrogensStraddleTheirPlanes)
{
  auto a = nucleotide(r_rA, kAdenine);
  a->addHydrogens();
  const CAtom &c4 = at(*a, a_C4p), &c5 = at(*a, a_C5p), &o5 = at(*a, a_O5p);
  const CAtom &h1 = at(*a, a_1H5p), &h2 = at(*a, a_2H5p);
  // Both angles are taken around the O5'-C5' bond starting from C4'. Opposite signs with equal
  // sizes mean that the hydrogens mirror each other across the plane of C4', C5' and O5'.
  double side1 = dihedral(c4, o5, c5, h1), side2 = dihedral(c4, o5, c5, h2);
  EXPECT_LT(side1 * side2, 0);
  EXPECT_NEAR(std::fabs(side1), std::fabs(side2), 0.05);
  // 2 atan(1.386) apart.
  EXPECT_NEAR(angle(h1, c5, h2), degrees(2 * std::atan(1.386)), 0.05);
  // Tetrahedral: H1' points away from all three of C1''s neighbours.
  const CAtom &c1 = at(*a, a_C1p), &h = at(*a, a_H1p);
  for (t_Atom* t : {a_C2p, a_N9, a_O4p})
    EXPECT_GT(angle(h, c1, at(*a, t)), 100) << (const char*)*t;
  // Hydroxyl hydrogens: O-H 1.03, on the side the construction gives.
  const CAtom &o3 = at(*a, a_O3p), &c3 = at(*a, a_C3p), &ho3 = at(*a, a_HO3p);
  // atan(1 / 0.354) is about 70.5 degrees, so the angle at the oxygen comes to about 109.5.
  EXPECT_NEAR(angle(c3, o3, ho3), 180 - degrees(std::atan(1 / 0.354)), 0.05);
}

TEST(Hydrogens, PlacementDoesNotDependOnWhereTheResidueIs)
{
  auto a = nucleotide(r_rA, kAdenine);
  auto b = nucleotide(r_rA, kAdenine);
  CTransfo t;
  // The axis has length 1, since 0.36 + 0.64 = 1.
  t.SetRotation(CPoint3D(0, 0.6f, 0.8f), 0.7f);
  t.SetTranslation(CPoint3D(3, -4, 10));
  b->Transform(t);
  a->addHydrogens();
  b->addHydrogens();
  // One atom is taken from each kind of placement: ring, amino, hydroxyl and the pair on C5'.
  for (t_Atom* type : {a_H2, a_1H6, a_HO2p, a_2H5p}) {
    // The copy is moved after placement, whereas b was moved before it. Both routes must end at
    // the same spot, so placement may depend only on the atoms' relative positions.
    CPoint3D expected = at(*a, type);
    expected.Transform(t);
    const CAtom& got = at(*b, type);
    EXPECT_NEAR(got | expected, 0, 1e-3) << (const char*)*type;
  }
}

TEST(Hydrogens, AMissingCriticalAtomDemotesWithoutAddingAnything)
{
  const struct {
    t_Residue** type;
    int number;
    t_Atom** missing;
    const char* message;
  } cases[] = {
      {&r_rA, kAdenine, &a_N6, "Residue rA-A9 is missing one or more critical atoms.\n"},
      {&r_T, kThymine, &a_C5M, "Residue dT-A54 is missing one or more critical atoms.\n"},
  };
  for (const auto& c : cases) {
    // O2' is left out along with the critical atom for thymine only, so that the residue starts
    // out as dT and the message names it so.
    std::initializer_list<t_Atom*> without = {*c.missing, a_O2p};
    auto r = *c.type == r_T ? nucleotide(*c.type, c.number, without)
                            : nucleotide(*c.type, c.number, {*c.missing});
    // The type is kept because the call replaces it, and the name has to survive the change.
    t_Residue* before = r->GetType();
    unsigned size = r->size();
    CaptureGOut capture;
    r->addHydrogens();
    EXPECT_EQ(capture.take(), c.message);
    // An unchanged size shows that the check comes before any placement, so no partial set of
    // hydrogens is left behind.
    EXPECT_EQ(r->size(), size);
    EXPECT_TRUE(r->GetType()->is_Misc());
    EXPECT_STREQ((const char*)*r->GetType(), (const char*)*before);
    // Pointers are compared, so asking for the same name again must return the very same type
    // object.
    EXPECT_EQ(r->GetType(), GetMiscResidueType((const char*)*before));
    // Once demoted, the residue is no longer treated as a base, and lone pairs are not added
    // either.
    r->addLP();
    EXPECT_EQ(r->size(), size);
  }
}

TEST(Hydrogens, RnaWithoutO2pGetsEveryHydrogenButThoseOfO2p)
{
  // Unlike the thymine case, the type rA is kept without O2'. The absent atom is not critical, so
  // nothing is printed and only H2' and HO2' are left out: ten hydrogens instead of twelve.
  auto r =
      std::make_unique<CResidue>(r_rA, atomsOf(tRNAResidue(kAdenine), {a_O2p}), CResId(9, 'A'));
  ASSERT_EQ(r->GetType(), r_rA);
  unsigned heavy = r->size();
  CaptureGOut capture;
  r->addHydrogens();
  EXPECT_EQ(capture.take(), "");
  EXPECT_EQ(addedAfter(*r, heavy),
            (std::vector<const t_Atom*>{a_H2, a_H8, a_1H6, a_2H6, a_H1p, a_H3p, a_H4p, a_1H5p,
                                        a_2H5p, a_HO3p}));
}

TEST(Hydrogens, AnAtomAlreadyThereIsMovedNotDoubled)
{
  auto a = nucleotide(r_rA, kAdenine);
  // The hydrogen starts at the origin, far from where it belongs. Of the twelve hydrogens adenine
  // gets, eleven are then new and this one is moved to 1.08 from C8.
  a->insert(CAtom(0, 0, 0, a_H8));
  unsigned size = a->size();
  a->addHydrogens();
  EXPECT_EQ(a->size(), size + 11);
  EXPECT_NEAR(at(*a, a_H8) | at(*a, a_C8), 1.08f, 1e-4);
  // Placing again changes nothing.
  std::vector<CPoint3D> first;
  // Positions are copied as plain points, since the next call writes to the stored atoms in place.
  for (unsigned i = 0; i < a->size(); ++i)
    first.push_back(a->ref(i));
  a->addHydrogens();
  a->addLP();
  a->addLP();
  // Adenine has three lone pairs. Calling addLP twice must still add three, not six.
  ASSERT_EQ(a->size(), first.size() + 3);
  // A distance of exactly 0 is required: placing again starts from the same heavy atoms and so
  // must repeat the same arithmetic.
  for (unsigned i = 0; i < first.size(); ++i)
    EXPECT_EQ(first[i] | a->ref(i), 0) << i;
}

TEST(Hydrogens, GenericAndNonNucleotideTypes)
{
  // A generic purine gets sugar hydrogens only, never H2' or the C2' pair.
  auto p = std::make_unique<CResidue>(r_Purine, atomsOf(tRNAResidue(kAdenine)), CResId(9, 'A'));
  ASSERT_EQ(p->GetType(), r_Purine);
  // The residue holds every heavy atom of adenine, so the short list that follows is due to its
  // type and not to absent atoms.
  unsigned heavy = p->size();
  p->addHydrogens();
  EXPECT_EQ(addedAfter(*p, heavy),
            (std::vector<const t_Atom*>{a_H1p, a_H3p, a_H4p, a_1H5p, a_2H5p, a_HO3p}));
  p->addLP();
  // Only the six sugar hydrogens have been added; the generic type gains no lone pairs.
  EXPECT_EQ(p->size(), heavy + 6);
  // An amino acid gets nothing.
  CResidue gly(r_GLY,
               {CAtom(0, 0, 0, a_N), CAtom(1.45f, 0, 0, a_CA), CAtom(2, 1.4f, 0, a_C),
                CAtom(3.2f, 1.5f, 0, a_O)},
               CResId(1));
  // The four backbone atoms must be all that remains after both calls.
  unsigned size = gly.size();
  gly.addHydrogens();
  gly.addLP();
  EXPECT_EQ(gly.size(), size);
  // No type: neither adds anything.
  CResidue none;
  // A residue built without arguments has neither type nor atoms, so both calls must return
  // without relying on either.
  none.addHydrogens();
  none.addLP();
  EXPECT_EQ(none.size(), 0u);
}
