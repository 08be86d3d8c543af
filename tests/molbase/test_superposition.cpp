// Superposition over gathered coordinates against the atom-by-atom sums it replaces (kept here
// as the reference): the same RMSD and transform to 1e-5 A, with and without the vectorised
// sums, for lengths around the vector width, identical, mirrored and real structures.
#include "molbase/MolBase.h"
#include "molbase/Superposition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// The sums one pair at a time, in the order of the old loop.
float Reference(const std::vector<float>& a, const std::vector<float>& b, CTransfo* out)
{
  // Coordinates are packed as x, y, z per atom, so 300 floats give n = 100. Only a sets the count:
  // b must be at least as long, and a must hold at least one atom, since both centroids divide by
  // n.
  const int n = int(a.size() / 3);
  float s1[3] = {0, 0, 0}, s2[3] = {0, 0, 0};
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) {
      // The centroid sums are kept in float, while R and E0 below accumulate in double. Changing
      // either precision moves the reference, and the tests compare against it to 1e-5 or closer.
      s1[k] += a[3 * i + k];
      s2[k] += b[3 * i + k];
    }
  CPoint3D c1(s1[0] / float(n), s1[1] / float(n), s1[2] / float(n));
  CPoint3D c2(s2[0] / float(n), s2[1] / float(n), s2[2] / float(n));
  double R[9] = {};
  double E0 = 0.0;
  for (int i = 0; i < n; ++i) {
    const float p[3] = {a[3 * i] - c1.x, a[3 * i + 1] - c1.y, a[3 * i + 2] - c1.z};
    const float q[3] = {b[3 * i] - c2.x, b[3 * i + 1] - c2.y, b[3 * i + 2] - c2.z};
    // Rows of R follow b's axes and columns follow a's: the product of b's y and a's z lands in
    // R[1 * 3 + 2], that is R[5]. Swapping the indexes would transpose the matrix and so describe
    // the opposite rotation.
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k)
        R[j * 3 + k] += double(q[j]) * p[k];
    E0 += p[0] * p[0] + p[1] * p[1] + p[2] * p[2] + q[0] * q[0] + q[1] * q[1] + q[2] * q[2];
  }
  // The loop added the squares of both centred sets, so halving leaves the mean of the two totals.
  E0 *= 0.5;
  return __rmsd_with_align_aux(c1, c2, R, E0, n, out);
}

// The RMSD after moving a by t, point by point.
float ReferenceAfter(const std::vector<float>& a, const CTransfo& t, const std::vector<float>& b)
{
  // Nothing is fitted here: t moves a as it stands and b stays put, so an error in the transform
  // shows directly in the result.
  double sum = 0;
  const std::size_t n = a.size() / 3;
  for (std::size_t i = 0; i < n; ++i) {
    CPoint3D p(a[3 * i], a[3 * i + 1], a[3 * i + 2]);
    p.Transform(t);
    const double dx = double(p.x) - b[3 * i], dy = double(p.y) - b[3 * i + 1],
                 dz = double(p.z) - b[3 * i + 2];
    sum += dx * dx + dy * dy + dz * dz;
  }
  return float(std::sqrt(sum / double(n)));
}

// Returns one packed coordinate list per MODEL record. Atoms before the first MODEL are skipped,
// and a file that cannot be opened gives an empty list, because the first getline already fails.
std::vector<std::vector<float>> RawModels()
{
  std::ifstream in(TEST_DATA_DIR "/pdb/1RAW.pdb");
  std::vector<std::vector<float>> models;
  std::string line;
  while (std::getline(in, line)) {
    // PDB columns are fixed: x, y and z start at offsets 30, 38 and 46, each 8 wide. Splitting at
    // blanks instead would break where neighbouring numbers touch.
    if (line.compare(0, 5, "MODEL") == 0)
      models.emplace_back();
    else if (line.compare(0, 6, "ATOM  ") == 0 && !models.empty())
      for (int k = 0; k < 3; ++k)
        models.back().push_back(float(std::atof(line.substr(30 + 8 * k, 8).c_str())));
  }
  return models;
}

// One comparison case: a is the set that gets moved, b the one it is laid onto, and what names the
// case in failure messages.
struct Pair {
  std::string what;
  std::vector<float> a, b;
};

