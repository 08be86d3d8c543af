// The constraint statements: the constraints they leave pending, their atoms and units, the
// generated families of adjacency and res_clash, and their errors.
#include "EvalStatements.h"

#include "tesselgen/CAngleCst.h"
#include "tesselgen/CClashCst.h"
#include "tesselgen/CCycleCst.h"
#include "tesselgen/CDistCst.h"
#include "tesselgen/CTorsionCst.h"
#include "tesselgen/RelationCst.h"

#include "nexus/PropertyType.h"

#include <cmath>
#include <sstream>

namespace {
using namespace evaltest;

std::string Displayed(const CConstraint& c)
{
  std::ostringstream os;
  c.Display(os, 0);
  return os.str().substr(0, os.str().find('\n'));
}

TEST_F(StatementTest, AnItemWhoseResidueLacksItsAtomIsAnError)
{
  struct Case {
    const char* statement;
    const char* message;
  } cases[] = {
      {"distance (A1:C1' A2:XX 1.0 2.0)",
       "Residue A2 in distance constraint does not contain atom XX."},
      {"angle (A1:P A2:P A3:qq 90 120)",
       "Residue A3 in angle constraint does not contain atom QQ."},
      // The name is shown as the lookup normalised it.
      {"torsion (A1:P A2:P A3:P A4:c5'x 0 10)",
       "Residue A4 in torsion constraint does not contain atom C5*X."},
      // Longer than any atom name: refused before the lookup, never cut to a known name.
      {"distance (A1:C1' A2:c1'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx 1 2)",
       "Residue A2 in distance constraint does not contain atom "
       "C1*XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX."},
      {"distance (A1:C1' A2:C1'X 1 2)", "Residue A2 in distance constraint does not contain atom "
                                        "C1*X."},
  };
  for (const Case& c : cases) {
    std::string err = Run(std::string(c.statement) + "\n");
    EXPECT_EQ(err, std::string(c.message) + "\n") << c.statement;
    EXPECT_TRUE(eval->mPendingCsts.empty()) << c.statement;
  }
}

TEST_F(StatementTest, DistancesKeepAngstromsAndAnglesBecomeRadians)
{
  // Lower-case names and primes are found, as the PDB reader finds them.
  EXPECT_EQ(Run("distance (A1:c1' A2:p 1.5 2.5)\n"
                "angle (A1:C1' A2:C1' A3:C1' 90 120)\n"
                "torsion (A1:C1' A2:C1' A3:C1' A4:c1' -170 -160)\n"),
            "");
  std::vector<CConstraint*> p = Pending();
  ASSERT_EQ(p.size(), 3u);
  auto* d = dynamic_cast<CDistCst*>(p[0]);
  ASSERT_NE(d, nullptr);
  EXPECT_FLOAT_EQ(d->GetMinSq(), 2.25f);
  EXPECT_FLOAT_EQ(d->GetMaxSq(), 6.25f);
  EXPECT_EQ(Displayed(*d), "+ Distance cst: A1:C1* A2:P min 1.5 max 2.5");
  auto* a = dynamic_cast<CAngleCst*>(p[1]);
  ASSERT_NE(a, nullptr);
  EXPECT_NEAR(a->GetMin(), M_PI / 2, 1e-6);
  EXPECT_NEAR(a->GetMax(), 2 * M_PI / 3, 1e-6);
  auto* t = dynamic_cast<CTorsionCst*>(p[2]);
  ASSERT_NE(t, nullptr);
  EXPECT_NEAR(t->GetMin(), -170 * M_PI / 180, 1e-6);
  EXPECT_NEAR(t->GetMax(), -160 * M_PI / 180, 1e-6);
  for (CConstraint* c : p) {
    EXPECT_FALSE(c->IsReady());
    EXPECT_EQ(c->GetCalls(), 0u);
    EXPECT_EQ(c->GetFailures(), 0u);
  }
}

TEST_F(StatementTest, AnErrorInAnItemLeavesTheEarlierItemsPending)
{
  std::string err = Run("distance (A1:P A2:P 5 7.5 A2:C1' A3:XX 1 2 A3:P A4:P 5 7.5)\n");
  EXPECT_EQ(err, "Residue A3 in distance constraint does not contain atom XX.\n");
  std::vector<CConstraint*> p = Pending();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(Displayed(*p[0]), "+ Distance cst: A1:P A2:P min 5 max 7.5");
}

TEST_F(StatementTest, AdjacencyLinksConsecutiveResiduesOfTheGenerator)
{
  gOut->setThreshold(3);
  std::string err = Run("adjacency (g 1.5 2.5)\nadjacency (h 1.5 2.5)\n");
  EXPECT_NE(err.find("Adjacency (1.5, 2.5) -> g\n"), std::string::npos) << err;
  EXPECT_NE(err.find("Generated 3 residue distance cst in g.\n"), std::string::npos) << err;
  // A1 and A3 do not follow each other.
  EXPECT_NE(err.find("Generated 0 residue distance cst in h.\n"), std::string::npos) << err;
  std::vector<CConstraint*> p = Pending();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(Displayed(*p[0]), "+ Distance cst: A1:O3* A2:P min 1.5 max 2.5");
  EXPECT_EQ(Displayed(*p[2]), "+ Distance cst: A3:O3* A4:P min 1.5 max 2.5");
  EXPECT_TRUE(eval->mFGTable->Find("g")->IsReady());
}

TEST_F(StatementTest, ResClashMakesOneConstraintPerResiduePair)
{
  gOut->setThreshold(3);
  std::string err = Run("res_clash (g fixed_distance 2.5 backbone_only no_hydrogen)\n"
                        "res_clash (h vdw_distance 0.5 all)\n");
  EXPECT_NE(err.find("Generated 6 residue clash cst.\n"), std::string::npos) << err;
  EXPECT_NE(err.find("Generated 1 residue clash cst.\n"), std::string::npos) << err;
  std::vector<CConstraint*> p = Pending();
  ASSERT_EQ(p.size(), 7u);
  for (std::size_t k = 0; k < 6; ++k) {
    auto* c = dynamic_cast<CClashCst*>(p[k]);
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->IsVdw());
    EXPECT_FLOAT_EQ(c->GetDistSq(), 6.25f);
    EXPECT_FLOAT_EQ(c->GetMargin(), 2.5f);
    EXPECT_STREQ(static_cast<const char*>(*c->GetAtomSet()), "backbone_only no_pse_lp no_hydrogen");
  }
  EXPECT_EQ(Displayed(*p[0]),
            "+ Clash cst: A1 A2 fixed_distance 2.5 backbone_only no_pse_lp no_hydrogen");
  EXPECT_EQ(Displayed(*p[5]),
            "+ Clash cst: A3 A4 fixed_distance 2.5 backbone_only no_pse_lp no_hydrogen");
  EXPECT_EQ(Displayed(*p[6]), "+ Clash cst: A1 A3 vdw_distance 0.5 all no_pse_lp");
  EXPECT_FLOAT_EQ(dynamic_cast<CClashCst*>(p[6])->GetMargin(), 0.5f);
}

