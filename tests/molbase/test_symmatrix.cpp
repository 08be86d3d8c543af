// The symmetric matrix: triangle layout, checked access and the element-destroy calls.
#include "molbase/SymmetricalMatrix.h"

#include <gtest/gtest.h>

#include <string>

namespace {
int gDestroyed = 0;
void CountDestroy(float*)
{
  ++gDestroyed;
}

std::string RefError(SymmetricalMatrix<float>& m, int i, int j)
{
  try {
    m.ref(i, j);
  } catch (CFatalIntLibException& e) {
    EXPECT_STREQ(e.GetFileName(), "include/molbase/SymmetricalMatrix");
    EXPECT_EQ(e.GetLine(), 132);
    return e.GetMessage();
  }
  return "no error";
}
} // namespace

TEST(SymmetricalMatrix, TriangleLayoutAndSymmetry)
{
  SymmetricalMatrix<float> m(4);
  EXPECT_EQ(m.GetCount(), 6);
  // Fill by (i, j) with i > j and read back through the stored triangle.
  float v = 0;
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b)
      m.ref(b, a) = v++;
  for (int a = 0, k = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b, ++k) {
      EXPECT_EQ(m.ref(a, b), static_cast<float>(k)) << a << "," << b;
      EXPECT_EQ(SymmetricalMatrix<float>::Index(a, b, 4), static_cast<std::size_t>(k));
    }
  SymmetricalMatrix<float> three(3);
  EXPECT_EQ(&three.ref(0, 1) + 1, &three.ref(2, 0));
  EXPECT_EQ(&three.ref(0, 1) + 2, &three.ref(1, 2));
}

TEST(SymmetricalMatrix, OutOfBoundsIndexesAreRefused)
{
  SymmetricalMatrix<float> m3(3), m0(0), m1(1);
  EXPECT_EQ(m0.GetCount(), 0);
  EXPECT_EQ(m1.GetCount(), 0);
  struct Case {
    SymmetricalMatrix<float>* m;
    int i, j;
    const char* message;
  } cases[] = {
      {&m3, 1, 1, "3x3 matrix indexes (1,1) out of bounds."},
      {&m3, -1, 2, "3x3 matrix indexes (-1,2) out of bounds."},
      {&m3, 0, 3, "3x3 matrix indexes (0,3) out of bounds."},
      {&m0, 0, 1, "0x0 matrix indexes (0,1) out of bounds."},
      {&m1, 0, 1, "1x1 matrix indexes (0,1) out of bounds."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RefError(*c.m, c.i, c.j), c.message);
}

TEST(SymmetricalMatrix, DestroyFunctionRunsOncePerOwnElement)
{
  gDestroyed = 0;
  {
    SymmetricalMatrix<float> small(3, CountDestroy), large(5);
    for (int i = 0; i < 5; ++i)
      for (int j = i + 1; j < 5; ++j)
        large.ref(i, j) = static_cast<float>(10 * i + j);
    small = large; // the 3 old elements go; the target keeps its function
    EXPECT_EQ(gDestroyed, 3);
    EXPECT_EQ(small.GetSize(), 5);
    EXPECT_EQ(small.ref(4, 2), 24.0f);
    small = small;
    EXPECT_EQ(gDestroyed, 3);

    SymmetricalMatrix<float> copy(small); // the copy takes the source's function
    EXPECT_EQ(copy.ref(1, 3), 13.0f);
    copy.ref(1, 3) = -1;
    EXPECT_EQ(small.ref(1, 3), 13.0f);
    copy.clear();
    EXPECT_EQ(gDestroyed, 13);
    EXPECT_EQ(copy.GetSize(), 0);
    EXPECT_THROW(copy.ref(0, 1), CFatalIntLibException);
    copy = SymmetricalMatrix<float>(2); // after clear nothing is destroyed twice
    EXPECT_EQ(gDestroyed, 13);
  }
  // small (10 elements) and copy (1 element) at the end of the scope.
  EXPECT_EQ(gDestroyed, 24);
}
