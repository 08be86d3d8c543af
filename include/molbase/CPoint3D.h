// Points and vectors in 3D, and the small numeric helpers of the geometry.
#ifndef MOLBASE_CPOINT3D_H
#define MOLBASE_CPOINT3D_H

#include <iosfwd>

class CTransfo;
class iBinstream;
class oBinstream;

class CPoint3D {
public:
  float x = 0, y = 0, z = 0;

  CPoint3D() = default;
  CPoint3D(float nx, float ny, float nz) : x(nx), y(ny), z(nz) {}
  CPoint3D(const CPoint3D&) = default;
  // Virtual so that a CAtom is destroyed correctly through a point.
  virtual ~CPoint3D() = default;
  CPoint3D& operator=(const CPoint3D&) = default;

  CPoint3D operator-(const CPoint3D& q) const { return CPoint3D(x - q.x, y - q.y, z - q.z); }
  CPoint3D operator+(const CPoint3D& q) const { return CPoint3D(x + q.x, y + q.y, z + q.z); }
  CPoint3D& operator-=(const CPoint3D& q);
  CPoint3D& operator+=(const CPoint3D& q);
  // Dot product.
  float operator*(const CPoint3D& q) const { return x * q.x + y * q.y + z * q.z; }
  CPoint3D operator*(float f) const { return CPoint3D(x * f, y * f, z * f); }
  CPoint3D& operator*=(float f);
  // No test for zero: a zero divisor gives coordinates that are not numbers.
  CPoint3D operator/(float f) const { return CPoint3D(x / f, y / f, z / f); }
  CPoint3D& operator/=(float f);
  CPoint3D operator-() const { return CPoint3D(-x, -y, -z); }
  // 0, 1, 2 give x, y, z; any other index throws CFatalIntLibException.
  float& operator[](int i);
  const float& operator[](int i) const;

  // Euclidean distance and squared distance.
  float operator|(const CPoint3D& q) const;
  float operator||(const CPoint3D& q) const;

  void SetXYZ(float nx, float ny, float nz)
  {
    x = nx;
    y = ny;
    z = nz;
  }
  float Length() const;
  CPoint3D& Normalize();
  CPoint3D Cross(const CPoint3D& q) const;
  // In place: p becomes R p + t.
  CPoint3D& Transform(const CTransfo& t);

  // Angle at this point between the directions to a and to b, in [0, pi].
  float Angle(const CPoint3D& a, const CPoint3D& b) const;
  // Torsion of the chain a - this - b - c about this -> b: unsigned in [0, pi], and signed.
  float TorsionAngle(const CPoint3D& a, const CPoint3D& b, const CPoint3D& c) const;
  float TorsionAngleDir(const CPoint3D& a, const CPoint3D& b, const CPoint3D& c) const;
};

// "%10.3f %10.3f %10.3f", no line end.
std::ostream& operator<<(std::ostream& os, const CPoint3D& p);
// Three floats x, y, z; a failed read leaves the point as it was.
std::istream& operator>>(std::istream& is, CPoint3D& p);
oBinstream& operator<<(oBinstream& os, const CPoint3D& p);
iBinstream& operator>>(iBinstream& is, CPoint3D& p);

float minf(float a, float b);
float absf(float f);
bool equal0(double d);
double arctan2(double y, double x);
float DegToRadian(float f);
float RadToDegree(float f);

#endif
