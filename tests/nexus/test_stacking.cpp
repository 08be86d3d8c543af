// Stacking of relations: a real stacked strand (the acceptor stem of 1EHZ), with its backbone
// links, and bases placed by hand around the bounds of the ring-pair test.
#include "BaseGeometry.h"

#include "molbase/CException.h"
#include "molbase/CResidue.h"
#include "molbase/Model.h"
#include "molbase/Pdbstream.h"
#include "nexus/Relation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {
using fixture::Frame;

// The model of 1EHZ as validated (its modified nucleotides left out).
const Model& trna()
{
  static Model* m = [] {
    Model* model = new Model;
    izfPdbstream in((std::string(TEST_DATA_DIR) + "/pdb/1EHZ.pdb").c_str());
    in >> *model;
    model->validate();
    return model;
  }();
  return *m;
}

const AbstractResidue& nucleotide(int number)
{
  Model::model_const_iterator it = trna().find(CResId(number, 'A', ' '));
  if (it == trna().end())
    throw std::runtime_error("1EHZ has no residue " + std::to_string(number));
  return *it;
}

TEST(StackedStrand, NeighboursAreAdjacentAndStackedWithTheDirectionOfTheLink)
{
  // The 5' strand of the acceptor stem, G1 to C7, and the 3' strand, A66 to C72, but for
  // U69-C70, whose six-membered rings are 4.6 apart.
  for (int first : {1, 2, 3, 4, 5, 6, 66, 67, 68, 70, 71}) {
    SCOPED_TRACE(first);
    const AbstractResidue& a = nucleotide(first);
    const AbstractResidue& b = nucleotide(first + 1);
    Relation forward(&a, &b), backward(&b, &a);
    EXPECT_TRUE(forward.isAdjacent());
    EXPECT_EQ(forward.getAdjacencyDirection(), p_DIR_5p);
    EXPECT_TRUE(backward.isAdjacent());
    EXPECT_EQ(backward.getAdjacencyDirection(), p_DIR_3p);
    EXPECT_TRUE(forward.isStacking());
    EXPECT_TRUE(backward.isStacking());
    // Bases of one strand of a helix stack alike.
    EXPECT_FALSE(forward.isReverse());
    EXPECT_FALSE(backward.isReverse());
    EXPECT_FALSE(forward.hasProperty(p_pairing));
  }
}

TEST(StackedStrand, ResiduesApartAreNeitherLinkedNorStacked)
{
  const AbstractResidue& a = nucleotide(1);
  const AbstractResidue& c = nucleotide(3);
  Relation r(&a, &c);
  EXPECT_FALSE(r.isAdjacent());
  EXPECT_EQ(r.getAdjacencyDirection(), p_DIR_ANY);
  EXPECT_EQ(r.mDirection, p_DIR_ANY);
  EXPECT_FALSE(r.isStacking());
  EXPECT_TRUE(r.mProperties.empty());
}

// ---- bases placed by hand ------------------------------------------------------------

// The six-membered-ring atoms of a base in the standard frame, for its centre.
CPoint3D sixRingCentre(char base)
{
  CPoint3D sum;
  int n = 0;
  for (const fixture::BaseAtom& a : fixture::standardBase(base))
    for (t_Atom* const* t : {&a_N1, &a_C2, &a_N3, &a_C4, &a_C5, &a_C6})
      if (a.type == t) {
        sum += CPoint3D(float(a.x), float(a.y), float(a.z));
        ++n;
      }
  return sum / float(n);
}

// The base with its six-membered-ring centre at the origin, turned by `turn` degrees about x
// (180 turns its normal round), then moved by `shift`.
std::unique_ptr<AbstractResidue> placed(char base, double turn, const Frame& shift, int number)
{
  CPoint3D c = sixRingCentre(base);
  Frame f = shift * Frame::rotation(0, turn) * Frame::translation(-c.x, -c.y, 0);
  return std::unique_ptr<AbstractResidue>(
      new CResidue(fixture::rnaType(base), fixture::placeBase(base, f), CResId(number, 'A', ' ')));
}

