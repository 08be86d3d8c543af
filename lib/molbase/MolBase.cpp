// Library start-up: the global tables in their order of building, MolBaseInit and the version text.
#include "molbase/MolBase.h"

#include "molbase/CException.h"
#include "molbase/MiscTypeRegistry.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <utility>

namespace {
// Defines the library's global tables and its start-up, the type gate of each thread, a few text
// helpers, and the numerical code for RMSD and least-squares superposition. MolBaseInit makes the
// atom and residue types before it sets up atom sets and geometry. For a superposition,
// __rmsd_with_align_aux diagonalises a 3 x 3 matrix with jacobi, then derives the RMSD and, on
// request, the transformation. The gate and the scratch coordinates are kept per thread.
const char* const kSource = "lib/MolBase";
}

AtomicBondMap gAtomicBond;
// The registries and the types they hold live to the very end of the process.
MiscAtomMap& gMiscAtomString = *new MiscAtomMap;
MiscResidueMap& gMiscResidueString = *new MiscResidueMap;

namespace {
thread_local MiscTypeGate* tMiscTypeGate = nullptr;
}

// Affects the calling thread only. The gate it replaces is returned, so that the caller can put it
// back later.
MiscTypeGate* SetMiscTypeGate(MiscTypeGate* gate)
{
  MiscTypeGate* old = tMiscTypeGate;
  tMiscTypeGate = gate;
  return old;
}

// The local static is built on the first call, so initialisers of other translation units can
// already use it. Being recursive, it lets a thread that holds it lock it again.
std::recursive_mutex& molbase_detail::MiscTypeMutex()
{
  // Never destroyed: types may be made or dropped by statics at process exit.
  static std::recursive_mutex& mutex = *new std::recursive_mutex;
  return mutex;
}

MiscTypeGate* molbase_detail::CurrentMiscTypeGate()
{
  return tMiscTypeGate;
}

// Pasting the residue name t into the identifier defines one global set per listed residue; the
// Obl sets are all constructed before the Opt sets.
#define MOLBASE_DEFINE_SETS(t) AtomTypeSet g##t##OblAtomSet;
MOLBASE_ATOM_SET_RESIDUES(MOLBASE_DEFINE_SETS)
#undef MOLBASE_DEFINE_SETS
#define MOLBASE_DEFINE_SETS(t) AtomTypeSet g##t##OptAtomSet;
MOLBASE_ATOM_SET_RESIDUES(MOLBASE_DEFINE_SETS)
#undef MOLBASE_DEFINE_SETS

void MolBaseInit()
{
  // A non-null a_NucleicAcid shows that the types exist, so a repeated call does nothing.
  if (a_NucleicAcid)
    return;
  MakeAtomTypes();
  MakeResidueTypes();
  setAtomSets();
  setAtomicGeometry();
}

std::ostream& MolBase_version()
{
  return std::cout << "molbase 1.3\n"
                   << "  molecular types, residues, PDB and binary streams for RNA modelling\n"
                   << "  166 atom types, 40 residue types\n";
}

// The buffer must hold at least 16 bytes, the limit given to strftime; a date with a four-digit
// year uses 11 with its terminator.
char* get_current_time(char* buf)
{
  std::time_t now = std::time(nullptr);
  std::tm local;
  localtime_r(&now, &local);
  std::strftime(buf, 16, "%Y/%m/%d", &local);
  return buf;
}

// The result belongs to the environment or is a literal, so the caller must not free it. An empty
// LOGNAME counts as unset.
const char* get_user_name()
{
  const char* login = std::getenv("LOGNAME");
  return login != nullptr && *login != '\0' ? login : "anonymous";
}

// ---- RMSD and least-squares superposition ----------------------------------

