// The convex solid of a brush: base squares, cutting by planes, snapping,
// repeated points, and which faces survive.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "brush.h"
#include "scene_builders.h"

namespace {

// A face of the plane axis = at (axis 0, 1 or 2) whose outward normal points
// along the axis (sign 1) or against it (sign -1), its points ordered as a .map file orders them:
// (P2 - P1) x (P2 - P3) along the outward normal.
BrushFace AxisFace(int axis, int sign, float at) {
  cpoint3 q;
  float* c = &q.x;
  c[axis] = at;
  int ua = (axis + 1) % 3, ub = (axis + 2) % 3;
  if (sign < 0) std::swap(ua, ub);
  cpoint3 a, b;
  (&a.x)[ua] = 1;
  (&b.x)[ub] = 1;
  BrushFace f;
  // P1 = q + a, P2 = q, P3 = q + b: (P2 - P1) x (P2 - P3) = a x b.
  MakeBrushFace(f, q + a * 16, q, q + b * 16);
  return f;
}

std::vector<BrushFace> BoxFaces(float lo, float hi) {
  return {AxisFace(0, 1, hi), AxisFace(0, -1, lo), AxisFace(1, 1, hi),
          AxisFace(1, -1, lo), AxisFace(2, 1, hi), AxisFace(2, -1, lo)};
}

struct Built {
  bool ok;
  std::vector<BrushFace> faces;
};

Built Build(std::vector<BrushFace> faces) {
  BrushRecord r{int(faces.size()), faces.data()};
  bool ok = BuildBrushSolid(r);
  return {ok, std::vector<BrushFace>(faces.begin(), faces.begin() + r.faceCount)};
}

BrushFace Polygon(std::vector<cpoint3> pts) {
  BrushFace f;
  MakeBrushFace(f, cpoint3(0, 0, 0), cpoint3(1, 0, 0), cpoint3(0, 1, 0));
  for (const cpoint3& p : pts) AddFacePoint(f, p);
  return f;
}

std::vector<cpoint3> Points(const BrushFace& f) {
  return std::vector<cpoint3>(f.points, f.points + f.numPoints);
}

}  // namespace

TEST(BrushFace, NormalPointsOutAndDistanceIsAlongIt) {
  BrushFace f = AxisFace(2, 1, 64);  // the top of a box at z = 64
  EXPECT_EQ(f.normal, cpoint3(0, 0, 1));
  EXPECT_EQ(f.dist, 64.0f);
  BrushFace g = AxisFace(0, -1, -32);  // the side at x = -32
  EXPECT_EQ(g.normal, cpoint3(-1, 0, 0));
  EXPECT_EQ(g.dist, 32.0f);
  BrushFace collinear;
  MakeBrushFace(collinear, cpoint3(0, 0, 0), cpoint3(1, 1, 1), cpoint3(2, 2, 2));
  EXPECT_EQ(collinear.normal, cpoint3(0, 0, 0));
}

TEST(MakeBaseSquare, ClockwiseSquareInThePlane) {
  struct Case {
    const char* what;
    BrushFace face;
  } cases[] = {{"top", AxisFace(2, 1, 64)},
               {"side", AxisFace(0, -1, 32)},
               {"slanted", []() {
                  BrushFace f;
                  MakeBrushFace(f, cpoint3(0, 0, 0), cpoint3(0, 0, 10), cpoint3(10, 3, 7));
                  return f;
                }()}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(MakeBaseSquare(c.face));
    ASSERT_EQ(c.face.numPoints, 4);
    const cpoint3* p = c.face.points;
    for (int k = 0; k < 4; ++k) {
      const cpoint3& n = c.face.normal;
      EXPECT_NEAR(n.x * p[k].x + n.y * p[k].y + n.z * p[k].z, c.face.dist, 1e-2);
    }
    // Clockwise seen from in front: (p1 - p0) x (p2 - p1) against the normal.
    cpoint3 turn = CrossProd(p[1] - p[0], p[2] - p[1]);
    EXPECT_LT(turn.x * c.face.normal.x + turn.y * c.face.normal.y + turn.z * c.face.normal.z, 0);
    cpoint3 side = p[1] - p[0];
    EXPECT_NEAR(std::sqrt(side.x * side.x + side.y * side.y + side.z * side.z), 16384, 1e-1);
  }
  BrushFace nan = AxisFace(2, 1, 0);
  nan.normal = cpoint3(std::nanf(""), std::nanf(""), std::nanf(""));
  EXPECT_FALSE(MakeBaseSquare(nan));
  EXPECT_EQ(nan.numPoints, 0);
}