struct StackCase {
  const char* what;
  char ref;
  char res;
  double turn;    // of the second base
  double x, y, z; // shift of the second base
  bool stack;
  bool reverse;
};

TEST(Stacking, RingPairTestAndReverse)
{
  const StackCase cases[] = {
      {"pyrimidines alike", 'C', 'C', 0, 0, 0, 3.4, true, false},
      {"pyrimidines turned", 'C', 'U', 180, 0, 0, 3.4, true, true},
      {"purines alike", 'A', 'A', 0, 0, 0, 3.4, true, false},
      {"purines turned", 'G', 'A', 180, 0, 0, 3.4, true, true},
      // The ring orders of purines and pyrimidines turn their normals opposite ways.
      {"purine on pyrimidine alike", 'A', 'C', 0, 0, 0, 3.4, true, false},
      {"purine on pyrimidine turned", 'A', 'C', 180, 0, 0, 3.4, true, true},
      {"pyrimidine on purine turned", 'U', 'G', 180, 0, 0, 3.4, true, true},
      {"centres 4.5 apart", 'C', 'C', 0, 0, 0, 4.5, true, false},
      {"centres 4.51 apart", 'C', 'C', 0, 0, 0, 4.51, false, false},
      // The line of the centres 0.6 and 0.62 from the normals.
      {"offset within bound", 'U', 'U', 0, 3.4 * std::tan(0.6), 0, 3.4, true, false},
      {"offset beyond bound", 'U', 'U', 0, 3.4 * std::tan(0.62), 0, 3.4, false, false},
      {"coinciding centres", 'C', 'C', 0, 0, 0, 0, false, false},
  };
  for (const StackCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto a = placed(c.ref, 0, Frame::identity(), 1);
    auto b = placed(c.res, c.turn, Frame::translation(c.x, c.y, c.z), 2);
    Relation r(a.get(), b.get());
    EXPECT_EQ(r.isStacking(), c.stack);
    EXPECT_EQ(r.isReverse(), c.reverse);
    // The reverse query found the annotation made.
    EXPECT_EQ(r.mProperties.size(), std::size_t(c.stack) + std::size_t(c.reverse));
  }
}

TEST(Stacking, ParallelRingsAreStackedWhateverTheRounding)
{
  // One base and its copy moved 3.4 along its normal, in many orientations: in some the dot
  // product of the two computed normals rounds past 1, and the pair is stacked all the same.
  int pastOne = 0;
  for (int k = 0; k < 100; ++k) {
    SCOPED_TRACE(k);
    Frame turn = Frame::rotation(0, k * 7.3) * Frame::rotation(1, k * 3.1);
    auto a = placed('C', 0, turn, 1);
    auto b = placed('C', 0, turn * Frame::translation(0, 0, 3.4), 2);
    float c = Relation::getSixRingNormal(a.get()) * Relation::getSixRingNormal(b.get());
    pastOne += c > 1.0f;
    Relation r(a.get(), b.get());
    EXPECT_TRUE(r.isStacking());
    EXPECT_FALSE(r.isReverse());
  }
  EXPECT_GT(pastOne, 0);
}

TEST(Stacking, PlaneAngleBound)
{
  // The second base tilted about the line through its centre that lies in both planes, so
  // the offset angle stays 0 while the plane angle grows.
  for (double tilt : {0.60, 0.62}) {
    SCOPED_TRACE(tilt);
    auto a = placed('C', 0, Frame::identity(), 1);
    auto b =
        placed('C', 0, Frame::translation(0, 0, 3.4) * Frame::rotation(1, tilt * 180 / M_PI), 2);
    Relation r(a.get(), b.get());
    EXPECT_EQ(r.isStacking(), tilt < 0.61);
  }
}

