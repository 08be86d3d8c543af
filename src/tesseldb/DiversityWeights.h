// The similarities of the diversity order for many distances at once.
#ifndef TESSEL_DIVERSITYWEIGHTS_H
#define TESSEL_DIVERSITYWEIGHTS_H

#include <cmath>
#include <cstddef>

// The similarity of a distance as the order defines it: exp(-(d / scale)^2 / 2) in double of
// the float ratio, rounded to float.
inline float DiversityWeight(float d, float scale)
{
  float r = d / scale;
  return static_cast<float>(std::exp(-0.5 * static_cast<double>(r * r)));
}

// For i < n: w[i] near exp(-(d[i] / scale)^2 / 2) and wb[i] a bound of its difference from
// that similarity of any distance within bound[i] of d[i], rounded as the order defines. A
// distance with bound 0 gets the defined similarity itself and bound 0.
void DiversityWeights(const float* d, const float* bound, std::size_t n, float scale, float* w,
                      float* wb);

namespace diversity {
// The counts of a label's distances to the others: kBins bins of equal width in distance, one
// slot for finite distances whose finite fast bound exceeds kBinSlack (a similarity within
// [0, 1]), one for those that bound nothing (not a number, negative, infinite, or of an
// infinite bound), one for those past the last bin (counted, so that counting needs no branch).
constexpr std::size_t kSlots = 32;
constexpr std::size_t kBins = kSlots - 3;
constexpr unsigned char kLoose = kBins, kUnknown = kBins + 1, kFar = kBins + 2;
constexpr float kBinSlack = 1e-3f;
} // namespace diversity

// For i < n: code[i] the slot of distance d[i] with its bound bound[i] where bins are 1 / step
// wide: bin b holds the distances whose product d * step (in float) lies in [b, b + 1).
void DistanceCodes(const float* d, const float* bound, std::size_t n, float step,
                   unsigned char* code);

// Whether the eight-lane forms of the sort's loops can run here.
bool ProcessorHasAvx2();

#endif
