// Hydrogen bonds: the mixture model, the value of real base pairs and its cache, methyl donors,
// missing atoms, the text forms and the AMBER restraints.
#include "NucleotideFixtures.h"

#include "molbase/HBond.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <sstream>

namespace {
// A nucleotide of the tRNA, validated (hydrogens and lone pairs computed).
std::unique_ptr<CResidue> validatedNucleotide(int number)
{
  auto r = std::make_unique<CResidue>(tRNAResidue(number).GetType(), atomsOf(tRNAResidue(number)),
                                      (const CResId&)tRNAResidue(number));
  CaptureGOut quiet;
  r->validate();
  return r;
}

std::string text(const HBond& b)
{
  std::ostringstream os;
  os << b;
  return os.str();
}

std::string text(const CHBond& b)
{
  std::ostringstream os;
  os << b;
  return os.str();
}
} // namespace

TEST(HBondMixture, EvalAtTheComponentMeansAndFarAway)
{
  EXPECT_GT(CHBond::Eval(0.100846f, 2.45718f, 2.25155f, true), 0.99f);
  EXPECT_LT(CHBond::Eval(6.52255f, -0.165407f, -0.0835928f, true), 0.01f);
  // At the mean of component 0 its density is w / (sqrt(det) (2 pi)^1.5).
  EXPECT_NEAR(CHBond::Eval(0.100846f, 2.45718f, 2.25155f, false), 0.0015368, 2e-6);
  // Far from every component the density underflows; the posterior is then 0, not 0/0.
  EXPECT_EQ(CHBond::Eval(1000, 0, 0, false), 0);
  EXPECT_EQ(CHBond::Eval(1000, 0, 0, true), 0);
  EXPECT_EQ(CHBond::Eval(0, INFINITY, 0, true), 0);
  EXPECT_EQ(CHBond::Eval(NAN, 0, 0, true), 0);
}

TEST(HBondValue, AWatsonCrickPairIsABondAndTheValueIsKept)
{
  // G1 pairs with C72 in the acceptor stem: G N1-H1 donates to C N3.
  auto g = validatedNucleotide(1);
  auto c = validatedNucleotide(72);
  ASSERT_EQ(g->GetType(), r_rG);
  ASSERT_EQ(c->GetType(), r_rC);
  CHBond imino(g.get(), c.get(), a_N1, a_H1, a_N3, a_LP3);
  float value = imino;
  EXPECT_GT(value, 0.9f);
  // The amino groups: of the two hydrogens and the two lone pairs, one pairing each.
  const struct {
    CResidue *donor, *acceptor;
    t_Atom *d, *h, *a, *lp;
    bool bond;
  } amino[] = {
      {c.get(), g.get(), a_N4, a_2H4, a_O6, a_2LP6, true},
      {c.get(), g.get(), a_N4, a_1H4, a_O6, a_2LP6, false},
      {c.get(), g.get(), a_N4, a_2H4, a_O6, a_1LP6, false},
      {g.get(), c.get(), a_N2, a_2H2, a_O2, a_2LP2, true},
      {g.get(), c.get(), a_N2, a_1H2, a_O2, a_2LP2, false},
  };
  for (const auto& b : amino) {
    float v = CHBond(b.donor, b.acceptor, b.d, b.h, b.a, b.lp);
    EXPECT_EQ(v > 0.9f, b.bond) << (const char*)*b.h << " " << (const char*)*b.lp << " " << v;
    EXPECT_EQ(v < 0.01f, !b.bond) << (const char*)*b.h << " " << (const char*)*b.lp << " " << v;
  }
  // Not paired: G1 and its neighbour C2.
  auto c2 = validatedNucleotide(2);
  CHBond stacked(g.get(), c2.get(), a_N1, a_H1, a_N3, a_LP3);
  EXPECT_LT(float(stacked), 0.01f);

  // The value stays while the residues move, until the bond is set again.
  CTransfo away;
  away.SetTranslation(CPoint3D(30, 0, 0));
  c->Transform(away);
  EXPECT_EQ(float(imino), value);
  CHBond copy(imino);
  EXPECT_EQ(float(copy), value);
  imino.SetHBond(g.get(), c.get(), a_N1, a_H1, a_N3, a_LP3);
  EXPECT_LT(float(imino), 0.01f);

  // The atoms, placed, from the bond's residues or from the residue given.
  EXPECT_NEAR(imino.GetLonePair() | *c->res(a_LP3), 0, 1e-6);
  EXPECT_NEAR(imino.GetHydrogen() | *g->res(a_H1), 0, 1e-6);
  EXPECT_NEAR(imino.GetAcceptor(c2.get()) | *c2->res(a_N3), 0, 1e-6);
  EXPECT_NEAR(imino.GetDonor(c2.get()) | *c2->res(a_N1), 0, 1e-6);
}

