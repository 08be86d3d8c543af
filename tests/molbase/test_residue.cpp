// Residues: atom order and iterators, completion and the pivot frame, placement, editing, ideal
// bases.
#include "ResidueTestUtil.h"

#include "molbase/CException.h"
#include "molbase/CResidue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Each row holds the address of an atom type's global pointer, not its value, so the type is read
// when a test uses the table and not while this file's statics are being initialised.
struct Placed {
  t_Atom* const* type;
  float x, y, z;
};

// Adenine 9 of a tRNA crystal structure, with its phosphate.
const std::vector<Placed> kAdenine = {
    {&a_P, 64.755f, 50.731f, 26.311f},   {&a_O1P, 63.287f, 50.736f, 26.312f},
    {&a_O2P, 65.447f, 49.415f, 26.519f}, {&a_O5p, 65.221f, 51.270f, 24.948f},
    {&a_C5p, 64.646f, 52.433f, 24.369f}, {&a_C4p, 64.531f, 52.215f, 22.904f},
    {&a_O4p, 65.887f, 52.090f, 22.406f}, {&a_C3p, 63.820f, 50.923f, 22.466f},
    {&a_O3p, 63.140f, 51.180f, 21.236f}, {&a_C2p, 64.979f, 49.997f, 22.155f},
    {&a_O2p, 64.686f, 49.016f, 21.194f}, {&a_C1p, 65.985f, 50.969f, 21.571f},
    {&a_N9, 67.376f, 50.497f, 21.585f},  {&a_C8, 67.851f, 49.356f, 22.159f},
    {&a_N7, 69.149f, 49.195f, 22.010f},  {&a_C5, 69.527f, 50.298f, 21.288f},
    {&a_C6, 70.730f, 50.663f, 20.793f},  {&a_N6, 71.797f, 49.922f, 20.994f},
    {&a_N1, 70.817f, 51.794f, 20.072f},  {&a_C2, 69.701f, 52.547f, 19.932f},
    {&a_N3, 68.469f, 52.287f, 20.369f},  {&a_C4, 68.446f, 51.117f, 21.026f},
};

// Copies the table in its own order, which is not the order a residue iterates in, and leaves out
// the rows of type `without`. Tests use this to take away the one atom that a completion rule
// depends on.
std::vector<CAtom> atoms(const std::vector<Placed>& table, const t_Atom* without = nullptr)
{
  std::vector<CAtom> out;
  for (const Placed& p : table)
    if (*p.type != without)
      out.emplace_back(p.x, p.y, p.z, *p.type);
  return out;
}

