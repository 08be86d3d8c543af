// The similarities of the diversity order: a fast exponential on eight lanes where the
// processor has AVX2, with a bound that holds the distance's error and the exponential's.
#include "tesseldb/DiversityWeights.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {
// The slope of w over the interval of the distance, and the rounding of either similarity
// (the fast one within 1e-6 of it, the defined one within half an ulp); every term is at least
// 2e-37, which holds the similarities that the fast exponential takes for 0.
inline float Bound(float d, float bound, float w, float scale)
{
  if (bound == 0)
    return 0;
  float r = d / scale, dr = bound / scale;
  if (!std::isfinite(bound) || !std::isfinite(w) || !(scale > 0))
    return std::numeric_limits<float>::infinity();
  if (!(r * dr <= 0.01f))
    return 1; // w is in [0, 1] either way
  return dr * (r + dr) * w * 1.03f + 1.2e-6f * w + 2e-37f;
}

void Scalar(const float* d, const float* bound, std::size_t n, float scale, float* w, float* wb)
{
  for (std::size_t i = 0; i < n; ++i) {
    w[i] = DiversityWeight(d[i], scale);
    wb[i] = Bound(d[i], bound[i], w[i], scale);
  }
}

constexpr float kInf = std::numeric_limits<float>::infinity();

unsigned char Code(float d, float bound, float step)
{
  using namespace diversity;
  if (!(bound <= kBinSlack))
    return d >= 0 && d < kInf && bound < kInf ? kLoose : kUnknown;
  if (!(d >= 0))
    return kUnknown;
  float x = std::min(d * step, static_cast<float>(kFar));
  return x < static_cast<float>(kBins) ? static_cast<unsigned char>(x) : kFar;
}

void CodesScalar(const float* d, const float* bound, std::size_t n, float step, unsigned char* code)
{
  for (std::size_t i = 0; i < n; ++i)
    code[i] = Code(d[i], bound[i], step);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define TESSEL_AVX2 __attribute__((target("avx2")))

// exp(x) for x <= 0 within 1e-6 of it: 2^k exp(f), |f| <= ln 2 / 2, seven terms of the series;
// 0 below -85.
TESSEL_AVX2 inline __m256 Exp(__m256 x)
{
  const __m256 log2e = _mm256_set1_ps(1.44269504f);
  __m256 k =
      _mm256_round_ps(_mm256_mul_ps(x, log2e), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  // ln 2 in two parts, so that f is nearly exact.
  __m256 f = _mm256_sub_ps(x, _mm256_mul_ps(k, _mm256_set1_ps(0.693145751953125f)));
  f = _mm256_sub_ps(f, _mm256_mul_ps(k, _mm256_set1_ps(1.428606765330187e-06f)));
  __m256 p = _mm256_set1_ps(1.0f / 5040);
  const float coefficients[6] = {1.0f / 720, 1.0f / 120, 1.0f / 24, 1.0f / 6, 0.5f, 1.0f};
  for (float c : coefficients)
    p = _mm256_add_ps(_mm256_set1_ps(c), _mm256_mul_ps(f, p));
  p = _mm256_add_ps(_mm256_set1_ps(1.0f), _mm256_mul_ps(f, p));
  __m256 low = _mm256_cmp_ps(x, _mm256_set1_ps(-85.0f), _CMP_LT_OQ);
  k = _mm256_max_ps(k, _mm256_set1_ps(-126.0f));
  __m256i e =
      _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvtps_epi32(k), _mm256_set1_epi32(127)), 23);
  return _mm256_andnot_ps(low, _mm256_mul_ps(p, _mm256_castsi256_ps(e)));
}