float rmsd(const std::vector<AbstractResidue::ResidueIterator>& a,
           const std::vector<AbstractResidue::ResidueIterator>& b)
{
  // Reading past the end of b would compare with whatever lies there.
  if (b.size() < a.size())
    throw CFatalIntLibException("One residue is missing some atoms", kSource, __LINE__);
  // Atoms are paired by index, and extra atoms of b are ignored. On atoms || gives the squared
  // distance, not a logical or. At least one pair is needed, since the sum is divided by the
  // count.
  float sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    sum += *a[i] || *b[i];
  return std::sqrt(sum / float(a.size()));
}

namespace {
template <class It> float rmsdInStep(It i1, const It& end1, It i2, const It& end2)
{
  float sum = 0;
  int count = 0;
  for (; i1 != end1 && i2 != end2; ++i1, ++i2) {
    const CAtom& a = *i1;
    const CAtom& b = *i2;
    // Types are compared by address, so the two ranges must list the same type objects in the same
    // order.
    if (a.GetType() != b.GetType())
      throw CFatalIntLibException("Mismatch atom in rmsd computation ", kSource, __LINE__)
          << (const char*)*a.GetType() << " != " << (const char*)*b.GetType() << ".";
    sum += a || b;
    ++count;
  }
  // The loop ends with the shorter range; anything left on either side means the atom counts
  // differ.
  if (i1 != end1 || i2 != end2)
    throw CFatalIntLibException("One residue is missing some atoms", kSource, __LINE__);
  return std::sqrt(sum / float(count));
}
} // namespace

float rmsd(const AbstractResidue::ResidueIterator& begin1,
           const AbstractResidue::ResidueIterator& end1,
           const AbstractResidue::ResidueIterator& begin2,
           const AbstractResidue::ResidueIterator& end2)
{
  return rmsdInStep(begin1, end1, begin2, end2);
}

float rmsd(const AbstractResidue::ResidueConstIterator& begin1,
           const AbstractResidue::ResidueConstIterator& end1,
           const AbstractResidue::ResidueConstIterator& begin2,
           const AbstractResidue::ResidueConstIterator& end2)
{
  return rmsdInStep(begin1, end1, begin2, end2);
}

// With tau = s / (1 + c) this equals g' = c * g - s * h and h' = s * g + c * h, written as
// corrections to the old values to limit rounding. Both are read before either is written.
void jacobi_rotate(double* a, int i, int j, int k, int l, int n, double s, double tau)
{
  const double g = a[i * n + j];
  const double h = a[k * n + l];
  a[i * n + j] = g - s * (h + g * tau);
  a[k * n + l] = h + s * (g - h * tau);
}

