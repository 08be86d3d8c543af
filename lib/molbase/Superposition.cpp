// Gathered coordinates and the sums of the superposition over them: plain loops, and the same
// sums eight atoms at a time with AVX2 or AVX-512 where the processor has them. The per-atom
// arithmetic is the one of the superposition over atom iterators (float centring and squared
// lengths, exact double products), so the results agree with it to rounding of the double sums;
// this file is compiled without contraction of multiplications and additions, which would change
// them.
#include "molbase/Superposition.h"

#include "molbase/MolBase.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#if defined(__GNUC__) && defined(__x86_64__)
#define MOLBASE_AVX2 1
#include <immintrin.h>
#endif

void CGatheredAtoms::Assign(const float* xyz, std::size_t n)
{
  Clear();
  for (std::size_t i = 0; i < n; ++i)
    Add(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]);
  Finish();
}

void CGatheredAtoms::Finish()
{
  const std::size_t n = mN = mX.size();
  float s[3] = {0, 0, 0};
  for (std::size_t i = 0; i < n; ++i) {
    s[0] += mX[i];
    s[1] += mY[i];
    s[2] += mZ[i];
  }
  mCentroid = CPoint3D(s[0] / float(n), s[1] / float(n), s[2] / float(n));
  mCx.resize(n);
  mCy.resize(n);
  mCz.resize(n);
  mSquare.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const float x = mX[i] - mCentroid.x, y = mY[i] - mCentroid.y, z = mZ[i] - mCentroid.z;
    mCx[i] = x;
    mCy[i] = y;
    mCz[i] = z;
    mSquare[i] = x * x + y * y + z * z;
  }
}

// R[j][k] = sum of q_j p_k and E0 = half the sum of the squared lengths, p of moving and q of
// fixed, over atoms [from, n); the sums are added to R and e0.
struct SuperpositionKernels {
  static void plain(const CGatheredAtoms& a, const CGatheredAtoms& b, std::size_t from,
                    std::size_t n, double* R, double& e0)
  {
    for (std::size_t i = from; i < n; ++i) {
      const double p[3] = {a.mCx[i], a.mCy[i], a.mCz[i]};
      const double q[3] = {b.mCx[i], b.mCy[i], b.mCz[i]};
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k)
          R[j * 3 + k] += q[j] * p[k];
      e0 += a.mSquare[i] + b.mCx[i] * b.mCx[i] + b.mCy[i] * b.mCy[i] + b.mCz[i] * b.mCz[i];
    }
  }

  static void plainAfter(const CGatheredAtoms& a, const float* m, const CGatheredAtoms& b,
                         std::size_t from, std::size_t n, double& sum)
  {
    for (std::size_t i = from; i < n; ++i) {
      const float x = a.mX[i], y = a.mY[i], z = a.mZ[i];
      const float nx = m[0] * x + m[1] * y + m[2] * z + m[3];
      const float ny = m[4] * x + m[5] * y + m[6] * z + m[7];
      const float nz = m[8] * x + m[9] * y + m[10] * z + m[11];
      const double dx = double(nx) - b.mX[i], dy = double(ny) - b.mY[i], dz = double(nz) - b.mZ[i];
      sum += dx * dx + dy * dy + dz * dz;
    }
  }

