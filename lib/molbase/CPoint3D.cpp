// Point arithmetic, angles, torsions, their stream forms, and the numeric helpers.
#include "molbase/CPoint3D.h"

#include "molbase/Binstream.h"
#include "molbase/CException.h"
#include "molbase/CTransfo.h"

#include <cmath>
#include <cstdio>
#include <istream>
#include <ostream>

namespace {
// Does the arithmetic of a three-float point that also serves as a vector, along with angles,
// torsions, stream forms and scalar helpers. The compound operators change the point in place and
// return it, so calls can be chained. Distance and length rest on the dot product, and Angle
// builds on Length. Both torsion methods go through one helper, which yields a cosine and, on
// request, a sign. Angles are in radians throughout, apart from the two degree conversions at the
// end.
const char* const kSource = "lib/CPoint3D";
constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr float kPiF = 3.1415927f;
} // namespace

CPoint3D& CPoint3D::operator-=(const CPoint3D& q)
{
  x -= q.x;
  y -= q.y;
  z -= q.z;
  return *this;
}

CPoint3D& CPoint3D::operator+=(const CPoint3D& q)
{
  x += q.x;
  y += q.y;
  z += q.z;
  return *this;
}

CPoint3D& CPoint3D::operator*=(float f)
{
  x *= f;
  y *= f;
  z *= f;
  return *this;
}

CPoint3D& CPoint3D::operator/=(float f)
{
  x /= f;
  y /= f;
  z /= f;
  return *this;
}

float& CPoint3D::operator[](int i)
{
  // Reuses the const overload, so the lookup and the range error exist once; the cast only takes
  // off the const added on this line.
  return const_cast<float&>(static_cast<const CPoint3D&>(*this)[i]);
}

const float& CPoint3D::operator[](int i) const
{
  switch (i) {
  case 0:
    return x;
  case 1:
    return y;
  case 2:
    return z;
  }
  throw CFatalIntLibException("Invalid point index", kSource, __LINE__) << i;
}

float CPoint3D::operator|(const CPoint3D& q) const
{
  return std::sqrt(*this || q);
}

float CPoint3D::operator||(const CPoint3D& q) const
{
  // Squared distance, with no root taken: (0,0,0) and (1,2,2) give 9 here and 3 from the
  // single-bar operator.
  CPoint3D d = *this - q;
  return d * d;
}

float CPoint3D::Length() const
{
  return std::sqrt(*this * *this);
}

CPoint3D& CPoint3D::Normalize()
{
  // The vector must have a non-zero length, since each coordinate is divided by it.
  float l = Length();
  return *this /= l;
}

CPoint3D CPoint3D::Cross(const CPoint3D& q) const
{
  return CPoint3D(y * q.z - z * q.y, z * q.x - x * q.z, x * q.y - y * q.x);
}

CPoint3D& CPoint3D::Transform(const CTransfo& t)
{
  float nx = x, ny = y, nz = z;
  t.Apply(nx, ny, nz);
  SetXYZ(nx, ny, nz);
  return *this;
}

// This point is the vertex and a and b end the two arms; the order of a and b does not matter. An
// arm of zero length has no direction, and the result is then 0.
float CPoint3D::Angle(const CPoint3D& a, const CPoint3D& b) const
{
  CPoint3D u = a - *this;
  CPoint3D v = b - *this;
  float l = u.Length() * v.Length();
  if (l == 0)
    return 0;
  // Rounding can push the cosine of (nearly) collinear directions just past +-1, where acos
  // has no value; clamped, such points give 0 or pi.
  float c = (u * v) / l;
  if (c > 1)
    c = 1;
  if (c < -1)
    c = -1;
  return std::acos(c);
}

