// Rigid transform algebra, frames from three points, and the transform's stream forms.
#include "molbase/CTransfo.h"

#include "molbase/Binstream.h"
#include "molbase/CException.h"

#include <cmath>
#include <cstdio>
#include <ostream>

namespace {
// Keeps a rigid transform as twelve floats, three rows of four, with the rotation in the first
// three columns and the translation at indices 3, 7 and 11. Rotate and Translate build a separate
// transform and multiply it in on the right, while Align multiplies on the left. SetRotation and
// SetTranslation overwrite everything instead. Inverse and the rotation angle rely on the rotation
// part being orthonormal.
const char* const kSource = "lib/CTransfo";
} // namespace

CTransfo::CTransfo(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7,
                   float m8, float m9, float m10, float m11)
{
  SetAll(m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11);
}

void CTransfo::SetAll(float m0, float m1, float m2, float m3, float m4, float m5, float m6,
                      float m7, float m8, float m9, float m10, float m11)
{
  const float v[12] = {m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11};
  for (int i = 0; i < 12; ++i)
    m[i] = v[i];
}

CTransfo& CTransfo::operator*=(const CTransfo& b)
{
  // The product is complete before it is assigned, so b may be this same transform.
  return *this = *this * b;
}

void CTransfo::SetIdentity()
{
  SetAll(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0);
}

bool CTransfo::isIdentity() const
{
  static const CTransfo id;
  // Exact comparison without a tolerance: a rotation undone with rounding errors may no longer
  // count as the identity.
  for (int i = 0; i < 12; ++i)
    if (m[i] != id.m[i])
      return false;
  return true;
}

// The axis must have length 1 and the angle is in radians. About (0,0,1) by a quarter turn, c = 0,
// s = 1 and k = 1 give the rows (0,-1,0), (1,0,0), (0,0,1), which take x to y.
void CTransfo::SetRotation(const CPoint3D& axis, float angle)
{
  float x = axis.x, y = axis.y, z = axis.z;
  float c = std::cos(angle), s = std::sin(angle), k = 1 - c;
  SetAll(c + k * x * x, k * x * y - z * s, k * x * z + y * s, 0, //
         k * x * y + z * s, c + k * y * y, k * y * z - x * s, 0, //
         k * x * z - y * s, k * y * z + x * s, c + k * z * z, 0);
}

void CTransfo::SetTranslation(const CPoint3D& v)
{
  SetAll(1, 0, 0, v.x, 0, 1, 0, v.y, 0, 0, 1, v.z);
}

std::pair<CPoint3D, float> CTransfo::GetRotation() const
{
  float a = m[4] - m[1], b = m[9] - m[6], c = m[2] - m[8];
  // For a rotation by t the root is 2 sin t and the trace less 1 is 2 cos t; the factor 2 cancels
  // in atan2. The root is never negative, so the angle lies between 0 and pi.
  float angle = std::atan2(std::sqrt(a * a + b * b + c * c), m[0] + m[5] + m[10] - 1);
  return {CPoint3D(0, 0, 0), angle};
}

// Transposes the rotation and turns the translation t into minus the transposed rotation times t,
// which inverts only a rotation without scale or shear.
CTransfo& CTransfo::Inverse()
{
  // Saved first because the three results overwrite these entries one after another while each
  // still needs all three old values.
  float t0 = m[3], t1 = m[7], t2 = m[11];
  std::swap(m[1], m[4]);
  std::swap(m[2], m[8]);
  std::swap(m[6], m[9]);
  // Rows of the transposed rotation are the old columns.
  m[3] = -(t0 * m[0] + t1 * m[1] + t2 * m[2]);
  m[7] = -(t0 * m[4] + t1 * m[5] + t2 * m[6]);
  m[11] = -(t0 * m[8] + t1 * m[9] + t2 * m[10]);
  return *this;
}

