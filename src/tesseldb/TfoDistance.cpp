// The transform label distance, exact and fast.
#include "tesseldb/TfoDistance.h"

#include "tesseldb/DiversityWeights.h"

#include <cmath>
#include <limits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {
constexpr double kPi = 3.141592653589793;

// |R^T R - I| (Frobenius) of the rotation part: how far it is from a rotation.
float Skew(const CTransfo& t)
{
  const float* m = t.data();
  double sum = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double dot = 0;
      for (int k = 0; k < 3; ++k)
        dot += static_cast<double>(m[4 * k + i]) * m[4 * k + j];
      double e = dot - (i == j ? 1 : 0);
      sum += e * e;
    }
  return static_cast<float>(std::sqrt(sum) * (1 + 1e-6));
}

float Reach(const CTransfo& t)
{
  const float* m = t.data();
  return std::sqrt(m[3] * m[3] + m[7] * m[7] + m[11] * m[11]);
}

constexpr float kBoundBase = 1.2e-5f, kBoundSlope = 1e-6f, kBoundSkew = 3.0f, kMaxSkew = 0.02f;

float Bound(float d, const TfoFrame& a, const TfoFrame& b)
{
  // The products are those of the exact path, bit for bit (the build is ISO C++, where the
  // compiler fuses no multiply-add). The library's arc tangent and the fast one are each within
  // 1 ulp of the true angle; through the degrees, the square and the root, 2 ulps of an angle
  // up to pi move the distance by less than 1.5e-6 plus 3.6e-7 of it.
  // Both strengths take the angle of a.t * b.inverse; that of b.inverse * a.t is the same for
  // rotations (the two are conjugate, and their traces are equal for any matrices). The two
  // rounded traces differ by less than 3e-6; the norms of the antisymmetric parts by less than
  // 4e-6 of rounding plus 2.83 (e1 + e2 + e1 e2) for matrices e1 and e2 away from rotations
  // (their skews); the point (trace - 1, norm) lies 1.9 or more from 0, so the angles differ
  // by less than 3.7e-6 + 1.5 (e1 + e2 + e1 e2) and the distance by as much (57.3 / 30 over 2).
  // Over twice the sum is kept.
  float e = a.skew + b.skew + a.skew * b.skew;
  if (!std::isfinite(d) || !(e < kMaxSkew))
    return std::numeric_limits<float>::infinity();
  return kBoundBase + kBoundSlope * d + kBoundSkew * e;
}
} // namespace

void TfoTable::Build(std::vector<TfoFrame> all)
{
  frames = std::move(all);
  const std::size_t n = frames.size();
  values.assign(24 * n, 0.0f);
  for (std::size_t i = 0; i < n; ++i)
    for (int e = 0; e < 12; ++e) {
      values[e * n + i] = frames[i].t.data()[e];
      values[(12 + e) * n + i] = frames[i].inverse.data()[e];
    }
}

TfoFrame::TfoFrame(const CTransfo& transfo) : t(transfo), inverse(transfo)
{
  inverse.Inverse();
  reach = Reach(t) + Reach(inverse);
  skew = Skew(t);
}

float TfoDistance(const CTransfo& t, const CTransfo& otherInverse)
{
  CTransfo p = t * otherInverse;
  CTransfo q = otherInverse * t;
  return (p.Strength() + q.Strength()) * 0.5f;
}

