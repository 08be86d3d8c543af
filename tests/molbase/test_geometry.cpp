// Points, rigid transforms, their text and binary forms, and the numeric helpers.
#include "molbase/Binstream.h"
#include "molbase/CException.h"
#include "molbase/CPoint3D.h"
#include "molbase/CTransfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The tests build points and transforms whose results can be worked out by hand, then compare the
// library's answer with them. Points go through expectNear, coordinate by coordinate, while
// transforms are compared as twelve floats, either within a tolerance or bit for bit. The
// transform tests share two helpers: sample supplies a rotation with a shift, and applied runs a
// point through it. The binary tests write to a string buffer first and read back from the same
// one, so writing has to precede reading. Nothing mutable is shared between tests, so their order
// does not matter.
constexpr double kPi = 3.141592653589793;

// The tolerance holds per coordinate, not for the distance between the points. Passing 0 demands
// equal values, which the binary tests use because a float must survive the round trip unchanged.
void expectNear(const CPoint3D& got, const CPoint3D& want, float tol = 1e-5f)
{
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

// The point is taken by value because Transform rewrites the point it is called on. The caller's p
// stays as it was and can be sent through several transforms.
CPoint3D applied(const CTransfo& t, CPoint3D p)
{
  return p.Transform(t);
}

// A rigid transform with no special structure.
CTransfo sample()
{
  CTransfo t;
  t.Rotate(0.3f, -1.1f, 2.0f);
  t.Translate(CPoint3D(1.5f, -2, 0.25f));
  return t;
}

// Comparing bytes is stricter than comparing values: 0.0 and -0.0 differ here, and so does a
// change in the last bit.
bool sameBits(const CTransfo& a, const CTransfo& b)
{
  return std::memcmp(a.data(), b.data(), 12 * sizeof(float)) == 0;
}

} // namespace

TEST(Point, ArithmeticAndTextForm)
{
  CPoint3D p(1, 2, 3), q(4, -5, 6);
  expectNear(p + q, CPoint3D(5, -3, 9));
  expectNear(p - q, CPoint3D(-3, 7, -3));
  // Between two points, * is the dot product: 4 - 10 + 18 = 12.
  EXPECT_FLOAT_EQ(p * q, 4 - 10 + 18);
  expectNear(p.Cross(q), CPoint3D(2 * 6 - 3 * -5, 3 * 4 - 1 * 6, 1 * -5 - 2 * 4));
  // The single bar gives the distance and the double bar its square: 3, 4 gives 5 and 25. An
  // overloaded || evaluates both operands, unlike the built-in one.
  EXPECT_FLOAT_EQ(CPoint3D(0, 0, 0) | CPoint3D(3, 4, 0), 5);
  EXPECT_FLOAT_EQ(CPoint3D(0, 0, 0) || CPoint3D(3, 4, 0), 25);
  // The parentheses below matter. Assignment operators group from the right, so without them q
  // would be doubled first and r would end as (9, -8, 15) instead of (10, -6, 18).
  CPoint3D r = p;
  (r += q) *= 2;
  expectNear(r, CPoint3D(10, -6, 18));
  expectNear(CPoint3D(0, 3, 4).Normalize(), CPoint3D(0, 0.6f, 0.8f));

  std::ostringstream os;
  os << CPoint3D(1, -2.5f, 1234.5678f);
  // Coordinates are right-aligned in ten characters with three decimals and a space between them,
  // so 1234.5678 is rounded to 1234.568.
  EXPECT_EQ(os.str(), "     1.000     -2.500   1234.568");

  CPoint3D in(9, 9, 9);
  std::istringstream text(" 1.5\n-2   3e1 ");
  text >> in;
  expectNear(in, CPoint3D(1.5f, -2, 30));
  // Two numbers parse before the x stops the third. Storing coordinates as they are read would
  // leave x = 1 and y = 2 in the point.
  std::istringstream bad("1 2 x");
  bad >> in;
  EXPECT_TRUE(bad.fail());
  expectNear(in, CPoint3D(1.5f, -2, 30)); // a failed read leaves the point
}