TEST(HBondValue, AMethylDonorUsesAVirtualHydrogen)
{
  auto t =
      std::make_unique<CResidue>(r_T, atomsOf(tRNAResidue(kThymine), {a_O2p}), CResId(54, 'A'));
  {
    CaptureGOut quiet;
    t->validate();
  }
  ASSERT_EQ(t->GetType(), r_dT);
  auto a = validatedNucleotide(kAdenine);
  CHBond named(t.get(), a.get(), a_C5M, a_1H5M, a_N7, a_LP7);
  CHBond other(t.get(), a.get(), a_C5M, a_H3, a_N7, a_LP7);
  float value = named;
  EXPECT_EQ(float(other), value);
  // The residue's own methyl hydrogens do not count.
  t->insert(CAtom(0, 0, 0, a_1H5M));
  named.SetHBond(t.get(), a.get(), a_C5M, a_1H5M, a_N7, a_LP7);
  EXPECT_EQ(float(named), value);
}

TEST(HBondValue, AMissingAtomGivesNoBond)
{
  auto g = validatedNucleotide(1);
  auto c = validatedNucleotide(72);
  CResidue bare(r_rC, atomsOf(tRNAResidue(72)), CResId(72, 'A'));
  ASSERT_FALSE(bare.exists(a_LP3));
  EXPECT_EQ(float(CHBond(g.get(), &bare, a_N1, a_H1, a_N3, a_LP3)), 0);
  CResidue noHydrogen(r_rG, atomsOf(tRNAResidue(1)), CResId(1, 'A'));
  EXPECT_EQ(float(CHBond(&noHydrogen, c.get(), a_N1, a_H1, a_N3, a_LP3)), 0);
  auto t = std::make_unique<CResidue>(r_T, atomsOf(tRNAResidue(kThymine), {a_O2p, a_C5}),
                                      CResId(54, 'A'));
  EXPECT_EQ(float(CHBond(t.get(), c.get(), a_C5M, a_1H5M, a_N3, a_LP3)), 0);
  EXPECT_EQ(float(CHBond()), 0);
}

TEST(HBondText, PatternsCompareByTypesAndPrintTheirNames)
{
  auto g = validatedNucleotide(1);
  auto c = validatedNucleotide(72);
  CHBond bound(g.get(), c.get(), a_N1, a_H1, a_N3, a_LP3);
  HBond pattern(a_N1, a_H1, a_N3, a_LP3);
  EXPECT_TRUE(pattern == bound);
  EXPECT_TRUE(bound == CHBond(c.get(), g.get(), a_N1, a_H1, a_N3, a_LP3));
  EXPECT_FALSE(pattern == HBond(a_N1, a_H1, a_N3, a_1LP2));
  EXPECT_TRUE(HBond() == CHBond());
  EXPECT_EQ(text(pattern), "N1-H1 -> N3 (LP3) ");

  std::ostringstream expected;
  expected << "A1 -> A72     N1-H1 -> N3 (LP3)     [" << double(float(bound)) << "]";
  EXPECT_EQ(text(bound), expected.str());

  std::ostringstream err;
  std::streambuf* saved = std::cerr.rdbuf(err.rdbuf());
  std::string orphan = text(CHBond(g.get(), nullptr, a_N1, a_H1, a_N3, a_LP3));
  std::cerr.rdbuf(saved);
  EXPECT_EQ(err.str(), "Error...\n");
  EXPECT_EQ(orphan, "baseA -> baseB     N1-H1 -> N3     [???]");
}

TEST(HBondText, AmberRestraintsOfTheDistanceAndTheAngle)
{
  CResidue donor(r_rG, atomsOf(tRNAResidue(1)), CResId(3, 'A'));
  CResidue acceptor(r_rC, atomsOf(tRNAResidue(72)), CResId(12, 'B'));
  CHBond b(&donor, &acceptor, a_N2, a_1H2, a_O2, a_1LP2);
  std::ostringstream os;
  b.DumpAmberRestraint(os);
  EXPECT_EQ(os.str(), " &rst iresid=1,\n"
                      "      iat(1)=3, iat(2)=12,\n"
                      "      atnam(1)= 'N2', atnam(2)= 'O2',\n"
                      "      r1= 1.0, r2= 1.5, r3= 3.0, r4= 5.0,\n"
                      "      rk2=0.0, rk3=32.0\n"
                      " &end\n"
                      " &rst iresid=1,\n"
                      "      iat(1)=3, iat(2)=3, iat(3)=12,\n"
                      "      atnam(1)= 'N2', atnam(2)= 'H21', atnam(3)= 'O2',\n"
                      "      r1= 150, r2= 170, r3= 190, r4= 210,\n"
                      "      rk2=20.0, rk3=20.0\n"
                      " &end\n");
}
