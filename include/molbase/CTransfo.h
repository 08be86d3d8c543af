// Rigid transforms: a 3 x 4 matrix of floats (rotation rows, each followed by its translation).
#ifndef MOLBASE_CTRANSFO_H
#define MOLBASE_CTRANSFO_H

#include "molbase/CPoint3D.h"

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
  float m[12];
};

// Four lines "| a  b  c  d |" of the full 4 x 4 matrix, numbers as %12.8f, the last line
// without a line end; leaves precision 8 and fixed, showpoint, right and internal set.
std::ostream& operator<<(std::ostream& os, const CTransfo& t);
oBinstream& operator<<(oBinstream& os, const CTransfo& t);
// A failed read leaves the transform as it was.
iBinstream& operator>>(iBinstream& is, CTransfo& t);

#endif
