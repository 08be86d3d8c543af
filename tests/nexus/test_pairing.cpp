// The pairing analysis on an A-form duplex: Watson-Crick and wobble pairs with their class,
// faces and cis/trans, the pairs it leaves unpaired, and the laziness of the relation.
#include "RnaFixtures.h"

#include "nexus/Faces.h"
#include "nexus/Relation.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {
using fixture::Duplex;

// Pairs 1 to 6 of strand I: G-C, A-U, G-U wobble, C-G, U-A, G-C.
const Duplex& duplex()
{
  static const Duplex d = fixture::makeDuplex({"GC", "AU", "GU", "CG", "UA", "GC"});
  return d;
}

std::string text(const Relation& r)
{
  std::ostringstream s;
  s << r;
  return s.str();
}

const char* name(const t_Property* p)
{
  return p ? static_cast<const char*>(*p) : "(null)";
}

struct PairCase {
  int pair; // index into the duplex
  const t_Property* const* saenger;
  const t_Property* const* refFace; // null: not checked
  const t_Property* const* resFace;
};

TEST(Pairing, DuplexPairsInBothOrders)
{
  const PairCase cases[] = {
      {0, &p_XIX, &p_Ww, &p_Ww},        // G-C
      {1, &p_XX, &p_Ww, &p_Ww},         // A-U
      {2, &p_XXVIII, nullptr, nullptr}, // G-U wobble
      {3, &p_XIX, &p_Ww, &p_Ww},        // C-G
      {4, &p_XX, &p_Ww, &p_Ww},         // U-A
  };
  for (const PairCase& c : cases)
    for (bool swapped : {false, true}) {
      const AbstractResidue* a = duplex().strandI[c.pair].get();
      const AbstractResidue* b = duplex().strandII[c.pair].get();
      if (swapped)
        std::swap(a, b);
      Relation r(a, b);
      SCOPED_TRACE(text(r) + (swapped ? "(swapped)" : ""));
      EXPECT_TRUE(r.isPairing());
      EXPECT_EQ(r.getCisTrans(), p_cis);
      EXPECT_GE(r.getScore(), 0.8f);
      EXPECT_TRUE(r.hasProperty(*c.saenger)) << text(r);
      if (c.refFace) {
        EXPECT_EQ(r.mRefFace, *c.refFace) << name(r.mRefFace);
        EXPECT_EQ(r.mResFace, *c.resFace) << name(r.mResFace);
      }
    }
}

TEST(Pairing, WatsonCrickText)
{
  Relation gc(duplex().strandI[0].get(), duplex().strandII[0].get());
  ASSERT_TRUE(gc.isPairing());
  // Three bonds: no one_hbond, and the three-bond class.
  EXPECT_GE(gc.getScore(), 2.1f);
  EXPECT_EQ(text(gc), "A1-B6 pairing cis XIX Ww/Ww\n");
}

TEST(Pairing, UnpairedCases)
{
  const Duplex& d = duplex();
  const AbstractResidue* g1 = d.strandI[0].get();
  // The partner of A1 carried 30 along x: C1' atoms more than 25 apart.
  fixture::Frame far = fixture::Frame::translation(30, 0, 0) * fixture::pairFrame(0) *
                       fixture::partnerFrame('G', 'C');
  auto distant = fixture::makeBase('C', far, CResId(6, 'C', ' '));
  // The partner of A1 as it stands, but DNA.
  auto dna = fixture::makeBase('C', fixture::pairFrame(0) * fixture::partnerFrame('G', 'C'),
                               CResId(6, 'D', ' '), r_dC);
  std::unique_ptr<AbstractResidue> ala(
      new CResidue(r_ALA, {CAtom(0, 0, 0, a_CA), CAtom(1.5f, 0, 0, a_C), CAtom(0, 1.5f, 0, a_N)},
                   CResId(1, 'P', ' ')));
  struct Case {
    const char* what;
    const AbstractResidue* ref;
    const AbstractResidue* res;
    bool zeroScore; // skipped before any bond is valued
  } cases[] = {
      {"residues far apart", g1, distant.get(), true},
      {"a DNA residue", g1, dna.get(), true},
      {"a DNA residue as reference", dna.get(), g1, true},
      {"an amino acid", g1, ala.get(), true},
      {"a residue with itself", g1, g1, true},
      {"stacked neighbours of one strand", g1, d.strandI[1].get(), false},
      {"stacked neighbours, the other way", d.strandI[2].get(), d.strandI[1].get(), false},
  };
  for (const Case& c : cases) {
    Relation r(c.ref, c.res);
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(r.isPairing());
    EXPECT_EQ(r.getCisTrans(), nullptr);
    EXPECT_TRUE(r.mProperties.empty()) << text(r);
    EXPECT_EQ(r.mRefFace, nullptr);
    EXPECT_EQ(r.mResFace, nullptr);
    if (c.zeroScore)
      EXPECT_EQ(r.getScore(), 0.0f);
    else
      EXPECT_LT(r.getScore(), 0.8f);
  }
}

TEST(Pairing, AnswersAreComputedOnce)
{
  const Duplex& d = duplex();
  // A residue of its own, so that it can be moved after the first query.
  std::unique_ptr<AbstractResidue> c(d.strandII[0]->clone());
  const AbstractResidue* g = d.strandI[0].get();
  Relation r(g, c.get());
  EXPECT_FALSE(r.hasProperty(p_pairing)); // asks, runs nothing
  EXPECT_FALSE(r.mPairingDone);
  EXPECT_EQ(text(r), "A1-B6 ");
  ASSERT_TRUE(r.isPairing());
  float score = r.getScore();
  Relation copy(r);
  Relation assigned;
  assigned = r;

  // Carried 30 away, the pair no longer pairs, but neither relation looks again.
  CTransfo away;
  away.SetTranslation(CPoint3D(30, 0, 0));
  c->Transform(away);
  EXPECT_FALSE(Relation(g, c.get()).isPairing());
  EXPECT_TRUE(r.isPairing());
  EXPECT_EQ(r.getScore(), score);
  EXPECT_TRUE(copy.isPairing());
  EXPECT_EQ(copy.getScore(), score);
  EXPECT_EQ(text(copy), text(r));
  EXPECT_TRUE(assigned.isPairing());
  EXPECT_EQ(text(assigned), text(r));
}
} // namespace