#ifdef MOLBASE_AVX2
  __attribute__((target("avx2,fma"))) static double total(__m256d v)
  {
    alignas(32) double lanes[4];
    _mm256_store_pd(lanes, v);
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
  }

  // Eight atoms at a time; returns the count done.
  __attribute__((target("avx2,fma"))) static std::size_t
  vector(const CGatheredAtoms& a, const CGatheredAtoms& b, std::size_t n, double* R, double& e0)
  {
    const std::size_t blocks = n / 8 * 8;
    __m256d r[9];
    for (__m256d& v : r)
      v = _mm256_setzero_pd();
    __m256d e = _mm256_setzero_pd();
    for (std::size_t i = 0; i < blocks; i += 8) {
      // The squared lengths in float, in the order of the plain loop.
      const __m256 qx = _mm256_loadu_ps(&b.mCx[i]), qy = _mm256_loadu_ps(&b.mCy[i]),
                   qz = _mm256_loadu_ps(&b.mCz[i]);
      __m256 s = _mm256_add_ps(_mm256_loadu_ps(&a.mSquare[i]), _mm256_mul_ps(qx, qx));
      s = _mm256_add_ps(s, _mm256_mul_ps(qy, qy));
      s = _mm256_add_ps(s, _mm256_mul_ps(qz, qz));
      e = _mm256_add_pd(e, _mm256_cvtps_pd(_mm256_castps256_ps128(s)));
      e = _mm256_add_pd(e, _mm256_cvtps_pd(_mm256_extractf128_ps(s, 1)));
      // Products of floats are exact in double: fused or not, the same sums.
      const __m256 pf[3] = {_mm256_loadu_ps(&a.mCx[i]), _mm256_loadu_ps(&a.mCy[i]),
                            _mm256_loadu_ps(&a.mCz[i])};
      const __m256 qf[3] = {qx, qy, qz};
      for (int h = 0; h < 2; ++h) {
        __m256d p[3], q[3];
        for (int c = 0; c < 3; ++c) {
          p[c] = _mm256_cvtps_pd(h == 0 ? _mm256_castps256_ps128(pf[c])
                                        : _mm256_extractf128_ps(pf[c], 1));
          q[c] = _mm256_cvtps_pd(h == 0 ? _mm256_castps256_ps128(qf[c])
                                        : _mm256_extractf128_ps(qf[c], 1));
        }
        for (int j = 0; j < 3; ++j)
          for (int k = 0; k < 3; ++k)
            r[j * 3 + k] = _mm256_fmadd_pd(q[j], p[k], r[j * 3 + k]);
      }
    }
    for (int k = 0; k < 9; ++k)
      R[k] += total(r[k]);
    e0 += total(e);
    return blocks;
  }

  // Eight floats to eight doubles, and the sum of eight lanes (spelt out: the unmasked forms
  // of these intrinsics draw warnings from the compiler's own headers).
  __attribute__((target("avx512f"))) static __m512d widen(__m256 v)
  {
    return _mm512_mask_cvtps_pd(_mm512_setzero_pd(), 0xFF, v);
  }
  __attribute__((target("avx512f"))) static double total512(__m512d v)
  {
    alignas(64) double lanes[8];
    _mm512_store_pd(lanes, v);
    return ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) +
           ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
  }

  // The same with eight doubles a vector: half the conversions and multiply-adds.
  __attribute__((target("avx512f"))) static std::size_t
  vector512(const CGatheredAtoms& a, const CGatheredAtoms& b, std::size_t n, double* R, double& e0)
  {
    const std::size_t blocks = n / 8 * 8;
    __m512d r[9];
    for (__m512d& v : r)
      v = _mm512_setzero_pd();
    __m512d e = _mm512_setzero_pd();
    for (std::size_t i = 0; i < blocks; i += 8) {
      const __m256 qx = _mm256_loadu_ps(&b.mCx[i]), qy = _mm256_loadu_ps(&b.mCy[i]),
                   qz = _mm256_loadu_ps(&b.mCz[i]);
      __m256 s = _mm256_add_ps(_mm256_loadu_ps(&a.mSquare[i]), _mm256_mul_ps(qx, qx));
      s = _mm256_add_ps(s, _mm256_mul_ps(qy, qy));
      s = _mm256_add_ps(s, _mm256_mul_ps(qz, qz));
      e = _mm512_add_pd(e, widen(s));
      const __m512d p[3] = {widen(_mm256_loadu_ps(&a.mCx[i])), widen(_mm256_loadu_ps(&a.mCy[i])),
                            widen(_mm256_loadu_ps(&a.mCz[i]))};
      const __m512d q[3] = {widen(qx), widen(qy), widen(qz)};
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k)
          r[j * 3 + k] = _mm512_fmadd_pd(q[j], p[k], r[j * 3 + k]);
    }
    for (int k = 0; k < 9; ++k)
      R[k] += total512(r[k]);
    e0 += total512(e);
    return blocks;
  }

  __attribute__((target("avx2,fma"))) static std::size_t vectorAfter(const CGatheredAtoms& a,
                                                                     const float* m,
                                                                     const CGatheredAtoms& b,
                                                                     std::size_t n, double& sum)
  {
    const std::size_t blocks = n / 8 * 8;
    __m256 t[12];
    for (int k = 0; k < 12; ++k)
      t[k] = _mm256_set1_ps(m[k]);
    __m256d acc = _mm256_setzero_pd();
    for (std::size_t i = 0; i < blocks; i += 8) {
      const __m256 x = _mm256_loadu_ps(&a.mX[i]), y = _mm256_loadu_ps(&a.mY[i]),
                   z = _mm256_loadu_ps(&a.mZ[i]);
      const float* fixed[3] = {&b.mX[i], &b.mY[i], &b.mZ[i]};
      // The differences of close floats are exact in float as in double; their squares are
      // summed per atom in float (relative error below 1e-7) and across atoms in double.
      __m256 s = _mm256_setzero_ps();
      for (int c = 0; c < 3; ++c) {
        // m0 x + m1 y + m2 z + m3, left to right, as a point's transform.
        __m256 v = _mm256_add_ps(_mm256_mul_ps(t[4 * c], x), _mm256_mul_ps(t[4 * c + 1], y));
        v = _mm256_add_ps(v, _mm256_mul_ps(t[4 * c + 2], z));
        v = _mm256_add_ps(v, t[4 * c + 3]);
        const __m256 d = _mm256_sub_ps(v, _mm256_loadu_ps(fixed[c]));
        s = _mm256_add_ps(s, _mm256_mul_ps(d, d));
      }
      acc = _mm256_add_pd(acc, _mm256_cvtps_pd(_mm256_castps256_ps128(s)));
      acc = _mm256_add_pd(acc, _mm256_cvtps_pd(_mm256_extractf128_ps(s, 1)));
    }
    sum += total(acc);
    return blocks;
  }