namespace {
// atan2(y, x) for y >= 0 in double precision (within a few units of 1e-16 of the angle), so
// that its rounding to float is the exactly rounded angle: the ratio t of the smaller to the
// larger of y and |x| is brought to |z| <= tan(pi/24) about the nearest of the angles k pi/12,
// z = (t - c) / (1 + t c) with c = tan(k pi/12), where seven terms of the series suffice.
constexpr double kCentre[4] = {0.0, 0.2679491924311227, 0.5773502691896258, 1.0};
constexpr double kBand[3] = {0.13165249758739583, 0.41421356237309503, 0.7673269879789604};
// RadToDegree computes angle * 180.0 / pi in double; one product by 180 / pi differs from it by
// an ulp of a double, which changes the rounded float only where the two straddle a float
// boundary: rarely, and as often upwards as downwards.
constexpr double kDegreesPerRadian = 180.0 / kPi;
constexpr double kSeries[7] = {1.0, -1.0 / 3, 1.0 / 5, -1.0 / 7, 1.0 / 9.0, -1.0 / 11, 1.0 / 13};

double Atan2(double y, double x)
{
  double ax = std::fabs(x);
  double lo = y < ax ? y : ax, hi = y < ax ? ax : y;
  if (!(hi > 0))
    return hi == 0 ? 0.0 : lo + hi; // both zero (x is never -0 here), or not a number
  int k = lo < kBand[0] * hi ? 0 : lo < kBand[1] * hi ? 1 : lo < kBand[2] * hi ? 2 : 3;
  double c = kCentre[k];
  double z = (lo - c * hi) / (hi + c * lo);
  double z2 = z * z, series = kSeries[6];
  for (int i = 5; i >= 0; --i)
    series = kSeries[i] + z2 * series;
  double angle = k * (kPi / 12) + z * series;
  if (y > ax)
    angle = kPi / 2 - angle;
  if (x < 0)
    angle = kPi - angle;
  return angle;
}

// The angle part of CTransfo::Strength of the product m (row by row) with the fast angle:
// (degrees)^2 / 900, rounded as the library rounds it (a multiplication by a rounded 1/900
// would lift every distance a little, and the mean of all with them).
inline float FastAngleTerm(const float* m)
{
  float a = m[4] - m[1], b = m[9] - m[6], c = m[2] - m[8];
  float angle =
      static_cast<float>(Atan2(std::sqrt(a * a + b * b + c * c), m[0] + m[5] + m[10] - 1));
  float d = static_cast<float>(angle * kDegreesPerRadian);
  return d * d / 900;
}

inline float Translation2(const float* m)
{
  return m[3] * m[3] + m[7] * m[7] + m[11] * m[11];
}

void FastScalar(const TfoFrame* const asked[8], const TfoFrame* const arg[8], float d[8],
                float bound[8])
{
  for (int k = 0; k < 8; ++k) {
    CTransfo p = asked[k]->t * arg[k]->inverse;
    CTransfo q = arg[k]->inverse * asked[k]->t;
    float angle = FastAngleTerm(p.data());
    d[k] = (std::sqrt(Translation2(p.data()) + angle) + std::sqrt(Translation2(q.data()) + angle)) *
           0.5f;
    bound[k] = Bound(d[k], *asked[k], *arg[k]);
  }
}
} // namespace

#if defined(__x86_64__) && defined(__GNUC__)
namespace {
#define TESSEL_AVX2 __attribute__((target("avx2")))

struct Lanes {
  __m256 v[12];
};

// The twelve values of eight transforms, one value per register: four frames at a time, each
// row a 4 x 4 transposition; eight copies of one transform are broadcast.
TESSEL_AVX2 inline void Load(const CTransfo* const m[8], const float* rows, std::size_t stride,
                             Lanes& out)
{
  bool same = true;
  for (int k = 1; k < 8; ++k)
    same = same && m[k] == m[0];
  if (same) {
    for (int e = 0; e < 12; ++e)
      out.v[e] = _mm256_set1_ps(m[0]->data()[e]);
    return;
  }
  if (rows) {
    for (int e = 0; e < 12; ++e)
      out.v[e] = _mm256_loadu_ps(rows + e * stride);
    return;
  }
  __m128 half[2][12];
  for (int h = 0; h < 2; ++h)
    for (int row = 0; row < 3; ++row) {
      __m128 r0 = _mm_loadu_ps(m[4 * h]->data() + 4 * row);
      __m128 r1 = _mm_loadu_ps(m[4 * h + 1]->data() + 4 * row);
      __m128 r2 = _mm_loadu_ps(m[4 * h + 2]->data() + 4 * row);
      __m128 r3 = _mm_loadu_ps(m[4 * h + 3]->data() + 4 * row);
      _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
      half[h][4 * row] = r0;
      half[h][4 * row + 1] = r1;
      half[h][4 * row + 2] = r2;
      half[h][4 * row + 3] = r3;
    }
  for (int e = 0; e < 12; ++e)
    out.v[e] = _mm256_insertf128_ps(_mm256_castps128_ps256(half[0][e]), half[1][e], 1);
}

// r = a * b for eight lane pairs, each element summed in the order of CTransfo::operator*;
// with rotation false, the translation column only.
TESSEL_AVX2 inline void Product(const Lanes& a, const Lanes& b, Lanes& r, bool rotation)
{
  for (int row = 0; row < 3; ++row) {
    const __m256* ar = a.v + 4 * row;
    for (int col = 0; rotation && col < 3; ++col)
      r.v[4 * row + col] = _mm256_add_ps(
          _mm256_add_ps(_mm256_mul_ps(ar[0], b.v[col]), _mm256_mul_ps(ar[1], b.v[4 + col])),
          _mm256_mul_ps(ar[2], b.v[8 + col]));
    r.v[4 * row + 3] = _mm256_add_ps(
        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(ar[0], b.v[3]), _mm256_mul_ps(ar[1], b.v[7])),
                      _mm256_mul_ps(ar[2], b.v[11])),
        ar[3]);
  }
}

