// Rigid transforms: a 3 x 4 matrix of floats (rotation rows, each followed by its translation).
#ifndef MOLBASE_CTRANSFO_H
#define MOLBASE_CTRANSFO_H

#include "molbase/CPoint3D.h"
#include "molbase/Lanes.h"

#include <iosfwd>
#include <utility>

class iBinstream;
class oBinstream;

// Stored row by row: m0 m1 m2 | m3, m4 m5 m6 | m7, m8 m9 m10 | m11; a point p maps to R p + t.
// Inverse, Align and GetRotation assume R is orthonormal, as in every transform the library
// builds.
class CTransfo {
public:
  CTransfo() { SetIdentity(); }
  CTransfo(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8,
           float m9, float m10, float m11);
  CTransfo(const CTransfo&) = default;
  CTransfo& operator=(const CTransfo&) = default;

  void SetAll(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7,
              float m8, float m9, float m10, float m11);
  // The twelve values in storage order.
  const float* data() const { return m; }

  // A * B applies B first, then A.
  CTransfo operator*(const CTransfo& b) const;
  // Maps the point (x, y, z) in place, as CPoint3D::Transform does.
  void Apply(float& x, float& y, float& z) const
  {
    const float nx = m[0] * x + m[1] * y + m[2] * z + m[3];
    const float ny = m[4] * x + m[5] * y + m[6] * z + m[7];
    const float nz = m[8] * x + m[9] * y + m[10] * z + m[11];
    x = nx, y = ny, z = nz;
  }
  CTransfo& operator*=(const CTransfo& b);

  void SetIdentity();
  // Exact: no tolerance.
  bool isIdentity() const;
  // Rotation by angle radians about the unit vector axis through the origin (right-hand rule).
  void SetRotation(const CPoint3D& axis, float angle);
  void SetTranslation(const CPoint3D& v);
  CPoint3D GetTranslation() const { return CPoint3D(m[3], m[7], m[11]); }
  // The point is always (0, 0, 0); the float is the rotation angle in [0, pi].
  std::pair<CPoint3D, float> GetRotation() const;
  CTransfo& Inverse();
  // sqrt(|t|^2 + d^2 / 900), d the rotation angle in degrees: 30 degrees weigh as 1 unit.
  float Strength() const;

  // In place, each composed after (applied before) the current transform.
  void Rotate(const CPoint3D& axis, float angle);
  void Rotate(float ax, float ay, float az);
  void Translate(const CPoint3D& v);
  // Composes the frame of three points after this transform: frame point (a, b, c) goes to
  // p1 + a w + b u + c v, with u along p1 -> p2, w normal to the plane, v = w x u.
  // A null point throws CFatalIntLibException.
  void Align(const CPoint3D* p1, const CPoint3D* p2, const CPoint3D* p3);
  // Withdrawn: always throws CFatalIntLibException.
  void Referentiel(const CPoint3D* a1, const CPoint3D* a2, const CPoint3D* a3, const CPoint3D* b1,
                   const CPoint3D* b2, const CPoint3D* b3);

private:
  struct Uninitialised {};
  explicit CTransfo(Uninitialised) {}
  float m[12];
};

// Four lines "| a  b  c  d |" of the full 4 x 4 matrix, numbers as %12.8f, the last line
// without a line end; leaves precision 8 and fixed, showpoint, right and internal set.
std::ostream& operator<<(std::ostream& os, const CTransfo& t);
oBinstream& operator<<(oBinstream& os, const CTransfo& t);
// A failed read leaves the transform as it was.
iBinstream& operator>>(iBinstream& is, CTransfo& t);

// Inline: a search composes a placement for every residue it moves at every step.
inline CTransfo CTransfo::operator*(const CTransfo& b) const
{
  // Row by row, the four columns side by side: r[c] = a0 q[c] + a1 q[4 + c] + a2 q[8 + c],
  // plus a3 in the translation column. The rotation columns add -0, which changes no bit of
  // a sum (not even the sign of a zero).
  CTransfo r(Uninitialised{});
  const lanes::Floats q0 = lanes::Load(b.m), q1 = lanes::Load(b.m + 4), q2 = lanes::Load(b.m + 8);
  for (int row = 0; row < 3; ++row) {
    const float* ar = m + 4 * row;
    const lanes::Floats t = {-0.0f, -0.0f, -0.0f, ar[3]};
    lanes::Store(r.m + 4 * row, lanes::Splat(ar[0]) * q0 + lanes::Splat(ar[1]) * q1 +
                                    lanes::Splat(ar[2]) * q2 + t);
  }
  return r;
}

#endif
