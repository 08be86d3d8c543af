// RMSD as the atoms stand and after least-squares superposition, with the superposing transform.
#include "ResidueTestUtil.h"

#include "molbase/CException.h"
#include "molbase/MolBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using Iterators = std::vector<AbstractResidue::ResidueIterator>;

// Atoms spread over a few residues of an uncatalogued type (no pseudo-atoms are added), with
// the iterators over them in order.
class AtomList {
public:
  // Deals the points out to residues of up to eight atoms, as there are eight atom types to hand
  // out and none repeats within a residue. Ten points make one residue of eight and one of two.
  explicit AtomList(const std::vector<CPoint3D>& points)
  {
    t_Atom* const* types[] = {&a_C1p, &a_C2p, &a_C3p, &a_C4p, &a_C5p, &a_O2p, &a_O3p, &a_O4p};
    const unsigned perResidue = sizeof types / sizeof *types;
    for (unsigned first = 0; first < points.size(); first += perResidue) {
      std::vector<CAtom> atoms;
      for (unsigned i = first; i < points.size() && i < first + perResidue; ++i)
        atoms.emplace_back(points[i].x, points[i].y, points[i].z, *types[i - first]);
      // The size is read before the new residue is added, so ids run from 1.
      mResidues.push_back(std::make_unique<CResidue>(GetMiscResidueType("XYZ"), atoms,
                                                     CResId(int(mResidues.size()) + 1)));
    }
    for (auto& r : mResidues)
      for (auto it = r->begin(); it != r->end(); ++it)
        mAtoms.push_back(it);
  }
  const Iterators& atoms() const { return mAtoms; }
  // Superposes this list onto the other one; out receives the transform that moves this list's
  // atoms, and may be null.
  float align(const AtomList& onto, CTransfo* out) const
  {
    return rmsd_with_align(mAtoms.data(), mAtoms.data() + mAtoms.size(), onto.mAtoms.data(),
                           onto.mAtoms.data() + onto.mAtoms.size(), out);
  }

private:
  // Owns the residues that the iterators in mAtoms walk over, so those iterators are of use only
  // while this object lives. Being declared first, it is destroyed after them.
  std::vector<std::unique_ptr<CResidue>> mResidues;
  Iterators mAtoms;
};

// A set not lying in one plane, without symmetry.
const std::vector<CPoint3D> kPoints = {
    {1.2f, 0.3f, -0.7f},  {2.9f, 1.1f, 0.4f},   {0.1f, 2.6f, 1.9f},   {-1.4f, 0.8f, 3.3f},
    {3.7f, -2.2f, 1.0f},  {0.6f, -1.9f, -2.5f}, {-2.8f, -0.4f, 0.2f}, {1.9f, 3.4f, -1.6f},
    {-0.9f, 1.7f, -3.1f}, {4.4f, 0.9f, 2.7f},
};

// Each point is copied in the loop, so the input list keeps its coordinates whatever Transform
// does to p.
std::vector<CPoint3D> moved(const std::vector<CPoint3D>& points, const CTransfo& t)
{
  std::vector<CPoint3D> out;
  for (CPoint3D p : points)
    out.push_back(p.Transform(t));
  return out;
}

// The numbers go row by row, three of rotation and one of shift. A point (x, y, z) lands on (1 -
// y, x + 2, z + 3), so (1.2, 0.3, -0.7) becomes (0.7, 3.2, 2.3).
CTransfo quarterTurnAndShift()
{
  // 90 degrees about z, then (1, 2, 3).
  return CTransfo(0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 3);
}

float plainDeviation(const std::vector<CPoint3D>& a, const std::vector<CPoint3D>& b)
{
  // Between two points || is an overload giving the squared distance, not a logical or. b must be
  // at least as long as a, and a must not be empty, or the division is 0 by 0.
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    sum += (a[i] || b[i]);
  return float(std::sqrt(sum / a.size()));
}

// Takes the 3 x 3 rotation part only and skips the shifts at 3, 7 and 11. The result is 1 for a
// proper rotation and -1 for one that mirrors.
float determinant(const CTransfo& t)
{
  const float* m = t.data();
  return m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
         m[2] * (m[4] * m[9] - m[5] * m[8]);
}