// Atan2 above on four lanes.
TESSEL_AVX2 inline __m256d Atan2Lanes(__m256d y, __m256d x)
{
  const __m256d zero = _mm256_setzero_pd();
  __m256d ax = _mm256_andnot_pd(_mm256_set1_pd(-0.0), x);
  __m256d lo = _mm256_min_pd(y, ax), hi = _mm256_max_pd(y, ax);
  __m256d c = zero, base = zero;
  for (int k = 0; k < 3; ++k) {
    __m256d reached = _mm256_cmp_pd(lo, _mm256_mul_pd(_mm256_set1_pd(kBand[k]), hi), _CMP_GE_OQ);
    c = _mm256_blendv_pd(c, _mm256_set1_pd(kCentre[k + 1]), reached);
    base = _mm256_blendv_pd(base, _mm256_set1_pd((k + 1) * (kPi / 12)), reached);
  }
  __m256d den = _mm256_add_pd(hi, _mm256_mul_pd(c, lo));
  __m256d hiZero = _mm256_cmp_pd(hi, zero, _CMP_EQ_OQ);
  den = _mm256_blendv_pd(den, _mm256_set1_pd(1.0), hiZero);
  __m256d z = _mm256_div_pd(_mm256_sub_pd(lo, _mm256_mul_pd(c, hi)), den);
  __m256d z2 = _mm256_mul_pd(z, z);
  // The series by powers z^2, z^4, z^8 (Estrin): shorter chains than term after term.
  __m256d z4 = _mm256_mul_pd(z2, z2), z8 = _mm256_mul_pd(z4, z4);
  __m256d pair[3];
  for (int i = 0; i < 3; ++i)
    pair[i] = _mm256_add_pd(_mm256_set1_pd(kSeries[2 * i]),
                            _mm256_mul_pd(z2, _mm256_set1_pd(kSeries[2 * i + 1])));
  __m256d low = _mm256_add_pd(pair[0], _mm256_mul_pd(z4, pair[1]));
  __m256d high = _mm256_add_pd(pair[2], _mm256_mul_pd(z4, _mm256_set1_pd(kSeries[6])));
  __m256d series = _mm256_add_pd(low, _mm256_mul_pd(z8, high));
  __m256d angle = _mm256_add_pd(base, _mm256_mul_pd(z, series));
  angle = _mm256_blendv_pd(angle, _mm256_sub_pd(_mm256_set1_pd(kPi / 2), angle),
                           _mm256_cmp_pd(y, ax, _CMP_GT_OQ));
  angle = _mm256_blendv_pd(angle, _mm256_sub_pd(_mm256_set1_pd(kPi), angle),
                           _mm256_cmp_pd(x, zero, _CMP_LT_OQ));
  // Both zero: the angle is 0 (x is never -0 here); a lane that is not a number stays one.
  angle = _mm256_andnot_pd(hiZero, angle);
  return _mm256_or_pd(angle, _mm256_cmp_pd(y, x, _CMP_UNORD_Q));
}

// (degrees)^2 / 900 of the rotation angle, as FastAngleTerm.
TESSEL_AVX2 inline __m256 AngleTermLanes(const Lanes& m)
{
  __m256 a = _mm256_sub_ps(m.v[4], m.v[1]), b = _mm256_sub_ps(m.v[9], m.v[6]),
         c = _mm256_sub_ps(m.v[2], m.v[8]);
  __m256 y = _mm256_sqrt_ps(
      _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(a, a), _mm256_mul_ps(b, b)), _mm256_mul_ps(c, c)));
  __m256 x =
      _mm256_sub_ps(_mm256_add_ps(_mm256_add_ps(m.v[0], m.v[5]), m.v[10]), _mm256_set1_ps(1.0f));
  __m256d lo = Atan2Lanes(_mm256_cvtps_pd(_mm256_castps256_ps128(y)),
                          _mm256_cvtps_pd(_mm256_castps256_ps128(x)));
  __m256d hi = Atan2Lanes(_mm256_cvtps_pd(_mm256_extractf128_ps(y, 1)),
                          _mm256_cvtps_pd(_mm256_extractf128_ps(x, 1)));
  // RadToDegree: the float angle in degrees in double, rounded.
  const __m256d toDegrees = _mm256_set1_pd(kDegreesPerRadian);
  lo = _mm256_mul_pd(_mm256_cvtps_pd(_mm256_cvtpd_ps(lo)), toDegrees);
  hi = _mm256_mul_pd(_mm256_cvtps_pd(_mm256_cvtpd_ps(hi)), toDegrees);
  __m256 d =
      _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(lo)), _mm256_cvtpd_ps(hi), 1);
  return _mm256_div_ps(_mm256_mul_ps(d, d), _mm256_set1_ps(900.0f));
}