// Compares coordinates alone, so an atom of the wrong type at the right place would pass; tests
// that care check the type apart. A tolerance of 0 asks for exactly equal floats, which holds when
// both sides come from the same arithmetic or from a plain copy.
void expectNear(const CPoint3D& a, const CPoint3D& b, float tolerance = 1e-4f)
{
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// Types met walking the residue with the given filter.
template <class It> std::vector<const t_Atom*> typesFrom(It it, It last)
{
  // The iterators come by value, so the walk does not move the caller's own; the same one can be
  // checked again afterwards.
  std::vector<const t_Atom*> types;
  for (; it != last; ++it)
    types.push_back(it->GetType());
  return types;
}

// The axis has unit length (0.36 + 0.64 = 1) and neither step is trivial, so a residue that misses
// the move shows it. Each call builds the same transform, which lets a test apply it several times
// or rebuild it for comparison.
CTransfo someMove()
{
  CTransfo t;
  t.Rotate(CPoint3D(0.f, 0.6f, 0.8f), 1.1f);
  t.Translate(CPoint3D(3.f, -7.f, 12.f));
  return t;
}

// Holds no state: it exists to run each typed test once for CResidue and once for Residue, so both
// must show the same behaviour. Where they may differ, the tests ask the class through kClassName
// or kSeparate.
template <class R> class ResidueTest : public ::testing::Test {
};
using Implementations = ::testing::Types<CResidue, Residue>;
TYPED_TEST_SUITE(ResidueTest, Implementations);

TYPED_TEST(ResidueTest, AtomsComeInTheOrderOfAtomTypes)
{
  // Given as N9, P, O5', C1' and expected back as C1', O5', P, N9: the order comes from the atom
  // types, with the base after the sugar and phosphate, and not from the input.
  std::vector<CAtom> given = {CAtom(1, 0, 0, a_N9), CAtom(0, 1, 0, a_P), CAtom(0, 0, 1, a_O5p),
                              CAtom(1, 1, 0, a_C1p)};
  TypeParam r(r_Phosphate, given, CResId(3));
  const std::vector<const t_Atom*> order = {a_C1p, a_O5p, a_P, a_N9};
  EXPECT_EQ(typesFrom(r.begin(), r.end()), order);
  // The const reference selects the const begin and end, which hand out the other iterator kind.
  const TypeParam& c = r;
  EXPECT_EQ(typesFrom(c.begin(), c.end()), order);
}

TYPED_TEST(ResidueTest, FiltersSkipRejectedAtoms)
{
  // In residue order these four are H1', H2', O3', O4', so a walk without hydrogens starts at the
  // third atom and one from H2' meets three.
  std::vector<CAtom> given = {CAtom(0, 0, 0, a_O4p), CAtom(1, 0, 0, a_H2p), CAtom(0, 1, 0, a_H1p),
                              CAtom(0, 0, 1, a_O3p)};
  TypeParam r(GetMiscResidueType("SUG"), given, CResId(1));
  // The filter is passed with new and never deleted here: the iterator takes it over. The end it
  // is compared with has no filter.
  EXPECT_EQ(typesFrom(r.begin(new no_hydrogen_set), r.end()),
            (std::vector<const t_Atom*>{a_O3p, a_O4p}));
  // When the filter accepts nothing, begin must already have run to the end, or a loop would visit
  // a rejected atom first.
  EXPECT_TRUE(r.begin(new pse_atom_set) == r.end());

  // A copy owns its own filter: it outlives the iterator it was copied from.
  auto* first = new AbstractResidue::ResidueIterator(r.begin(new no_hydrogen_set));
  AbstractResidue::ResidueIterator copy(*first);
  // Deleting the source before stepping is the point: a filter shared between the two would be
  // gone by the time ++ consults it. The copy stands on O3' and must skip to O4'.
  delete first;
  ++copy;
  EXPECT_EQ(copy->GetType(), a_O4p);

  // Moved, assigned and stored in a growing vector, each keeps its own filter or takes every
  // atom; the const kind too.
  std::vector<AbstractResidue::ResidueIterator> kept;
  // Even entries are filtered and odd ones are not. Nine of them make the vector reallocate on the
  // way, so the iterators are also relocated by the container.
  for (int i = 0; i < 9; ++i)
    kept.push_back(i % 2 ? r.begin() : r.begin(new no_hydrogen_set));
  AbstractResidue::ResidueIterator assigned = r.begin();
  assigned = kept[0];
  AbstractResidue::ResidueIterator moved(std::move(kept[2]));
  // A filtered iterator receives an unfiltered one: its old filter must go, so kept[4] then walks
  // all four atoms instead of two.
  kept[4] = std::move(kept[1]);
  EXPECT_EQ(typesFrom(assigned, r.end()), (std::vector<const t_Atom*>{a_O3p, a_O4p}));
  EXPECT_EQ(typesFrom(moved, r.end()), (std::vector<const t_Atom*>{a_O3p, a_O4p}));
  EXPECT_EQ(typesFrom(kept[4], r.end()).size(), 4u);
  EXPECT_EQ(typesFrom(kept[8], r.end()), (std::vector<const t_Atom*>{a_O3p, a_O4p}));
  const TypeParam& cr = r;
  AbstractResidue::ResidueConstIterator c = cr.begin(new no_hydrogen_set);
  AbstractResidue::ResidueConstIterator cmoved(std::move(c));
  ++cmoved;
  EXPECT_EQ(cmoved->GetType(), a_O4p);
  // c was moved from just above; assigning to it must make it usable again, now without a filter,
  // so one step goes from H1' to H2'.
  c = cr.begin();
  ++c;
  EXPECT_EQ(c->GetType(), a_H2p);

  // find gives an iterator that takes every atom after it, whatever the filter of begin.
  EXPECT_EQ(typesFrom(r.find(a_H2p), r.end()), (std::vector<const t_Atom*>{a_H2p, a_O3p, a_O4p}));
  EXPECT_TRUE(r.find(a_C1p) == r.end());
  EXPECT_FALSE(r.exists(a_C1p));
  EXPECT_TRUE(r.exists(a_O4p));
}

TYPED_TEST(ResidueTest, StepsOverAcceptedAtoms)
{
  TypeParam r(r_A, atoms(kAdenine), CResId(9, 'A'));
  struct Row {
    int n;
    const t_Atom* lands; // null: the end
  };
  // From the first backbone atom, the backbone atoms in order are C1' C2' C3' C4' C5' O1P ...
  const Row rows[] = {{0, a_C1p}, {-2, a_C1p}, {1, a_C2p}, {4, a_C5p}, {100, nullptr}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.n);
    auto it = r.begin(new backbone_atom_set);
    // The count is of accepted atoms, so 4 goes from C1' to C5'. A negative count leaves the
    // iterator where it is, and 100, more than the residue holds, stops at the end instead of
    // running past it.
    it += row.n;
    if (row.lands)
      EXPECT_EQ(it->GetType(), row.lands);
    else
      EXPECT_TRUE(it == r.end());
  }
  auto it = r.begin(new backbone_atom_set);
  // Post-increment returns a copy at the old position, which needs a filter of its own just as any
  // other copy does.
  auto before = it++;
  EXPECT_EQ(before->GetType(), a_C1p);
  EXPECT_EQ(it->GetType(), a_C2p);
}