TEST(Rmsd, IdenticalListsGiveZeroAndTheIdentity)
{
  AtomList a(kPoints), b(kPoints);
  EXPECT_FLOAT_EQ(rmsd(a.atoms(), b.atoms()), 0.f);
  // The steps are taken on temporary copies, so the iterators stored in the lists stay put. Eight
  // atoms are exactly the first residue.
  EXPECT_FLOAT_EQ(rmsd(a.atoms().front(), AbstractResidue::ResidueIterator(a.atoms().front()) += 8,
                       b.atoms().front(), AbstractResidue::ResidueIterator(b.atoms().front()) += 8),
                  0.f);
  // Filled with twos so that the identity found below must have been written by the alignment.
  CTransfo t(2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2);
  // The square root enlarges rounding: an error of 1e-6 in the mean square shows up as 1e-3, hence
  // the wider tolerance than for the matrix.
  EXPECT_NEAR(a.align(b, &t), 0.f, 1e-3f);
  const CTransfo identity;
  for (int i = 0; i < 12; ++i)
    EXPECT_NEAR(t.data()[i], identity.data()[i], 1e-5f) << i;
}

TEST(Rmsd, SuperpositionFindsTheMoveBetweenTwoCopies)
{
  const CTransfo move = quarterTurnAndShift();
  const std::vector<CPoint3D> target = moved(kPoints, move);
  AtomList a(kPoints), b(target);
  EXPECT_NEAR(rmsd(a.atoms(), b.atoms()), plainDeviation(kPoints, target), 1e-5f);

  CTransfo found;
  EXPECT_NEAR(a.align(b, &found), 0.f, 1e-3f);
  // The elements can be compared one by one because points that do not lie in one plane allow only
  // one exact superposition.
  for (int i = 0; i < 12; ++i)
    EXPECT_NEAR(found.data()[i], move.data()[i], 1e-4f) << i;
  const std::vector<CPoint3D> mapped = moved(kPoints, found);
  for (std::size_t i = 0; i < kPoints.size(); ++i)
    EXPECT_NEAR(mapped[i] | target[i], 0.f, 1e-4f) << i;
  // Without a place for the transform the RMSD is the same.
  EXPECT_FLOAT_EQ(a.align(b, nullptr), a.align(b, &found));
}

TEST(Rmsd, AMirrorImageStillGetsAProperRotation)
{
  // Flipping one axis makes a copy that no rotation can bring back onto the original, so a good
  // RMSD must remain above zero.
  std::vector<CPoint3D> mirror = kPoints;
  for (CPoint3D& p : mirror)
    p.x = -p.x;
  AtomList a(kPoints), b(mirror);
  CTransfo found;
  const float aligned = a.align(b, &found);
  EXPECT_GT(aligned, 0.5f);
  EXPECT_NEAR(determinant(found), 1.f, 1e-5f);
  // The transform achieves the RMSD it reports, and beats the atoms as they stand.
  EXPECT_NEAR(plainDeviation(moved(kPoints, found), mirror), aligned, 1e-4f);
  EXPECT_LT(aligned, plainDeviation(kPoints, mirror));
}

TEST(Rmsd, ExactFitsOfFlatOrLinearSetsAreZeroNotNaN)
{
  // The smallest eigenvalue of a flat set is zero; rounding makes it negative about every other
  // time, so a few tilted planes are sure to meet that case.
  std::vector<std::vector<CPoint3D>> sets = {
      {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {5, 5, 5}}};
  for (int k = 1; k <= 16; ++k) {
    std::vector<CPoint3D> plane;
    for (int i = 0; i < 6; ++i) {
      // The remainders scatter the points in a repeatable way. For k = 1 and i = 0, x is 11 / 3
      // and y is 7 / 5, which puts z at about 2.08.
      const float x = float((i * 37 + k * 11) % 23) / 3.f;
      const float y = float((i * 53 + k * 7) % 19) / 5.f;
      plane.emplace_back(x, y, 0.3f * x + 0.7f * y);
    }
    sets.push_back(plane);
  }
  for (const std::vector<CPoint3D>& points : sets) {
    AtomList a(points), b(moved(points, quarterTurnAndShift()));
    CTransfo found;
    // Only the RMSD is checked: points on a line can be turned about that line without changing
    // the fit, so the rotation is not unique.
    const float r = a.align(b, &found);
    EXPECT_FALSE(std::isnan(r));
    EXPECT_NEAR(r, 0.f, 1e-3f);
  }
}