TEST(ClipFaceByPlane, Cases) {
  const cpoint3 x(1, 0, 0);
  std::vector<cpoint3> square = {cpoint3(0, 0, 0), cpoint3(0, 64, 0), cpoint3(64, 64, 0),
                                 cpoint3(64, 0, 0)};
  struct Case {
    const char* what;
    std::vector<cpoint3> in;
    cpoint3 M;
    float E;
    int code;
    std::vector<cpoint3> out;
  } cases[] = {
      {"split through two edges", square, x, 32, ClipSplit,
       {cpoint3(32, 64, 0), cpoint3(64, 64, 0), cpoint3(64, 0, 0), cpoint3(32, 0, 0)}},
      {"split through a vertex and an edge", {cpoint3(0, 0, 0), cpoint3(64, 0, 0), cpoint3(0, 64, 0)},
       cpoint3(1, -1, 0) / std::sqrt(2.0f), 0, ClipSplit,
       {cpoint3(0, 0, 0), cpoint3(64, 0, 0), cpoint3(32, 32, 0)}},
      {"wholly behind", square, x, 99, ClipBehind, square},
      {"wholly in front", square, x, -1, ClipInFront, square},
      {"touching from behind", square, x, 64, ClipBehind, square},
      {"every point on the plane", square, cpoint3(0, 0, 1), 0, ClipOnPlane, square},
      {"no points", {}, x, 0, ClipFailed, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BrushFace f = Polygon(c.in);
    EXPECT_EQ(ClipFaceByPlane(f, c.M, c.E), c.code);
    if (!c.out.empty()) {
      EXPECT_EQ(Points(f), c.out);
    }
  }
}

TEST(ClipFaceByPlane, FailsRatherThanOverflow) {
  // 64 points on a circle, the first at x = 100, its neighbours below 99.6.
  std::vector<cpoint3> circle;
  for (int k = 0; k < 64; ++k) {
    double a = 2 * M_PI * k / 64;
    circle.push_back(cpoint3(float(100 * std::cos(a)), float(100 * std::sin(a)), 0));
  }
  BrushFace f = Polygon(circle);
  EXPECT_EQ(ClipFaceByPlane(f, cpoint3(1, 0, 0), 99.8f), ClipSplit) << "one point and two cuts";
  EXPECT_EQ(f.numPoints, 3);
  // Keeping all but that point needs 63 points and two crossings.
  BrushFace g = Polygon(circle);
  EXPECT_EQ(ClipFaceByPlane(g, cpoint3(-1, 0, 0), -99.8f), ClipFailed);
  BrushFace h = Polygon(circle);
  h.numPoints = 65;  // more than a face holds
  EXPECT_EQ(ClipFaceByPlane(h, cpoint3(1, 0, 0), 0), ClipFailed);

  // Two neighbouring points on the plane while others lie on both sides.
  BrushFace k = Polygon({cpoint3(0, 0, 0), cpoint3(0, 10, 0), cpoint3(5, 20, 0), cpoint3(-5, 20, 0),
                         cpoint3(-5, -5, 0), cpoint3(5, -5, 0)});
  EXPECT_EQ(ClipFaceByPlane(k, cpoint3(1, 0, 0), 0), ClipFailed);
}

TEST(BuildBrushSolid, AxisAlignedBoxGivesSixIntegerQuads) {
  Built b = Build(BoxFaces(-64, 64));
  ASSERT_TRUE(b.ok);
  ASSERT_EQ(b.faces.size(), 6u);
  const cpoint3 normals[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const BrushFace& f = b.faces[i];
    EXPECT_EQ(f.normal, normals[i]) << "faces keep the order of their plane lines";
    EXPECT_EQ(f.status, FaceKept);
    ASSERT_EQ(f.numPoints, 4);
    for (const cpoint3& p : Points(f)) {
      EXPECT_EQ(std::fabs(p.x), 64.0f);
      EXPECT_EQ(std::fabs(p.y), 64.0f);
      EXPECT_EQ(std::fabs(p.z), 64.0f);
    }
    EXPECT_EQ(f.center, normals[i] * 64);
  }
}

TEST(BuildBrushSolid, WhichFacesSurvive) {
  std::vector<BrushFace> repeated = BoxFaces(-8, 8);
  repeated.insert(repeated.begin() + 2, repeated[4]);  // the top plane twice
  std::vector<BrushFace> stray = BoxFaces(-8, 8);
  stray.push_back(AxisFace(0, 1, 100));  // beyond the box: cut away
  // Three planes and one that the others cut away.
  std::vector<BrushFace> wedge = {AxisFace(0, 1, 8), AxisFace(0, -1, -8), AxisFace(1, 1, 8),
                                  AxisFace(0, 1, 100)};
  struct Case {
    const char* what;
    std::vector<BrushFace> faces;
    bool ok;
    size_t kept;
  } cases[] = {
      {"a repeated plane: the later copy stays", repeated, true, 6},
      {"a plane off the solid is dropped", stray, true, 6},
      {"too few faces left", wedge, false, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    Built b = Build(c.faces);
    EXPECT_EQ(b.ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(b.faces.size(), c.kept);
    }
  }
  // The copy that stays is the one met second: the first was marked as lying
  // in its plane.
  Built b = Build(repeated);
  EXPECT_EQ(b.faces[2].normal, cpoint3(0, 1, 0));
  EXPECT_EQ(b.faces[4].normal, cpoint3(0, 0, 1));
}

TEST(BuildBrushSolid, OpenSolidReachesTheBaseSquaresEdges) {
  // Four planes around the z axis and no caps: open along z.
  std::vector<BrushFace> tube = {AxisFace(0, 1, 8), AxisFace(0, -1, -8), AxisFace(1, 1, 8),
                                 AxisFace(1, -1, -8)};
  Built b = Build(tube);
  ASSERT_TRUE(b.ok);
  for (const BrushFace& f : b.faces) {
    for (const cpoint3& p : Points(f)) EXPECT_EQ(std::fabs(p.z), 8192.0f);
  }
}

TEST(BuildBrushSolid, SnapsNearIntegersOnly) {
  struct Case {
    float at;
    float expected;
  } cases[] = {{64.004f, 64}, {-64.004f, -64}, {63.996f, 63.996f}, {-63.996f, -63.996f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    std::vector<BrushFace> faces = BoxFaces(-100, 100);
    // Move the +x (or -x) plane: its normal is exactly along the axis, so
    // the cut lands on c.at itself and snapping alone decides.
    size_t moved = c.at > 0 ? 0 : 1;
    faces[moved] = AxisFace(0, c.at > 0 ? 1 : -1, c.at);
    Built b = Build(faces);
    ASSERT_TRUE(b.ok);
    for (const cpoint3& p : Points(b.faces[moved])) EXPECT_EQ(p.x, c.expected);
  }
}

TEST(BuildBrushSolid, NeighbouringPointsCloserThanATenthAreOne) {
  // A box with a bevel plane of width 0.05 across the +x+y edge: the bevel's
  // polygon has two pairs of points closer than 0.1 and collapses, and the
  // other faces lose the near-duplicate corner it made.
  std::vector<BrushFace> faces = BoxFaces(-8, 8);
  BrushFace bevel;
  float e = 8 - 0.025f;
  MakeBrushFace(bevel, cpoint3(e, 8, 0), cpoint3(8, e, 0), cpoint3(8, e, 4));
  faces.push_back(bevel);
  Built b = Build(faces);
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(b.faces.size(), 6u) << "the sliver face is discarded";
  for (const BrushFace& f : b.faces) {
    for (int k = 0; k < f.numPoints; ++k) {
      const cpoint3& p = f.points[k];
      const cpoint3& q = f.points[(k + 1) % f.numPoints];
      bool same = std::fabs(p.x - q.x) < 0.1 && std::fabs(p.y - q.y) < 0.1 &&
                  std::fabs(p.z - q.z) < 0.1;
      EXPECT_FALSE(same) << p << " " << q;
    }
  }
}

TEST(BuildBrushSolid, CollinearPlanePointsMakeTheBrushFail) {
  std::vector<BrushFace> faces = BoxFaces(-8, 8);
  MakeBrushFace(faces[3], cpoint3(0, 0, 0), cpoint3(1, 1, 1), cpoint3(2, 2, 2));
  Built b = Build(faces);
  EXPECT_FALSE(b.ok);
}
