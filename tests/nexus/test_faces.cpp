// Hydrogen-bond sites, face templates and the nearest sub-face, contact centres and cis/trans.
#include "RnaFixtures.h"

#include "nexus/Faces.h"
#include "nexus/HBondFlow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using fixture::Frame;

std::string names(const HBondSiteList& sites)
{
  std::string s;
  for (const HBondSite& site : sites)
    s += std::string(s.empty() ? "" : " ") + static_cast<const char*>(*site.heavy->GetType()) +
         "/" + static_cast<const char*>(*site.partner->GetType());
  return s;
}

TEST(Faces, HBondSitesOfEachBase)
{
  struct Case {
    char base;
    const char* donors;
    const char* acceptors;
  } cases[] = {
      {'A', "C2/H2 C8/H8 N6/1H6 N6/2H6", "N1/LP1 N3/LP3 N7/LP7"},
      {'G', "C8/H8 N1/H1 N2/1H2 N2/2H2", "N3/LP3 N7/LP7 O6/2LP6 O6/1LP6"},
      {'C', "C5/H5 C6/H6 N4/1H4 N4/2H4", "N3/LP3 O2/2LP2 O2/1LP2"},
      {'U', "C5/H5 C6/H6 N3/H3", "O2/2LP2 O2/1LP2 O4/2LP4 O4/1LP4"},
  };
  for (const Case& c : cases) {
    auto r = fixture::makeBase(c.base, Frame::identity(), CResId(1, 'A', ' '));
    HBondSiteList donors, acceptors;
    findHBondSites(r.get(), donors, acceptors);
    // Heavy atoms and partners both come in the residue's atom order (the fixed order of atom
    // types); carbon-bound hydrogens are donor sites too. A second call appends.
    EXPECT_EQ(names(donors), c.donors) << c.base;
    EXPECT_EQ(names(acceptors), c.acceptors) << c.base;
    findHBondSites(r.get(), donors, acceptors);
    EXPECT_EQ(names(donors), std::string(c.donors) + " " + c.donors);
    for (const HBondSite& s : donors)
      EXPECT_EQ(s.residue, r.get());
  }
}

// A point of a built template, in the model frame of residue r.
CPoint3D placedTemplatePoint(const AbstractResidue& r, int slot, std::size_t i)
{
  CPoint3D p = gFaceTemplates[slot][i].point;
  p.Transform(static_cast<const CTransfo&>(r));
  return p;
}

TEST(Faces, NearestFace)
{
  // Placed anywhere: the lookup works in the residue's own frame.
  Frame somewhere = Frame::translation(7, -3, 12) * Frame::rotation(1, 50);
  auto a = fixture::makeBase('A', somewhere, CResId(1, 'A', ' '));
  auto g = fixture::makeBase('G', somewhere, CResId(2, 'A', ' '));
  ensureFaceTemplate(a.get());
  ensureFaceTemplate(g.get());
  ASSERT_EQ(gFaceTemplates[faceSlot(r_rA)].size(), 11u);
  ASSERT_EQ(gFaceTemplates[faceSlot(r_rG)].size(), 12u);
  EXPECT_EQ(faceSlot(r_rA), faceSlot(r_A));

  int slotA = faceSlot(r_rA), slotG = faceSlot(r_rG);
  // Near H2 of adenine: Bs; near 1H2 of guanine: Sw, found in no other template.
  CPoint3D nearH2 = (*a)[a_H2] + CPoint3D(0.05f, 0, 0);
  EXPECT_EQ(nearestFace(a.get(), nearH2), p_Bs);
  EXPECT_EQ(nearestFace(g.get(), (*g)[a_1H2]), p_Sw);
  for (std::size_t i = 0; i < gFaceTemplates[slotG].size(); ++i)
    EXPECT_EQ(nearestFace(g.get(), placedTemplatePoint(*g, slotG, i)) != nullptr, true);

  // A later adenine, placed and shaped otherwise, changes nothing.
  const AbstractResidue* sample = gFaceSamples[slotA];
  CPoint3D first = gFaceTemplates[slotA][0].point;
  Frame skewed = Frame::rotation(0, 40) * Frame::translation(0.3, -0.2, 0.4);
  auto other = fixture::makeBase('A', skewed, CResId(3, 'A', ' '));
  ensureFaceTemplate(other.get());
  EXPECT_EQ(gFaceSamples[slotA], sample);
  EXPECT_EQ(gFaceTemplates[slotA].size(), 11u);
  EXPECT_EQ(gFaceTemplates[slotA][0].point | first, 0.0f);
}