TEST(Rmsd, SteppedRangesMustMatchAtomForAtom)
{
  AtomList a(std::vector<CPoint3D>(kPoints.begin(), kPoints.begin() + 3));
  AtomList b(std::vector<CPoint3D>(kPoints.begin(), kPoints.begin() + 4));
  const AbstractResidue::ResidueIterator& a0 = a.atoms().front();
  const AbstractResidue::ResidueIterator& b0 = b.atoms().front();
  // The ends are copies moved past the third and fourth atom; the references above must stay at
  // the first.
  AbstractResidue::ResidueIterator aEnd(a0), bEnd(b0);
  aEnd += 3;
  bEnd += 4;
  try {
    rmsd(a0, aEnd, b0, bEnd);
    FAIL() << "no exception";
  } catch (const CFatalIntLibException& e) {
    EXPECT_STREQ(e.GetMessage(), "One residue is missing some atoms");
    EXPECT_STREQ(e.GetFileName(), "lib/MolBase");
  }

  // Same lengths, but the second atoms are C1' and N9.
  CResidue first(GetMiscResidueType("XYZ"), {CAtom(0, 0, 0, a_C1p), CAtom(1, 0, 0, a_N9)}, 1);
  // The coordinates agree with those of the first residue, so only the atom types can cause the
  // exception.
  CResidue second(GetMiscResidueType("XYZ"), {CAtom(0, 0, 0, a_C1p), CAtom(1, 0, 0, a_C2p)}, 1);
  const CResidue& f = first;
  const CResidue& s = second;
  try {
    rmsd(f.begin(), f.end(), s.begin(), s.end());
    FAIL() << "no exception";
  } catch (const CFatalIntLibException& e) {
    EXPECT_STREQ(e.GetMessage(), "Mismatch atom in rmsd computation N9 != C2*.");
  }
  // The array form cannot read past the end of its second list.
  EXPECT_THROW(rmsd(b.atoms(), a.atoms()), CFatalIntLibException);
  // The first list sets how many atoms are compared: three here, and they equal the first three of
  // b. The other way round the fourth atom has no partner, and the call throws.
  EXPECT_FLOAT_EQ(rmsd(a.atoms(), b.atoms()), 0.f);
}

TEST(Rmsd, JacobiDiagonalisesSymmetricMatrices)
{
  double diagonal[9] = {3, 0, 0, 0, -1, 0, 0, 0, 2};
  double d[3], v[9];
  // Starts at -1 so that a zero afterwards shows that jacobi set the count.
  int nrot = -1;
  jacobi(diagonal, 3, d, v, &nrot);
  EXPECT_EQ(nrot, 0);
  // The eigenvalues keep the order of the diagonal and are not sorted, so a caller that wants the
  // largest has to look for it.
  EXPECT_DOUBLE_EQ(d[0], 3);
  EXPECT_DOUBLE_EQ(d[1], -1);
  EXPECT_DOUBLE_EQ(d[2], 2);

  const double m[16] = {4, 1, 2, 0.5, 1, 3, 0, 1, 2, 0, 5, 1.5, 0.5, 1, 1.5, 2};
  double a[16];
  // jacobi gets a copy to work in, since the check below needs the untouched matrix.
  std::copy(m, m + 16, a);
  double e[4], w[16];
  jacobi(a, 4, e, w, &nrot);
  EXPECT_GT(nrot, 0);
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 4; ++i) {
      // Multiplies row i of the matrix by eigenvector k, which is column k of w. The product must
      // equal the eigenvalue times that same vector.
      double mv = 0;
      for (int j = 0; j < 4; ++j)
        mv += m[i * 4 + j] * w[j * 4 + k];
      EXPECT_NEAR(mv, e[k] * w[i * 4 + k], 1e-9) << k << " " << i;
    }
}