#endif
};

namespace {
std::atomic<int> gVectorWanted{2};

// 0: plain loops; 1: AVX2; 2: AVX-512 for the correlation sums. The best the processor has,
// up to the level wanted.
int vectorLevel()
{
#ifdef MOLBASE_AVX2
  static const int present = [] {
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma"))
      return 0;
    return __builtin_cpu_supports("avx512f") ? 2 : 1;
  }();
  return std::min(present, gVectorWanted.load(std::memory_order_relaxed));
#else
  return 0;
#endif
}
} // namespace

namespace molbase_detail {
int UseVectorSums(int level)
{
  return gVectorWanted.exchange(level);
}
} // namespace molbase_detail

float AlignedRmsd(const CGatheredAtoms& moving, const CGatheredAtoms& fixed, CTransfo* out)
{
  const std::size_t n = std::min(moving.size(), fixed.size());
  if (moving.size() != fixed.size()) {
    // The centroids are those of the pairs: gather the first n of each.
    CGatheredAtoms a, b;
    for (std::size_t i = 0; i < n; ++i) {
      a.Add(moving.mX[i], moving.mY[i], moving.mZ[i]);
      b.Add(fixed.mX[i], fixed.mY[i], fixed.mZ[i]);
    }
    a.Finish();
    b.Finish();
    return AlignedRmsd(a, b, out);
  }
  double R[9] = {};
  double e0 = 0.0;
  std::size_t done = 0;
#ifdef MOLBASE_AVX2
  const int level = vectorLevel();
  if (level == 2)
    done = SuperpositionKernels::vector512(moving, fixed, n, R, e0);
  else if (level == 1)
    done = SuperpositionKernels::vector(moving, fixed, n, R, e0);
#endif
  SuperpositionKernels::plain(moving, fixed, done, n, R, e0);
  CPoint3D c1 = moving.Centroid(), c2 = fixed.Centroid();
  return __rmsd_with_align_aux(c1, c2, R, 0.5 * e0, int(n), out);
}

float RmsdAfter(const CGatheredAtoms& moving, const CTransfo& t, const CGatheredAtoms& fixed)
{
  const std::size_t n = std::min(moving.size(), fixed.size());
  double sum = 0.0;
  std::size_t done = 0;
#ifdef MOLBASE_AVX2
  if (vectorLevel() > 0)
    done = SuperpositionKernels::vectorAfter(moving, t.data(), fixed, n, sum);
#endif
  SuperpositionKernels::plainAfter(moving, t.data(), fixed, done, n, sum);
  return float(std::sqrt(sum / double(n)));
}