TESSEL_AVX2 void Avx2(const float* d, const float* bound, std::size_t n, float scale, float* w,
                      float* wb)
{
  std::size_t i = 0;
  const __m256 s = _mm256_set1_ps(scale);
  for (; i + 8 <= n; i += 8) {
    __m256 dv = _mm256_loadu_ps(d + i), bv = _mm256_loadu_ps(bound + i);
    // Any lane that is exact, not a number or out of the easy range: one by one.
    __m256 r = _mm256_div_ps(dv, s), dr = _mm256_div_ps(bv, s);
    __m256 easy =
        _mm256_and_ps(_mm256_cmp_ps(bv, _mm256_setzero_ps(), _CMP_GT_OQ),
                      _mm256_cmp_ps(_mm256_mul_ps(r, dr), _mm256_set1_ps(0.01f), _CMP_LE_OQ));
    easy = _mm256_and_ps(easy, _mm256_cmp_ps(dv, dv, _CMP_ORD_Q));
    if (_mm256_movemask_ps(easy) != 0xff || !(scale > 0)) {
      Scalar(d + i, bound + i, 8, scale, w + i, wb + i);
      continue;
    }
    __m256 x = _mm256_mul_ps(_mm256_set1_ps(-0.5f), _mm256_mul_ps(r, r));
    __m256 wv = Exp(x);
    __m256 e = _mm256_mul_ps(_mm256_mul_ps(dr, _mm256_add_ps(r, dr)),
                             _mm256_mul_ps(wv, _mm256_set1_ps(1.03f)));
    e = _mm256_add_ps(
        e, _mm256_add_ps(_mm256_mul_ps(wv, _mm256_set1_ps(1.2e-6f)), _mm256_set1_ps(2e-37f)));
    _mm256_storeu_ps(w + i, wv);
    _mm256_storeu_ps(wb + i, e);
  }
  Scalar(d + i, bound + i, n - i, scale, w + i, wb + i);
}

// Code above on eight lanes.
TESSEL_AVX2 void CodesAvx2(const float* d, const float* bound, std::size_t n, float step,
                           unsigned char* code)
{
  using namespace diversity;
  std::size_t i = 0;
  const __m256 s = _mm256_set1_ps(step), far = _mm256_set1_ps(kFar);
  for (; i + 8 <= n; i += 8) {
    __m256 dv = _mm256_loadu_ps(d + i), bv = _mm256_loadu_ps(bound + i);
    __m256 x = _mm256_min_ps(_mm256_mul_ps(dv, s), far);
    __m256i c = _mm256_blendv_epi8(
        _mm256_set1_epi32(kFar), _mm256_cvttps_epi32(x),
        _mm256_castps_si256(_mm256_cmp_ps(x, _mm256_set1_ps(kBins), _CMP_LT_OQ)));
    __m256 tight = _mm256_cmp_ps(bv, _mm256_set1_ps(kBinSlack), _CMP_LE_OQ);
    __m256 positive = _mm256_cmp_ps(dv, _mm256_setzero_ps(), _CMP_GE_OQ);
    const __m256 inf = _mm256_set1_ps(kInf);
    __m256 finite =
        _mm256_and_ps(_mm256_cmp_ps(dv, inf, _CMP_LT_OQ), _mm256_cmp_ps(bv, inf, _CMP_LT_OQ));
    __m256i other = _mm256_blendv_epi8(
        _mm256_set1_epi32(kUnknown), _mm256_set1_epi32(kLoose),
        _mm256_castps_si256(_mm256_andnot_ps(tight, _mm256_and_ps(positive, finite))));
    c = _mm256_blendv_epi8(other, c, _mm256_castps_si256(_mm256_and_ps(tight, positive)));
    // Eight 32-bit values to eight bytes: four in each half.
    __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(c, c), _mm256_setzero_si256());
    int low = _mm_cvtsi128_si32(_mm256_castsi256_si128(bytes));
    int high = _mm256_extract_epi32(bytes, 4);
    std::memcpy(code + i, &low, 4);
    std::memcpy(code + i + 4, &high, 4);
  }
  CodesScalar(d + i, bound + i, n - i, step, code + i);
}

const bool kHasAvx2 = ProcessorHasAvx2();
#endif
} // namespace

bool ProcessorHasAvx2()
{
#if defined(__x86_64__) && defined(__GNUC__)
  // Asked before main too: the processor model must be read first.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
#else
  return false;
#endif
}

void DiversityWeights(const float* d, const float* bound, std::size_t n, float scale, float* w,
                      float* wb)
{
#if defined(__x86_64__) && defined(__GNUC__)
  if (kHasAvx2) {
    Avx2(d, bound, n, scale, w, wb);
    return;
  }
#endif
  Scalar(d, bound, n, scale, w, wb);
}

void DistanceCodes(const float* d, const float* bound, std::size_t n, float step,
                   unsigned char* code)
{
#if defined(__x86_64__) && defined(__GNUC__)
  if (kHasAvx2) {
    CodesAvx2(d, bound, n, step, code);
    return;
  }
#endif
  CodesScalar(d, bound, n, step, code);
}
