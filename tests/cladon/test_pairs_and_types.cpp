// The upper-triangle pair numbering of the matrix in both directions, and the residue type
// that two files' residues at one position are compared as.
#include "cladon/CRmsEngine.h"

#include "molbase/CException.h"
#include "molbase/ResidueType.h"

#include <gtest/gtest.h>

#include <string>

using cladon::CRmsEngine;

namespace {

TEST(PairIndex, NumbersThePairsRowByRow)
{
  // Row 0 holds (0,1) .. (0,N-1), row 1 follows, and so on.
  const unsigned n = 5;
  unsigned k = 0;
  for (unsigned i = 0; i < n; ++i)
    for (unsigned j = i + 1; j < n; ++j, ++k)
      EXPECT_EQ(CRmsEngine::PairIndex(i, j, n), k) << i << "," << j;
  EXPECT_EQ(k, n * (n - 1) / 2);
}

TEST(PairIndex, ComesBackFromEveryIndex)
{
  // Small sizes walked completely, and the row ends of sizes whose square roots are large
  // enough for rounding to matter.
  for (unsigned n : {2u, 3u, 4u, 7u, 10u, 100u, 301u}) {
    const unsigned pairs = n * (n - 1) / 2;
    for (unsigned k = 0; k < pairs; ++k) {
      const std::pair<unsigned, unsigned> p = CRmsEngine::PairOfIndex(k, n);
      ASSERT_LT(p.first, p.second) << "n=" << n << " k=" << k;
      ASSERT_LT(p.second, n) << "n=" << n << " k=" << k;
      ASSERT_EQ(CRmsEngine::PairIndex(p.first, p.second, n), k) << "n=" << n;
    }
  }
  for (unsigned n : {46341u, 65000u, 92682u}) {
    for (unsigned i : {0u, 1u, n / 3, n / 2, n - 3, n - 2}) {
      for (unsigned j : {i + 1, n - 1}) {
        const unsigned k = CRmsEngine::PairIndex(i, j, n);
        EXPECT_EQ(CRmsEngine::PairOfIndex(k, n), std::make_pair(i, j)) << "n=" << n;
      }
    }
  }
}

struct TypeCase {
  t_Residue** a;
  t_Residue** b;
  t_Residue** expected;
};

TEST(GeneralizeBase, FindsTheCommonType)
{
  const TypeCase cases[] = {
      {&r_rA, &r_rA, &r_rA},          {&r_rA, &r_rG, &r_Purine},
      {&r_dG, &r_rA, &r_Purine},      {&r_rA, &r_rC, &r_RNA},
      {&r_rU, &r_rG, &r_RNA},         {&r_rC, &r_rU, &r_Pyrimidine},
      {&r_dT, &r_rU, &r_Pyrimidine},  {&r_Purine, &r_rC, &r_RNA},
      {&r_Purine, &r_rG, &r_Purine},  {&r_RNA, &r_rG, &r_RNA},
      {&r_ALA, &r_GLY, &r_AminoAcid}, {&r_AminoAcid, &r_TRP, &r_AminoAcid},
      {&r_RNA, &r_ALA, &r_RNA},
  };
  for (const TypeCase& c : cases)
    EXPECT_EQ(CRmsEngine::GeneralizeBase(*c.a, *c.b), *c.expected)
        << (const char*)**c.a << " with " << (const char*)**c.b;
}

TEST(GeneralizeBase, RefusesANucleotideAgainstAnAminoAcid)
{
  try {
    CRmsEngine::GeneralizeBase(r_dA, r_ALA);
    FAIL() << "no exception";
  } catch (const CFatalIntLibException& e) {
    EXPECT_STREQ(e.GetMessage(), "Unsupported type correspondence: dA with ALA");
    EXPECT_NE(std::string(e.GetFileName()).find("CRmsEngine"), std::string::npos);
  }
}

TEST(EngineDistance, IsMinusOneWithoutMatrix)
{
  CRmsEngine engine;
  EXPECT_EQ(engine.Distance(0, 1), -1);
  EXPECT_EQ(engine.Distance(2, 2), -1);
}

} // namespace