// A thymine made of the uracil atoms and a methyl carbon on C5, with or without its hydrogens
// and lone pairs.
std::unique_ptr<AbstractResidue> thymine(bool complete)
{
  std::vector<CAtom> atoms;
  for (const fixture::BaseAtom& a : fixture::standardBase('U'))
    atoms.emplace_back(float(a.x), float(a.y), float(a.z), *a.type);
  CPoint3D c4(0.994f, 2.897f, 0), c5(1.106f, 4.338f, 0), c6(-0.024f, 5.057f, 0);
  CPoint3D out = (c5 - c4) / (c5 | c4) + (c5 - c6) / (c5 | c6);
  CPoint3D c5m = c5 + out * (1.5f / out.Length());
  atoms.emplace_back(c5m.x, c5m.y, c5m.z, a_C5M);
  std::unique_ptr<AbstractResidue> t(new CResidue(r_T, atoms, CResId(1, 'T', ' ')));
  if (complete) {
    t->addHydrogens();
    t->addLP();
  }
  return t;
}

TEST(Faces, EqualDistancesGiveTheEarlierPoint)
{
  auto a = fixture::makeBase('A', Frame::identity(), CResId(1, 'A', ' '));
  ensureFaceTemplate(a.get());
  int slot = faceSlot(r_rA);
  // The sample has the identity placement; two points 2 apart, looked up from their middle.
  FaceTemplate saved = gFaceTemplates[slot];
  gFaceTemplates[slot] = {{CPoint3D(0, 0, 0), p_C8}, {CPoint3D(2, 0, 0), p_Hh}};
  const t_Property* middle = nearestFace(gFaceSamples[slot], CPoint3D(1, 0, 0));
  const t_Property* nearer = nearestFace(gFaceSamples[slot], CPoint3D(1.01f, 0, 0));
  gFaceTemplates[slot] = saved;
  EXPECT_EQ(middle, p_C8);
  EXPECT_EQ(nearer, p_Hh);
}

TEST(Faces, TemplateWaitsForACompleteSample)
{
  // Thymine: no other test makes one, so its template starts unbuilt here.
  int slot = faceSlot(r_T);
  ASSERT_EQ(gFaceSamples[slot], nullptr);
  auto bare = thymine(false);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ensureFaceTemplate(bare.get());
  EXPECT_EQ(gFaceSamples[slot], nullptr);
  EXPECT_TRUE(gFaceTemplates[slot].empty());
  EXPECT_EQ(nearestFace(bare.get(), CPoint3D(0, 0, 0)), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  auto complete = thymine(true);
  ensureFaceTemplate(complete.get());
  ASSERT_NE(gFaceSamples[slot], nullptr);
  ASSERT_EQ(gFaceTemplates[slot].size(), 11u);
  // Point 2 is the midpoint of 1LP4 and the methyl carbon, in the residue's own frame.
  CPoint3D mid = ((*complete)[a_1LP4] + (*complete)[a_C5M]) / 2.0f;
  CTransfo back(static_cast<const CTransfo&>(*complete));
  back.Inverse();
  mid.Transform(back);
  EXPECT_LT(gFaceTemplates[slot][1].point | mid, 1e-4f);
  EXPECT_EQ(gFaceTemplates[slot][1].face, p_Hh);
  EXPECT_EQ(nearestFace(complete.get(), (*complete)[a_H3]), p_Ww);
}

TEST(Faces, TypesWithoutTemplate)
{
  // Nothing pairs an amino acid; its type has no template slot.
  std::unique_ptr<AbstractResidue> ala(
      new CResidue(r_ALA, {CAtom(0, 0, 0, a_CA), CAtom(1.5f, 0, 0, a_C), CAtom(0, 1.5f, 0, a_N)},
                   CResId(5, 'P', ' ')));
  testing::internal::CaptureStderr();
  ensureFaceTemplate(ala.get());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "------  ouch! (ALA)\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(nearestFace(ala.get(), CPoint3D(0, 0, 0)), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ouch!\n");
}