namespace {

// Cosine of the torsion a - p - b - c, with the two arms reduced to the plane normal to the
// axis p -> b; also hands back the sign of (u x w) . n.
float torsionCosine(const CPoint3D& p, const CPoint3D& a, const CPoint3D& b, const CPoint3D& c,
                    float* side)
{
  CPoint3D n = b - p;
  CPoint3D u = a - p;
  CPoint3D w = c - b;
  float nn = n * n;
  // The axis n is not normalised; dividing by n * n makes the projection right for any axis length
  // except 0.
  u -= n * ((u * n) / nn);
  w -= n * ((w * n) / nn);
  // With n = (0,0,1), u = (1,0,0) and w = (0,1,0) the value is +1; swapping u and w makes it -1.
  if (side != nullptr)
    *side = u.Cross(w) * n;
  return (u * w) / (u.Length() * w.Length());
}

} // namespace

// This point is the second of the four: the torsion runs a, this, b, c. The result is unsigned,
// from 0 to pi.
float CPoint3D::TorsionAngle(const CPoint3D& a, const CPoint3D& b, const CPoint3D& c) const
{
  float k = torsionCosine(*this, a, b, c, nullptr);
  if (k > 1)
    return 0;
  if (k < -1)
    return kPiF;
  return std::acos(k);
}

float CPoint3D::TorsionAngleDir(const CPoint3D& a, const CPoint3D& b, const CPoint3D& c) const
{
  float s = 0;
  float k = torsionCosine(*this, a, b, c, &s);
  if (k > 1)
    return 0;
  if (k < -1)
    return kPiF;
  float r = std::acos(k);
  // Gives the unsigned torsion the side of the turn about the axis; a side of exactly 0 keeps the
  // positive value.
  return s < 0 ? -r : r;
}

std::ostream& operator<<(std::ostream& os, const CPoint3D& p)
{
  char buf[128];
  std::snprintf(buf, sizeof buf, "%10.3f %10.3f %10.3f", static_cast<double>(p.x),
                static_cast<double>(p.y), static_cast<double>(p.z));
  return os << buf;
}

std::istream& operator>>(std::istream& is, CPoint3D& p)
{
  float x, y, z;
  // Reads into locals first, so a failed read leaves p as it was.
  if (is >> x >> y >> z)
    p.SetXYZ(x, y, z);
  return is;
}

oBinstream& operator<<(oBinstream& os, const CPoint3D& p)
{
  return os << p.x << p.y << p.z;
}

iBinstream& operator>>(iBinstream& is, CPoint3D& p)
{
  float x, y, z;
  is >> x >> y >> z;
  if (!is.fail())
    p.SetXYZ(x, y, z);
  return is;
}

float minf(float a, float b)
{
  return b > a ? a : b;
}

float absf(float f)
{
  return f > 0 ? f : -f;
}

bool equal0(double d)
{
  // The tolerance is absolute and does not scale with the size of the values compared.
  return d >= -1e-10 && d <= 1e-10;
}

double arctan2(double y, double x)
{
  bool y0 = equal0(y), x0 = equal0(x);
  if (y0 && x0)
    return 0;
  if (y > 0 && x0)
    return kHalfPi;
  if (y < 0 && x0)
    return -kHalfPi;
  if (y > 0 && x > 0)
    return std::atan(y / x);
  if (y0 && x > 0)
    return 0;
  // A y within the tolerance counts as 0 whatever its sign, so the negative x axis gives -pi,
  // where std::atan2 gives pi for y = +0.
  if (y0 && x < 0)
    return -kPi;
  // The quotient is kept positive and the quadrant added by hand: y = 1, x = -1 gives pi - pi/4 =
  // 3pi/4.
  if (y > 0 && x < 0)
    return kPi - std::atan(y / -x);
  if (y < 0 && x < 0)
    return std::atan(y / x) - kPi;
  if (y < 0)
    return -std::atan(-y / x);
  return 1;
}

float DegToRadian(float f)
{
  return static_cast<float>(f * kPi / 180.0);
}

float RadToDegree(float f)
{
  return static_cast<float>(f * 180.0 / kPi);
}