TESSEL_AVX2 inline __m256 StrengthLanes(const Lanes& m, __m256 angleTerm)
{
  __m256 tt =
      _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(m.v[3], m.v[3]), _mm256_mul_ps(m.v[7], m.v[7])),
                    _mm256_mul_ps(m.v[11], m.v[11]));
  return _mm256_sqrt_ps(_mm256_add_ps(tt, angleTerm));
}

// The first of eight neighbours of the table's frames, or -1.
inline long Run(const TfoFrame* const f[8], const TfoTable* table)
{
  if (!table || table->frames.empty())
    return -1;
  const TfoFrame* base = table->frames.data();
  if (f[0] < base || f[0] + 7 >= base + table->frames.size())
    return -1;
  for (int k = 1; k < 8; ++k)
    if (f[k] != f[0] + k)
      return -1;
  return f[0] - base;
}

TESSEL_AVX2 void FastAvx2(const TfoFrame* const asked[8], const TfoFrame* const arg[8], float d[8],
                          float bound[8], const TfoTable* table)
{
  const CTransfo* ts[8];
  const CTransfo* inverses[8];
  for (int k = 0; k < 8; ++k) {
    ts[k] = &asked[k]->t;
    inverses[k] = &arg[k]->inverse;
  }
  const long askedRun = Run(asked, table), argRun = Run(arg, table);
  const std::size_t n = table ? table->frames.size() : 0;
  Lanes a, bi, p, q;
  Load(ts, askedRun < 0 ? nullptr : table->values.data() + askedRun, n, a);
  Load(inverses, argRun < 0 ? nullptr : table->values.data() + 12 * n + argRun, n, bi);
  Product(a, bi, p, true);
  Product(bi, a, q, false);
  __m256 angle = AngleTermLanes(p);
  __m256 sum = _mm256_mul_ps(_mm256_add_ps(StrengthLanes(p, angle), StrengthLanes(q, angle)),
                             _mm256_set1_ps(0.5f));
  _mm256_storeu_ps(d, sum);
  // Bound above on the eight lanes.
  __m256 sa = _mm256_setr_ps(asked[0]->skew, asked[1]->skew, asked[2]->skew, asked[3]->skew,
                             asked[4]->skew, asked[5]->skew, asked[6]->skew, asked[7]->skew);
  __m256 sb = _mm256_setr_ps(arg[0]->skew, arg[1]->skew, arg[2]->skew, arg[3]->skew, arg[4]->skew,
                             arg[5]->skew, arg[6]->skew, arg[7]->skew);
  __m256 e = _mm256_add_ps(_mm256_add_ps(sa, sb), _mm256_mul_ps(sa, sb));
  __m256 b = _mm256_add_ps(
      _mm256_add_ps(_mm256_set1_ps(kBoundBase), _mm256_mul_ps(_mm256_set1_ps(kBoundSlope), sum)),
      _mm256_mul_ps(_mm256_set1_ps(kBoundSkew), e));
  __m256 finite = _mm256_cmp_ps(_mm256_andnot_ps(_mm256_set1_ps(-0.0f), sum),
                                _mm256_set1_ps(std::numeric_limits<float>::max()), _CMP_LE_OQ);
  __m256 rigid = _mm256_cmp_ps(e, _mm256_set1_ps(kMaxSkew), _CMP_LT_OQ);
  __m256 good = _mm256_and_ps(finite, rigid);
  b = _mm256_or_ps(_mm256_and_ps(good, b),
                   _mm256_andnot_ps(good, _mm256_set1_ps(std::numeric_limits<float>::infinity())));
  _mm256_storeu_ps(bound, b);
}

const bool kHasAvx2 = ProcessorHasAvx2();
} // namespace

void TfoFastDistance8(const TfoFrame* const asked[8], const TfoFrame* const arg[8], float d[8],
                      float bound[8], const TfoTable* table)
{
  if (kHasAvx2)
    FastAvx2(asked, arg, d, bound, table);
  else
    FastScalar(asked, arg, d, bound);
}
#else
void TfoFastDistance8(const TfoFrame* const asked[8], const TfoFrame* const arg[8], float d[8],
                      float bound[8], const TfoTable*)
{
  FastScalar(asked, arg, d, bound);
}
#endif
