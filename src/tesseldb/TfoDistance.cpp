// The transform label distance, exact and fast.
#include "tesseldb/TfoDistance.h"

#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
constexpr double kPi = 3.141592653589793;

float Reach(const CTransfo& t)
{
  const float* m = t.data();
  return std::sqrt(m[3] * m[3] + m[7] * m[7] + m[11] * m[11]);
}

float Bound(float d)
{
  // The products are those of the exact path, bit for bit (the build is ISO C++, where the
  // compiler fuses no multiply-add). The library's arc tangent and the fast one are each within
  // 1 ulp of the true angle; through the degrees, the square and the root, 2 ulps of an angle
  // up to pi move the distance by less than 1.5e-6 plus 3.6e-7 of it: over twice that is kept.
  if (!std::isfinite(d))
    return std::numeric_limits<float>::infinity();
  return 4e-6f + 1e-6f * d;
}
} // namespace

TfoFrame::TfoFrame(const CTransfo& transfo) : t(transfo), inverse(transfo)
{
  inverse.Inverse();
  reach = Reach(t) + Reach(inverse);
}

float TfoDistance(const CTransfo& t, const CTransfo& otherInverse)
{
  CTransfo p = t * otherInverse;
  CTransfo q = otherInverse * t;
  return (p.Strength() + q.Strength()) * 0.5f;
}

#if defined(__SSE2__)
namespace {
struct Lanes {
  __m128 v[12];
};

// r = a * b for four lane pairs, each element summed in the order of CTransfo::operator*.
inline void Product(const Lanes& a, const Lanes& b, Lanes& r)
{
  for (int row = 0; row < 3; ++row) {
    const __m128* ar = a.v + 4 * row;
    for (int col = 0; col < 3; ++col)
      r.v[4 * row + col] =
          _mm_add_ps(_mm_add_ps(_mm_mul_ps(ar[0], b.v[col]), _mm_mul_ps(ar[1], b.v[4 + col])),
                     _mm_mul_ps(ar[2], b.v[8 + col]));
    r.v[4 * row + 3] = _mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(ar[0], b.v[3]), _mm_mul_ps(ar[1], b.v[7])),
                   _mm_mul_ps(ar[2], b.v[11])),
        ar[3]);
  }
}

