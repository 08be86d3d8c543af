// Cycle constraints: steps that close after exactly n repeats, too early or never, in the frame
// of the first residue, and the best translation kept.
#include "tesselgen/CCycleCst.h"
#include "CstFixtures.h"

#include <cmath>

namespace {
CTransfo Translation(float x, float y, float z)
{
  CTransfo t;
  t.SetTranslation(CPoint3D(x, y, z));
  return t;
}

// A rotation of the given degrees about the z axis through (cx, cy, 0).
CTransfo TurnAbout(float cx, float cy, float degrees)
{
  CTransfo turn;
  turn.SetRotation(CPoint3D(0, 0, 1), DegToRadian(degrees));
  return Translation(cx, cy, 0) * turn * Translation(-cx, -cy, 0);
}

class CycleCstTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    a = AddBuilt(holder, 1, {});
    b = AddBuilt(holder, 2, {});
  }
  // B placed by the step from A; A stays where it is.
  void Step(const CTransfo& step) { *b = static_cast<const CTransfo&>(*a) * step; }

  CResHolder holder;
  Model::model_iterator a, b;
};

TEST_F(CycleCstTest, ClosesAfterExactlyTheRepeatCount)
{
  struct Case {
    const char* what;
    CTransfo step;
    int repeat;
    float cutoff;
    bool pass;
  } cases[] = {
      {"identity", CTransfo(), 1, 0, true},
      {"identity", CTransfo(), 2, 0, false}, // closed at the first step already
      {"translation 2", Translation(2, 0, 0), 1, 1.9f, false},
      {"translation 2", Translation(2, 0, 0), 1, 2, true},  // the cutoff counts as closed
      {"translation 2", Translation(0, 2, 0), 2, 2, false}, // ... also at an earlier step
      // Powers of a translation only grow.
      {"translation 2", Translation(0, 0, 2), 3, 1.9f, false},
      // A quarter turn about an axis 5 Å from the origin brings it back after four steps.
      {"quarter turn", TurnAbout(5, 0, 90), 4, 0.01f, true},
      {"quarter turn", TurnAbout(5, 0, 90), 3, 0.01f, false},
      {"quarter turn", TurnAbout(5, 0, 90), 8, 0.01f, false},
      {"quarter turn", TurnAbout(0, 5, 90), 4, 0.01f, true},
      // About an axis through the origin the origin never moves: closed at once.
      {"turn through the origin", TurnAbout(0, 0, 90), 1, 0.01f, true},
      {"turn through the origin", TurnAbout(0, 0, 90), 4, 0.01f, false},
      {"sixth of a turn", TurnAbout(3, 4, 60), 6, 0.01f, true},
      {"sixth of a turn", TurnAbout(3, 4, 60), 12, 0.01f, false},
  };
  for (const Case& k : cases) {
    Step(k.step);
    CCycleCst c(a, b, k.repeat, k.cutoff);
    c.Init();
    EXPECT_EQ(c.Evaluate(), k.pass) << k.what << " x" << k.repeat << " < " << k.cutoff;
    EXPECT_EQ(c.GetFailures(), k.pass ? 0u : 1u);
  }
}

TEST_F(CycleCstTest, TheStepIsTakenInTheFrameOfTheFirstResidue)
{
  CCycleCst c(a, b, 4, 0.01f);
  c.Init();
  Step(TurnAbout(5, 0, 90));
  EXPECT_TRUE(c.Evaluate());
  // Both residues moved together: the same step, the same verdict.
  CTransfo elsewhere = Translation(30, -7, 12) * TurnAbout(1, 2, 33);
  a->Transform(elsewhere);
  b->Transform(elsewhere);
  EXPECT_TRUE(c.Evaluate());
  // B alone moved along the axis of the turn: a screw, which never comes back.
  b->Transform(Translation(0, 0, 1));
  EXPECT_FALSE(c.Evaluate());
}

TEST_F(CycleCstTest, BestTranslationOnlyDecreases)
{
  CCycleCst c(a, b, 2, 0.5f);
  EXPECT_EQ(c.GetBest(), 3.4028235e38f);
  c.Init();
  struct Case {
    float length;
    float best;
  } cases[] = {{2, 4}, {3, 4}, {0.75f, 1.5f}, {1, 1.5f}};
  for (const Case& k : cases) {
    Step(Translation(k.length, 0, 0));
    // Every one of these fails (the last steps are 4, 6, 1.5 and 2 Å long), and still lowers
    // the best.
    EXPECT_FALSE(c.Evaluate());
    EXPECT_FLOAT_EQ(c.GetBest(), k.best) << k.length;
  }
  // A failure before the last step leaves the best alone (0.1 Å is closed after one step).
  Step(Translation(0.1f, 0, 0));
  EXPECT_FALSE(c.Evaluate());
  EXPECT_FLOAT_EQ(c.GetBest(), 1.5f);
}

TEST_F(CycleCstTest, NoRepeatNeverCloses)
{
  for (int repeat : {0, -3}) {
    CCycleCst c(a, b, repeat, 100);
    c.Init();
    int failures = CCycleCst::sFailures;
    EXPECT_FALSE(c.Evaluate());
    // Counted as the failure it is.
    EXPECT_EQ(c.GetCalls(), 1u);
    EXPECT_EQ(c.GetFailures(), 1u);
    EXPECT_EQ(CCycleCst::sFailures, failures + 1);
    EXPECT_EQ(c.GetBest(), CCycleCst::kNoBest);
  }
}
} // namespace
