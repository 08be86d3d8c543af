// Distance constraints: measures on 1EHZ, the bounds, missing atoms, the O3'-P family of a
// generator and the minimum-distance family of a model.
#include "tesselgen/CDistCst.h"
#include "CstFixtures.h"

#include "molbase/CException.h"

#include <cmath>
#include <limits>

namespace {
// "<type1>[<id1>] - <type2>[<id2>]" of a distance constraint's dump.
std::string Ends(const CConstraint& c)
{
  std::string dump = Shown([&](std::ostream& os) { os << c; });
  std::size_t dash = dump.find("] - ");
  std::size_t from = dump.rfind(' ', dash) + 1;
  return dump.substr(from, dump.find(" -> ") - from);
}

class DistCstTest : public ::testing::Test {
protected:
  void SetUp() override { FillFromTrna(holder, labels, {1, 2, 72}); }
  LabelKeeper labels;
  CResHolder holder;
};

TEST_F(DistCstTest, MeasuresThePlacedAtomsOf1EHZ)
{
  // Distances of the deposited coordinates: O3'(G1)-P(C2) 1.605, N1(G1)-N3(C72) 2.879,
  // C1'(G1)-C1'(C72) 10.581, C1'-N9 within G1 1.457.
  struct Case {
    int res1;
    t_Atom* type1;
    int res2;
    t_Atom* type2;
    float min, max;
    bool pass;
  } cases[] = {
      {1, a_O3p, 2, a_P, 1.5f, 1.7f, true},      {1, a_O3p, 2, a_P, 1.7f, 2.0f, false},
      {1, a_O3p, 2, a_P, 1.0f, 1.6f, false},     {1, a_N1, 72, a_N3, 2.8f, 3.0f, true},
      {1, a_C1p, 72, a_C1p, 10.5f, 10.7f, true}, {1, a_C1p, 72, a_C1p, 0.0f, 10.5f, false},
      {1, a_C1p, 1, a_N9, 1.4f, 1.5f, true},
  };
  for (const Case& k : cases) {
    CDistCst c(At(holder, k.res1), At(holder, k.res2), k.type1, k.type2, k.min, k.max);
    c.Init();
    EXPECT_EQ(c.Evaluate(), k.pass) << k.res1 << ":" << *k.type1 << " - " << k.res2 << ":"
                                    << *k.type2 << " in [" << k.min << ", " << k.max << "]";
  }

  // The residues' current placement counts, not where they were read.
  CDistCst link(At(holder, 1), At(holder, 2), a_O3p, a_P, 1.5f, 1.7f);
  link.Init();
  EXPECT_TRUE(link.Evaluate());
  CTransfo away;
  away.SetTranslation(CPoint3D(0, 0, 10));
  At(holder, 2)->Transform(away);
  EXPECT_FALSE(link.Evaluate());
  EXPECT_EQ(link.GetCalls(), 2u);
  EXPECT_EQ(link.GetFailures(), 1u);
}

TEST(DistCst, BoundsAreInclusiveAndOnlyTheirSquaresCount)
{
  CResHolder holder;
  Model::model_iterator a = AddBuilt(holder, 1, {{a_C1p, 0, 0, 0}});
  Model::model_iterator b = AddBuilt(holder, 2, {{a_C1p, 3, 0, 0}});
  struct Case {
    float min, max;
    bool pass;
  } cases[] = {
      {3, 4, true},      {2, 3, true},  {3, 3, true}, {3.01f, 4, false},
      {2, 2.99f, false}, {-3, 4, true}, // a negative minimum acts as its absolute value
      {-3.5f, 4, false}, {4, 2, false}, // a minimum above the maximum fails every time
  };
  int calls = CDistCst::sCalls, failures = CDistCst::sFailures;
  int expectedFailures = 0;
  for (const Case& k : cases) {
    CDistCst c(a, b, a_C1p, a_C1p, k.min, k.max);
    c.Init();
    EXPECT_EQ(c.Evaluate(), k.pass) << "[" << k.min << ", " << k.max << "]";
    EXPECT_EQ(c.GetFailures(), k.pass ? 0u : 1u);
    expectedFailures += k.pass ? 0 : 1;
  }
  EXPECT_EQ(CDistCst::sCalls, calls + int(std::size(cases)));
  EXPECT_EQ(CDistCst::sFailures, failures + expectedFailures);

  CDistCst c(a, b, a_C1p, a_C1p, 1.5f, 2.5f);
  EXPECT_EQ(c.GetMinSq(), 2.25f);
  EXPECT_EQ(c.GetMaxSq(), 6.25f);
}

TEST_F(DistCstTest, AnAtomTheResidueLacksFailsEveryEvaluation)
{
  // G1 has no N6: reported once, and no evaluation reads an atom that is not there.
  CDistCst c(At(holder, 1), At(holder, 2), a_N6, a_P, 0, 100);
  {
    MessageCapture capture(2);
    c.Init();
    EXPECT_EQ(capture.Text(), "Distance constraint: residue A1 has no atom N6; the constraint "
                              "fails every evaluation.\n");
  }
  EXPECT_FALSE(c.Evaluate());
  EXPECT_FALSE(c.Evaluate());
  EXPECT_EQ(c.GetFailures(), 2u);
}

// A generator's residues renumbered to the given identifiers, with the messages of the
// family made for them.
struct Family {
  std::string made;
  std::string messages;
};

Family MakeLinks(std::vector<CResId> ids)
{
  LabelKeeper labels;
  CResHolder holder;
  ResidueSet residues;
  int n = 1;
  for (const CResId& id : ids) {
    FillFromTrna(holder, labels, {n++});
    Model::model_iterator r = std::prev(holder.end());
    *r = id;
    residues.insert(r);
  }
  ScriptedFG g("helix", residues, 1, nullptr);
  PendingConstraints out;
  MessageCapture capture(4);
  GenerateDistCsts(1.5f, 2.0f, &g, out);
  Family f;
  f.messages = capture.Text();
  for (CConstraint* c : out) {
    CDistCst* d = dynamic_cast<CDistCst*>(c);
    EXPECT_NE(d, nullptr);
    EXPECT_EQ(d->GetMinSq(), 2.25f);
    EXPECT_EQ(d->GetMaxSq(), 4.0f);
    f.made += (f.made.empty() ? "" : ", ") + Ends(*d);
    delete c;
  }
  return f;
}

TEST(DistCst, LinksOfConsecutiveResiduesOfAGenerator)
{
  struct Case {
    std::vector<CResId> ids;
    std::string made;
  } cases[] = {
      {{CResId(1, 'A'), CResId(2, 'A'), CResId(3, 'A')}, "O3*[A1] - P[A2], O3*[A2] - P[A3]"},
      {{CResId(1, 'A'), CResId(3, 'A')}, ""},
      {{CResId(1, 'A'), CResId(2, 'B')}, ""}, // another chain
      {{CResId(2, 'A'), CResId(2, 'A', 'A')}, ""},
      {{CResId(2, 'A', 'A'), CResId(3, 'A')}, "O3*[A2.A] - P[A3]"}, // insertion codes ignored
      {{CResId(3, 'B'), CResId(1, 'A'), CResId(2, 'A'), CResId(4, 'B')},
       "O3*[A1] - P[A2], O3*[B3] - P[B4]"},
  };
  for (const Case& k : cases)
    EXPECT_EQ(MakeLinks(k.ids).made, k.made) << k.made;

  EXPECT_EQ(MakeLinks({CResId(1, 'A'), CResId(2, 'A'), CResId(4, 'A')}).messages,
            "Creating dist cst between [A1] and [A2]\n"
            "Generated 1 residue distance cst in helix.\n");
  EXPECT_EQ(MakeLinks({CResId(1, 'A'), CResId(3, 'A')}).messages,
            "Generated 0 residue distance cst in helix.\n");
  // A single residue: only the first message.
  EXPECT_EQ(MakeLinks({CResId(1, 'A')}).messages,
            "Not enough residues in helix to generate distance cst.\n");
}

TEST(DistCst, MinimumDistancesBetweenResiduesOfAModel)
{
  // G1, C2 and A5: every residue carries C1' and P, only A5 carries N6.
  Model model;
  for (int n : {1, 2, 5})
    model.push_back(TrnaResidue(n).clone());
  struct Case {
    t_Atom* type1;
    t_Atom* type2;
    std::string pairs;
  } cases[] = {
      {a_C1p, a_C1p, "C1*[A1] - C1*[A2], C1*[A1] - C1*[A5], C1*[A2] - C1*[A5]"},
      {a_C1p, a_P,
       "C1*[A1] - P[A2], C1*[A1] - P[A5], C1*[A2] - P[A1], C1*[A2] - P[A5], C1*[A5] - P[A1], "
       "C1*[A5] - P[A2]"},
      {a_C1p, a_N6, "C1*[A1] - N6[A5], C1*[A2] - N6[A5]"},
      {a_N6, a_N6, ""},
  };
  for (const Case& k : cases) {
    PendingConstraints out;
    GenerateMinDistCsts(k.type1, k.type2, 3.0f, model, out);
    std::string pairs;
    for (CConstraint* c : out) {
      pairs += (pairs.empty() ? "" : ", ") + Ends(*c);
      CDistCst* d = static_cast<CDistCst*>(c);
      EXPECT_EQ(d->GetMinSq(), 9.0f);
      // No upper bound: the square of the largest float below 2^127 is infinite.
      EXPECT_EQ(d->GetMaxSq(), std::numeric_limits<float>::infinity());
      delete c;
    }
    EXPECT_EQ(pairs, k.pairs) << *k.type1 << " " << *k.type2;
  }

  // Residues 58 Å apart keep such a constraint satisfied.
  Model far;
  far.push_back(TrnaResidue(1).clone());
  far.push_back(TrnaResidue(30).clone());
  PendingConstraints out;
  GenerateMinDistCsts(a_C1p, a_C1p, 3.0f, far, out);
  ASSERT_EQ(out.size(), 1u);
  out.front()->Init();
  EXPECT_TRUE(out.front()->Evaluate());
  delete out.front();
}
} // namespace