TEST_F(StatementTest, TheScriptsAtomSetCodes)
{
  // All, base and backbone take real atoms only; the name says so.
  struct Case {
    int atomSet, hydrogen;
    const char* name;
  } cases[] = {{0, 4, "all no_pse_lp"},
               {1, 4, "base_only no_pse_lp"},
               {2, 5, "backbone_only no_pse_lp no_hydrogen"},
               {3, 4, "pse_only"},
               {7, 5, "pse_only no_hydrogen"}};
  for (const Case& c : cases) {
    std::unique_ptr<AtomSet> set(MakeAtomSet(c.atomSet, c.hydrogen));
    EXPECT_STREQ(static_cast<const char*>(*set), c.name);
  }
}

TEST(RealAtomSets, TakeABasePairAndAStackAndRefuseOverlappingBases)
{
  // Cut from 1EHZ: G1-C72 a Watson-Crick pair (closest heavy atoms O6-N4, 2.832 Å), G1-C2
  // stacked and linked (O3'-P 1.605 Å; the closest pair not bonded across the link, C3'-OP2, at
  // 2.946 Å). Then C2 moved so that its C1' sits on the C1' of G1: the two bases overlap.
  // Heavy atoms: the computed hydrogens are real atoms too, and those of the hydrogen bonds of
  // a pair sit 1.8-2 Å from their acceptors.
  Model native = FragmentModel({1, 2, 72});
  native.validate();
  fragments::Shift onto;
  fragments::Shift from = fragments::atom(1, " C1'"), to = fragments::atom(2, " C1'");
  onto.x = from.x - to.x, onto.y = from.y - to.y, onto.z = from.z - to.z;
  std::istringstream text(fragments::residues({1, 2}, {{2, onto}}));
  iPdbstream in(text.rdbuf());
  Model overlapping;
  in >> overlapping;
  overlapping.validate();
  auto at = [](Model& m, int number) { return m.find(CResId(number, 'A')); };
  struct Pair {
    const char* what;
    Model::model_iterator a, b;
    bool pass;
  } pairs[] = {
      {"Watson-Crick G1-C72", at(native, 1), at(native, 72), true},
      {"stacked G1-C2", at(native, 1), at(native, 2), true},
      {"overlapping G1-C2", at(overlapping, 1), at(overlapping, 2), false},
  };
  for (int atomSet : {0, 1, 2})
    for (const Pair& p : pairs) {
      CClashCst c(p.a, p.b, 2.5f, MakeAtomSet(atomSet, 5), false, 2.5f);
      c.Init();
      EXPECT_EQ(c.Evaluate(), p.pass)
          << p.what << ": " << static_cast<const char*>(*c.GetAtomSet());
    }
  // The lone pairs and pseudo-atoms that the real-atom sets leave out sit between the partners.
  CClashCst withPseudo(at(native, 1), at(native, 72), 2.5f, new base_atom_set, false, 2.5f);
  withPseudo.Init();
  EXPECT_FALSE(withPseudo.Evaluate());
}

