// Clash constraints: both modes at their limits, the C1' pre-test, atom sets, the link of
// consecutive residues, residue-dependent radii, the family of a generator and a residue
// without C1', and the answers of the pre-tests and the atom arrays against every pair tested
// in turn.
#include "CstFixtures.h"
#include "tesselgen/CClashCst.h"

#include "molbase/CException.h"

#include <cmath>
#include <functional>
#include <limits>
#include <random>

namespace {
// Every heavy atom: no hydrogens, lone pairs or pseudo-atoms.
AtomSet* HeavyAtoms()
{
  return new atomset_and(new no_hydrogen_set, new no_pse_lp_atom_set);
}

class ClashCstTest : public ::testing::Test {
protected:
  void SetUp() override { FillFromTrna(holder, labels, {1, 2, 30, 72}); }
  LabelKeeper labels;
  CResHolder holder;
};

TEST_F(ClashCstTest, NeighboursAndPartnersOf1EHZ)
{
  // G1 and C2 follow each other: their closest heavy atoms not bonded across the link (nor two
  // bonds apart) are C3'(G1)-OP2(C2), 2.946 Å. Of the bases of G1 and C72, O6-N4 2.832 Å. The
  // C1' atoms of G1 and G30 are 58.65 Å apart.
  struct Case {
    int resA, resB;
    float d;
    bool vdw;
    float margin;
    AtomSet* set;
    bool pass;
  } cases[] = {
      {1, 2, 1.7f, false, 0, HeavyAtoms(), true},
      {1, 2, 2.9f, false, 0, HeavyAtoms(), true},
      {1, 2, 2.95f, false, 0, HeavyAtoms(), false},
      {1, 72, 2.8f, false, 0, new atomset_and(new base_atom_set, HeavyAtoms()), true},
      {1, 72, 2.9f, false, 0, new atomset_and(new base_atom_set, HeavyAtoms()), false},
      // Hydrogen-bonded atoms overlap their van der Waals spheres.
      {1, 72, 0, true, 0, new atomset_and(new base_atom_set, HeavyAtoms()), false},
      {1, 72, 0, true, -1, new atomset_and(new base_atom_set, HeavyAtoms()), true},
      // Across the molecule: O6(G1)-O6(G30) 51.97 Å.
      {1, 30, 51.9f, false, 0, HeavyAtoms(), true},
      {1, 30, 52.0f, false, 0, HeavyAtoms(), false},
  };
  for (const Case& k : cases) {
    CClashCst c(At(holder, k.resA), At(holder, k.resB), k.d, k.set, k.vdw, k.margin);
    c.Init();
    EXPECT_EQ(c.Evaluate(), k.pass) << k.resA << " - " << k.resB << " d " << k.d
                                    << (k.vdw ? " vdw" : " fixed") << " margin " << k.margin;
  }
}

TEST(ClashCst, OnlyTheLinkOfResiduesThatFollowEachOtherIsNoClash)
{
  // G1 and C2 of 1EHZ under other identifiers: O3'(G1)-P(C2) is 1.605 Å, O3'-OP1 2.491,
  // O3'-OP2 2.498, O3'-O5' 2.533 and C3'-P 2.608 Å; the next pair, C3'-OP2, is at 2.946 Å.
  struct Case {
    int numberG, numberC;
    char chainC;
    bool fromC; // the constraint names C2's residue first
    float d;
    bool pass;
  } cases[] = {
      {1, 2, 'A', false, 2.9f, true},
      {1, 2, 'A', true, 2.9f, true},
      {1, 2, 'A', false, 2.95f, false},
      {7, 8, 'A', false, 2.9f, true},
      // Not a link: a gap in the numbers, another chain, or G1's O3' on the residue after C2.
      {1, 3, 'A', false, 1.7f, false},
      {1, 2, 'B', false, 1.7f, false},
      {2, 1, 'A', false, 1.7f, false},
      {2, 1, 'A', true, 1.7f, false},
  };
  for (const Case& k : cases) {
    LabelKeeper labels;
    CResHolder holder;
    holder.AddResidue(*labels.Res(TrnaResidue(1)), k.numberG, 'A');
    holder.AddResidue(*labels.Res(TrnaResidue(2)), k.numberC, k.chainC);
    Model::model_iterator g = At(holder, k.numberG);
    Model::model_iterator c = At(holder, k.numberC, k.chainC);
    CClashCst cst(k.fromC ? c : g, k.fromC ? g : c, k.d, HeavyAtoms(), false, 0);
    cst.Init();
    CClashCst copy(cst);
    // The record carries no bonded pairs: reading it finds them again from the identifiers.
    std::unique_ptr<CConstraint> read = ReadBack(Record(cst), holder);
    EXPECT_EQ(cst.Evaluate(), k.pass) << "G" << k.numberG << " C" << k.chainC << k.numberC
                                      << (k.fromC ? " from C" : "") << " d " << k.d;
    EXPECT_EQ(copy.Evaluate(), k.pass);
    EXPECT_EQ(read->Evaluate(), k.pass);
  }
}

TEST(ClashCst, LimitsOfBothModesAreStrict)
{
  // Two C1' atoms x Å apart; the radius of C1' is 1.908 Å.
  const float contact = 1.908f + 1.908f;
  struct Case {
    float x;
    float d;
    bool vdw;
    float margin;
    bool pass;
  } cases[] = {
      {3, 3, false, 0, true}, // exactly d apart
      {3, 3.01f, false, 0, false},
      {contact, 0, true, 0, true}, // exactly the sum of the radii
      {std::nextafter(contact, 0.0f), 0, true, 0, false},
      {3, 0, true, -0.9f, true}, // a negative margin lets atoms come closer
      {3, 0, true, -0.8f, false},
      {contact + 0.5f, 0, true, 0.5f, true},
      {contact + 0.49f, 0, true, 0.5f, false},
  };
  for (const Case& k : cases) {
    CResHolder holder;
    Model::model_iterator a = AddBuilt(holder, 1, {{a_C1p, 0, 0, 0}});
    Model::model_iterator b = AddBuilt(holder, 2, {{a_C1p, k.x, 0, 0}});
    CClashCst c(a, b, k.d, nullptr, k.vdw, k.margin);
    c.Init();
    EXPECT_EQ(c.Evaluate(), k.pass)
        << "x " << k.x << " d " << k.d << (k.vdw ? " vdw" : " fixed") << " margin " << k.margin;
  }
}

TEST(ClashCst, FarResiduesAreNotExamined)
{
  // An atom of B sits on the C1' of A, but the C1' atoms are d + 15 Å apart or more.
  const float d = 2;
  struct Case {
    float far;
    bool vdw;
    bool pass;
  } cases[] = {{17, false, true}, {17, true, true}, {16.99f, false, false}, {16.99f, true, false}};
  for (const Case& k : cases) {
    CResHolder holder;
    Model::model_iterator a = AddBuilt(holder, 1, {{a_C1p, 0, 0, 0}});
    Model::model_iterator b = AddBuilt(holder, 2, {{a_C1p, k.far, 0, 0}, {a_N9, 0.5f, 0, 0}});
    CClashCst c(a, b, d, nullptr, k.vdw, d);
    c.Init();
    EXPECT_EQ(c.GetFarSq(), 289.0f);
    EXPECT_EQ(c.Evaluate(), k.pass) << k.far << (k.vdw ? " vdw" : " fixed");
  }
}

TEST(ClashCst, OnlyTheAtomsOfTheSetAreTested)
{
  CResHolder holder;
  Model::model_iterator a = AddBuilt(holder, 1, {{a_C1p, 0, 0, 0}, {a_N9, 1, 0, 0}});
  Model::model_iterator b = AddBuilt(holder, 2, {{a_C1p, 5, 0, 0}, {a_N9, 1.2f, 0, 0}});
  // The bases clash, the sugars do not; a set that takes no atom of a residue passes.
  struct Case {
    AtomSet* set;
    bool pass;
  } cases[] = {
      {new all_atom_set, false},
      {new base_atom_set, false},
      {new backbone_atom_set, true},
      {new atomset_and(new base_atom_set, new backbone_atom_set), true},
  };
  for (const Case& k : cases) {
    std::string name = static_cast<const char*>(*k.set);
    CClashCst c(a, b, 1, k.set, false, 1);
    c.Init();
    EXPECT_EQ(c.Evaluate(), k.pass) << name;
  }
}

TEST(ClashCst, EachO3pTakesTheRadiusOfItsOwnResidue)
{
  // O3' has a radius of 1.721 Å in a residue that holds the terminal H3T, 1.6837 elsewhere.
  struct Case {
    bool terminalA, terminalB;
    float x;
    bool pass;
  } cases[] = {
      {false, false, 3.39f, true}, {true, false, 3.39f, false}, {false, true, 3.39f, false},
      {true, true, 3.43f, false},  {true, false, 3.43f, true},
  };
  for (const Case& k : cases) {
    CResHolder holder;
    auto build = [&](int number, float at, float away, bool terminal) {
      Model::model_iterator r = AddBuilt(holder, number, {{a_O3p, at, 0, 0}, {a_C1p, away, 0, 0}});
      if (terminal)
        r->insert(CAtom(away, 3, 0, a_H3T));
      return r;
    };
    Model::model_iterator a = build(1, 0, -5, k.terminalA);
    Model::model_iterator b = build(2, k.x, k.x + 5, k.terminalB);
    CClashCst c(a, b, 0, nullptr, true, 0);
    c.Init();
    EXPECT_EQ(c.Evaluate(), k.pass) << k.terminalA << k.terminalB << " " << k.x;
  }
}

TEST_F(ClashCstTest, OneConstraintPerResiduePairOfAGenerator)
{
  ResidueSet four{At(holder, 72), At(holder, 2), At(holder, 30), At(holder, 1)};
  ScriptedFG g("g", four, 1, nullptr);
  PendingConstraints out;
  AtomSet* set = new atomset_and(new backbone_atom_set, new no_hydrogen_set);
  {
    MessageCapture capture(3);
    GenerateClashCsts(2.5f, &g, set, true, 0.5f, out);
    EXPECT_EQ(capture.Text(), "Generated 6 residue clash cst.\n");
  }
  std::vector<std::string> pairs;
  std::set<const AtomSet*> sets;
  for (CConstraint* c : out) {
    CClashCst* k = dynamic_cast<CClashCst*>(c);
    ASSERT_NE(k, nullptr);
    pairs.push_back(Ids(k->GetResidues()));
    EXPECT_TRUE(k->IsVdw());
    EXPECT_EQ(k->GetDistSq(), 6.25f);
    EXPECT_EQ(k->GetFarSq(), 17.5f * 17.5f);
    EXPECT_EQ(k->GetMargin(), 0.5f);
    EXPECT_STREQ(static_cast<const char*>(*k->GetAtomSet()), "backbone_only no_hydrogen");
    sets.insert(k->GetAtomSet());
  }
  EXPECT_EQ(pairs,
            (std::vector<std::string>{"A1 A2", "A1 A30", "A1 A72", "A2 A30", "A2 A72", "A30 A72"}));
  // Each constraint has its own set; the given one was deleted (the sanitiser sees a leak).
  EXPECT_EQ(sets.size(), 6u);
  for (CConstraint* c : out)
    delete c;

  ScriptedFG one("one", ResidueSet{At(holder, 1)}, 1, nullptr);
  MessageCapture capture(3);
  GenerateClashCsts(2.5f, &one, new all_atom_set, false, 2.5f, out);
  EXPECT_EQ(capture.Text(), "Generated 0 residue clash cst.\n");
}

// The answer of every pair tested in turn, each atom placed by its residue, but for the pairs
// bonded across the link of consecutive residues: what the constraint must answer whatever it
// skips.
bool Reference(Model::model_iterator a, Model::model_iterator b, float d, const AtomSet& set,
               bool vdw, float margin)
{
  if (!((*a->find(a_C1p) || *b->find(a_C1p)) < (d + 15) * (d + 15)))
    return true;
  // The link of consecutive residues: the 5' atom and the 3' atom of each bonded pair.
  const std::pair<t_Atom*, t_Atom*> link[] = {
      {a_O3p, a_P}, {a_C3p, a_P}, {a_O3p, a_O1P}, {a_O3p, a_O2P}, {a_O3p, a_O5p}};
  auto follows = [](const CResId& x, const CResId& y) {
    return x.GetChainId() == y.GetChainId() && x.GetResNo() + 1 == y.GetResNo();
  };
  auto bonded = [&](const t_Atom* ta, const t_Atom* tb) {
    for (const auto& p : link)
      if ((follows(*a, *b) && ta == p.first && tb == p.second) ||
          (follows(*b, *a) && tb == p.first && ta == p.second))
        return true;
    return false;
  };
  for (auto i = a->begin(set.clone()); i != a->end(); ++i)
    for (auto j = b->begin(set.clone()); j != b->end(); ++j) {
      if (bonded(i->GetType(), j->GetType()))
        continue;
      const float s2 = *i || *j;
      if (vdw) {
        const float r = i->GetType()->getVDWR(&*a) + j->GetType()->getVDWR(&*b) + margin;
        if (r * r > s2)
          return false;
      } else if (s2 < d * d) {
        return false;
      }
    }
  return true;
}

// A rotation about a random axis and a translation up to reach Å along each axis.
CTransfo RandomMove(std::mt19937& random, float reach)
{
  std::uniform_real_distribution<float> unit(-1, 1), angle(0, 6.2831853f);
  CPoint3D axis(unit(random), unit(random), unit(random));
  if (axis.Length() < 1e-3f)
    axis = CPoint3D(1, 0, 0);
  axis.Normalize();
  CTransfo t;
  t.SetRotation(axis, angle(random));
  CTransfo shift;
  shift.SetTranslation(CPoint3D(reach * unit(random), reach * unit(random), reach * unit(random)));
  return shift * t;
}

TEST_F(ClashCstTest, AnswersAsEveryPairTestedInTurnWhereverTheResiduesGo)
{
  // The residues of 1EHZ moved at random around each other, from overlapping to far apart, so
  // that the C1' test, the spheres and the atom arrays each decide some of the answers; the
  // constraints of a generator share their atom arrays. G1 and C2 follow each other.
  struct Case {
    const char* what;
    std::function<AtomSet*()> set;
    float d;
    bool vdw;
    float margin;
  } cases[] = {
      {"pse_only 3 A", [] { return new pse_atom_set; }, 3, false, 3},
      {"all 2.5 A", [] { return new all_atom_set; }, 2.5f, false, 2.5f},
      {"heavy 1.5 A", HeavyAtoms, 1.5f, false, 1.5f},
      {"base vdw", [] { return new atomset_and(new base_atom_set, HeavyAtoms()); }, 0, true, 0.5f},
      {"heavy vdw, negative margin", HeavyAtoms, 0, true, -1.2f},
  };
  std::mt19937 random(33);
  ResidueSet four{At(holder, 1), At(holder, 2), At(holder, 30), At(holder, 72)};
  ScriptedFG g("g", four, 1, nullptr);
  for (const Case& k : cases) {
    PendingConstraints made;
    GenerateClashCsts(k.d, &g, k.set(), k.vdw, k.margin, made);
    std::vector<std::unique_ptr<CClashCst>> shared;
    for (CConstraint* c : made) {
      shared.emplace_back(dynamic_cast<CClashCst*>(c));
      shared.back()->Init();
    }
    const std::unique_ptr<AtomSet> set(k.set());
    int passed = 0, failed = 0;
    for (int step = 0; step < 300; ++step) {
      // One residue or all of them move, as the steps of a search do.
      std::vector<Model::model_iterator> moved(four.begin(), four.end());
      if (step % 3 != 0)
        moved = {moved[std::size_t(step) % moved.size()]};
      for (Model::model_iterator r : moved) {
        CTransfo back;
        *r = back;
        const CPoint3D c1 = *r->find(a_C1p);
        back.SetTranslation(CPoint3D(0, 0, 0) - c1);
        r->Transform(back);
        r->Transform(RandomMove(random, step % 2 ? 6.0f : 14.0f));
      }
      for (const std::unique_ptr<CClashCst>& c : shared) {
        const ResidueSet pair = c->GetResidues();
        const bool expected =
            Reference(*pair.begin(), *std::next(pair.begin()), k.d, *set, k.vdw, k.margin);
        ASSERT_EQ(c->Evaluate(), expected) << k.what << " step " << step << " " << Ids(pair);
        (expected ? passed : failed)++;
      }
    }
    // Both answers were met often enough to mean something.
    EXPECT_GT(passed, 20) << k.what;
    EXPECT_GT(failed, 20) << k.what;
  }
}

TEST(ClashCst, AnAtomThatDoesNotCompareNeverClashesAndHidesNoOther)
{
  // A NaN atom in A: its pairs never clash, and the sphere around A must not rule out the
  // clash of the atom beside it.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (bool vdw : {false, true}) {
    CResHolder holder;
    Model::model_iterator a = AddBuilt(holder, 1,
                                       {{a_C1p, 0, 0, 0},
                                        {a_N9, nan, 0, 0},
                                        {a_C8, 1, 0, 0},
                                        {a_N7, 2, 0, 0},
                                        {a_C5, 3, 0, 0},
                                        {a_C4, 4, 0, 0},
                                        {a_N3, 5, 0, 0}});
    Model::model_iterator b = AddBuilt(holder, 2,
                                       {{a_C1p, 12, 0, 0},
                                        {a_N9, 11, 0, 0},
                                        {a_C8, 10, 0, 0},
                                        {a_N7, 9, 0, 0},
                                        {a_C5, 8, 0, 0},
                                        {a_C4, 7, 0, 0},
                                        {a_N3, 5.5f, 0, 0}});
    CClashCst clash(a, b, 1, nullptr, vdw, 0);
    clash.Init();
    EXPECT_FALSE(clash.Evaluate()) << vdw;
    b->Transform([] {
      CTransfo t;
      t.SetTranslation(CPoint3D(2, 0, 0));
      return t;
    }());
    EXPECT_EQ(clash.Evaluate(), vdw ? false : true) << vdw;
  }
}

