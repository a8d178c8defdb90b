// The map compiler's rules as the command holds its brushes against them.
// Every expected fate, side count and plane count below was taken from runs
// of the compiler itself (q3map2 2.5.17) on these very brushes, written as
// the plugin writes them.
#include <charconv>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler_rules.h"

namespace tarnwick::mapcheck {

std::ostream& operator<<(std::ostream& out, Fate fate) {
  return out << FateName(fate);
}

}  // namespace tarnwick::mapcheck

namespace {

using namespace tarnwick::mapcheck;
using Brush = std::vector<PlaneLine>;

constexpr double kPi = 3.14159265358979323846;

Point3 Plus(const Point3& a, const Point3& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Point3 Minus(const Point3& a, const Point3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Point3 Times(const Point3& a, double s) {
  return {a.x * s, a.y * s, a.z * s};
}
double Dot(const Point3& a, const Point3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
Point3 Cross(const Point3& a, const Point3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Point3 Unit(const Point3& a) {
  return Times(a, 1 / std::sqrt(Dot(a, a)));
}

// Turned by `degrees` about `axis` through the origin.
Point3 Turned(const Point3& p, double degrees, const Point3& axis) {
  const Point3 k = Unit(axis);
  const double t = degrees * kPi / 180, c = std::cos(t), s = std::sin(t);
  return Plus(Plus(Times(p, c), Times(Cross(k, p), s)), Times(k, Dot(k, p) * (1 - c)));
}

// A coordinate as the plugin's "%f" writes it and the compiler reads it.
double Written(double v) {
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 6).ptr;
  double back = 0;
  std::from_chars(text, end, back);
  return back;
}

PlaneLine Line(const Point3& a, const Point3& b, const Point3& c) {
  const auto w = [](const Point3& p) { return Point3{Written(p.x), Written(p.y), Written(p.z)}; };
  return {{w(a), w(b), w(c)}};
}

// Three points in the order that gives the compiler the outward normal.
PlaneLine Outward(const Point3& a, const Point3& b, const Point3& c, const Point3& out) {
  return Dot(Cross(Minus(a, b), Minus(c, b)), out) < 0 ? Line(c, b, a) : Line(a, b, c);
}

// The plugin's face brush: the triangle, its copy `thickness` along the
// normal (the plugin writes 2), and a side on each edge.
Brush Face(const Point3& v0, const Point3& v1, const Point3& v2, double thickness = 2) {
  const Point3 n = Times(Unit(Cross(Minus(v1, v0), Minus(v2, v0))), thickness);
  const Point3 w0 = Plus(v0, n), w1 = Plus(v1, n), w2 = Plus(v2, n);
  return {Line(v0, v1, v2), Line(w0, w2, w1), Line(v0, w0, w1), Line(v1, w1, w2), Line(v2, w2, w0)};
}

// The face brush of a triangle turned by 37.3 degrees about (1, 2, 3),
// unless it lies along the axes, and moved to `at`.
Brush Placed(Point3 a, Point3 b, Point3 c, bool turned = true, const Point3& at = {}) {
  for (Point3* p : {&a, &b, &c}) *p = Plus(turned ? Turned(*p, 37.3, {1, 2, 3}) : *p, at);
  return Face(a, b, c);
}

Brush Equilateral(double edge, bool turned = true, const Point3& at = {}) {
  return Placed({0, 0, 0}, {edge, 0, 0}, {edge / 2, edge * std::sqrt(3.0) / 2, 0}, turned, at);
}

Brush Box(const Point3& mins, const Point3& maxs) {
  Brush out;
  const double lo[3] = {mins.x, mins.y, mins.z}, hi[3] = {maxs.x, maxs.y, maxs.z};
  for (int axis = 0; axis < 3; ++axis) {
    for (int side = 0; side < 2; ++side) {
      double p[3] = {lo[0], lo[1], lo[2]}, u[3] = {}, v[3] = {}, n[3] = {};
      p[axis] = side ? hi[axis] : lo[axis];
      u[(axis + 1) % 3] = 64;
      v[(axis + 2) % 3] = 64;
      n[axis] = side ? 1 : -1;
      const Point3 a{p[0], p[1], p[2]};
      out.push_back(
          Outward(a, Plus(a, {u[0], u[1], u[2]}), Plus(a, {v[0], v[1], v[2]}), {n[0], n[1], n[2]}));
    }
  }
  return out;
}

// A prism on a regular polygon of `corners` corners about the z axis.
Brush Polygon(int corners, double radius, double height) {
  const auto corner = [&](int i) {
    const double a = 2 * kPi * i / corners;
    return Point3{radius * std::cos(a), radius * std::sin(a), 0};
  };
  const Point3 up{0, 0, height};
  Brush out = {Outward(corner(0), corner(1), corner(2), {0, 0, -1}),
               Outward(Plus(corner(0), up), Plus(corner(1), up), Plus(corner(2), up), {0, 0, 1})};
  for (int i = 0; i < corners; ++i) {
    const Point3 p = corner(i), q = corner(i + 1);
    out.push_back(Outward(p, q, Plus(p, up), Cross(Minus(q, p), {0, 0, 1})));
  }
  return out;
}

// A turned face brush with `extra` planes tangent to a sphere of radius
// 500 about it, none of which cuts it: sides that only the side count sees.
Brush WithFarPlanes(int extra) {
  Brush out = Equilateral(8);
  for (int i = 0; i < extra; ++i) {
    const double z = 1 - 2 * (i + 0.5) / extra, r = std::sqrt(1 - z * z), phi = i * 2.399963;
    const Point3 n = Unit({r * std::cos(phi) + 0.013, r * std::sin(phi) + 0.007, z + 0.011});
    const Point3 p = Times(n, 500), u = Unit(Cross(n, {0.3, 0.5, 0.7})), v = Cross(n, u);
    out.push_back(Outward(p, Plus(p, Times(u, 10)), Plus(p, Times(v, 10)), n));
  }
  return out;
}

Brush Without(Brush b, size_t line) {
  b.erase(b.begin() + static_cast<std::ptrdiff_t>(line));
  return b;
}

Brush WithCollinear(Brush b, size_t line) {
  b[line] = Line({0, 0, 0}, {1, 1, 1}, {2, 2, 2});
  return b;
}

Brush WithRepeat(Brush b, size_t line) {
  b.push_back(b[line]);
  return b;
}

struct FateCase {
  const char* what;
  Brush brush;
  Fate fate;
  int sides = -1;        // -1: not checked
  int mostCorners = -1;  // -1: not checked
};

const FateCase kFateCases[] = {
    {"a 64-unit box", Box({0, 0, 0}, {64, 64, 64}), Fate::kRead, 6, 4},
    {"a box up to x = 65536", Box({65472, 0, 0}, {65536, 64, 64}), Fate::kRead, 6},
    {"a box up to x = 65600", Box({65500, 0, 0}, {65600, 64, 64}), Fate::kOutOfBounds},
    {"edges of 0.05", Equilateral(0.05), Fate::kTooSmall},
    {"edges of 0.09", Equilateral(0.09), Fate::kTooSmall},
    {"edges of 0.11", Equilateral(0.11), Fate::kRead, 11},
    {"edges of 0.1 along the axes", Equilateral(0.1, false), Fate::kRead, 8},
    {"edges of 0.1 turned", Equilateral(0.1), Fate::kRead, 11},
    {"edges of 0.05 far out", Equilateral(0.05, true, {1000, 700, 300}), Fate::kTooSmall},
    {"one edge of 0.02: its caps weld away, its sides hold it",
     Face({0, 0, 0}, {8, 0, 0}, {8, 0.02, 0}), Fate::kRead, 7},
    {"a sliver of legs 10 on an edge of 0.0005: two sides one plane both ways",
     Placed({0, 0, 0}, {10, 0, 0}, {10, 0.0005, 0}), Fate::kMirrored},
    {"0.005 thick", Face({0, 0, 0}, {8, 0, 0}, {3, 6, 0}, 0.005), Fate::kMirrored},
    {"0.006 thick", Face({0, 0, 0}, {8, 0, 0}, {3, 6, 0}, 0.006), Fate::kRead},
    {"a 63-gon prism", Polygon(63, 256, 16), Fate::kRead, 68, 63},
    {"a 64-gon prism", Polygon(64, 256, 16), Fate::kStopsCompiler},
    {"301 plane lines", Polygon(299, 2048, 16), Fate::kStopsCompiler, 301},
    {"300 sides with its bevels", WithFarPlanes(277), Fate::kRead, 300},
    {"301 sides with its bevels", WithFarPlanes(278), Fate::kStopsCompiler, 301},
    {"three points on a line first", WithCollinear(Equilateral(8), 0), Fate::kStopsCompiler},
    {"three points on a line for a side", WithCollinear(Equilateral(8), 3), Fate::kOpen},
    {"a side written twice", WithRepeat(Equilateral(8), 2), Fate::kRead},
    {"a side left out", Without(Equilateral(8), 3), Fate::kOutOfBounds},
};

TEST(ReadAsCompiler, FatesTheCompilerGives) {
  for (const FateCase& c : kFateCases) {
    SCOPED_TRACE(c.what);
    const BrushVerdict v = ReadAsCompiler(c.brush);
    EXPECT_EQ(v.fate, c.fate);
    if (c.sides >= 0) {
      EXPECT_EQ(v.sides, c.sides);
    }
    if (c.mostCorners >= 0) {
      EXPECT_EQ(v.mostCorners, c.mostCorners);
    }
  }
}

void ExpectNear(const Point3& got, const Point3& want, double eps) {
  EXPECT_NEAR(got.x, want.x, eps);
  EXPECT_NEAR(got.y, want.y, eps);
  EXPECT_NEAR(got.z, want.z, eps);
}

// Scaled up, the face brush's triangle grows and its copy stays 2 units
// along the normal: each side line (V, W, ...) has the corner V first and
// its copy W second.
TEST(Scaled, FaceBrushKeepsItsThickness) {
  constexpr double kEps = 3e-6;  // three roundings to six decimals
  const Brush tiny = Equilateral(0.05);
  const Brush big = Scaled(tiny, 8);
  ASSERT_EQ(big.size(), tiny.size());
  for (size_t side = 2; side < 5; ++side) {
    SCOPED_TRACE(side);
    const Point3 &v = tiny[side].points[0], &w = tiny[side].points[1];
    const Point3 &sv = big[side].points[0], &sw = big[side].points[1];
    ExpectNear(sv, Times(v, 8), kEps);
    ExpectNear(Minus(sw, sv), Minus(w, v), kEps);
  }
  // Still the plugin's face brush: scaled again, it keeps its thickness.
  const Brush bigger = Scaled(big, 2);
  ExpectNear(Minus(bigger[2].points[1], bigger[2].points[0]),
             Minus(tiny[2].points[1], tiny[2].points[0]), kEps);
}

TEST(Scaled, AnyOtherBrushScalesWhole) {
  const Brush box = Box({1, 2, 3}, {5, 7, 11});
  const Brush big = Scaled(box, 4);
  ASSERT_EQ(big.size(), box.size());
  for (size_t line = 0; line < box.size(); ++line) {
    for (size_t k = 0; k < 3; ++k) {
      EXPECT_DOUBLE_EQ(big[line].points[k].x, 4 * box[line].points[k].x);
      EXPECT_DOUBLE_EQ(big[line].points[k].y, 4 * box[line].points[k].y);
      EXPECT_DOUBLE_EQ(big[line].points[k].z, 4 * box[line].points[k].z);
    }
  }
}

struct ScaleCase {
  const char* what;
  Brush brush;
  double scale;
};

const ScaleCase kScaleCases[] = {
    {"edges of 0.05", Equilateral(0.05), 2},
    {"edges of 0.02", Equilateral(0.02), 8},
    {"edges of 0.05 along the axes: doubled from six decimals, a hair under 0.1",
     Equilateral(0.05, false), 4},
    {"a box already read", Box({0, 0, 0}, {64, 64, 64}), 2},
    {"a box past the world's edge", Box({65500, 0, 0}, {65600, 64, 64}), 0},
};

TEST(KeepingScale, LeastPowerOfTwo) {
  for (const ScaleCase& c : kScaleCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(KeepingScale(c.brush), c.scale);
  }
}

// A sheet of face brushes: `cells` by `cells` quads of `cell` units on a
// gentle wave, two triangles each, turned.
std::vector<Brush> Sheet(int cells, double cell) {
  const auto at = [&](int i, int j) {
    const Point3 p{i * cell, j * cell, cell * (2 * std::sin(i * 0.37) * std::cos(j * 0.29))};
    return Turned(p, 21, {1, 1, 3});
  };
  std::vector<Brush> out;
  for (int i = 0; i < cells; ++i) {
    for (int j = 0; j < cells; ++j) {
      out.push_back(Face(at(i, j), at(i + 1, j), at(i + 1, j + 1)));
      out.push_back(Face(at(i, j), at(i + 1, j + 1), at(i, j + 1)));
    }
  }
  return out;
}

struct TallyCase {
  const char* what;
  std::vector<Brush> brushes;
  std::int64_t read, planeEntries;
};

const TallyCase kTallyCases[] = {
    {"one box", {Box({0, 0, 0}, {64, 64, 64})}, 1, 12},
    {"a sheet of 16-unit cells", Sheet(30, 16), 1800, 72724},
    {"a sheet of 0.07-unit cells, some welded away", Sheet(30, 0.07), 1427, 20568},
};

TEST(MapTally, PlanesAndBrushesAsTheCompilerCounts) {
  for (const TallyCase& c : kTallyCases) {
    SCOPED_TRACE(c.what);
    MapTally added, read;
    std::int64_t readAlone = 0, readInTurn = 0;
    for (const Brush& b : c.brushes) {
      const BrushVerdict v = ReadAsCompiler(b);
      added.Add(b, v);
      readAlone += v.fate == Fate::kRead;
      readInTurn += read.Read(b).fate == Fate::kRead;
    }
    EXPECT_EQ(readInTurn, c.read);
    EXPECT_EQ(read.brushes, c.read);
    EXPECT_EQ(read.planeEntries, c.planeEntries);
    EXPECT_EQ(added.planeEntries, c.planeEntries);
    EXPECT_EQ(added.brushes, readAlone);
    EXPECT_TRUE(read.Passed().empty());
  }
}

// Tiny face brushes each turned its own way: all but one dropped, and
// every one's ten plane entries stay in the map's table.
Brush TinyTurned(int i) {
  const double z = 1 - 2 * (i + 0.5) / 110000, r = std::sqrt(1 - z * z), phi = i * 2.399963;
  const Point3 axis{r * std::cos(phi), r * std::sin(phi), z};
  const Point3 at{(i % 97) * 7.3, (i / 97 % 89) * 6.1, (i / (97 * 89)) * 5.9};
  Point3 p[3] = {{0, 0, 0}, {0.05, 0, 0}, {0.025, 0.0433, 0}};
  for (Point3& q : p) q = Plus(Turned(q, i * 0.61, axis), at);
  return Face(p[0], p[1], p[2]);
}

TEST(MapTally, PassesMaxMapPlanes) {
  MapTally tally;
  constexpr int kFits = 104857;  // every one of the 1,048,576 entries
  for (int i = 0; i < kFits; ++i) tally.Read(TinyTurned(i));
  EXPECT_EQ(tally.planeEntries, 1048576);
  EXPECT_TRUE(tally.Passed().empty());
  tally.Read(TinyTurned(kFits));
  const std::vector<MapTally::Limit> passed = tally.Passed();
  ASSERT_EQ(passed.size(), 1u);
  EXPECT_EQ(passed[0].name, "MAX_MAP_PLANES");
  EXPECT_EQ(passed[0].most, 0x100000);
  EXPECT_EQ(passed[0].figure, 1048586);
  EXPECT_EQ(tally.brushes, 1);
}

// A floor box and `strips` boxes side by side along its top front edge,
// 3.5 units wide, standing on it; `buried` puts them inside one block.
std::vector<Brush> FloorAndStrips(int strips, bool buried = false) {
  std::vector<Brush> map{Box({0, 0, -8}, {256, 64, 0})};
  if (buried) map.push_back(Box({0, -8, 0}, {256, 0, 8}));
  for (int i = 0; i < strips; ++i) {
    const double x = 4 + 3.5 * i;
    map.push_back(Box({x, -8, 0}, {x + 3.5, 0, 8}));
  }
  return map;
}

TEST(MapTally, ForeseesTheTJunctionStepOnTheFacesDrawn) {
  struct Case {
    const char* what;
    std::vector<Brush> map;
    std::int64_t corners;  // 0: no limit passed or in reach
    bool surely;           // past the limit by the forecast alone
  };
  const Case cases[] = {
      {"10 strips: 15 corners, out of reach", FloorAndStrips(10), 0, false},
      {"22 strips: 27 corners, which the compiler's splits may take past 63", FloorAndStrips(22),
       27, false},
      {"70 strips: 75 corners", FloorAndStrips(70), 75, true},
      {"70 strips inside a block, their faces culled", FloorAndStrips(70, true), 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MapTally tally;
    for (const Brush& b : c.map) ASSERT_EQ(tally.Read(b).fate, Fate::kRead);
    const std::vector<MapTally::Limit> passed = tally.Passed();
    if (c.corners == 0) {
      EXPECT_TRUE(passed.empty());
      continue;
    }
    ASSERT_EQ(passed.size(), 1u);
    EXPECT_EQ(passed[0].name, "MAX_POINTS_ON_WINDING");
    EXPECT_EQ(passed[0].figure, c.corners);
    EXPECT_EQ(passed[0].figure > passed[0].most, c.surely);
    EXPECT_EQ(passed[0].remedy.empty(), false);
  }
}

}  // namespace
