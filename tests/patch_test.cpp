// Patches made into triangles, held against the Bezier surface evaluated
// here on its own: every point of the surface within the tolerance of the
// triangles, texture coordinates kept at the control points the surface
// passes through, two patches meeting on one polyline, and bad grids.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "patch_mesh.h"

namespace {

using namespace tarnwick::patch;
using P3 = std::array<double, 3>;

constexpr double kPi = 3.14159265358979323846;

ControlGrid GridOf(int rows, int columns, const std::vector<ControlPoint>& points) {
  ControlGrid g;
  g.rows = rows;
  g.columns = columns;
  g.points = points;
  return g;
}

// A half pipe: 5 columns round half a circle of radius r (two quarter arcs),
// 3 rows along y, 256 long; texture coordinates follow the grid.
ControlGrid HalfPipe(double r, double length = 256) {
  const double xs[5][2] = {{-r, 0}, {-r, r}, {0, r}, {r, r}, {r, 0}};  // (x, z)
  std::vector<ControlPoint> points;
  for (int row = 0; row < 3; ++row) {
    for (int c = 0; c < 5; ++c) {
      points.push_back({xs[c][0], row * length / 2, xs[c][1], c / 4.0, row / 2.0});
    }
  }
  return GridOf(3, 5, points);
}

// A 3 x 3 bump: flat border at z 0, the middle point raised.
ControlGrid Bump(double height, double x0 = 0) {
  std::vector<ControlPoint> points;
  for (int row = 0; row < 3; ++row) {
    for (int c = 0; c < 3; ++c) {
      points.push_back(
          {x0 + c * 64.0, row * 64.0, row == 1 && c == 1 ? height : 0.0, c / 2.0, row / 2.0});
    }
  }
  return GridOf(3, 3, points);
}

// The surface at (u, v) of the whole grid, by the Bernstein sums.
P3 SurfaceAt(const ControlGrid& g, double u, double v, double* s = nullptr, double* t = nullptr) {
  const int pc = (g.columns - 1) / 2, pr = (g.rows - 1) / 2;
  const int J = std::min(int(u * pc), pc - 1), I = std::min(int(v * pr), pr - 1);
  const double lu = u * pc - J, lv = v * pr - I;
  const double bu[3] = {(1 - lu) * (1 - lu), 2 * lu * (1 - lu), lu * lu};
  const double bv[3] = {(1 - lv) * (1 - lv), 2 * lv * (1 - lv), lv * lv};
  P3 p{0, 0, 0};
  double ss = 0, tt = 0;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const ControlPoint& c = g.At(2 * I + i, 2 * J + j);
      const double w = bv[i] * bu[j];
      p = {p[0] + w * c.x, p[1] + w * c.y, p[2] + w * c.z};
      ss += w * c.s;
      tt += w * c.t;
    }
  }
  if (s) *s = ss;
  if (t) *t = tt;
  return p;
}