TEST(ClashCst, AResidueWithoutC1pThrowsAtInitAndFailsFromThenOn)
{
  CResHolder holder;
  Model::model_iterator a = AddBuilt(holder, 1, {{a_C1p, 0, 0, 0}});
  Model::model_iterator b = AddBuilt(holder, 2, {{a_N9, 50, 0, 0}});
  CClashCst c(a, b, 1, nullptr, false, 1);
  try {
    c.Init();
    ADD_FAILURE() << "no exception";
  } catch (CIntLibException& e) {
    std::string message = MessageOf(e);
    EXPECT_NE(message.find("Bad flag!"), std::string::npos) << message;
    EXPECT_NE(message.find("src/CClashCst"), std::string::npos) << message;
  }
  EXPECT_TRUE(c.IsReady());
  EXPECT_NO_THROW(c.Init());
  EXPECT_FALSE(c.Evaluate());
  EXPECT_EQ(c.GetCalls(), 1u);
  EXPECT_EQ(c.GetFailures(), 1u);
}

TEST_F(ClashCstTest, CopiesOwnTheirSet)
{
  CClashCst c(At(holder, 1), At(holder, 2), 2.95f, HeavyAtoms(), false, 0);
  c.Init();
  CClashCst copy(c);
  CClashCst assigned;
  assigned = c;
  assigned = assigned;
  EXPECT_NE(copy.GetAtomSet(), c.GetAtomSet());
  EXPECT_NE(assigned.GetAtomSet(), c.GetAtomSet());
  EXPECT_FALSE(copy.Evaluate());
  EXPECT_FALSE(assigned.Evaluate());
}
} // namespace