float CTransfo::Strength() const
{
  CPoint3D t = GetTranslation();
  float d = RadToDegree(GetRotation().second);
  // Since 900 is 30 squared, 30 degrees weigh as much as one unit of length: a shift of 3 with a
  // turn of 120 degrees gives sqrt(9 + 16) = 5.
  return std::sqrt(t * t + d * d / 900);
}

void CTransfo::Rotate(const CPoint3D& axis, float angle)
{
  CTransfo q;
  q.SetRotation(axis, angle);
  *this *= q;
}

// The turns are multiplied in as x, then y, then z; rotations do not commute, so another order
// gives another transform.
void CTransfo::Rotate(float ax, float ay, float az)
{
  // A zero angle multiplies nothing in, so the transform stays bit for bit.
  if (ax != 0) {
    float c = std::cos(ax), s = std::sin(ax);
    *this *= CTransfo(1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0);
  }
  if (ay != 0) {
    float c = std::cos(ay), s = std::sin(ay);
    *this *= CTransfo(c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0);
  }
  if (az != 0) {
    float c = std::cos(az), s = std::sin(az);
    *this *= CTransfo(c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0);
  }
}

void CTransfo::Translate(const CPoint3D& v)
{
  CTransfo t;
  t.SetTranslation(v);
  *this *= t;
}

// The points must be distinct and not on one line, or a length divided by below is 0. A null
// pointer throws before the transform is touched.
void CTransfo::Align(const CPoint3D* p1, const CPoint3D* p2, const CPoint3D* p3)
{
  if (p1 == nullptr || p2 == nullptr || p3 == nullptr)
    throw CFatalIntLibException("Pivot(s) not set.", kSource, __LINE__);
  CPoint3D d = *p2 - *p1;
  CPoint3D u = d / d.Length();
  CPoint3D w = d.Cross(*p3 - *p1);
  w /= w.Length();
  CPoint3D v = w.Cross(u);
  // The rows are the plane's normal, the direction p1 to p2, and the in-plane direction towards
  // p3, so p2 falls on the second axis and p3 on the positive side of the third.
  CTransfo frame(w.x, w.y, w.z, 0, u.x, u.y, u.z, 0, v.x, v.y, v.z, 0);
  CTransfo shift;
  shift.SetTranslation(-*p1);
  CTransfo f = frame * shift;
  // Before this, f takes p1 to the origin; inverted, it carries the origin to p1 and the axes to
  // the frame of the points.
  f.Inverse();
  *this = f * *this;
}

void CTransfo::Referentiel(const CPoint3D*, const CPoint3D*, const CPoint3D*, const CPoint3D*,
                           const CPoint3D*, const CPoint3D*)
{
  throw CFatalIntLibException("CTransfo::Referentiel is a deprecated method.", kSource, __LINE__);
}

std::ostream& operator<<(std::ostream& os, const CTransfo& t)
{
  os.precision(8);
  os.setf(std::ios::fixed | std::ios::showpoint | std::ios::right | std::ios::internal);
  const float* m = t.data();
  // The fourth row is not stored and is printed to complete the square matrix.
  const float last[4] = {0, 0, 0, 1};
  for (int row = 0; row < 4; ++row) {
    const float* r = row < 3 ? m + 4 * row : last;
    char buf[256];
    std::snprintf(buf, sizeof buf, "| %12.8f  %12.8f  %12.8f  %12.8f |", static_cast<double>(r[0]),
                  static_cast<double>(r[1]), static_cast<double>(r[2]), static_cast<double>(r[3]));
    os << buf;
    if (row < 3)
      os << '\n';
  }
  return os;
}

oBinstream& operator<<(oBinstream& os, const CTransfo& t)
{
  for (int i = 0; i < 12; ++i)
    os << t.data()[i];
  return os;
}

iBinstream& operator>>(iBinstream& is, CTransfo& t)
{
  float v[12];
  for (float& f : v)
    is >> f;
  // All twelve values must have arrived, so t is never left half replaced.
  if (!is.fail())
    t.SetAll(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]);
  return is;
}
