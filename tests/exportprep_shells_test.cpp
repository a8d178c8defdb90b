// A mesh cut into its shells: boxes alone, apart, stacked face to face,
// touching at edges only, written with vertices of every triangle's own; a
// concave solid, one touching itself, an open box, stray triangles, a
// wedge, and overlapping boxes, also with faces in one plane facing one way
// and a box's vertices its own. Each is laid out on the grid and again
// turned and moved far out, where float rounding leaves the shared faces
// of touching solids only nearly in one plane.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "shells.h"

namespace {

using tarnwick::exportprep::PartShells;
using tarnwick::exportprep::ShellParts;

struct P {
  double x = 0, y = 0, z = 0;
};

// Turned about x, then y, then z, then moved.
struct Placement {
  std::string name;
  std::array<double, 3> degrees{0, 0, 0};
  P offset;

  P Apply(P p) const {
    const double k = std::numbers::pi / 180;
    const double a = degrees[0] * k, b = degrees[1] * k, c = degrees[2] * k;
    p = {p.x, p.y * std::cos(a) - p.z * std::sin(a), p.y * std::sin(a) + p.z * std::cos(a)};
    p = {p.x * std::cos(b) + p.z * std::sin(b), p.y, -p.x * std::sin(b) + p.z * std::cos(b)};
    p = {p.x * std::cos(c) - p.y * std::sin(c), p.x * std::sin(c) + p.y * std::cos(c), p.z};
    return {p.x + offset.x, p.y + offset.y, p.z + offset.z};
  }
};

// Shared: one vertex per place, as an OBJ file writes them. Per solid: one
// vertex per place within each solid (Soup::Solid), as the import's glTF
// writes a brush's corners, so that overlapping solids have their own at
// the same places. Own: three vertices per triangle, each moved by up to
// kJitter on every axis, so that only the weld makes them one; far out,
// float rounding moves them as much again.
enum class Corners { kShared, kPerSolid, kOwn };
constexpr double kJitter = 0.0001;
constexpr double kWeld = 0.002;

class Soup {
 public:
  Soup(Corners corners, Placement placement)
      : corners_(corners), placement_(std::move(placement)) {}

  // The solid the vertices that follow are of, for Corners::kPerSolid.
  void Solid(int solid) { solid_ = solid; }

  int Vertex(P p) {
    const auto key = std::make_tuple(corners_ == Corners::kPerSolid ? solid_ : 0, p.x, p.y, p.z);
    if (corners_ != Corners::kOwn) {
      const auto it = shared_.find(key);
      if (it != shared_.end()) return it->second;
    } else {
      p = {p.x + Jitter(), p.y + Jitter(), p.z + Jitter()};
    }
    const P q = placement_.Apply(p);
    const int v = static_cast<int>(positions.size() / 3);
    positions.insert(positions.end(),
                     {static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z)});
    if (corners_ != Corners::kOwn) shared_[key] = v;
    return v;
  }
  int Triangle(P a, P b, P c) { return RawTriangle(Vertex(a), Vertex(b), Vertex(c)); }
  int RawTriangle(int a, int b, int c) {
    triangles.insert(triangles.end(), {a, b, c});
    return static_cast<int>(triangles.size() / 3) - 1;
  }

  std::vector<float> positions;
  std::vector<int> triangles;

 private:
  double Jitter() {
    seed_ = seed_ * 6364136223846793005u + 1442695040888963407u;
    return kJitter * (static_cast<double>(seed_ >> 11) / 9007199254740992.0 * 2 - 1);
  }

  Corners corners_;
  Placement placement_;
  std::map<std::tuple<int, double, double, double>, int> shared_;
  int solid_ = 0;
  unsigned long long seed_ = 1;
};

using Polygon = std::vector<std::array<double, 2>>;

// The polygon (counter-clockwise seen from +z) from z0 up to z1, wound as
// the host winds faces: normals into the solid. Bottom and top are fans
// from the corners given; the top is left out when asked. The faces'
// vertices are of the solids given, bottom, top, then the sides from the
// polygon's first edge on, when there are any (Corners::kPerSolid).
std::vector<int> Prism(Soup& soup, const Polygon& polygon, double z0, double z1, int bottomFan = 0,
                       int topFan = 0, bool withTop = true, const std::vector<int>& solids = {}) {
  const int n = static_cast<int>(polygon.size());
  auto at = [&](int i, double z) {
    const auto& c = polygon[static_cast<size_t>(((i % n) + n) % n)];
    return P{c[0], c[1], z};
  };
  auto face = [&](size_t f) {
    if (f < solids.size()) soup.Solid(solids[f]);
  };
  std::vector<int> tris;
  face(0);
  for (int i = 1; i + 1 < n; ++i) {
    tris.push_back(
        soup.Triangle(at(bottomFan, z0), at(bottomFan + i, z0), at(bottomFan + i + 1, z0)));
  }
  face(1);
  for (int i = 1; i + 1 < n && withTop; ++i) {
    tris.push_back(soup.Triangle(at(topFan, z1), at(topFan + i + 1, z1), at(topFan + i, z1)));
  }
  for (int i = 0; i < n; ++i) {
    face(2 + static_cast<size_t>(i));
    tris.push_back(soup.Triangle(at(i, z0), at(i + 1, z1), at(i + 1, z0)));
    tris.push_back(soup.Triangle(at(i, z0), at(i, z1), at(i + 1, z1)));
  }
  return tris;
}