namespace {
// The sweeps, for a dimension known when compiled (Fixed, the 3 x 3 of the superposition,
// inlined throughout) or given at run time (Fixed = 0); the same operations either way.
template <int Fixed> void jacobiSweeps(double* a, int runtimeN, double* d, double* v, int* nrot)
{
  const int n = Fixed > 0 ? Fixed : runtimeN;
  // Work vectors b and z; the 3 x 3 case of the superposition needs no allocation.
  double small[8];
  std::vector<double> large;
  double* b = small;
  // Two vectors of n numbers fit into the eight of small up to n = 4.
  if (n > 4) {
    large.resize(2 * std::size_t(n));
    b = large.data();
  }
  double* z = b + n;
  for (int p = 0; p < n; ++p) {
    for (int q = 0; q < n; ++q)
      v[p * n + q] = p == q ? 1.0 : 0.0;
    b[p] = d[p] = a[p * n + p];
    z[p] = 0.0;
  }
  *nrot = 0;
  for (int sweep = 0; sweep < 50; ++sweep) {
    double sm = 0.0;
    for (int p = 0; p < n - 1; ++p)
      for (int q = p + 1; q < n; ++q)
        sm += std::fabs(a[p * n + q]);
    // An exact zero can be reached, because the steps below set off-diagonal elements to exactly
    // 0.0.
    if (sm == 0.0)
      return;
    // The first three sweeps rotate only the larger elements: with n = 3 and sm = 9 the limit is
    // 0.2.
    const double threshold = sweep < 3 ? 0.2 * sm / (double(n) * n) : 0.0;
    for (int p = 0; p < n - 1; ++p) {
      for (int q = p + 1; q < n; ++q) {
        double& apq = a[p * n + q];
        const double g = 100.0 * std::fabs(apq);
        // From the fifth sweep on, an element is simply zeroed if even 100 times its size vanishes
        // in rounding beside both diagonal values.
        if (sweep >= 4 && std::fabs(d[p]) + g == std::fabs(d[p]) &&
            std::fabs(d[q]) + g == std::fabs(d[q])) {
          apq = 0.0;
        } else if (std::fabs(apq) > threshold) {
          double h = d[q] - d[p];
          double t;
          // theta would be huge here and its square could overflow; t = 1 / (2 * theta) = apq / h
          // is then accurate enough.
          if (std::fabs(h) + g == std::fabs(h)) {
            t = apq / h;
          } else {
            // Takes the smaller root of t * t + 2 * theta * t = 1, which keeps the rotation within
            // 45 degrees. Equal diagonal values give theta = 0 and t = 1.
            const double theta = 0.5 * h / apq;
            t = 1.0 / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
            if (theta < 0.0)
              t = -t;
          }
          const double c = 1.0 / std::sqrt(t * t + 1.0);
          const double s = t * c;
          const double tau = s / (1.0 + c);
          h = t * apq;
          z[p] -= h;
          z[q] += h;
          d[p] -= h;
          d[q] += h;
          apq = 0.0;
          // The three ranges of r keep each row index below its column index, so only the part
          // above the diagonal is updated.
          for (int r = 0; r < p; ++r)
            jacobi_rotate(a, r, p, r, q, n, s, tau);
          for (int r = p + 1; r < q; ++r)
            jacobi_rotate(a, p, r, r, q, n, s, tau);
          for (int r = q + 1; r < n; ++r)
            jacobi_rotate(a, p, r, q, r, n, s, tau);
          for (int r = 0; r < n; ++r)
            jacobi_rotate(v, r, p, r, q, n, s, tau);
          ++*nrot;
        }
      }
    }
    // b holds the diagonal from the end of the last sweep and z the changes since; adding them
    // once per sweep keeps rounding errors from piling up in d.
    for (int p = 0; p < n; ++p) {
      b[p] += z[p];
      d[p] = b[p];
      z[p] = 0.0;
    }
  }
}
} // namespace

// a must be symmetric; its elements above the diagonal are overwritten. d receives the eigenvalues
// in no particular order, and column i of v the unit eigenvector of d[i].
void jacobi(double* a, int n, double* d, double* v, int* nrot)
{
  if (n == 3)
    jacobiSweeps<3>(a, n, d, v, nrot);
  else
    jacobiSweeps<0>(a, n, d, v, nrot);
}

namespace {
// Columns of 3 x 3 matrices stored row by row.
void cross(const double* m, int i, int j, double* out, int k)
{
  // Column k becomes column i times column j. out may be m itself as long as k is neither i nor j.
  out[0 * 3 + k] = m[1 * 3 + i] * m[2 * 3 + j] - m[2 * 3 + i] * m[1 * 3 + j];
  out[1 * 3 + k] = m[2 * 3 + i] * m[0 * 3 + j] - m[0 * 3 + i] * m[2 * 3 + j];
  out[2 * 3 + k] = m[0 * 3 + i] * m[1 * 3 + j] - m[1 * 3 + i] * m[0 * 3 + j];
}

// An eigenvalue of R^T R is never negative; rounding can make a vanishing one slightly so,
// which an exact fit would turn into a result that is not a number.
double rootOf(double eigenvalue)
{
  return eigenvalue > 0.0 ? std::sqrt(eigenvalue) : 0.0;
}
} // namespace