TEST(Point, IndexAndInvalidIndexMessage)
{
  CPoint3D p(1, 2, 3);
  p[1] = 7;
  // The const reference views the same point, so it sees the 7 written through the non-const
  // index.
  const CPoint3D& c = p;
  EXPECT_EQ(c[0], 1);
  EXPECT_EQ(c[1], 7);
  EXPECT_EQ(c[2], 3);
  // These are the nearest indices outside 0 to 2, one on each side.
  for (int bad : {-1, 3}) {
    try {
      (void)c[bad];
      // FAIL returns from the test instead of throwing, so the handler below cannot swallow it.
      FAIL() << "index " << bad << " accepted";
    } catch (CFatalIntLibException& e) {
      EXPECT_EQ(std::string(e.GetMessage()), "Invalid point index" + std::to_string(bad));
      EXPECT_STREQ(e.GetFileName(), "lib/CPoint3D");
    }
  }
}

TEST(Point, AngleIncludingDegenerateAndCollinear)
{
  CPoint3D o(0, 0, 0);
  // The point the method is called on is the vertex, and the arguments are the ends of the arms.
  // The arms here are 1 and 2 long, so their lengths must cancel out.
  EXPECT_NEAR(o.Angle(CPoint3D(1, 0, 0), CPoint3D(0, 2, 0)), kPi / 2, 1e-6);
  EXPECT_NEAR(o.Angle(CPoint3D(1, 0, 0), CPoint3D(1, 1, 0)), kPi / 4, 1e-6);
  EXPECT_EQ(o.Angle(o, CPoint3D(1, 0, 0)), 0); // a arm of length zero
  // Collinear arms whose cosine rounds just past 1 in single precision: 0, never NaN.
  CPoint3D a(0.2f, 1.3f, -0.4f);
  CPoint3D b(0.2f * 1.7f, 1.3f * 1.7f, -0.4f * 1.7f);
  EXPECT_EQ(o.Angle(a, b), 0);
  for (int i = 1; i < 50; ++i) {
    // The wide tolerance below is needed because the arc cosine is steep near 1 and -1: a cosine
    // off by 6e-8 already moves the angle by about sqrt(2 * 6e-8) = 3.5e-4.
    CPoint3D u(0.1f * i, 0.3f * i + 0.7f, -0.2f * i);
    float same = o.Angle(u, u * 1.7f);
    float opposite = o.Angle(u, u * -2.3f);
    EXPECT_FALSE(std::isnan(same)) << i;
    EXPECT_NEAR(same, 0, 1e-3) << i;
    EXPECT_NEAR(opposite, kPi, 1e-3) << i;
  }
}

TEST(Point, TorsionSignedAndUnsigned)
{
  // The axis from p to b is the z axis and a lies along x, so a point at angle phi around z has a
  // torsion of exactly phi.
  CPoint3D a(1, 0, 0), p(0, 0, 0), b(0, 0, 1);
  for (double phi : {-3.0, -2.0, -kPi / 2, -0.5, 0.0, 0.25, 1.0, kPi / 2, 2.5, 3.1}) {
    CPoint3D c(static_cast<float>(std::cos(phi)), static_cast<float>(std::sin(phi)), 1);
    // For phi = -2 the directed form gives -2 and the undirected form 2.
    EXPECT_NEAR(p.TorsionAngleDir(a, b, c), phi, 1e-5) << phi;
    EXPECT_NEAR(p.TorsionAngle(a, b, c), std::fabs(phi), 1e-5) << phi;
  }
  // At half a turn, pi and -pi describe the same position. The directed form has to settle on +pi.
  CPoint3D back(-1, 0, 1);
  EXPECT_NEAR(p.TorsionAngleDir(a, b, back), kPi, 1e-6);
  EXPECT_NEAR(p.TorsionAngle(a, b, back), kPi, 1e-6);
  // A first arm along the axis has no direction: not a number.
  EXPECT_TRUE(std::isnan(p.TorsionAngle(CPoint3D(0, 0, 2), b, back)));
}