// Nine random pairs come first, then three from 1RAW. The order matters:
// UnequalLengthsPairTheFirstAtoms takes index 7 and relies on its 100 atoms.
std::vector<Pair> Pairs()
{
  std::vector<Pair> pairs;
  // The fixed seed repeats the same coordinates on every run, so a failing length can be
  // reproduced.
  std::mt19937 random(11);
  std::uniform_real_distribution<float> coordinate(-25.0f, 25.0f), noise(-1.0f, 1.0f);
  // Lengths on both sides of the vector widths.
  for (std::size_t n : {3u, 7u, 8u, 9u, 15u, 16u, 17u, 100u, 1001u}) {
    Pair p{"random " + std::to_string(n), {}, {}};
    for (std::size_t i = 0; i < 3 * n; ++i) {
      p.a.push_back(coordinate(random));
      // b is a at half size, shifted by 7 and disturbed by up to 1: a coordinate of 10 becomes
      // something between 11 and 13. The centroids therefore differ, and no rigid move can bring
      // the RMSD to zero.
      p.b.push_back(p.a.back() * 0.5f + noise(random) + 7.0f);
    }
    pairs.push_back(p);
  }
  const std::vector<std::vector<float>> models = RawModels();
  // With fewer than three models only the nine random pairs are returned, and the size assertion
  // in the first test reports it.
  if (models.size() >= 3) {
    pairs.push_back({"1RAW models 1 and 2", models[0], models[1]});
    pairs.push_back({"1RAW model 3 with itself", models[2], models[2]});
    std::vector<float> mirror = models[2];
    // Negating x alone reverses the handedness. No proper rotation can undo that, so this pair
    // would expose a fit that returned a reflection.
    for (std::size_t i = 0; i < mirror.size(); i += 3)
      mirror[i] = -mirror[i];
    pairs.push_back({"1RAW model 3 and its mirror image", models[2], mirror});
  }
  return pairs;
}

TEST(Superposition, GatheredAgreesWithTheAtomByAtomSums)
{
  const std::vector<Pair> pairs = Pairs();
  ASSERT_EQ(pairs.size(), 12u) << "1RAW could not be read";
  for (int vector : {2, 1, 0}) {
    // The returned value is put back after the pairs. The checks in between are EXPECTs, which do
    // not leave the test, so a failed comparison cannot skip the restore.
    const int before = molbase_detail::UseVectorSums(vector);
    for (const Pair& p : pairs) {
      const std::size_t n = p.a.size() / 3;
      CTransfo expected, found;
      const float reference = Reference(p.a, p.b, &expected);
      const CGatheredAtoms a(p.a.data(), n), b(p.b.data(), n);
      EXPECT_NEAR(AlignedRmsd(a, b, &found), reference, 1e-5) << p.what << " vector " << vector;
      // The transforms move every atom to within 1e-5 A of each other.
      double worst = 0;
      // The two transforms are compared by where they put the atoms rather than number by number,
      // and the largest distance counts, so one misplaced atom is not averaged away.
      for (std::size_t i = 0; i < n; ++i) {
        CPoint3D x(p.a[3 * i], p.a[3 * i + 1], p.a[3 * i + 2]), y = x;
        x.Transform(expected);
        y.Transform(found);
        worst = std::max(worst, double(x | y));
      }
      EXPECT_LT(worst, 1e-5) << p.what;
      // Both sides use found, so a difference can come only from how the RMSD is summed and not
      // from two slightly different transforms.
      EXPECT_NEAR(RmsdAfter(a, found, b), ReferenceAfter(p.a, found, p.b), 1e-5) << p.what;
      // The array form and a fresh gathering of the same points.
      EXPECT_EQ(molbase_detail::alignedRmsd(p.a.data(), p.b.data(), int(n), nullptr),
                AlignedRmsd(a, b, nullptr));
    }
    molbase_detail::UseVectorSums(before);
  }
}

TEST(Superposition, UnequalLengthsPairTheFirstAtoms)
{
  const std::vector<Pair> pairs = Pairs();
  const Pair& p = pairs[7]; // 100 atoms
  const CGatheredAtoms a(p.a.data(), 100), shorter(p.b.data(), 60);
  // The first 60 atoms are 60 * 3 = 180 floats. The reference gets vectors already cut to that
  // length, because it takes its count from its first argument alone.
  const std::vector<float> a60(p.a.begin(), p.a.begin() + 180), b60(p.b.begin(), p.b.begin() + 180);
  EXPECT_NEAR(AlignedRmsd(a, shorter, nullptr), Reference(a60, b60, nullptr), 1e-6);
  EXPECT_NEAR(AlignedRmsd(shorter, a, nullptr), Reference(b60, a60, nullptr), 1e-6);
  CGatheredAtoms reused(p.a.data(), 100);
  // Going from 100 atoms down to 60 must leave no trace of the other 40. The result is compared
  // for exact equality with a fresh gathering.
  reused.Assign(p.a.data(), 60);
  EXPECT_EQ(reused.size(), 60u);
  EXPECT_EQ(AlignedRmsd(reused, shorter, nullptr),
            AlignedRmsd(CGatheredAtoms(a60.data(), 60), shorter, nullptr));
}

} // namespace
