// The upper-triangle pair numbering of the matrix in both directions, and the residue type
// that two files' residues at one position are compared as.
#include "cladon/CRmsEngine.h"

#include "molbase/CException.h"
#include "molbase/ResidueType.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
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

TEST(PairIndex, CountsAndIndexesPastThirtyTwoBits)
{
  // 65,537 files: n(n-1) passes 2^32 although the count does not; 100,000: the count does.
  struct Case {
    unsigned n;
    std::uint64_t pairs;
  } cases[] = {
      {65537u, 2147516416ull},
      {92682u, 4294930221ull},
      {92683u, 4295022903ull},
      {100000u, 4999950000ull},
      {3000000u, 4499998500000ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(CRmsEngine::PairCount(c.n), c.pairs);
    // The last pair is the last entry, and every row end comes back from its index.
    EXPECT_EQ(CRmsEngine::PairIndex(c.n - 2, c.n - 1, c.n), c.pairs - 1);
    for (unsigned i : {0u, c.n / 2, c.n - 3, c.n - 2}) {
      const std::uint64_t k = CRmsEngine::PairIndex(i, c.n - 1, c.n);
      EXPECT_EQ(CRmsEngine::PairOfIndex(k, c.n), std::make_pair(i, c.n - 1));
      EXPECT_EQ(CRmsEngine::PairOfIndex(k + 1 < c.pairs ? k + 1 : k, c.n).first,
                k + 1 < c.pairs ? i + 1 : i);
    }
  }
  EXPECT_EQ(CRmsEngine::PairCount(4294967295u), 9223372030412324865ull);
  EXPECT_EQ(CRmsEngine::PairCount(0), 0u);
  EXPECT_EQ(CRmsEngine::PairCount(1), 0u);
  EXPECT_EQ(CRmsEngine::PairCount(2), 1u);
}

TEST(PairIndex, MatricesThatMemoryCannotHoldAreRefused)
{
  const std::uint64_t kGiB = std::uint64_t(1) << 30;
  // The matrix and the clustering's copy: two floats a pair.
  EXPECT_EQ(CRmsEngine::ClusteringBytes(65537), 2147516416ull * 8);
  EXPECT_EQ(CRmsEngine::ClusteringBytes(10), 45u * 8);
  EXPECT_NO_THROW(CRmsEngine::RequireMatrixFits(65537, 32 * kGiB));
  EXPECT_NO_THROW(CRmsEngine::RequireMatrixFits(10, 360));
  EXPECT_THROW(CRmsEngine::RequireMatrixFits(10, 359), CException);
  try {
    CRmsEngine::RequireMatrixFits(65537, 12 * kGiB);
    ADD_FAILURE() << "65,537 structures fit in 12 GiB";
  } catch (const CException& e) {
    std::ostringstream text;
    text << e;
    EXPECT_EQ(text.str(), "Too many structures to cluster: the distance matrix of 65537 "
                          "structures needs 16.0 GiB, and 12.0 GiB of memory are available");
  }
  // Counts whose bytes pass 64 bits, and unlimited memory that no process can address.
  const std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();
  for (std::uint64_t n :
       {std::uint64_t(4294967295u), std::uint64_t(1) << 32, std::uint64_t(1) << 40, kNoLimit}) {
    SCOPED_TRACE(n);
    EXPECT_THROW(CRmsEngine::RequireMatrixFits(n, kNoLimit), CException);
  }
  EXPECT_GT(CRmsEngine::AvailableMemory(), 0u);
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