TEST(Point, BinaryFormIsThreeFloats)
{
  std::stringbuf sb;
  oBinstream out(&sb);
  out << CPoint3D(1, -2.5f, 0);
  ASSERT_EQ(sb.str().size(), 12u);
  // These are the big-endian single-precision forms of 1 and -2.5. The explicit length is needed
  // because the literal contains zero bytes, which would otherwise end the string.
  EXPECT_EQ(sb.str().substr(0, 8), std::string("\x3F\x80\x00\x00\xC0\x20\x00\x00", 8));
  iBinstream in(&sb);
  CPoint3D p;
  in >> p;
  expectNear(p, CPoint3D(1, -2.5f, 0), 0);
  CPoint3D keep(7, 7, 7);
  in >> keep; // nothing left
  EXPECT_TRUE(in.fail());
  expectNear(keep, CPoint3D(7, 7, 7), 0);
}

TEST(Numeric, Arctan2DecisionTable)
{
  struct Row {
    double y, x, want;
  };
  // The number after a row is the branch expected to answer. Values of 1e-11 and 1e-9 sit on
  // either side of the zero tolerance. The results differ from std::atan2 in places: (0, -1) gives
  // -pi, not +pi, and a NaN in either argument gives 1.
  const std::vector<Row> rows = {
      {0, 0, 0},                         // 1
      {1e-11, -1e-11, 0},                // 1: both within tolerance
      {2, 0, kPi / 2},                   // 2
      {-2, 1e-11, -kPi / 2},             // 3
      {1, 1, kPi / 4},                   // 4
      {1e-11, 1, std::atan(1e-11)},      // 4 before 5: a tiny y still counts
      {-1e-11, 1, 0},                    // 5
      {0, -1, -kPi},                     // 6
      {1e-11, -1, -kPi},                 // 6: within tolerance, not +pi
      {1e-9, -1, kPi - std::atan(1e-9)}, // 7: close to +pi
      {1, -1, 3 * kPi / 4},              // 7
      {-1, -1, -3 * kPi / 4},            // 8
      {-1, 1, -kPi / 4},                 // 9
      {std::nan(""), 1, 1},              // 10
      {1, std::nan(""), 1},              // 10
  };
  for (const Row& r : rows)
    EXPECT_DOUBLE_EQ(arctan2(r.y, r.x), r.want) << "arctan2(" << r.y << ", " << r.x << ")";
}

TEST(Numeric, SmallHelpers)
{
  // The bound is inclusive: 1e-10 itself still counts as zero.
  EXPECT_TRUE(equal0(1e-10));
  EXPECT_TRUE(equal0(-1e-10));
  EXPECT_FALSE(equal0(1.1e-10));
  // minf gives its second argument on ties and against NaN.
  float a = 0.0f, b = -0.0f;
  // The two zeros compare equal, so only the sign bit tells which argument came back.
  EXPECT_TRUE(std::signbit(minf(a, b)));
  EXPECT_TRUE(std::isnan(minf(1, std::nanf(""))));
  EXPECT_EQ(minf(std::nanf(""), 1), 1);
  EXPECT_EQ(minf(2, 3), 2);
  // A plain "negate if below zero" would let -0.0 through with its sign, since -0.0 is not less
  // than 0.
  EXPECT_FALSE(std::signbit(absf(-0.0f)));
  EXPECT_EQ(absf(-2.5f), 2.5f);
  EXPECT_FLOAT_EQ(DegToRadian(180), 3.1415927f);
  EXPECT_FLOAT_EQ(RadToDegree(static_cast<float>(kPi / 6)), 30);
}

TEST(Transfo, TextFormAndStreamFlags)
{
  std::ostringstream os;
  os << CTransfo();
  EXPECT_EQ(os.str(), "|   1.00000000    0.00000000    0.00000000    0.00000000 |\n"
                      "|   0.00000000    1.00000000    0.00000000    0.00000000 |\n"
                      "|   0.00000000    0.00000000    1.00000000    0.00000000 |\n"
                      "|   0.00000000    0.00000000    0.00000000    1.00000000 |");
  // Printing a transform leaves its formatting on the stream, so numbers written there afterwards
  // also come out fixed with eight decimals unless the caller restores the flags.
  EXPECT_EQ(os.precision(), 8);
  EXPECT_TRUE(os.flags() & std::ios::fixed);
  EXPECT_TRUE(os.flags() & std::ios::showpoint);

  std::ostringstream neg;
  // The twelve numbers go in row by row, the fourth of each row being the shift. The last printed
  // row is always 0 0 0 1 and is not stored.
  neg << CTransfo(0, -1, 0, -12.5f, 1, 0, 0, 3, 0, 0, 1, 100.25f);
  EXPECT_EQ(neg.str(), "|   0.00000000   -1.00000000    0.00000000  -12.50000000 |\n"
                       "|   1.00000000    0.00000000    0.00000000    3.00000000 |\n"
                       "|   0.00000000    0.00000000    1.00000000  100.25000000 |\n"
                       "|   0.00000000    0.00000000    0.00000000    1.00000000 |");
}