// The boundary of unit cells of a grid, wound as the host winds faces: the
// faces between two filled cells left out.
std::vector<int> Cells(Soup& soup, const std::vector<std::array<int, 3>>& cells) {
  std::vector<int> tris;
  for (const auto& cell : cells) {
    for (size_t axis = 0; axis < 3; ++axis) {
      for (int side : {-1, 1}) {
        auto beside = cell;
        beside[axis] += side;
        if (std::find(cells.begin(), cells.end(), beside) != cells.end()) continue;
        // Corners base, +u, +u+w, +w, where u x w points along the axis.
        std::array<double, 3> base = {double(cell[0]), double(cell[1]), double(cell[2])};
        if (side > 0) base[axis] += 1;
        auto corner = [&](int du, int dw) {
          std::array<double, 3> c = base;
          c[(axis + 1) % 3] += du;
          c[(axis + 2) % 3] += dw;
          return P{c[0], c[1], c[2]};
        };
        const P p0 = corner(0, 0), p1 = corner(1, 0), p2 = corner(1, 1), p3 = corner(0, 1);
        if (side > 0) {
          tris.push_back(soup.Triangle(p0, p2, p1));
          tris.push_back(soup.Triangle(p0, p3, p2));
        } else {
          tris.push_back(soup.Triangle(p0, p1, p2));
          tris.push_back(soup.Triangle(p0, p2, p3));
        }
      }
    }
  }
  return tris;
}