TEST_F(StatementTest, AnUndefinedGeneratorAddsNothing)
{
  for (const char* statement : {"adjacency (nope 1 2)\n", "res_clash (nope fixed_distance 2)\n"}) {
    EXPECT_EQ(Run(statement), "tessel:Undefined Fragment Generator [nope].\n") << statement;
    EXPECT_TRUE(eval->mPendingCsts.empty());
  }
}

TEST_F(StatementTest, CycleItemsTakeTheirNumbersAsTheyStand)
{
  TslCycleCstStat stat;
  stat.add(new TslResRefStruc('A', 1), new TslResRefStruc('A', 2), 1.5f, 11);
  stat.add(new TslResRefStruc('A', 2), new TslResRefStruc('A', 3), 2.0f, 3);
  stat.accept(*eval);
  std::vector<CConstraint*> p = Pending();
  ASSERT_EQ(p.size(), 2u);
  auto* c = dynamic_cast<CCycleCst*>(p[0]);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetRepeat(), 11);
  EXPECT_FLOAT_EQ(c->GetCutoff(), 1.5f);
  EXPECT_EQ(c->GetBest(), CCycleCst::kNoBest);
  EXPECT_EQ(dynamic_cast<CCycleCst*>(p[1])->GetRepeat(), 3);
}

TEST_F(StatementTest, ARelationConstraintKeepsItsOwnQuery)
{
  // The statement and the queries it made are deleted after the visit: the constraints hold
  // copies of their own.
  EXPECT_EQ(Run("relation (A1 A4 { pairing } A2 A3 { stack && !pairing })\n"), "");
  EXPECT_EQ(eval->mQueryResult, nullptr);
  std::vector<CConstraint*> p = Pending();
  ASSERT_EQ(p.size(), 2u);
  auto* r = dynamic_cast<RelationCst*>(p[0]);
  ASSERT_NE(r, nullptr);
  CQueryExp pairing;
  pairing.AddProperty(p_pairing);
  ASSERT_NE(r->GetQuery(), nullptr);
  EXPECT_EQ(*r->GetQuery(), pairing);
  EXPECT_NE(*dynamic_cast<RelationCst*>(p[1])->GetQuery(), pairing);
  ResidueSet residues = r->GetResidues();
  ASSERT_EQ(residues.size(), 2u);
  EXPECT_STREQ(static_cast<const char*>(static_cast<const CResId&>(**residues.rbegin())), "A4");
}

TEST_F(StatementTest, AResidueOutsideTheHolderBuildsNothing)
{
  const char* statements[] = {"distance (A1:P A9:P 5 7.5)\n", "cycle (A1 B2 2 3)\n",
                              "relation (A1 B2 { pairing })\n"};
  for (const char* statement : statements) {
    std::string err = Run(statement);
    EXPECT_NE(err.find("Invalid residue reference "), std::string::npos) << err;
    EXPECT_TRUE(eval->mPendingCsts.empty()) << statement;
  }
}

TEST_F(StatementTest, ResetDeletesThePendingConstraints)
{
  Run("res_clash (g fixed_distance 2.5)\n");
  EXPECT_EQ(eval->mPendingCsts.size(), 6u);
  eval->ResetEvaluator();
  EXPECT_TRUE(eval->mPendingCsts.empty());
}
} // namespace