TEST(Transfo, ProductAppliesRightOperandFirst)
{
  CTransfo a = sample();
  CTransfo b;
  b.SetRotation(CPoint3D(0, 0, 1), 0.7f);
  b.Translate(CPoint3D(0, 3, -1));
  CPoint3D p(0.5f, -1, 2);
  expectNear(applied(a * b, p), applied(a, applied(b, p)));
  CTransfo t = a;
  t *= b;
  expectNear(applied(t, p), applied(a, applied(b, p)));
  // Translate composes before: the shift happens in the rotated frame's input.
  CTransfo r;
  // The origin is first shifted to (1, 0, 0) and then turned a quarter to (0, 1, 0). Had the shift
  // come last, the result would be (1, 0, 0).
  r.SetRotation(CPoint3D(0, 0, 1), static_cast<float>(kPi / 2));
  r.Translate(CPoint3D(1, 0, 0));
  expectNear(applied(r, CPoint3D(0, 0, 0)), CPoint3D(0, 1, 0));
}

TEST(Transfo, InverseUndoes)
{
  CTransfo t = sample();
  // Inverse works in place and returns the same object, so a copy is inverted and t stays
  // available for comparison.
  CTransfo inv = t;
  EXPECT_EQ(&inv.Inverse(), &inv);
  CPoint3D p(3, -4, 5);
  expectNear(applied(inv, applied(t, p)), p);
  // Here the inverse is applied first and t second, the reverse of the line before, so both orders
  // must cancel.
  expectNear(applied(t * inv, p), p);
  CTransfo back = inv;
  back.Inverse();
  for (int i = 0; i < 12; ++i)
    EXPECT_NEAR(back.data()[i], t.data()[i], 1e-6) << i;
}

TEST(Transfo, RotationsAndIdentity)
{
  CTransfo z;
  z.SetRotation(CPoint3D(0, 0, 1), static_cast<float>(kPi / 2));
  expectNear(applied(z, CPoint3D(1, 0, 0)), CPoint3D(0, 1, 0));
  // The elementary rotations agree with the axis form.
  CTransfo e;
  e.Rotate(0, 0, static_cast<float>(kPi / 2));
  for (int i = 0; i < 12; ++i)
    EXPECT_NEAR(e.data()[i], z.data()[i], 1e-7) << i;
  CTransfo x, xa;
  x.Rotate(0.4f, 0, 0);
  xa.Rotate(CPoint3D(1, 0, 0), 0.4f);
  for (int i = 0; i < 12; ++i)
    EXPECT_NEAR(x.data()[i], xa.data()[i], 1e-7) << i;

  CTransfo s = sample();
  CTransfo unchanged = s;
  unchanged.Rotate(0, 0, 0);
  // The comparison is bitwise, so a rotation by zero may not even introduce rounding.
  EXPECT_TRUE(sameBits(s, unchanged));

  EXPECT_TRUE(CTransfo().isIdentity());
  CTransfo tiny;
  // The value is tiny but still a nonzero float, which shows that isIdentity allows no tolerance.
  tiny.SetTranslation(CPoint3D(1e-30f, 0, 0));
  EXPECT_FALSE(tiny.isIdentity());
  EXPECT_FALSE(z.isIdentity());
  z.SetIdentity();
  EXPECT_TRUE(z.isIdentity());
}

