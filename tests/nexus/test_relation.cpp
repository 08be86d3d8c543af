// The relation record: its transform between the residues' frames, the distance of two
// relations and the text form.
#include "BaseGeometry.h"

#include "molbase/CResidue.h"

#include "nexus/Relation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

namespace {
// Checks a relation's defaults, the transform it derives from two residues, the distance between
// two transforms and the printed form. Residues are built from a letter, a frame and an
// identifier, and stay owned by the test: the relation gets raw pointers, so the owners are
// declared first and outlive it. The distance and text cases set the relation's fields by hand, so
// their expected values do not depend on any annotation being computed.
std::unique_ptr<AbstractResidue> base(char letter, const fixture::Frame& frame, const CResId& id)
{
  return std::unique_ptr<AbstractResidue>(
      new CResidue(fixture::rnaType(letter), fixture::placeBase(letter, frame), id));
}

std::string text(const Relation& r)
{
  std::ostringstream s;
  s << r;
  return s.str();
}

CPoint3D toLocal(const AbstractResidue& r, CPoint3D p)
{
  // Inverting a copy of the residue's frame leaves the residue itself unchanged.
  CTransfo back(static_cast<const CTransfo&>(r));
  back.Inverse();
  p.Transform(back);
  return p;
}

TEST(Relation, NewRelationHasNothingAnnotated)
{
  Relation r;
  EXPECT_EQ(r.mRef, nullptr);
  EXPECT_EQ(r.mRes, nullptr);
  EXPECT_TRUE(r.mTfo.isIdentity());
  EXPECT_TRUE(r.mProperties.empty());
  EXPECT_EQ(r.mDirection, nullptr);
  EXPECT_EQ(r.mRefFace, nullptr);
  EXPECT_EQ(r.mResFace, nullptr);
  EXPECT_EQ(r.mScore, 0.0f);
  EXPECT_FALSE(r.mPairingDone || r.mStackingDone || r.mAdjacencyDone);
}

TEST(Relation, TransformMapsTheSecondFrameIntoTheReferenceFrame)
{
  auto ref = base('G', fixture::pairFrame(2), CResId(3, 'A', ' '));
  auto res =
      base('C', fixture::pairFrame(5) * fixture::partnerFrame('G', 'C'), CResId(7, 'B', ' '));
  Relation r(ref.get(), res.get());
  for (const t_Atom* type : {a_N1, a_N4, a_C1p}) {
    // The atom in the second residue's own frame, carried by mTfo...
    CPoint3D p = toLocal(*res, (*res)[type]);
    p.Transform(r.mTfo);
    // ...is where the reference frame sees it.
    CPoint3D q = toLocal(*ref, (*res)[type]);
    EXPECT_LT(p | q, 1e-4f) << static_cast<const char*>(*type);
  }

  Relation self(ref.get(), ref.get());
  const float* m = self.mTfo.data();
  // Three rows of four, so the ones of the rotation's diagonal sit at indices 0, 5 and 10.
  const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  for (int i = 0; i < 12; ++i)
    EXPECT_NEAR(m[i], identity[i], 1e-6) << i;
  EXPECT_NEAR(self.distance(self), 0.0f, 1e-3f);
}

TEST(Relation, DistanceOfTransforms)
{
  CTransfo shift;
  // The length of (3, 4, 0) is sqrt(9 + 16) = 5, the distance expected in both directions.
  shift.SetTranslation(CPoint3D(3, 4, 0));
  CTransfo turn;
  turn.SetRotation(CPoint3D(0, 0, 1), float(M_PI / 6)); // 30 degrees weigh as 1
  struct Case {
    const char* what;
    CTransfo a;
    CTransfo b;
    float distance;
  } cases[] = {
      {"same", shift, shift, 0.0f},
      {"shifted by 5", shift, CTransfo(), 5.0f},
      {"the other way", CTransfo(), shift, 5.0f},
      {"turned by 30 degrees", turn, CTransfo(), 1.0f},
  };
  for (const Case& c : cases) {
    Relation a, b;
    a.mTfo = c.a;
    b.mTfo = c.b;
    EXPECT_NEAR(a.distance(b), c.distance, 1e-3f) << c.what;
  }
}

TEST(Relation, TextForm)
{
  auto ref = base('G', fixture::pairFrame(0), CResId(12, 'A', ' '));
  auto res = base('C', fixture::pairFrame(0), CResId(3, 'B', 'X'));
  Relation r(ref.get(), res.get());
  // A blank insertion code prints nothing, while 'X' follows the number after a dot.
  EXPECT_EQ(text(r), "A12-B3.X ");
  // Inserted before p_pairing, yet printed after it: the text does not follow insertion order.
  r.mProperties.insert(p_cis);
  r.mProperties.insert(p_pairing);
  r.mRefFace = p_Ww;
  EXPECT_EQ(text(r), "A12-B3.X pairing cis "); // one face only: no faces, no line end
  r.mResFace = p_Hh;
  EXPECT_EQ(text(r), "A12-B3.X pairing cis Ww/Hh\n");
}
} // namespace