TEST(Faces, ContactCentres)
{
  auto g = fixture::makeBase('G', fixture::pairFrame(0), CResId(1, 'A', ' '));
  auto c = fixture::makeBase('C', fixture::pairFrame(0) * fixture::partnerFrame('G', 'C'),
                             CResId(6, 'B', ' '));
  auto other = fixture::makeBase('U', fixture::pairFrame(3), CResId(9, 'C', ' '));
  // Both bonds donated by the reference residue.
  HBondFlow b1(g.get(), c.get(), a_N1, a_H1, a_N3, a_LP3);
  HBondFlow b2(g.get(), c.get(), a_N2, a_2H2, a_O2, a_2LP2);
  b1.mFlow = 1.0f;
  b2.mFlow = 0.5f;
  std::vector<HBondFlow*> bonds{&b1, &b2};
  auto mean = [](CPoint3D p, CPoint3D q) { return (p * 1.0f + q * 0.5f) / 1.5f; };

  auto lp = hydrogenLonePairCentres(g.get(), c.get(), bonds);
  EXPECT_LT(lp.first | mean((*g)[a_H1], (*g)[a_2H2]), 1e-4f);
  EXPECT_LT(lp.second | mean((*c)[a_LP3], (*c)[a_2LP2]), 1e-4f);
  auto acc = hydrogenAcceptorCentres(g.get(), c.get(), bonds);
  EXPECT_LT(acc.first | lp.first, 1e-4f);
  EXPECT_LT(acc.second | mean((*c)[a_N3], (*c)[a_O2]), 1e-4f);
  // Given the other way round, the centres change places.
  auto back = hydrogenLonePairCentres(c.get(), g.get(), bonds);
  EXPECT_LT(back.first | lp.second, 1e-4f);
  EXPECT_LT(back.second | lp.first, 1e-4f);

  // A bond of a third residue: its terms go nowhere, its flow still counts.
  HBondFlow stray(other.get(), c.get(), a_N3, a_H3, a_O2, a_1LP2);
  stray.mFlow = 1.5f;
  bonds.push_back(&stray);
  testing::internal::CaptureStdout();
  auto diluted = hydrogenLonePairCentres(g.get(), c.get(), bonds);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "hein?\n");
  EXPECT_LT(diluted.first | ((*g)[a_H1] * (1.0f / 3) + (*g)[a_2H2] * (0.5f / 3)), 1e-4f);
}

TEST(Faces, CisTrans)
{
  Frame f = fixture::pairFrame(0);
  auto g = fixture::makeBase('G', f, CResId(1, 'A', ' '));
  // The same base turned by 180 degrees about the pair's x axis: its glycosidic vector is the
  // mirror of the first one across that axis.
  auto flipped = fixture::makeBase('G', f * Frame::rotation(0, 180), CResId(2, 'B', ' '));
  CPoint3D o = f.apply(0, 0, 0), x = f.apply(3, 0, 0);
  struct Case {
    const char* what;
    const AbstractResidue* res;
    CPoint3D p1, p2;
    const t_Property* const* expected;
  } cases[] = {
      {"same side (torsion 0)", g.get(), o, x, &p_cis},
      {"opposite sides (torsion pi)", flipped.get(), o, x, &p_trans},
      {"coinciding centres", g.get(), o, o, &p_trans},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cisTrans(g.get(), c.res, std::make_pair(c.p1, c.p2)), *c.expected) << c.what;
}
} // namespace