P3 Sub(const P3& a, const P3& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
double Dot(const P3& a, const P3& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
P3 Cross(const P3& a, const P3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The distance from p to the triangle abc.
double ToTriangle(const P3& p, const P3& a, const P3& b, const P3& c) {
  const P3 n = Cross(Sub(b, a), Sub(c, a));
  const double nn = Dot(n, n);
  // Inside the prism over the triangle: the distance to its plane.
  const P3 ap = Sub(p, a);
  const double d = Dot(ap, n) / nn;
  const P3 q = Sub(p, {n[0] * d, n[1] * d, n[2] * d});
  const auto inside = [&](const P3& x, const P3& y) {
    return Dot(Cross(Sub(y, x), Sub(q, x)), n) >= 0;
  };
  if (inside(a, b) && inside(b, c) && inside(c, a)) return std::fabs(d) * std::sqrt(nn);
  const auto toSegment = [&](const P3& x, const P3& y) {
    const P3 e = Sub(y, x);
    const double f = std::clamp(Dot(Sub(p, x), e) / Dot(e, e), 0.0, 1.0);
    const P3 r = Sub(p, {x[0] + f * e[0], x[1] + f * e[1], x[2] + f * e[2]});
    return std::sqrt(Dot(r, r));
  };
  return std::min({toSegment(a, b), toSegment(b, c), toSegment(c, a)});
}

// The farthest that a 41 x 41 sampling of the surface lies from the mesh.
double FarthestSample(const ControlGrid& g, const Mesh& m) {
  double farthest = 0;
  for (int a = 0; a <= 40; ++a) {
    for (int b = 0; b <= 40; ++b) {
      const P3 p = SurfaceAt(g, a / 40.0, b / 40.0);
      double nearest = std::numeric_limits<double>::infinity();
      for (const auto& t : m.triangles) {
        nearest =
            std::min(nearest, ToTriangle(p, m.vertices[t[0]].position, m.vertices[t[1]].position,
                                         m.vertices[t[2]].position));
      }
      farthest = std::max(farthest, nearest);
    }
  }
  return farthest;
}

TEST(PatchTessellation, EveryPointOfTheSurfaceLiesWithinTheTolerance) {
  struct Case {
    const char* what;
    ControlGrid grid;
    double tolerance;
  };
  const Case cases[] = {
      {"a half pipe of radius 64", HalfPipe(64), 1.0},
      {"a half pipe of radius 64, finer", HalfPipe(64), 0.1},
      {"a half pipe of radius 512, coarser", HalfPipe(512), 4.0},
      {"a bump 48 high", Bump(48), 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Tessellation t = Tessellate(c.grid, c.tolerance);
    ASSERT_TRUE(t.fault.empty()) << t.fault;
    EXPECT_LE(FarthestSample(c.grid, t.mesh), c.tolerance * 1.0001);
    // Every normal is a unit vector on the side the triangles face.
    for (const auto& tri : t.mesh.triangles) {
      const P3 n = Cross(Sub(t.mesh.vertices[tri[1]].position, t.mesh.vertices[tri[0]].position),
                         Sub(t.mesh.vertices[tri[2]].position, t.mesh.vertices[tri[0]].position));
      for (const std::uint32_t v : tri) {
        const P3& vn = t.mesh.vertices[v].normal;
        EXPECT_NEAR(std::sqrt(Dot(vn, vn)), 1.0, 1e-9);
        EXPECT_GT(Dot(vn, n), 0.0);
      }
    }
  }
}

TEST(PatchTessellation, AStraightDirectionIsOneStepAndACurvedOneIsCutFiner) {
  // The pipe is straight along y: two rows of vertices however fine the
  // arc. A flat 3 x 3 patch is two triangles.
  const Tessellation coarse = Tessellate(HalfPipe(64), 1.0), fine = Tessellate(HalfPipe(64), 0.1);
  ASSERT_TRUE(coarse.fault.empty() && fine.fault.empty());
  const auto rowsOf = [](const Mesh& m) {
    std::vector<double> ys;
    for (const Vertex& v : m.vertices) ys.push_back(v.position[1]);
    std::sort(ys.begin(), ys.end());
    return std::unique(ys.begin(), ys.end()) - ys.begin();
  };
  EXPECT_EQ(rowsOf(coarse.mesh), 2);
  EXPECT_EQ(rowsOf(fine.mesh), 2);
  EXPECT_GT(fine.mesh.triangles.size(), coarse.mesh.triangles.size());
  const Tessellation flat = Tessellate(Bump(0), 1.0);
  ASSERT_TRUE(flat.fault.empty());
  EXPECT_EQ(flat.mesh.triangles.size(), 2u);
  EXPECT_EQ(flat.mesh.vertices.size(), 4u);
}

TEST(PatchTessellation, KeepsTheTextureCoordinatesOfTheControlPointsOnTheSurface) {
  // The surface passes through the control points of even row and column:
  // the vertex there carries that point's own s and t.
  const ControlGrid pipe = HalfPipe(64);
  const Tessellation t = Tessellate(pipe, 1.0);
  for (int row = 0; row < pipe.rows; row += 2) {
    for (int c = 0; c < pipe.columns; c += 2) {
      const ControlPoint& cp = pipe.At(row, c);
      const auto at =
          std::find_if(t.mesh.vertices.begin(), t.mesh.vertices.end(), [&](const Vertex& v) {
            return std::fabs(v.position[0] - cp.x) < 1e-9 &&
                   std::fabs(v.position[1] - cp.y) < 1e-9 && std::fabs(v.position[2] - cp.z) < 1e-9;
          });
      ASSERT_NE(at, t.mesh.vertices.end()) << row << " " << c;
      EXPECT_NEAR(at->s, cp.s, 1e-12);
      EXPECT_NEAR(at->t, cp.t, 1e-12);
    }
  }
  // Between them, s and t are the surface's blend at the vertex: the
  // pipe's middle row at half its length, halfway round.
  double s = 0, tt = 0;
  const P3 mid = SurfaceAt(pipe, 0.5, 0.5, &s, &tt);
  const auto at =
      std::find_if(t.mesh.vertices.begin(), t.mesh.vertices.end(), [&](const Vertex& v) {
        return std::fabs(v.position[0] - mid[0]) < 1e-9 &&
               std::fabs(v.position[2] - mid[2]) < 1e-9 && std::fabs(v.position[1]) < 1e-9;
      });
  ASSERT_NE(at, t.mesh.vertices.end());
  EXPECT_NEAR(at->s, s, 1e-12);
}

// The farthest a point of one seam lies from the polyline of the other.
double SeamGap(const std::vector<P3>& from, const std::vector<P3>& polyline) {
  double gap = 0;
  for (const P3& p : from) {
    double nearest = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i + 1 < polyline.size(); ++i) {
      const P3 e = Sub(polyline[i + 1], polyline[i]);
      const double f = std::clamp(Dot(Sub(p, polyline[i]), e) / Dot(e, e), 0.0, 1.0);
      const P3 r =
          Sub(p, {polyline[i][0] + f * e[0], polyline[i][1] + f * e[1], polyline[i][2] + f * e[2]});
      nearest = std::min(nearest, std::sqrt(Dot(r, r)));
    }
    gap = std::max(gap, nearest);
  }
  return gap;
}

TEST(PatchTessellation, TwoPatchesSharingABorderMeetWithoutACrack) {
  // Bumps beside one another, sharing the column x = 128 (raised in the
  // middle by `border`): the second far steeper inside, so cut finer, and
  // also read from the other end, its rows reversed.
  const auto bumps = [](double inside, double border, double x0) {
    ControlGrid g = Bump(inside, x0);
    g.points[x0 == 0 ? 5 : 3].z = border;
    return g;
  };
  for (const double border : {0.0, 30.0}) {
    SCOPED_TRACE(border);
    const ControlGrid gentle = bumps(4, border, 0), steep = bumps(60, border, 128);
    ControlGrid reversed = steep;
    for (int row = 0; row < 3; ++row) {
      for (int c = 0; c < 3; ++c) reversed.points[size_t(row * 3 + c)] = steep.At(2 - row, c);
    }
    const auto seam = [](const Mesh& m) {
      std::vector<P3> on;
      for (const Vertex& v : m.vertices) {
        if (v.position[0] == 128.0) on.push_back(v.position);
      }
      std::sort(on.begin(), on.end(), [](const P3& a, const P3& b) { return a[1] < b[1]; });
      return on;
    };
    const Tessellation a = Tessellate(gentle), b = Tessellate(steep), c = Tessellate(reversed);
    ASSERT_TRUE(a.fault.empty() && b.fault.empty() && c.fault.empty());
    EXPECT_GT(b.mesh.vertices.size(), a.mesh.vertices.size());
    for (const Mesh* other : {&b.mesh, &c.mesh}) {
      EXPECT_LE(SeamGap(seam(a.mesh), seam(*other)), 1e-9);
      EXPECT_LE(SeamGap(seam(*other), seam(a.mesh)), 1e-9);
    }
    EXPECT_GE(seam(a.mesh).size(), border == 0 ? 2u : 5u);
  }
}

TEST(PatchTessellation, BadGridsGiveNoMeshAndSayWhy) {
  const ControlGrid good = Bump(8);
  ControlGrid even = good, nan = good, line = good, point = good, short_ = good;
  even.rows = 2;
  even.points.resize(6);
  short_.points.pop_back();
  nan.points[4].z = std::numeric_limits<double>::quiet_NaN();
  for (int k = 0; k < 9; ++k) line.points[size_t(k)] = {k * 8.0, k * 4.0, 0, 0, 0};
  for (ControlPoint& p : point.points) p = {5, 5, 5, 0, 0};
  const struct {
    const char* what;
    const ControlGrid& grid;
    const char* fault;
  } cases[] = {
      {"two rows", even, "its grid of 2 x 3 is not of odd counts of 3 or more"},
      {"a point missing", short_, "its grid holds 8 points, not 9"},
      {"not a number", nan, "a control point is not a finite number"},
      {"on a line", line, "its control points lie on one line"},
      {"at one point", point, "its control points lie on one line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Tessellation t = Tessellate(c.grid);
    EXPECT_EQ(t.fault, c.fault);
    EXPECT_TRUE(t.mesh.triangles.empty());
  }
}

}  // namespace