Polygon Square(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

struct ExpectedShell {
  std::vector<int> triangles;
  bool closed;
  bool convex;
};

struct Case {
  std::string name;
  Corners corners;
  std::function<std::vector<ExpectedShell>(Soup&)> build;
  int welded;
  int degenerate = 0;
};

ExpectedShell ConvexSolid(std::vector<int> triangles) {
  return {std::move(triangles), true, true};
}

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"one box", Corners::kShared,
       [](Soup& s) { return std::vector{ConvexSolid(Prism(s, Square(0, 0, 1, 1), 0, 1))}; }, 8},
      {"two boxes apart", Corners::kShared,
       [](Soup& s) {
         return std::vector{ConvexSolid(Prism(s, Square(0, 0, 1, 1), 0, 1)),
                            ConvexSolid(Prism(s, Square(3, 0, 4, 2), 0, 1))};
       },
       16},
      // The faces between them are the same two triangles wound both ways.
      {"stacked, one triangulation", Corners::kShared,
       [](Soup& s) {
         return std::vector{ConvexSolid(Prism(s, Square(0, 0, 2, 1), 0, 1)),
                            ConvexSolid(Prism(s, Square(0, 0, 2, 1), 1, 3))};
       },
       12},
      {"stacked, two triangulations", Corners::kShared,
       [](Soup& s) {
         return std::vector{ConvexSolid(Prism(s, Square(0, 0, 2, 1), 0, 1, 0, 0)),
                            ConvexSolid(Prism(s, Square(0, 0, 2, 1), 1, 3, 1, 0))};
       },
       12},
      // Each edge between two boxes is met by four triangles.
      {"three boxes corner to corner", Corners::kShared,
       [](Soup& s) {
         return std::vector{ConvexSolid(Prism(s, Square(0, 0, 1, 1), 0, 1)),
                            ConvexSolid(Prism(s, Square(1, 1, 2, 2), 0, 1)),
                            ConvexSolid(Prism(s, Square(2, 0, 3, 1), 0, 1))};
       },
       20},
      // A sliver whose two corners weld into one, and a corner that is no
      // vertex: both dropped and counted.
      {"box with a vertex per triangle corner", Corners::kOwn,
       [](Soup& s) {
         std::vector shells{ConvexSolid(Prism(s, Square(0, 0, 1, 1), 0, 1))};
         s.Triangle({0, 0, 0}, {0.0001, 0, 0}, {1, 1, 0});
         s.RawTriangle(0, 1, 1000);
         return shells;
       },
       8, 2},
      {"L-shaped solid", Corners::kShared,
       [](Soup& s) {
         const Polygon l = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
         return std::vector{ExpectedShell{Prism(s, l, 0, 1, 3, 3), true, false}};
       },
       12},
      // Cells (0, 0, 0) and (1, 1, 0) touch along an edge, and are one solid
      // through the cells above them: four of its triangles meet there.
      {"solid touching itself along an edge", Corners::kShared,
       [](Soup& s) {
         return std::vector{ExpectedShell{
             Cells(s, {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {1, 1, 0}}), false, false}};
       },
       23},
      {"box without its top", Corners::kShared,
       [](Soup& s) {
         return std::vector{
             ExpectedShell{Prism(s, Square(0, 0, 1, 1), 0, 1, 0, 0, false), false, false}};
       },
       8},
      // The stray triangle stands out from one of the box's edges.
      {"box and a stray triangle", Corners::kShared,
       [](Soup& s) {
         std::vector shells{ConvexSolid(Prism(s, Square(0, 0, 1, 1), 0, 1))};
         shells.push_back({{s.Triangle({1, 0, 0}, {1, 0, 1}, {2, -1, 0.5})}, false, false});
         return shells;
       },
       9},
      // Overlapping solids: faces in one plane facing one way, or a triangle
      // within a solid's wedge, where the angles alone cannot pair them.
      {"box within a box, sharing an edge", Corners::kShared,
       [](Soup& s) {
         return std::vector{ConvexSolid(Prism(s, Square(0, 0, 1, 1), 0, 1)),
                            ConvexSolid(Prism(s, Square(0, 0, 1, 3), 0, 2))};
       },
       14},
      {"two copies of one box", Corners::kShared,
       [](Soup& s) {
         return std::vector{ConvexSolid(Prism(s, Square(0, 0, 1, 1), 0, 1)),
                            ConvexSolid(Prism(s, Square(0, 0, 1, 1), 0, 1))};
       },
       8},
      // Their tops in one plane facing one way, and their sides there too: at
      // every edge of the top only the vertices of each box's own tell which
      // top is whose. The box's top comes after the other box, as a file
      // grouped by material writes it.
      {"box within a taller one, tops in one plane, corners per box", Corners::kPerSolid,
       [](Soup& s) {
         std::vector<int> box = Prism(s, Square(0, 0, 1, 1), 0, 1, 0, 0, false);
         s.Solid(1);
         const std::vector<int> taller = Prism(s, Square(0, 0, 1, 1), -1, 1, 0, 1);
         s.Solid(0);
         box.push_back(s.Triangle({0, 0, 1}, {1, 1, 1}, {1, 0, 1}));
         box.push_back(s.Triangle({0, 0, 1}, {0, 1, 1}, {1, 1, 1}));
         return std::vector{ConvexSolid(box), ConvexSolid(taller)};
       },
       12},
      // As a glTF file of the import has them: a brush's faces share its
      // vertices only in part, here the taller box's top with one side, and
      // only that edge tells, the other edges of the top being met first.
      {"box within a taller one, tops in one plane, one edge telling", Corners::kPerSolid,
       [](Soup& s) {
         std::vector<int> box = Prism(s, Square(0, 0, 1, 1), 0, 1, 0, 0, false, {0, 1, 2, 3, 4, 5});
         const std::vector<int> taller =
             Prism(s, Square(0, 0, 1, 1), -1, 1, 0, 1, true, {10, 11, 12, 13, 11, 14});
         s.Solid(1);
         box.push_back(s.Triangle({0, 0, 1}, {1, 1, 1}, {1, 0, 1}));
         box.push_back(s.Triangle({0, 0, 1}, {0, 1, 1}, {1, 1, 1}));
         return std::vector{ConvexSolid(box), ConvexSolid(taller)};
       },
       12},
      {"box and a triangle within it on an edge", Corners::kShared,
       [](Soup& s) {
         std::vector shells{ConvexSolid(Prism(s, Square(0, 0, 1, 1), 0, 1))};
         shells.push_back({{s.Triangle({1, 0, 0}, {1, 0, 1}, {0.5, 0.5, 0.5})}, false, false});
         return shells;
       },
       9},
      {"box and a wedge along an edge", Corners::kShared,
       [](Soup& s) {
         return std::vector{ConvexSolid(Prism(s, Square(0, 0, 1, 1), 0, 1)),
                            ConvexSolid(Prism(s, {{1, 1}, {2, 1}, {1, 2}}, 0, 1))};
       },
       12},
  };
  return cases;
}

const Placement kPlacements[] = {
    {"on the grid", {0, 0, 0}, {0, 0, 0}},
    {"turned, far out", {17.3, 41.9, 8.2}, {5000.125, -3000, 700}},
};

// One case in one placement; a shell count that is wrong ends only this one.
void ExpectShells(const Case& c, const Placement& placement) {
  SCOPED_TRACE(c.name + ", " + placement.name);
  Soup soup(c.corners, placement);
  const std::vector<ExpectedShell> expected = c.build(soup);
  const ShellParts parts = PartShells(soup.positions, soup.triangles, kWeld);
  EXPECT_EQ(parts.weldedVertices, c.welded);
  EXPECT_EQ(parts.degenerateTriangles, c.degenerate);
  ASSERT_EQ(parts.shells.size(), expected.size());
  for (size_t s = 0; s < expected.size(); ++s) {
    SCOPED_TRACE("shell " + std::to_string(s));
    EXPECT_EQ(parts.shells[s].triangles, expected[s].triangles);
    EXPECT_EQ(parts.shells[s].closed, expected[s].closed);
    EXPECT_EQ(parts.shells[s].convex, expected[s].convex);
  }
}

TEST(ExportPrepShells, PartsEachSolidIntoItsOwnShell) {
  for (const Placement& placement : kPlacements) {
    for (const Case& c : Cases()) ExpectShells(c, placement);
  }
}

}  // namespace
