// The transform label distance prepared once per label: each label's transform with its
// inverse, so that a distance costs two products and two strengths, and a fast form of it with
// a bound on its difference from the exact value.
#ifndef TESSEL_TFODISTANCE_H
#define TESSEL_TFODISTANCE_H

#include "molbase/CTransfo.h"

#include <cstddef>
#include <vector>

// What the distance needs of one label's transform T: T itself, T^-1 and the lengths of the
// two translations.
struct TfoFrame {
  CTransfo t;
  CTransfo inverse;
  float reach = 0; // |translation of T| + |translation of T^-1|
  float skew = 0;  // |R^T R - I| of its rotation part R

  TfoFrame() = default;
  explicit TfoFrame(const CTransfo& transfo);
};

// Frames with their values also by element, so that eight neighbours load at once.
struct TfoTable {
  std::vector<TfoFrame> frames;
  std::vector<float> values; // the twelve of t, then the twelve of the inverse, each for all

  void Build(std::vector<TfoFrame> all);
};

// The label distance of a transform t (the label asked) to the label whose inverse transform
// is otherInverse: half the sum of the strengths of t * otherInverse and otherInverse * t. The
// label distance CTfoL::Distance itself.
float TfoDistance(const CTransfo& t, const CTransfo& otherInverse);
inline float TfoDistance(const TfoFrame& a, const TfoFrame& b)
{
  return TfoDistance(a.t, b.inverse);
}

// The same distance with the rotation angle taken from a fast arc tangent, for eight pairs
// (asked[k], arg[k]) at once (eight lanes of AVX2 where the processor has them): the products
// and every other step are those of TfoDistance, so the two differ only where the angles do
// (both strengths take the angle of the first product). Frames of table that follow each other
// are loaded from it. bound[k] holds a bound of that difference;
// a pair whose value is not finite, or whose transforms are far from rigid, gets an infinite bound.
void TfoFastDistance8(const TfoFrame* const asked[8], const TfoFrame* const arg[8], float d[8],
                      float bound[8], const TfoTable* table = nullptr);

// The distances of a to b and of b to a differ only in the rounding of the translation
// products (the rotation parts are exact transposes): by less than this.
inline float TfoTurnBound(const TfoFrame& a, const TfoFrame& b)
{
  return 2e-6f * (1 + a.reach + b.reach);
}

#endif