// atan2(y, x) of four lanes (y >= 0), two by two in double precision (within a few units of
// 1e-16 of the angle), so that its rounding to float is the exactly rounded angle: the ratio
// of the smaller to the larger of y and |x| is brought to |z| <= tan(pi/24) about one of the
// angles k pi/12, where seven terms of the series suffice.
inline __m128 Atan2Lanes(__m128 y, __m128 x)
{
  const __m128d pi = _mm_set1_pd(kPi), halfPi = _mm_set1_pd(kPi / 2);
  const __m128d signMask = _mm_set1_pd(-0.0);
  __m128d out[2];
  for (int h = 0; h < 2; ++h) {
    __m128d yd = _mm_cvtps_pd(h ? _mm_movehl_ps(y, y) : y);
    __m128d xd = _mm_cvtps_pd(h ? _mm_movehl_ps(x, x) : x);
    __m128d ax = _mm_andnot_pd(signMask, xd);
    __m128d lo = _mm_min_pd(yd, ax), hi = _mm_max_pd(yd, ax);
    __m128d hiZero = _mm_cmpeq_pd(hi, _mm_setzero_pd());
    __m128d t = _mm_div_pd(lo, _mm_or_pd(_mm_and_pd(hiZero, _mm_set1_pd(1.0)),
                                         _mm_andnot_pd(hiZero, hi)));
    __m128d k1 = _mm_cmpge_pd(t, _mm_set1_pd(0.13165249758739583));
    __m128d k2 = _mm_cmpge_pd(t, _mm_set1_pd(0.41421356237309503));
    __m128d k3 = _mm_cmpge_pd(t, _mm_set1_pd(0.7673269879789604));
    // Centre and its angle: the highest band reached.
    __m128d c = _mm_and_pd(k1, _mm_set1_pd(0.2679491924311227));
    c = _mm_or_pd(_mm_andnot_pd(k2, c), _mm_and_pd(k2, _mm_set1_pd(0.5773502691896258)));
    c = _mm_or_pd(_mm_andnot_pd(k3, c), _mm_and_pd(k3, _mm_set1_pd(1.0)));
    __m128d base = _mm_and_pd(k1, _mm_set1_pd(kPi / 12));
    base = _mm_or_pd(_mm_andnot_pd(k2, base), _mm_and_pd(k2, _mm_set1_pd(2 * (kPi / 12))));
    base = _mm_or_pd(_mm_andnot_pd(k3, base), _mm_and_pd(k3, _mm_set1_pd(3 * (kPi / 12))));
    __m128d z = _mm_div_pd(_mm_sub_pd(t, c), _mm_add_pd(_mm_set1_pd(1.0), _mm_mul_pd(t, c)));
    __m128d z2 = _mm_mul_pd(z, z);
    __m128d s = _mm_set1_pd(1.0 / 13);
    s = _mm_add_pd(_mm_set1_pd(-1.0 / 11), _mm_mul_pd(z2, s));
    s = _mm_add_pd(_mm_set1_pd(1.0 / 9), _mm_mul_pd(z2, s));
    s = _mm_add_pd(_mm_set1_pd(-1.0 / 7), _mm_mul_pd(z2, s));
    s = _mm_add_pd(_mm_set1_pd(1.0 / 5), _mm_mul_pd(z2, s));
    s = _mm_add_pd(_mm_set1_pd(-1.0 / 3), _mm_mul_pd(z2, s));
    s = _mm_add_pd(_mm_set1_pd(1.0), _mm_mul_pd(z2, s));
    __m128d angle = _mm_add_pd(base, _mm_mul_pd(z, s));
    __m128d steep = _mm_cmpgt_pd(yd, ax);
    angle = _mm_or_pd(_mm_andnot_pd(steep, angle), _mm_and_pd(steep, _mm_sub_pd(halfPi, angle)));
    __m128d behind = _mm_cmplt_pd(xd, _mm_setzero_pd());
    angle = _mm_or_pd(_mm_andnot_pd(behind, angle), _mm_and_pd(behind, _mm_sub_pd(pi, angle)));
    // Both zero: the angle is 0 (x is never -0 here); a lane that is not a number stays one.
    angle = _mm_andnot_pd(hiZero, angle);
    out[h] = _mm_or_pd(angle, _mm_cmpunord_pd(yd, xd));
  }
  return _mm_movelh_ps(_mm_cvtpd_ps(out[0]), _mm_cvtpd_ps(out[1]));
}

inline __m128 StrengthLanes(const Lanes& m)
{
  __m128 a = _mm_sub_ps(m.v[4], m.v[1]), b = _mm_sub_ps(m.v[9], m.v[6]),
         c = _mm_sub_ps(m.v[2], m.v[8]);
  __m128 y = _mm_sqrt_ps(
      _mm_add_ps(_mm_add_ps(_mm_mul_ps(a, a), _mm_mul_ps(b, b)), _mm_mul_ps(c, c)));
  __m128 x = _mm_sub_ps(_mm_add_ps(_mm_add_ps(m.v[0], m.v[5]), m.v[10]), _mm_set1_ps(1.0f));
  __m128 angle = Atan2Lanes(y, x);
  // RadToDegree: in double, then rounded.
  const __m128d toDegrees = _mm_set1_pd(180.0), pi = _mm_set1_pd(kPi);
  __m128d lo = _mm_div_pd(_mm_mul_pd(_mm_cvtps_pd(angle), toDegrees), pi);
  __m128d hi = _mm_div_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(angle, angle)), toDegrees), pi);
  __m128 d = _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
  __m128 tt = _mm_add_ps(_mm_add_ps(_mm_mul_ps(m.v[3], m.v[3]), _mm_mul_ps(m.v[7], m.v[7])),
                         _mm_mul_ps(m.v[11], m.v[11]));
  return _mm_sqrt_ps(_mm_add_ps(tt, _mm_div_ps(_mm_mul_ps(d, d), _mm_set1_ps(900.0f))));
}
} // namespace