TEST(Stacking, FiveMemberedRingsAloneCanStack)
{
  // The second purine's six-membered ring lies above the first's five-membered ring, too far
  // sideways for the two six-membered rings to pass; "reverse" still follows the six.
  CPoint3D six = sixRingCentre('A');
  CPoint3D five;
  for (const fixture::BaseAtom& a : fixture::standardBase('A'))
    for (t_Atom* const* t : {&a_C4, &a_C5, &a_N7, &a_C8, &a_N9})
      if (a.type == t)
        five += CPoint3D(float(a.x), float(a.y), 0) / 5.0f;
  CPoint3D d = five - six;
  Frame above = Frame::translation(d.x, d.y, 2.8);
  for (double turn : {0.0, 180.0}) {
    SCOPED_TRACE(turn);
    auto a = placed('A', 0, Frame::identity(), 1);
    auto b = placed('G', turn, above, 2);
    Relation r(a.get(), b.get());
    EXPECT_TRUE(r.isStacking());
    EXPECT_EQ(r.isReverse(), turn != 0);
  }
  // A pyrimidine in the first purine's place has no five-membered ring to offer.
  auto c = placed('C', 0, Frame::identity(), 1);
  auto b = placed('G', 0, above, 2);
  Relation r(c.get(), b.get());
  EXPECT_FALSE(r.isStacking());
}

TEST(Stacking, AminoAcidsAndMissingRingsAreNotStacked)
{
  auto a = placed('C', 0, Frame::identity(), 1);
  auto b = placed('C', 0, Frame::translation(0, 0, 3.4), 2);
  b->setType(r_ALA);
  Relation withAmino(a.get(), b.get());
  EXPECT_FALSE(withAmino.isStacking());
  EXPECT_TRUE(withAmino.mProperties.empty());

  auto c = placed('C', 0, Frame::translation(0, 0, 3.4), 3);
  c->erase(a_C5);
  Relation missing(a.get(), c.get());
  EXPECT_FALSE(missing.isStacking());
  EXPECT_THROW(Relation::getSixRingNormal(c.get()), CIntLibException);
}

TEST(Stacking, RingNormalFollowsTheRingOrder)
{
  // A regular ring in the xy-plane with atom j at 2 pi j / N has the normal +z.
  for (int n : {6, 5}) {
    SCOPED_TRACE(n);
    t_Atom* const* six[] = {&a_N1, &a_C2, &a_N3, &a_C4, &a_C5, &a_C6};
    t_Atom* const* fiveRing[] = {&a_C4, &a_C5, &a_N7, &a_C8, &a_N9};
    std::vector<CAtom> atoms;
    for (int j = 0; j < n; ++j) {
      double a = 2 * M_PI * j / n;
      atoms.emplace_back(float(1.4 * std::cos(a)) + 3, float(1.4 * std::sin(a)) - 2, 7.0f,
                         n == 6 ? *six[j] : *fiveRing[j]);
    }
    CResidue r(nullptr, atoms, CResId(1, 'A', ' '));
    CPoint3D normal = n == 6 ? Relation::getSixRingNormal(&r) : Relation::getFiveRingNormal(&r);
    EXPECT_NEAR(normal.x, 0, 1e-6);
    EXPECT_NEAR(normal.y, 0, 1e-6);
    EXPECT_NEAR(normal.z, 1, 1e-6);
  }
}

TEST(Stacking, AnsweredOnceAndKeptByCopies)
{
  auto a = placed('C', 0, Frame::identity(), 1);
  auto b = placed('C', 0, Frame::translation(0, 0, 3.4), 2);
  Relation r(a.get(), b.get());
  EXPECT_FALSE(r.isReverse());
  EXPECT_TRUE(r.mStackingDone);
  // Moving the base away after the first query changes nothing.
  *b = CTransfo(1, 0, 0, 50, 0, 1, 0, 0, 0, 0, 1, 0);
  EXPECT_TRUE(r.isStacking());
  Relation copy(r);
  EXPECT_TRUE(copy.isStacking());
}
} // namespace