TEST(Transfo, RotationAngleAndStrength)
{
  CTransfo t;
  t.SetTranslation(CPoint3D(3, 4, 0));
  EXPECT_FLOAT_EQ(t.Strength(), 5);
  expectNear(t.GetTranslation(), CPoint3D(3, 4, 0), 0);
  CTransfo r;
  r.SetRotation(CPoint3D(0, 1, 0), static_cast<float>(kPi / 6));
  // Without a shift the strength comes from the angle: 30 degrees counts as 1.
  EXPECT_NEAR(r.Strength(), 1, 1e-5);
  auto rot = r.GetRotation();
  EXPECT_NEAR(rot.second, kPi / 6, 1e-6);
  expectNear(rot.first, CPoint3D(0, 0, 0), 0);
  CTransfo half;
  half.SetRotation(CPoint3D(1, 0, 0), static_cast<float>(kPi));
  // A half turn has cosine -1, the very edge of the arc cosine's domain, where a slight rounding
  // error could otherwise yield NaN.
  EXPECT_NEAR(half.GetRotation().second, kPi, 1e-6);
}

TEST(Transfo, AlignBuildsFrameOfThreePoints)
{
  // From p1, p2 lies at (0, 3, 4), five units away, and p3 at (3, 0, 0), at a right angle to it.
  // The local point (0, 5, 0) must therefore land on p2.
  CPoint3D p1(1, 2, 3), p2(1, 5, 7), p3(4, 2, 3);
  CTransfo t;
  t.Align(&p1, &p2, &p3);
  expectNear(applied(t, CPoint3D(0, 0, 0)), p1);
  expectNear(applied(t, CPoint3D(0, (p2 - p1).Length(), 0)), p2);
  // p3 lies in the plane of the first axis and the third (w x u): no normal component.
  CTransfo inv = t;
  inv.Inverse();
  EXPECT_NEAR(applied(inv, p3).x, 0, 1e-5);

  // Composed after what the transform held: the old transform applies first.
  CTransfo pre;
  // The held shift turns (0, 4, 0) into (0, 5, 0), which the frame then carries to p2.
  pre.SetTranslation(CPoint3D(0, 1, 0));
  CTransfo both = pre;
  both.Align(&p1, &p2, &p3);
  expectNear(applied(both, CPoint3D(0, 4, 0)), p2);
}

TEST(Transfo, FailuresThrowWithSource)
{
  CPoint3D p;
  struct Case {
    const char* message;
    std::function<void()> call;
  };
  const std::vector<Case> cases = {
      {"Pivot(s) not set.", [&] { CTransfo().Align(&p, nullptr, &p); }},
      {"CTransfo::Referentiel is a deprecated method.",
       [&] { CTransfo().Referentiel(&p, &p, &p, &p, &p, &p); }},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      FAIL() << c.message;
    } catch (CFatalIntLibException& e) {
      EXPECT_STREQ(e.GetMessage(), c.message);
      EXPECT_STREQ(e.GetFileName(), "lib/CTransfo");
      // Only the sign is checked, because the exact line moves whenever the library source is
      // edited.
      EXPECT_GT(e.GetLine(), 0);
    }
  }
}

TEST(Transfo, BinaryFormIsTwelveFloatsInRowOrder)
{
  std::stringbuf sb;
  oBinstream out(&sb);
  CTransfo t = sample();
  out << CTransfo() << t;
  std::string bytes = sb.str();
  ASSERT_EQ(bytes.size(), 96u);
  // Both strings are given their length, since a zero byte would end a plain literal.
  std::string one("\x3F\x80\x00\x00", 4), zero(4, '\0');
  EXPECT_EQ(bytes.substr(0, 48),
            one + zero + zero + zero + zero + one + zero + zero + zero + zero + one + zero);
  iBinstream in(&sb);
  CTransfo a, b;
  // Starting from a shift of 9 ensures that a read which stores nothing cannot pass.
  b.SetTranslation(CPoint3D(9, 9, 9));
  in >> a >> b;
  EXPECT_FALSE(in.fail());
  EXPECT_TRUE(a.isIdentity());
  EXPECT_TRUE(sameBits(b, t));

  // A transform takes 48 bytes, so 47 hold eleven whole floats and part of the twelfth. The target
  // must stay untouched although most of the data was readable.
  std::stringbuf cut(bytes.substr(0, 47));
  iBinstream short_in(&cut);
  CTransfo kept = t;
  short_in >> kept;
  EXPECT_TRUE(short_in.fail());
  EXPECT_TRUE(sameBits(kept, t));
}