void TfoFastDistance4(const TfoFrame* const asked[4], const TfoFrame* const arg[4], float d[4],
                      float bound[4])
{
  Lanes a, bi, p, q;
  for (int e = 0; e < 12; ++e) {
    a.v[e] = _mm_setr_ps(asked[0]->t.data()[e], asked[1]->t.data()[e], asked[2]->t.data()[e],
                         asked[3]->t.data()[e]);
    bi.v[e] = _mm_setr_ps(arg[0]->inverse.data()[e], arg[1]->inverse.data()[e],
                          arg[2]->inverse.data()[e], arg[3]->inverse.data()[e]);
  }
  Product(a, bi, p);
  Product(bi, a, q);
  __m128 sum = _mm_mul_ps(_mm_add_ps(StrengthLanes(p), StrengthLanes(q)), _mm_set1_ps(0.5f));
  _mm_storeu_ps(d, sum);
  for (int k = 0; k < 4; ++k)
    bound[k] = Bound(d[k]);
}
#else
namespace {
// atan2(y, x) for y >= 0 in double precision (within a few units of 1e-16 of the angle), so
// that its rounding to float is the exactly rounded angle: the argument is brought to
// |z| <= tan(pi/24) about one of the angles k pi/12, where seven terms of the series suffice.
double Atan2(double y, double x)
{
  static const double kCentre[4] = {0.0, 0.2679491924311227, 0.5773502691896258, 1.0};
  double ax = std::fabs(x);
  double lo = y < ax ? y : ax, hi = y < ax ? ax : y;
  if (!(hi > 0))
    return hi == 0 ? 0.0 : lo + hi; // both zero (x is never -0 here), or not a number
  double t = lo / hi;
  int k = t < 0.13165249758739583 ? 0 : t < 0.41421356237309503 ? 1 : t < 0.7673269879789604 ? 2 : 3;
  double c = kCentre[k];
  double z = (t - c) / (1 + t * c);
  double z2 = z * z;
  double series =
      z * (1 + z2 * (-1.0 / 3 + z2 * (1.0 / 5 + z2 * (-1.0 / 7 + z2 * (1.0 / 9 +
                                                  z2 * (-1.0 / 11 + z2 * (1.0 / 13)))))));
  double angle = k * (kPi / 12) + series;
  if (y > ax)
    angle = kPi / 2 - angle;
  if (x < 0)
    angle = kPi - angle;
  return angle;
}

// CTransfo::Strength with the fast angle; m is the product, row by row.
inline float FastStrength(const float* m)
{
  float a = m[4] - m[1], b = m[9] - m[6], c = m[2] - m[8];
  float angle = static_cast<float>(Atan2(std::sqrt(a * a + b * b + c * c), m[0] + m[5] + m[10] - 1));
  float d = static_cast<float>(angle * 180.0 / kPi);
  float tt = m[3] * m[3] + m[7] * m[7] + m[11] * m[11];
  return std::sqrt(tt + d * d / 900);
}

} // namespace

void TfoFastDistance4(const TfoFrame* const asked[4], const TfoFrame* const arg[4], float d[4],
                      float bound[4])
{
  for (int k = 0; k < 4; ++k) {
    CTransfo p = asked[k]->t * arg[k]->inverse;
    CTransfo q = arg[k]->inverse * asked[k]->t;
    d[k] = (FastStrength(p.data()) + FastStrength(q.data())) * 0.5f;
    bound[k] = Bound(d[k]);
  }
}
#endif
