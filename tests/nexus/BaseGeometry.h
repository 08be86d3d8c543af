// Geometry of RNA bases for the pairing tests: rigid frames, the standard base coordinates and
// the helical parameters of the A-RNA fibre model.
#ifndef TESTS_NEXUS_BASEGEOMETRY_H
#define TESTS_NEXUS_BASEGEOMETRY_H

#include "molbase/CAtom.h"
#include "molbase/ResidueType.h"

#include <cmath>
#include <vector>

namespace fixture {

// A rigid motion in double precision: rotation rows, then the translation.
struct Frame {
  double r[3][3];
  double t[3];

  static Frame identity() { return Frame{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}}; }
  static Frame rotation(int axis, double degrees)
  {
    Frame f = identity();
    double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    int i = (axis + 1) % 3, j = (axis + 2) % 3;
    f.r[i][i] = c;
    f.r[i][j] = -s;
    f.r[j][i] = s;
    f.r[j][j] = c;
    return f;
  }
  static Frame translation(double x, double y, double z)
  {
    Frame f = identity();
    f.t[0] = x;
    f.t[1] = y;
    f.t[2] = z;
    return f;
  }
  // This motion after o.
  Frame operator*(const Frame& o) const
  {
    Frame f{};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k)
          f.r[i][j] += r[i][k] * o.r[k][j];
      f.t[i] = t[i];
      for (int k = 0; k < 3; ++k)
        f.t[i] += r[i][k] * o.t[k];
    }
    return f;
  }
  Frame inverse() const
  {
    Frame f{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        f.r[i][j] = r[j][i];
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k)
        f.t[i] -= f.r[i][k] * t[k];
    return f;
  }
  CPoint3D apply(double x, double y, double z) const
  {
    double p[3] = {x, y, z}, q[3];
    for (int i = 0; i < 3; ++i)
      q[i] = r[i][0] * p[0] + r[i][1] * p[1] + r[i][2] * p[2] + t[i];
    return CPoint3D(float(q[0]), float(q[1]), float(q[2]));
  }
};

struct BaseAtom {
  t_Atom* const* type;
  double x, y, z;
};

// Base atoms and C1' in the standard base reference frame of nucleic-acid base-pair geometry
// (x towards the major groove, y towards the strand-I backbone, base plane z = 0); a
// Watson-Crick partner is the same geometry turned by 180 degrees about x.
inline std::vector<BaseAtom> standardBase(char base)
{
  switch (base) {
  case 'A':
    return {{&a_C1p, -2.479, 5.346, 0}, {&a_N9, -1.291, 4.498, 0}, {&a_C8, 0.024, 4.897, 0},
            {&a_N7, 0.877, 3.902, 0},   {&a_C5, 0.071, 2.771, 0},  {&a_C6, 0.369, 1.398, 0},
            {&a_N6, 1.611, 0.909, 0},   {&a_N1, -0.668, 0.532, 0}, {&a_C2, -1.912, 1.023, 0},
            {&a_N3, -2.320, 2.290, 0},  {&a_C4, -1.267, 3.124, 0}};
  case 'G':
    return {
        {&a_C1p, -2.477, 5.399, 0},     {&a_N9, -1.289, 4.551, 0},     {&a_C8, 0.023, 4.962, 0},
        {&a_N7, 0.870, 3.969, 0},       {&a_C5, 0.071, 2.833, 0},      {&a_C6, 0.424, 1.460, 0},
        {&a_O6, 1.554, 0.955, 0},       {&a_N1, -0.700, 0.641, 0},     {&a_C2, -1.999, 1.087, 0},
        {&a_N2, -2.949, 0.139, -0.001}, {&a_N3, -2.342, 2.364, 0.001}, {&a_C4, -1.265, 3.177, 0}};
  case 'C':
    return {{&a_C1p, -2.477, 5.402, 0},    {&a_N1, -1.285, 4.542, 0}, {&a_C2, -1.472, 3.158, 0},
            {&a_O2, -2.628, 2.709, 0.001}, {&a_N3, -0.391, 2.344, 0}, {&a_C4, 0.837, 2.868, 0},
            {&a_N4, 1.875, 2.027, 0.001},  {&a_C5, 1.056, 4.275, 0},  {&a_C6, -0.023, 5.068, 0}};
  default: // U
    return {{&a_C1p, -2.481, 5.354, 0}, {&a_N1, -1.284, 4.500, 0}, {&a_C2, -1.462, 3.135, 0},
            {&a_O2, -2.562, 2.608, 0},  {&a_N3, -0.298, 2.407, 0}, {&a_C4, 0.994, 2.897, 0},
            {&a_O4, 1.944, 2.119, 0},   {&a_C5, 1.106, 4.338, 0},  {&a_C6, -0.024, 5.057, 0}};
  }
}

inline t_Residue* rnaType(char base)
{
  switch (base) {
  case 'A':
    return r_rA;
  case 'G':
    return r_rG;
  case 'C':
    return r_rC;
  default:
    return r_rU;
  }
}

// Helical parameters of the A-RNA fibre model: 32.7 degrees of twist and 2.81 of rise per base
// pair, each pair displaced 4.5 from the axis towards the minor groove and inclined by 16
// degrees.
constexpr double kTwist = 32.7;
constexpr double kRise = 2.81;
constexpr double kDisplacement = -4.5;
constexpr double kInclination = 16.0;

// The frame of base pair i of the helix.
inline Frame pairFrame(int i)
{
  return Frame::rotation(2, i * kTwist) * Frame::translation(kDisplacement, 0, i * kRise) *
         Frame::rotation(0, kInclination);
}

// The strand-II base of a pair, relative to the pair frame: the Watson-Crick partner, or the
// uracil of a G-U wobble, shifted towards the major groove.
inline Frame partnerFrame(char first, char second)
{
  Frame flip = Frame::rotation(0, 180);
  Frame wobble = Frame::translation(1.25, 0.55, 0) * Frame::rotation(2, 2) * flip;
  if (first == 'G' && second == 'U')
    return wobble;
  if (first == 'U' && second == 'G')
    return wobble.inverse();
  return flip;
}

// The atoms of the base placed by frame.
inline std::vector<CAtom> placeBase(char base, const Frame& frame)
{
  std::vector<CAtom> atoms;
  for (const BaseAtom& a : standardBase(base)) {
    CPoint3D p = frame.apply(a.x, a.y, a.z);
    atoms.emplace_back(p.x, p.y, p.z, *a.type);
  }
  return atoms;
}

} // namespace fixture

#endif
