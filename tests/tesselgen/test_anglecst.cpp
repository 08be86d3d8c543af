// Angle and torsion constraints: measures on 1EHZ, degenerate geometry, plain-number bounds and
// the angle constraint's missing atoms.
#include "tesselgen/CAngleCst.h"
#include "tesselgen/CTorsionCst.h"
#include "CstFixtures.h"

#include "molbase/CException.h"

#include <cmath>

namespace {
float Rad(float degrees)
{
  return DegToRadian(degrees);
}

class AngleCstTest : public ::testing::Test {
protected:
  void SetUp() override { FillFromTrna(holder, labels, {1, 2}); }
  LabelKeeper labels;
  CResHolder holder;
};

TEST_F(AngleCstTest, AnglesOf1EHZ)
{
  // C3'(G1)-O3'(G1)-P(C2) 119.30 degrees, O3'(G1)-P(C2)-O5'(C2) 104.32 degrees.
  struct Case {
    int res1;
    t_Atom* type1;
    int res2;
    t_Atom* type2;
    int res3;
    t_Atom* type3;
    float min, max;
    bool pass;
  } cases[] = {
      {1, a_C3p, 1, a_O3p, 2, a_P, 119, 120, true},
      {1, a_C3p, 1, a_O3p, 2, a_P, 119.5f, 130, false},
      {1, a_C3p, 1, a_O3p, 2, a_P, 100, 119, false},
      // The vertex is the middle atom: the same atoms about P give another angle.
      {1, a_O3p, 2, a_P, 2, a_O5p, 104, 105, true},
      {1, a_C3p, 2, a_P, 1, a_O3p, 104, 105, false},
  };
  for (const Case& k : cases) {
    CAngleCst c(At(holder, k.res1), At(holder, k.res2), At(holder, k.res3), k.type1, k.type2,
                k.type3, Rad(k.min), Rad(k.max));
    c.Init();
    EXPECT_EQ(c.Evaluate(), k.pass) << *k.type1 << "-" << *k.type2 << "-" << *k.type3 << " in ["
                                    << k.min << ", " << k.max << "]";
  }
}

TEST(AngleCst, DegenerateArmsAndBoundsThatAreReached)
{
  const float pi = static_cast<float>(M_PI);
  CResHolder holder;
  // P and C4' on either side of O5': collinear, the vertex between them. O3' sits on O5'.
  Model::model_iterator r =
      AddBuilt(holder, 1, {{a_P, -1, 0, 0}, {a_O5p, 0, 0, 0}, {a_C4p, 2, 0, 0}, {a_O3p, 0, 0, 0}});
  struct Case {
    t_Atom* end1;
    t_Atom* end3;
    float min, max;
    bool pass;
  } cases[] = {
      {a_P, a_C4p, 0, pi, true},        // collinear: pi, exactly the maximum
      {a_P, a_C4p, pi, 4, true},        // exactly the minimum
      {a_P, a_C4p, 0, 3.14f, false},    // just below pi
      {a_O3p, a_C4p, 0, 1, true},       // an arm of zero length gives 0
      {a_O3p, a_C4p, 0.001f, 1, false}, // which is below any positive minimum
  };
  for (const Case& k : cases) {
    CAngleCst c(r, r, r, k.end1, a_O5p, k.end3, k.min, k.max);
    c.Init();
    EXPECT_EQ(c.Evaluate(), k.pass) << *k.end1 << " [" << k.min << ", " << k.max << "]";
  }
}

TEST_F(AngleCstTest, AMissingAtomThrowsAtInitAndTheConstraintFailsFromThenOn)
{
  // G1 has no N6; the message names the first missing atom, of the second residue here.
  CAngleCst c(At(holder, 2), At(holder, 1), At(holder, 2), a_C1p, a_N6, a_N4, 0, 4);
  try {
    c.Init();
    ADD_FAILURE() << "no exception";
  } catch (CLibException& e) {
    EXPECT_EQ(MessageOf(e), "Atom A1:N6 not found in angle constraint.");
  }
  EXPECT_TRUE(c.IsReady());
  EXPECT_NO_THROW(c.Init());
  EXPECT_FALSE(c.Evaluate());
  EXPECT_EQ(c.GetFailures(), 1u);
}

TEST_F(AngleCstTest, TorsionsOf1EHZ)
{
  Model::model_iterator g1 = At(holder, 1), c2 = At(holder, 2);
  // Backbone and glycosidic torsions of the deposited coordinates, in degrees: alpha(C2) -67.45,
  // zeta(G1) -68.62, gamma(C2) 53.83, chi(G1) -167.79.
  struct Case {
    Model::model_iterator res[4];
    t_Atom* types[4];
    float min, max;
    bool pass;
  } cases[] = {
      {{g1, c2, c2, c2}, {a_O3p, a_P, a_O5p, a_C5p}, -68, -67, true},
      {{g1, g1, c2, c2}, {a_C3p, a_O3p, a_P, a_O5p}, -69, -68, true},
      {{c2, c2, c2, c2}, {a_O5p, a_C5p, a_C4p, a_C3p}, 53, 54, true},
      // The sign: the mirror range does not hold it.
      {{c2, c2, c2, c2}, {a_O5p, a_C5p, a_C4p, a_C3p}, -54, -53, false},
      // chi is -167.79: a range across 180 written past it misses, written below -180 holds.
      {{g1, g1, g1, g1}, {a_O4p, a_C1p, a_N9, a_C4}, 160, 200, false},
      {{g1, g1, g1, g1}, {a_O4p, a_C1p, a_N9, a_C4}, -200, -160, true},
      {{g1, g1, g1, g1}, {a_O4p, a_C1p, a_N9, a_C4}, 200, -200, false},
  };
  for (const Case& k : cases) {
    CTorsionCst c(k.res[0], k.res[1], k.res[2], k.res[3], k.types[0], k.types[1], k.types[2],
                  k.types[3], Rad(k.min), Rad(k.max));
    c.Init();
    EXPECT_EQ(c.Evaluate(), k.pass)
        << *k.types[0] << "-" << *k.types[1] << "-" << *k.types[2] << "-" << *k.types[3] << " in ["
        << k.min << ", " << k.max << "]";
  }
}

TEST(TorsionCst, AnUndefinedTorsionPassesAMissingAtomFails)
{
  CResHolder holder;
  // C4' lies on the axis O5'-C5': the torsion has no value, and a value that does not compare
  // passes.
  Model::model_iterator r =
      AddBuilt(holder, 1, {{a_P, 0, 1, 0}, {a_O5p, 0, 0, 0}, {a_C5p, 1, 0, 0}, {a_C4p, 2, 0, 0}});
  CTorsionCst undefined(r, r, r, r, a_P, a_O5p, a_C5p, a_C4p, 1, 2);
  undefined.Init();
  EXPECT_TRUE(undefined.Evaluate());

  CTorsionCst missing(r, r, r, r, a_P, a_O5p, a_C5p, a_C3p, -4, 4);
  {
    MessageCapture capture(2);
    EXPECT_NO_THROW(missing.Init());
    EXPECT_EQ(capture.Text(), "Torsion constraint: residue A1 has no atom C3*; the constraint "
                              "fails every evaluation.\n");
  }
  EXPECT_FALSE(missing.Evaluate());
  EXPECT_EQ(missing.GetFailures(), 1u);
}

TEST_F(AngleCstTest, ClassCountersGrowWithEveryEvaluation)
{
  Model::model_iterator g1 = At(holder, 1), c2 = At(holder, 2);
  CAngleCst angle(g1, g1, c2, a_C3p, a_O3p, a_P, 0, Rad(90));
  CTorsionCst torsion(g1, g1, c2, c2, a_C3p, a_O3p, a_P, a_O5p, 0, Rad(90));
  angle.Init();
  torsion.Init();
  unsigned int angleCalls = CAngleCst::sCalls, angleFailures = CAngleCst::sFailures;
  int torsionCalls = CTorsionCst::sCalls, torsionFailures = CTorsionCst::sFailures;
  for (int k = 0; k < 3; ++k) {
    EXPECT_FALSE(angle.Evaluate());
    EXPECT_FALSE(torsion.Evaluate());
  }
  EXPECT_EQ(CAngleCst::sCalls, angleCalls + 3);
  EXPECT_EQ(CAngleCst::sFailures, angleFailures + 3);
  EXPECT_EQ(CTorsionCst::sCalls, torsionCalls + 3);
  EXPECT_EQ(CTorsionCst::sFailures, torsionFailures + 3);
}
} // namespace
