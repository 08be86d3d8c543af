// Residue pairs in contact: the gap bound along each axis, the order of the pairs, and the
// sweep against every pair of a real structure.
#include "tesseldb/ContactPairs.h"

#include "molbase/CResidue.h"
#include "molbase/Model.h"
#include "molbase/Pdbstream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {
// A residue whose atoms span the box from lo to hi, at exactly those coordinates (no type, so
// its frame is the model's).
AbstractResidue* box(CPoint3D lo, CPoint3D hi, const CResId& id)
{
  std::vector<CAtom> atoms = {CAtom(lo.x, lo.y, lo.z, a_C1p), CAtom(hi.x, hi.y, hi.z, a_N9)};
  return new CResidue(nullptr, atoms, id);
}

std::vector<std::pair<CResId, CResId>> ids(Model& m)
{
  std::vector<std::pair<CResId, CResId>> v;
  for (const auto& p : ContactPairs(m))
    v.emplace_back(static_cast<const CResId&>(*p.first), static_cast<const CResId&>(*p.second));
  return v;
}

TEST(ContactPairs, GapAlongEachAxisIsAtMostFive)
{
  struct Case {
    float gap; // between the first box's end and the second's start; negative: overlap
    bool contact;
  };
  const Case cases[] = {{5.0f, true}, {5.01f, false}, {0.0f, true}, {-1.0f, true}, {12, false}};
  for (int axis = 0; axis < 3; ++axis)
    for (const Case& c : cases)
      for (bool secondFirst : {false, true}) {
        SCOPED_TRACE("axis " + std::to_string(axis) + " gap " + std::to_string(c.gap) +
                     (secondFirst ? " before" : " after"));
        // The first box spans [0, 3] on every axis; the second overlaps it on the other two.
        CPoint3D lo(0.5f, 0.5f, 0.5f), hi(2, 2, 2);
        if (secondFirst) {
          lo[axis] = -c.gap - 2;
          hi[axis] = -c.gap;
        } else {
          lo[axis] = 3 + c.gap;
          hi[axis] = 3 + c.gap + 2;
        }
        Model m;
        m.push_back(box(CPoint3D(0, 0, 0), CPoint3D(3, 3, 3), CResId(1, 'A', ' ')));
        m.push_back(box(lo, hi, CResId(2, 'A', ' ')));
        EXPECT_EQ(ContactPairs(m).size(), std::size_t(c.contact));
      }
}

TEST(ContactPairs, PairsInIdentifierOrder)
{
  // Four boxes close together, given out of identifier order; two share an identifier and
  // keep their model order.
  Model m;
  CPoint3D lo(0, 0, 0), hi(1, 1, 1);
  AbstractResidue* b7 = box(lo, hi, CResId(7, 'B', ' '));
  AbstractResidue* a3 = box(lo, hi, CResId(3, 'A', ' '));
  AbstractResidue* a3again = box(lo, hi, CResId(3, 'A', ' '));
  AbstractResidue* a3x = box(lo, hi, CResId(3, 'A', 'X'));
  for (AbstractResidue* r : {b7, a3, a3x, a3again})
    m.push_back(r);
  std::vector<std::pair<AbstractResidue*, AbstractResidue*>> expected = {
      {a3, a3again}, {a3, a3x}, {a3, b7}, {a3again, a3x}, {a3again, b7}, {a3x, b7}};
  EXPECT_EQ(ContactPairs(m), expected);
}

TEST(ContactPairs, SweepFindsWhatEveryPairWouldOnARealStructure)
{
  Model m;
  izfPdbstream in(TEST_DATA_DIR "/pdb/1EHZ.pdb");
  in >> m;
  m.validate();
  m.keepNucleicAcid();
  ASSERT_EQ(m.size(), 62u);
  std::vector<const AbstractResidue*> sorted;
  for (const AbstractResidue& r : m)
    sorted.push_back(&r);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const AbstractResidue* a, const AbstractResidue* b) {
                     return static_cast<const CResId&>(*a) < static_cast<const CResId&>(*b);
                   });
  // Every pair, the ranges measured afresh.
  auto range = [](const AbstractResidue& r, int axis) {
    float lo = 1e30f, hi = -1e30f;
    for (AbstractResidue::ResidueConstIterator it = r.begin(); it != r.end(); ++it) {
      lo = std::min(lo, (*it)[axis]);
      hi = std::max(hi, (*it)[axis]);
    }
    return std::make_pair(lo, hi);
  };
  std::vector<std::pair<CResId, CResId>> expected;
  for (std::size_t i = 0; i < sorted.size(); ++i)
    for (std::size_t j = i + 1; j < sorted.size(); ++j) {
      bool contact = true;
      for (int axis = 0; axis < 3; ++axis) {
        auto a = range(*sorted[i], axis), b = range(*sorted[j], axis);
        contact = contact && std::max(a.first - b.second, b.first - a.second) <= 5.0f;
      }
      if (contact)
        expected.emplace_back(static_cast<const CResId&>(*sorted[i]),
                              static_cast<const CResId&>(*sorted[j]));
    }
  std::vector<std::pair<CResId, CResId>> found = ids(m);
  EXPECT_EQ(found, expected);
  // Far fewer than every pair of the 62 nucleotides.
  EXPECT_LT(found.size(), 62u * 61 / 2);
  EXPECT_GT(found.size(), 62u);
}
} // namespace
