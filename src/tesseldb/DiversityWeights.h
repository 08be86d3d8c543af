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

// Whether the eight-lane forms of the sort's loops can run here.
bool ProcessorHasAvx2();

#endif
