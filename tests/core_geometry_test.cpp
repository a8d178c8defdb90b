// cpoint3 arithmetic, Normalize, CrossProd and PlaneEquation.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core.h"

namespace {

// Checks point arithmetic, normalising, cross products and plane equations against values worked
// out by hand. This helper compares two points axis by axis, and an eps of 0 asks for numerically
// equal components, although 0 and -0 still match. The parameterised suites run one body over a
// table, so a new case is just a new row. The inputs used with eps 0 have results that a float
// holds exactly.
void ExpectNear(const cpoint3& got, const cpoint3& want, float eps) {
  EXPECT_NEAR(got.x, want.x, eps);
  EXPECT_NEAR(got.y, want.y, eps);
  EXPECT_NEAR(got.z, want.z, eps);
}

TEST(CorePoint, DefaultIsZeroAndOperatorsWorkPerComponent) {
  const cpoint3 zero;
  EXPECT_EQ(zero.x, 0.0f);
  EXPECT_EQ(zero.y, 0.0f);
  EXPECT_EQ(zero.z, 0.0f);

  const cpoint3 a(1.0f, -2.0f, 3.0f);
  const cpoint3 b(0.5f, 4.0f, -1.0f);
  ExpectNear(a + b, {1.5f, 2.0f, 2.0f}, 0.0f);
  ExpectNear(a - b, {0.5f, -6.0f, 4.0f}, 0.0f);
  ExpectNear(-a, {-1.0f, 2.0f, -3.0f}, 0.0f);
  ExpectNear(a * 2.0f, {2.0f, -4.0f, 6.0f}, 0.0f);
  ExpectNear(a / 4.0f, {0.25f, -0.5f, 0.75f}, 0.0f);
}

struct NormalizeCase {
  cpoint3 in;
  cpoint3 want;
};

class CoreNormalize : public testing::TestWithParam<NormalizeCase> {};

TEST_P(CoreNormalize, ScalesToUnitLengthOrLeavesZeroAlone) {
  cpoint3 p = GetParam().in;
  p.Normalize();
  ExpectNear(p, GetParam().want, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(Cases, CoreNormalize,
                         testing::Values(NormalizeCase{{3, 4, 0}, {0.6f, 0.8f, 0}},
                                         NormalizeCase{{0, 0, -2}, {0, 0, -1}},
                                         NormalizeCase{{1, 1, 1},
                                                       {0.57735027f, 0.57735027f, 0.57735027f}},
                                         NormalizeCase{{0, 0, 0}, {0, 0, 0}}));

TEST(CorePoint, NormalizeLeavesNaNVectorUnchanged) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  cpoint3 p(nan, 1.0f, 2.0f);
  p.Normalize();
  // NaN is unequal even to itself, so x needs isnan. Finding y and z unchanged shows that nothing
  // was divided by the NaN length.
  EXPECT_TRUE(std::isnan(p.x));
  EXPECT_EQ(p.y, 1.0f);
  EXPECT_EQ(p.z, 2.0f);
}

TEST(CorePoint, CrossProductIsRightHandedAndAntisymmetric) {
  ExpectNear(CrossProd({1, 0, 0}, {0, 1, 0}), {0, 0, 1}, 0.0f);
  ExpectNear(CrossProd({0, 1, 0}, {1, 0, 0}), {0, 0, -1}, 0.0f);
  const cpoint3 a(2, -1, 3);
  const cpoint3 b(0.5f, 4, 1);
  // By hand a x b is (-13, -0.5, 8.5), which floats hold exactly, so no tolerance is needed.
  ExpectNear(CrossProd(a, b), -CrossProd(b, a), 0.0f);
  ExpectNear(CrossProd(a, a), {0, 0, 0}, 0.0f);
}

struct PlaneCase {
  cpoint3 a, b, c;
  cpoint3 normal;
  float d;
};

class CorePlane : public testing::TestWithParam<PlaneCase> {};

// Besides the expected values, checks the defining properties against a
// double-precision cross product computed here.
TEST_P(CorePlane, NormalFollowsCornerOrderAndPlaneHoldsTheCorners) {
  const PlaneCase& pc = GetParam();
  cpoint3 n;
  // Starts at a value no case expects, so a call that never wrote d would fail.
  float d = 123.0f;
  PlaneEquation(pc.a, pc.b, pc.c, n, &d);
  constexpr float kEps = 1e-5f;
  ExpectNear(n, pc.normal, kEps);
  EXPECT_NEAR(d, pc.d, kEps);
  EXPECT_NEAR(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 1.0f, kEps);

  const double ux = pc.b.x - pc.a.x, uy = pc.b.y - pc.a.y, uz = pc.b.z - pc.a.z;
  const double vx = pc.c.x - pc.a.x, vy = pc.c.y - pc.a.y, vz = pc.c.z - pc.a.z;
  const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
  // A positive dot product with (b - a) x (c - a) means the normal was not flipped to the other
  // side.
  EXPECT_GT(cx * n.x + cy * n.y + cz * n.z, 0.0);
  for (const cpoint3& p : {pc.a, pc.b, pc.c}) {
    EXPECT_NEAR(n.x * p.x + n.y * p.y + n.z * p.z + d, 0.0f, 1e-4f);
  }
}

const float kInvSqrt3 = 1.0f / std::sqrt(3.0f);

// In the second row the edges are (0, 1, 0) and (1, 0, 0), whose cross product is (0, 0, -1). With
// d = -(n . a), that gives -(-1 * 5) = 5.
INSTANTIATE_TEST_SUITE_P(
    Triangles, CorePlane,
    testing::Values(
        PlaneCase{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0.0f},
        PlaneCase{{0, 0, 5}, {0, 1, 5}, {1, 0, 5}, {0, 0, -1}, 5.0f},
        PlaneCase{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {kInvSqrt3, kInvSqrt3, kInvSqrt3}, -kInvSqrt3},
        PlaneCase{{10, -3, 7}, {10, 4, 7}, {10, -3, 9}, {1, 0, 0}, -10.0f}));

// The edges (1, 2, 3) and (2, 4, 6) are parallel, so their cross product is zero. Both outputs
// start at 9 to show that they are overwritten.
TEST(CorePlane, CollinearCornersGiveZeroNormalAndZeroDistance) {
  cpoint3 n(9, 9, 9);
  float d = 9.0f;
  PlaneEquation({0, 0, 0}, {1, 2, 3}, {2, 4, 6}, n, &d);
  ExpectNear(n, {0, 0, 0}, 0.0f);
  EXPECT_EQ(d, 0.0f);  // -0 compares equal
}

}  // namespace