// R is the 3 x 3 sum of products of centred coordinates, rows for the second set and columns for
// the first; E0 is half the sum of all squared distances to the two centres. For identical sets
// the square roots add up to E0 and the result is 0.
float __rmsd_with_align_aux(CPoint3D& c1, CPoint3D& c2, double* R, double E0, int n, CTransfo* out)
{
  double M[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      M[i * 3 + j] =
          R[0 * 3 + i] * R[0 * 3 + j] + R[1 * 3 + i] * R[1 * 3 + j] + R[2 * 3 + i] * R[2 * 3 + j];
  double lambda[3];
  double V[9];
  int nrot;
  jacobi(M, 3, lambda, V, &nrot);
  // Sorts the eigenvalues in descending order and moves each eigenvector column with its value.
  for (int i = 0; i < 2; ++i)
    for (int j = i + 1; j < 3; ++j)
      if (lambda[j] > lambda[i]) {
        std::swap(lambda[i], lambda[j]);
        for (int r = 0; r < 3; ++r)
          std::swap(V[r * 3 + i], V[r * 3 + j]);
      }
  // Rebuilding the third axis makes V right-handed, which the sign of an eigenvector leaves open.
  cross(V, 0, 1, V, 2);

  double L[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      L[i * 3 + j] =
          R[i * 3 + 0] * V[0 * 3 + j] + R[i * 3 + 1] * V[1 * 3 + j] + R[i * 3 + 2] * V[2 * 3 + j];
  // Only two columns are scaled: the third has length zero when the points lie in one plane, so a
  // cross product replaces it.
  for (int j = 0; j < 2; ++j) {
    const double length = std::sqrt(L[0 * 3 + j] * L[0 * 3 + j] + L[1 * 3 + j] * L[1 * 3 + j] +
                                    L[2 * 3 + j] * L[2 * 3 + j]);
    for (int r = 0; r < 3; ++r)
      L[r * 3 + j] /= length;
  }
  double w[9];
  cross(L, 0, 1, w, 0);
  // A negative value means that the best fit would be a mirror image; sigma then subtracts the
  // smallest root, which gives the best proper rotation.
  const double side = w[0] * L[2] + w[3] * L[5] + w[6] * L[8];
  const double sigma = side < 0.0 ? -1.0 : 1.0;
  for (int r = 0; r < 3; ++r)
    L[r * 3 + 2] = w[r * 3];

  const double e = E0 - rootOf(lambda[0]) - rootOf(lambda[1]) - sigma * rootOf(lambda[2]);
  double meanSquare = 2.0 * e / n;
  if (meanSquare < 0.0)
    meanSquare = 0.0;

  if (out) {
    double U[9];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        U[i * 3 + j] =
            L[i * 3 + 0] * V[j * 3 + 0] + L[i * 3 + 1] * V[j * 3 + 1] + L[i * 3 + 2] * V[j * 3 + 2];
    // p -> U (p - c1) + c2.
    double t[3];
    for (int i = 0; i < 3; ++i)
      t[i] = c2[i] - (U[i * 3 + 0] * c1.x + U[i * 3 + 1] * c1.y + U[i * 3 + 2] * c1.z);
    out->SetAll(float(U[0]), float(U[1]), float(U[2]), float(t[0]), float(U[3]), float(U[4]),
                float(U[5]), float(t[1]), float(U[6]), float(U[7]), float(U[8]), float(t[2]));
  }
  return float(std::sqrt(meanSquare));
}

namespace molbase_detail {
// which must be 0 or 1. The next alignedRmsd on the same thread overwrites both buffers, so
// references to them must not be kept.
CGatheredAtoms& alignScratch(int which)
{
  thread_local CGatheredAtoms scratch[2];
  return scratch[which];
}

float alignedRmsd(const float* a, const float* b, int n, CTransfo* out)
{
  CGatheredAtoms& first = alignScratch(0);
  CGatheredAtoms& second = alignScratch(1);
  first.Assign(a, std::size_t(n));
  second.Assign(b, std::size_t(n));
  return AlignedRmsd(first, second, out);
}
} // namespace molbase_detail