TYPED_TEST(ResidueTest, BothIteratorsGiveModelCoordinates)
{
  TypeParam r(r_A, atoms(kAdenine), CResId(9, 'A'));
  r.Transform(someMove());
  // The cast picks the const begin. Both walks run in step with tolerance 0, since the two kinds
  // must give the very same model coordinates and not just close ones.
  AbstractResidue::ResidueConstIterator c = static_cast<const TypeParam&>(r).begin();
  for (auto it = r.begin(); it != r.end(); ++it, ++c)
    expectNear(*it, *c, 0.f);
}

TYPED_TEST(ResidueTest, CompletionRefinesNucleotidesAndKeepsTheGivenCoordinates)
{
  struct Row {
    t_Residue* const* given;
    bool withO2p;
    t_Residue* const* becomes;
    t_Atom* const* origin; // the first pivot
  };
  // The presence of O2' decides between the ribose and deoxyribose type: A becomes rA with it and
  // dA without. U and T are the exceptions, each with one case that keeps its plain type: U
  // without O2' and T with it. The first pivot is N9 for purines and N1 for pyrimidines.
  const Row rows[] = {
      {&r_A, true, &r_rA, &a_N9},  {&r_A, false, &r_dA, &a_N9}, {&r_G, true, &r_rG, &a_N9},
      {&r_U, true, &r_rU, &a_N1},  {&r_U, false, &r_U, &a_N1},  {&r_T, true, &r_T, &a_N1},
      {&r_T, false, &r_dT, &a_N1}, {&r_C, false, &r_dC, &a_N1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE((const char*)**row.becomes);
    // The adenine atoms serve all the types here, because completion goes by atom names and the
    // table has the ones each type needs.
    const std::vector<CAtom> given = atoms(kAdenine, row.withO2p ? nullptr : a_O2p);
    TypeParam r(*row.given, given, CResId(9, 'A'));
    EXPECT_EQ(r.GetType(), *row.becomes);
    // The two extra atoms are PSY and PSZ: 22 given make 24, or 23 when O2' is left out.
    EXPECT_EQ(r.size(), given.size() + 2);
    ASSERT_TRUE(r.exists(a_PSY) && r.exists(a_PSZ));
    // ref gives the local atom and res the placed one. Completion moves the local atoms so that
    // the first pivot is at the origin, and sets the placement that brings them back, hence the
    // small tolerance on the given coordinates below.
    expectNear(*r.ref(*row.origin), CPoint3D(0, 0, 0));
    for (const CAtom& a : given)
      expectNear(*r.res(a.GetType()), a);
    // The pseudo-atoms stand one ångström from the first pivot, PSZ normal to the base.
    EXPECT_NEAR(*r.res(a_PSY) | *r.res(*row.origin), 1.f, 1e-4f);
    EXPECT_NEAR(*r.res(a_PSZ) | *r.res(*row.origin), 1.f, 1e-4f);
    // Between points `|` is the distance; between vectors `*` is the dot product, so a value of 0
    // means PSY and PSZ lie in perpendicular directions from the pivot.
    const CPoint3D normal = *r.res(a_PSZ) - *r.res(*row.origin);
    const CPoint3D inPlane = *r.res(a_PSY) - *r.res(*row.origin);
    EXPECT_NEAR(normal * inPlane, 0.f, 1e-4f);
  }
}

TYPED_TEST(ResidueTest, AMissingCriticalAtomDemotesTheResidue)
{
  CaptureGOut capture;
  const std::vector<CAtom> given = atoms(kAdenine, a_C4);
  TypeParam r(r_G, given, CResId(12));
  // take also empties the capture, so the second expectation below sees the message of the second
  // residue alone.
  EXPECT_EQ(capture.take(), "Residue G-12 is missing one or more critical atoms.\n");
  ASSERT_TRUE(r.GetType()->is_Misc());
  // The demoted type keeps the name G but is an uncatalogued one; compare types by pointer or
  // is_Misc, not by name.
  EXPECT_STREQ((const char*)*r.GetType(), "G");
  EXPECT_FALSE(r.exists(a_PSY));
  // Without its critical atoms the residue gets no pivot frame: the placement stays the identity
  // and the local atoms equal the given ones to the last bit.
  EXPECT_TRUE(static_cast<const CTransfo&>(r).isIdentity());
  for (const CAtom& a : given)
    expectNear(*r.ref(a.GetType()), a, 0.f);

  // CA and N are not enough for an amino acid. With C added, as in the ideal base test of an
  // unknown type, no such message appears.
  TypeParam protein(r_ALA, {CAtom(0, 0, 0, a_CA), CAtom(1, 0, 0, a_N)}, CResId(4));
  EXPECT_EQ(capture.take(), "Residue ALA-4 is missing one or more critical atoms.\n");
  EXPECT_FALSE(protein.exists(a_PSAZ));
}

TYPED_TEST(ResidueTest, DuplicatedAtomsKeepTheFirst)
{
  CaptureGOut capture;
  std::vector<CAtom> given = atoms(kAdenine);
  // Appended last and far from the real N1, so if the later atom won, the coordinate check at the
  // end would show it.
  given.emplace_back(1.f, 2.f, 3.f, a_N1);
  TypeParam r(r_A, given, CResId(12));
  EXPECT_EQ(capture.take(),
            std::string(TypeParam::kClassName) + ": Duplicated atom [N1] in residue 12.\n");
  EXPECT_EQ(r.size(), kAdenine.size() + 2);
  expectNear(*r.res(a_N1), CPoint3D(70.817f, 51.794f, 20.072f));
}

TYPED_TEST(ResidueTest, UncataloguedResiduesAlignOnTheirFirstThreeAtoms)
{
  // Two points leave the rotation about their line open, so no frame is built and local and model
  // coordinates stay the same.
  const std::vector<CAtom> two = {CAtom(1, 2, 3, a_C1p), CAtom(4, 5, 6, a_MG)};
  TypeParam small(GetMiscResidueType("HOH"), two, CResId(1));
  EXPECT_TRUE(static_cast<const CTransfo&>(small).isIdentity());
  expectNear(*small.ref(a_MG), two[1], 0.f);

  std::vector<CAtom> three = two;
  // The third point lies off the line of the others: the steps from C1' are (3, 3, 3) and (3, 6,
  // -2), which are not parallel, so a frame exists and C1' becomes its origin.
  three.emplace_back(4, 8, 1, a_O2p);
  TypeParam r(GetMiscResidueType("LIG"), three, CResId(2));
  EXPECT_FALSE(static_cast<const CTransfo&>(r).isIdentity());
  expectNear(*r.ref(a_C1p), CPoint3D(0, 0, 0));
  for (const CAtom& a : three)
    expectNear(*r.res(a.GetType()), a);

  // Collinear pivots span no frame: the atoms stay as given rather than turn into NaN.
  const std::vector<CAtom> line = {CAtom(0, 0, 0, a_O1P), CAtom(1, 1, 1, a_P),
                                   CAtom(2, 2, 2, a_O2P), CAtom(0, 1, 0, a_O5p)};
  TypeParam linear(GetMiscResidueType("CO2"), line, CResId(3));
  EXPECT_TRUE(static_cast<const CTransfo&>(linear).isIdentity());
  for (const CAtom& a : line)
    expectNear(*linear.res(a.GetType()), a, 0.f);
  // Nearly collinear in floats: a frame from rounding would move them by a tenth of an ångström.
  const std::vector<CAtom> nearly = {CAtom(7.333333f, 2.8f, 4.16f, a_O1P),
                                     CAtom(4.333333f, 2.f, 2.7f, a_P),
                                     CAtom(1.333333f, 1.2f, 1.24f, a_O2P), CAtom(0, 1, 0, a_O5p)};
  TypeParam almost(GetMiscResidueType("CO2"), nearly, CResId(4));
  // Whether a frame was made is left open here; what must hold is that the model coordinates
  // survive within the default tolerance.
  for (const CAtom& a : nearly)
    expectNear(*almost.res(a.GetType()), a);
}

TYPED_TEST(ResidueTest, EraseGoesOnWithTheFollowingAtom)
{
  struct Row {
    t_Atom* const* erased;
    t_Atom* const* next; // null: end
    unsigned size;       // after
  };
  const unsigned full = unsigned(kAdenine.size()) + 2;
  const Row rows[] = {
      {&a_C2, &a_C4, full - 1},    // in the middle
      {&a_N9, &a_PSY, full - 1},   // a pivot
      {&a_PSZ, nullptr, full - 1}, // the last atom of all
      {&a_H8, nullptr, full},      // absent: nothing changes
  };
  for (const Row& row : rows) {
    SCOPED_TRACE((const char*)**row.erased);
    TypeParam r(r_A, atoms(kAdenine), CResId(9, 'A'));
    r.Transform(someMove());
    // Taken by value, since erasing may shift the stored atoms and a pointer into them would no
    // longer be reliable.
    const CAtom c8 = *r.res(a_C8);
    auto it = r.erase(*row.erased);
    if (row.next)
      EXPECT_EQ(it->GetType(), *row.next);
    else
      EXPECT_TRUE(it == r.end());
    // An end iterator comes back both after erasing the last atom and for an absent type, so the
    // size is what tells the two apart: 23 against 24.
    EXPECT_EQ(r.size(), row.size);
    EXPECT_FALSE(*row.erased != a_H8 && r.exists(*row.erased));
    expectNear(*r.res(a_C8), c8, 0.f);
    // Every remaining atom is still reachable by its type.
    for (auto i = r.begin(); i != r.end(); ++i)
      EXPECT_EQ(r.res(i->GetType())->GetType(), i->GetType());
  }
}

TYPED_TEST(ResidueTest, AtomsArePlacedOneByOneInAnyOrder)
{
  // Read in reverse, one at a time between moves, or after an atom left from the middle: each
  // placed atom is its local one moved, and keeps its own type.
  TypeParam r(r_A, atoms(kAdenine), CResId(9, 'A'));
  r.Transform(someMove());
  // The decrement sits in the condition so that the unsigned index goes from size - 1 down to 0
  // and stops without wrapping.
  for (unsigned i = r.size(); i-- > 0;) {
    // A copy of the local atom is moved, not the atom itself; changing the local one would spoil
    // the value under test.
    CAtom expected = r.ref(i);
    expected.Transform(static_cast<const CTransfo&>(r));
    expectNear(r.place(i), expected, 0.f);
  }
  r.Transform(someMove());
  // Only atom 0 is asked for before atom 1 is erased, so the placed atoms are partly made when the
  // indices shift, and the next move then puts atom 0 out of date as well.
  const CAtom first = r.place(0u);
  r.erase(r.ref(1u).GetType());
  r.Transform(someMove());
  for (unsigned i = 0; i < r.size(); ++i) {
    CAtom expected = r.ref(i);
    expected.Transform(static_cast<const CTransfo&>(r));
    EXPECT_EQ(r.res(i).GetType(), r.ref(i).GetType()) << i;
    expectNear(r.res(i), expected, 0.f);
  }
  // `first` is a copy from before the last move; an equal x would mean that the old placed atom
  // was handed out again.
  EXPECT_NE(first.x, r.place(0u).x);
}

TYPED_TEST(ResidueTest, StampsMoveOnWithWhatTheyStandFor)
{
  // The stamp moves on at every change, the local stamp at changes of the local atoms only; a
  // conformation copied again over itself is no change of them.
  TypeParam source(r_A, atoms(kAdenine), CResId(9, 'A'));
  TypeParam other(r_A, atoms(kAdenine), CResId(9, 'A'));
  other.Transform(someMove());
  // Replaces C8, so `other` has the same atom types as `source` but different local coordinates.
  // That is why copying from it counts as a local change.
  other.insert_local(CAtom(0.5f, 0.5f, 0.5f, a_C8));
  struct Case {
    const char* what;
    std::function<void(TypeParam&)> change;
    bool local;
  } cases[] = {
      {"Transform", [](TypeParam& r) { r.Transform(someMove()); }, false},
      {"placement", [](TypeParam& r) { r = someMove(); }, false},
      {"Align", [](TypeParam& r) { r.Align(); }, false},
      {"insert", [](TypeParam& r) { r.insert(CAtom(1, 2, 3, a_H8)); }, true},
      {"insert_local", [](TypeParam& r) { r.insert_local(CAtom(1, 2, 3, a_C8)); }, true},
      {"erase", [](TypeParam& r) { r.erase(a_C8); }, true},
      {"AtomCopy", [&](TypeParam& r) { r.AtomCopy(other); }, true},
      {"assignment", [&](TypeParam& r) { r = other; }, true},
  };
  for (const Case& k : cases) {
    TypeParam r(source);
    // Has every placed atom made before the change, so that one left out of date afterwards is
    // caught in the loop below.
    r.placeAll();
    const std::uint64_t stamp = r.stamp(), local = r.localStamp();
    k.change(r);
    // The stamp must grow, not merely differ, whereas the local stamp is checked just for having
    // changed or not.
    EXPECT_GT(r.stamp(), stamp) << k.what;
    EXPECT_EQ(r.localStamp() != local, k.local) << k.what;
    for (unsigned i = 0; i < r.size(); ++i) {
      CAtom expected = r.ref(i);
      if (!static_cast<const CTransfo&>(r).isIdentity())
        expected.Transform(static_cast<const CTransfo&>(r));
      // An inserted atom is placed where it was given, its local one a trip away.
      expectNear(r.res(i), expected, 1e-3f);
    }
  }
  TypeParam r(source);
  r.AtomCopy(other);
  const std::uint64_t local = r.localStamp();
  // The move changes the placement but not the local atoms, so the second AtomCopy finds them
  // still matching the source and must leave the local stamp alone.
  r.Transform(someMove());
  r.AtomCopy(other);
  EXPECT_EQ(r.localStamp(), local);
  // Once the source has changed, the copy is made again.
  other.insert_local(CAtom(7, 7, 7, a_C8));
  r.AtomCopy(other);
  EXPECT_NE(r.localStamp(), local);
  EXPECT_EQ(r.ref(a_C8)->x, 7.f);
}

TYPED_TEST(ResidueTest, PlacementMovesAllAtomsAtOnce)
{
  TypeParam r(r_A, atoms(kAdenine), CResId(9, 'A'));
  std::vector<CAtom> before;
  for (unsigned i = 0; i < r.size(); ++i)
    before.push_back(r.place(i));
  const CTransfo t = someMove();
  // Transform adds to the placement already there, so the expected atoms are the earlier model
  // coordinates moved by t.
  r.Transform(t);
  for (unsigned i = 0; i < r.size(); ++i) {
    CAtom expected = before[i];
    expected.Transform(t);
    expectNear(r.place(i), expected);
    expectNear(r.res(i), expected);
  }
  // Align drops the placement, after which the model coordinates are the local ones exactly.
  r.Align();
  for (unsigned i = 0; i < r.size(); ++i)
    expectNear(r.res(i), r.ref(i), 0.f);
  // Assigning a transform replaces the placement instead of adding to it: the expected atom is the
  // local one moved by t alone, with the pivot frame no longer involved.
  r = t;
  EXPECT_FALSE(static_cast<const CTransfo&>(r).isIdentity());
  CAtom moved = r.ref(0u);
  moved.Transform(t);
  expectNear(r.place(0u), moved, 0.f);
}

TYPED_TEST(ResidueTest, InsertTakesModelOrLocalCoordinates)
{
  TypeParam r(r_A, atoms(kAdenine), CResId(9, 'A'));
  r.Transform(someMove());
  const unsigned size = r.size();
  // insert takes model coordinates and has to bring them back to the local frame for storage, so
  // reading them again goes through a round trip and is compared with a tolerance. insert_local
  // stores its coordinates as they are.
  r.insert(CAtom(1, 2, 3, a_C8)); // replaces
  EXPECT_EQ(r.size(), size);
  expectNear(*r.res(a_C8), CPoint3D(1, 2, 3));
  r.insert(CAtom(4, 5, 6, a_H8)); // adds
  EXPECT_EQ(r.size(), size + 1);
  expectNear(*r.res(a_H8), CPoint3D(4, 5, 6));
  r.insert_local(CAtom(0, 0, 1, a_H2));
  expectNear(*r.ref(a_H2), CPoint3D(0, 0, 1), 0.f);
  CAtom placed(0, 0, 1, a_H2);
  placed.Transform(static_cast<const CTransfo&>(r));
  expectNear(*r.res(a_H2), placed);
}

TYPED_TEST(ResidueTest, IndexingAnAbsentTypeAddsAnAtom)
{
  TypeParam r(r_A, atoms(kAdenine), CResId(9, 'A'));
  const unsigned size = r.size();
  // Taken before the insertion on purpose, to be used after it.
  const auto last = r.end();
  CAtom& h8 = r[a_H8];
  EXPECT_EQ(r.size(), size + 1);
  EXPECT_TRUE(r.exists(a_H8));
  // An end taken before the atom came is still the end.
  EXPECT_EQ(typesFrom(r.begin(), last).size(), size + 1);
  // The reference is to the placed atom itself, not a copy. The new atom takes the last index, yet
  // the walk below meets H8 before N1: index order and iteration order are two different things.
  EXPECT_EQ(&h8, &r.place(size));
  EXPECT_EQ(r.ref(size).GetType(), a_H8);
  // The index stays whole: erasing another atom and iterating still work.
  r.erase(a_C2);
  EXPECT_EQ(typesFrom(r.find(a_H8), r.end()),
            (std::vector<const t_Atom*>{a_H8, a_N1, a_N3, a_N6, a_N7, a_N9, a_PSY, a_PSZ}));
  // A const residue cannot add the atom, so indexing an absent type throws instead.
  const TypeParam& c = r;
  EXPECT_THROW(c[static_cast<const t_Atom*>(a_H2)], CFatalIntLibException);
}

TYPED_TEST(ResidueTest, IdealBasesSitOnTheirPivots)
{
  struct Row {
    t_Residue* const* type;
    unsigned atoms;
    t_Atom* const* origin;
  };
  const Row rows[] = {
      {&r_rA, 13, &a_N9}, {&r_rC, 11, &a_N1}, {&r_rG, 14, &a_N9}, {&r_rU, 11, &a_N1}};
  for (const Row& row : rows) {
    SCOPED_TRACE((const char*)**row.type);
    TypeParam r(*row.type, atoms(kAdenine), CResId(1));
    // The ideal base takes the place of the given atoms, the phosphate included, so anything
    // needed from the old coordinates must be read before this call.
    r.setIdeal();
    EXPECT_EQ(r.GetType(), *row.type);
    EXPECT_EQ(r.size(), row.atoms);
    EXPECT_FALSE(r.exists(a_P));
    expectNear(*r.ref(*row.origin), CPoint3D(0, 0, 0));
    EXPECT_NEAR(*r.res(a_C1p) | *r.res(*row.origin), 1.465f, 0.01f);
  }
}

TYPED_TEST(ResidueTest, IdealBaseOfAnUnknownTypeKeepsTheAtoms)
{
  CaptureGOut capture;
  std::vector<CAtom> given = {CAtom(0, 0, 0, a_CA), CAtom(1.5f, 0, 0, a_N), CAtom(0, 1.5f, 0, a_C)};
  TypeParam r(r_ALA, given, CResId(3));
  // Read after construction, so it includes whatever completion added to the three given atoms.
  const unsigned size = r.size();
  r.setIdeal();
  EXPECT_EQ(capture.take(), "Oups, setIdeal erased the residue but the ideal confo is unknown.  "
                            "Go get a coffee!\n");
  EXPECT_EQ(r.size(), size);
  for (const CAtom& a : given)
    expectNear(*r.res(a.GetType()), a);
}

TYPED_TEST(ResidueTest, SelectMakesACompletedResidueOfTheListedAtoms)
{
  TypeParam r(r_A, atoms(kAdenine), CResId(9, 'A'));
  // The list ends with a null pointer, which must not be left out. H8 is not in the residue and is
  // passed over without an error. The caller owns the result.
  std::unique_ptr<AbstractResidue> s(r.select(a_C1p, a_N9, a_C8, a_H8, a_C4, nullptr));
  ASSERT_TRUE(dynamic_cast<TypeParam*>(s.get()));
  EXPECT_EQ(s->size(), 6u); // the four present, PSY and PSZ
  EXPECT_EQ(s->GetType(), r.GetType());
  EXPECT_EQ(static_cast<const CResId&>(*s), static_cast<const CResId&>(r));
  // The selection is built from the local atoms of r, so its model coordinates match r.ref and not
  // r.res.
  expectNear(*s->res(a_C8), *r.ref(a_C8));
}

TYPED_TEST(ResidueTest, AtomCopyTakesCoordinatesOfTheSameType)
{
  TypeParam from(r_A, atoms(kAdenine), CResId(9, 'A'));
  from.Transform(someMove());
  TypeParam to(r_A, atoms(kAdenine), CResId(10, 'A'));
  to.AtomCopy(from);
  // `to` was never moved itself; exact equality shows that AtomCopy brings over the placement
  // along with the coordinates.
  for (auto it = from.begin(); it != from.end(); ++it)
    expectNear(*to.res(it->GetType()), *it, 0.f);

  // Completion turns G into rG, while `to` is rA; the types compared are the completed ones.
  TypeParam other(r_G, atoms(kAdenine), CResId(11, 'A'));
  try {
    to.AtomCopy(other);
    FAIL() << "no exception";
  } catch (const CException& e) {
    EXPECT_STREQ(e.GetMessage(), "Invalid residue type rG.");
    // The two implementations throw different exception classes with the same message, so callers
    // that handle both should catch CException.
    EXPECT_EQ(dynamic_cast<const CIntLibException*>(&e) != nullptr, TypeParam::kSeparate);
    EXPECT_EQ(dynamic_cast<const CLibException*>(&e) != nullptr, !TypeParam::kSeparate);
  }
}

// An atom added to the local coordinates while the placed atoms are held but out of date, then
// the coordinates of a placed residue copied in: every placed atom still carries its type.
TYPED_TEST(ResidueTest, AtomCopyAfterALocalInsertKeepsThePlacedTypes)
{
  TypeParam from(r_A, atoms(kAdenine), CResId(9, 'A'));
  from.insert_local(CAtom(1, 2, 3, a_H8));
  from.Transform(someMove());
  from.res(0u);
  TypeParam to(r_A, atoms(kAdenine), CResId(10, 'A'));
  to.Transform(someMove());
  // Asking for one atom is enough to have placed atoms held; the Transform that follows puts them
  // out of date, and insert_local then adds a local atom that they lack.
  to.res(0u);
  to.Transform(someMove());
  to.insert_local(CAtom(4, 5, 6, a_H8));
  to.AtomCopy(from);
  for (auto it = to.begin(); it != to.end(); ++it)
    ASSERT_NE(it->GetType(), nullptr);
  for (auto it = from.begin(); it != from.end(); ++it)
    expectNear(*to.res(it->GetType()), *it, 0.f);
}

// Placed atoms are made when first asked for. Whether either residue has them yet changes
// nothing that can be read: copies read before, atoms copied from or into, atoms added after.
TYPED_TEST(ResidueTest, PlacedAtomsAreTheSameWhenMadeLate)
{
  for (const bool placeFrom : {false, true})
    for (const bool placeTo : {false, true}) {
      SCOPED_TRACE(std::string(placeFrom ? "placed" : "unplaced") + " into " +
                   (placeTo ? "placed" : "unplaced"));
      TypeParam from(r_A, atoms(kAdenine), CResId(9, 'A'));
      from.Transform(someMove());
      std::vector<CPoint3D> copies;
      std::vector<t_Atom*> types;
      for (auto it = from.begin(); it != from.end(); ++it) {
        // Read before any res call on `from`, as the reference for every later comparison in this
        // round.
        copies.push_back(it.Placed());
        types.push_back(it.Local().GetType());
      }
      if (placeFrom)
        from.res(0u);
      TypeParam to(r_A, atoms(kAdenine), CResId(10, 'A'));
      // `to` gets a placement of its own, different from that of `from`, so anything left of it
      // after AtomCopy would show in the coordinates.
      to.Transform(someMove());
      to.Transform(someMove());
      if (placeTo)
        to.res(0u);
      to.AtomCopy(from);
      std::size_t i = 0;
      for (auto it = from.begin(); it != from.end(); ++it, ++i) {
        EXPECT_EQ(it->GetType(), types[i]);
        expectNear(*it, copies[i], 0.f);
        expectNear(*to.res(types[i]), copies[i], 0.f);
      }
      to.insert(CAtom(1, 2, 3, a_H8));
      to.erase(a_C2);
      expectNear(*to.res(a_H8), CPoint3D(1, 2, 3));
      for (auto it = to.begin(); it != to.end(); ++it)
        EXPECT_EQ(to.res(it->GetType())->GetType(), it->GetType());
    }
}

TYPED_TEST(ResidueTest, CopiesAreIndependent)
{
  TypeParam r(r_A, atoms(kAdenine), CResId(9, 'A'));
  std::unique_ptr<AbstractResidue> c(r.clone());
  // Starts from a default-constructed residue, so the assignment has to bring type, identifier,
  // atoms and placement.
  TypeParam assigned;
  assigned = r;
  r.Transform(someMove());
  r.erase(a_N6);
  // r has lost N6 and moved since it was copied, so each copy must hold one atom more and still
  // give N6 at its original place.
  EXPECT_EQ(c->size(), r.size() + 1);
  EXPECT_EQ(assigned.size(), r.size() + 1);
  expectNear(*c->res(a_N6), CPoint3D(71.797f, 49.922f, 20.994f));
  expectNear(*assigned.res(a_N6), CPoint3D(71.797f, 49.922f, 20.994f));
  // Self-assignment must not clear the atoms before copying them.
  assigned = assigned;
  EXPECT_EQ(assigned.size(), r.size() + 1);
}

TEST(Residue, IdentityAndOrderIgnoreAtoms)
{
  const std::vector<CAtom> none;
  CResidue a(r_rA, none, CResId(12, 'A'));
  CResidue g(r_rG, none, CResId(12, 'A'));
  CResidue later(r_rA, none, CResId(13, 'A'));
  // a and g share an identifier but not a type: they are unequal, yet neither is less. Equality
  // takes the type into account and `<` goes by identifier, so a container sorted with `<` would
  // treat the two as the same key.
  EXPECT_FALSE(a == g);
  EXPECT_TRUE(a != g);
  EXPECT_FALSE(a < g);
  EXPECT_FALSE(g < a);
  EXPECT_TRUE(a < later);

  CResidue r(r_A, atoms(kAdenine), CResId(9, 'A'));
  const CTransfo placement = r;
  // Assigning an identifier renames the residue and nothing else: type, atoms and placement stay.
  r = CResId(40, 'B');
  EXPECT_EQ(static_cast<const CResId&>(r), CResId(40, 'B'));
  EXPECT_EQ(r.GetType(), r_rA);
  EXPECT_EQ(r.size(), kAdenine.size() + 2);
  expectNear(static_cast<const CTransfo&>(r).GetTranslation(), placement.GetTranslation(), 0.f);
}

TEST(Residue, SeparateAtomsStartAsCopiesOfTheFirst)
{
  Residue r(r_A, atoms(kAdenine), CResId(9, 'A'));
  CAtom& h8 = r[a_H8];
  EXPECT_EQ(h8.GetType(), a_H8);
  // The new atom has the last index, and in a Residue its local coordinates start as those of atom
  // 0.
  expectNear(r.ref(r.size() - 1), r.ref(0u), 0.f);

  CResidue c(r_A, atoms(kAdenine), CResId(9, 'A'));
  // In a CResidue the new atom starts at the local origin, which the placement carries to its
  // translation.
  expectNear(c[a_H8], static_cast<const CTransfo&>(c).GetTranslation());
}

TEST(Residue, FactoriesMakeTheirKind)
{
  const std::vector<CAtom> given = atoms(kAdenine);
  CResidueFM cfm;
  ResidueFM rfm;
  // Cloned through the base class, so the copies must still know which kind of residue to make.
  // Without arguments the factory gives an empty residue; with atoms it gives a completed one, 22
  // + 2 atoms of type rA.
  std::unique_ptr<ResidueFactoryMethod> copies[] = {
      std::unique_ptr<ResidueFactoryMethod>(cfm.clone()),
      std::unique_ptr<ResidueFactoryMethod>(rfm.clone())};
  std::unique_ptr<AbstractResidue> made[] = {
      std::unique_ptr<AbstractResidue>(copies[0]->createResidue()),
      std::unique_ptr<AbstractResidue>(copies[1]->createResidue(r_A, given, CResId(9, 'A')))};
  EXPECT_TRUE(dynamic_cast<CResidue*>(made[0].get()));
  EXPECT_TRUE(made[0]->empty());
  EXPECT_TRUE(dynamic_cast<Residue*>(made[1].get()));
  EXPECT_EQ(made[1]->GetType(), r_rA);
  EXPECT_EQ(made[1]->size(), given.size() + 2);
}

} // namespace