// Horn's quaternion form of the same optimum: the RMSD from the largest eigenvalue of a 4 x 4
// matrix, with no rotation built.
double hornRmsd(const std::vector<CPoint3D>& a, const std::vector<CPoint3D>& b)
{
  const std::size_t n = a.size();
  // The best shift brings the two centroids together, so both sets are centred first and only the
  // rotation is left to solve.
  double ca[3] = {}, cb[3] = {};
  for (std::size_t i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) {
      ca[k] += a[i][k] / double(n);
      cb[k] += b[i][k] / double(n);
    }
  // S sums the products of paired centred coordinates; squares sums the squared lengths of both
  // centred sets.
  double S[3][3] = {}, squares = 0;
  for (std::size_t i = 0; i < n; ++i) {
    double p[3], q[3];
    for (int k = 0; k < 3; ++k) {
      p[k] = a[i][k] - ca[k];
      q[k] = b[i][k] - cb[k];
      squares += p[k] * p[k] + q[k] * q[k];
    }
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k)
        S[j][k] += p[j] * q[k];
  }
  // The matrix is symmetric, as jacobi requires, so each element off the diagonal appears twice. A
  // change to one must be made to its twin.
  const double N[16] = {S[0][0] + S[1][1] + S[2][2],
                        S[1][2] - S[2][1],
                        S[2][0] - S[0][2],
                        S[0][1] - S[1][0],
                        S[1][2] - S[2][1],
                        S[0][0] - S[1][1] - S[2][2],
                        S[0][1] + S[1][0],
                        S[2][0] + S[0][2],
                        S[2][0] - S[0][2],
                        S[0][1] + S[1][0],
                        -S[0][0] + S[1][1] - S[2][2],
                        S[1][2] + S[2][1],
                        S[0][1] - S[1][0],
                        S[2][0] + S[0][2],
                        S[1][2] + S[2][1],
                        -S[0][0] - S[1][1] + S[2][2]};
  double m[16], e[4], v[16];
  std::copy(N, N + 16, m);
  int nrot;
  jacobi(m, 4, e, v, &nrot);
  const double largest = *std::max_element(e, e + 4);
  // For identical sets the largest eigenvalue is half of squares, which leaves zero. Rounding can
  // push that slightly below zero, and the max keeps the root from becoming NaN.
  return std::sqrt(std::max(0.0, (squares - 2 * largest) / double(n)));
}

TEST(Rmsd, TwoModelsOfAnNmrEnsemble)
{
  CaptureGOut capture;
  izfPdbstream in((std::string(TEST_DATA_DIR) + "/pdb/1RAW.pdb").c_str());
  std::vector<std::unique_ptr<CResidue>> models[2];
  // Both rounds read from the same stream, so the second goes on where the first met ENDMDL.
  for (int m = 0; m < 2; ++m)
    while (!in.eof()) {
      auto r = std::make_unique<CResidue>();
      in >> *r;
      if (!r->empty())
        models[m].push_back(std::move(r));
      // Tested after the residue is stored, so the last one before ENDMDL still goes into its
      // model.
      if (in.IsENDMDL())
        break;
    }
  ASSERT_EQ(models[0].size(), models[1].size());
  Iterators a, b;
  std::vector<CPoint3D> pa, pb;
  for (std::size_t i = 0; i < models[0].size(); ++i) {
    // Both walks need the same filter, or the pairs would drift apart.
    auto p = models[0][i]->begin(new no_hydrogen_set);
    auto q = models[1][i]->begin(new no_hydrogen_set);
    for (; p != models[0][i]->end() && q != models[1][i]->end(); ++p, ++q) {
      ASSERT_EQ(p->GetType(), q->GetType());
      // Iterators and coordinates are gathered in step: the first feed the code under test, the
      // second the independent checks, and index i must mean the same atom in both.
      a.push_back(p);
      b.push_back(q);
      pa.push_back(*p);
      pb.push_back(*q);
    }
  }
  // Guards against a file that was not read, since empty lists would make the comparisons below
  // meaningless.
  ASSERT_GT(a.size(), 400u);
  CTransfo found;
  const float aligned =
      rmsd_with_align(a.data(), a.data() + a.size(), b.data(), b.data() + b.size(), &found);
  EXPECT_NEAR(aligned, hornRmsd(pa, pb), 1e-3);
  EXPECT_NEAR(plainDeviation(moved(pa, found), pb), aligned, 1e-3f);
  EXPECT_NEAR(determinant(found), 1.f, 1e-5f);
  EXPECT_LT(aligned, rmsd(a, b));
  // The two models must really differ, otherwise the agreement with hornRmsd could be just two
  // zeros.
  EXPECT_GT(aligned, 0.1f);
}

} // namespace
