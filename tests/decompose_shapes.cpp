// Closed meshes for the decomposition's tests and benchmark; see
// decompose_shapes.h.
#include "decompose_shapes.h"

#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <tuple>

namespace shapes {

namespace {

P3 operator+(P3 a, P3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
P3 operator-(P3 a, P3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
P3 operator*(P3 a, double s) {
  return {a.x * s, a.y * s, a.z * s};
}

// A positive angle turns y towards z, z towards x or x towards y, so 90 degrees about z takes (1,
// 0, 0) to about (0, 1, 0). Each axis other than 0 and 1 counts as z.
P3 RotateAxis(P3 p, int axis, double degrees) {
  const double r = degrees * std::numbers::pi / 180;
  const double c = std::cos(r), s = std::sin(r);
  switch (axis) {
    case 0:
      return {p.x, c * p.y - s * p.z, s * p.y + c * p.z};
    case 1:
      return {c * p.x + s * p.z, p.y, -s * p.x + c * p.z};
    default:
      return {c * p.x - s * p.y, s * p.x + c * p.y, p.z};
  }
}

// Both comparisons are strict, so a coordinate on a wall belongs to no cell, even between two
// filled ones: with walls 0, 16, 32, 20 gives 1 and 16 gives -1. Fewer than two walls also give
// -1.
int CellOf(const std::vector<double>& walls, double c) {
  for (size_t i = 0; i + 1 < walls.size(); ++i) {
    if (c > walls[i] && c < walls[i + 1]) return static_cast<int>(i);
  }
  return -1;
}

// Triangles share a vertex when their corners have exactly equal double coordinates. No tolerance
// is applied, so callers must compute a shared corner the same way each time.
struct Builder {
  TriMesh mesh;
  std::map<std::tuple<double, double, double>, int> index;
  int Vertex(P3 p) {
    // The 0 is a placeholder, replaced below when the corner is new; one lookup serves both
    // finding and adding.
    const auto [it, fresh] = index.emplace(std::make_tuple(p.x, p.y, p.z), 0);
    if (fresh) {
      // The count is read before the three floats are appended, which makes it the new vertex's
      // index.
      it->second = static_cast<int>(mesh.positions.size() / 3);
      mesh.positions.insert(mesh.positions.end(), {static_cast<float>(p.x), static_cast<float>(p.y),
                                                   static_cast<float>(p.z)});
    }
    return it->second;
  }
  // a, b, c, d counter-clockwise seen from outside.
  void Quad(P3 a, P3 b, P3 c, P3 d) {
    const int ia = Vertex(a), ib = Vertex(b), ic = Vertex(c), id = Vertex(d);
    mesh.triangles.insert(mesh.triangles.end(), {ia, ib, ic, ia, ic, id});
  }
  void Triangle(P3 a, P3 b, P3 c) {
    // Vertex appends to positions only, so the end iterator into triangles stays valid whichever
    // argument is evaluated first.
    mesh.triangles.insert(mesh.triangles.end(), {Vertex(a), Vertex(b), Vertex(c)});
  }
};

}  // namespace

// The index test comes before filled, which is never asked about cell -1. Points on a grid wall
// count as outside.
bool Blocks::Inside(P3 p) const {
  const int i = CellOf(xs, p.x), j = CellOf(ys, p.y), k = CellOf(zs, p.z);
  return i >= 0 && j >= 0 && k >= 0 && filled(i, j, k);
}

// A quad is written wherever a filled cell meets an empty one, one per cell side, so neighbouring
// quads share whole edges and corners. Cube gives 6 quads: 12 triangles on 8 vertices.
TriMesh Blocks::Mesh() const {
  Builder b;
  const int nx = static_cast<int>(xs.size()) - 1, ny = static_cast<int>(ys.size()) - 1,
            nz = static_cast<int>(zs.size()) - 1;
  // Everything beyond the grid is empty, and the range check must come first: the shapes' rules
  // ignore some indices, and Cube's is true for any cell, which would leave it without a single
  // face.
  auto full = [&](int i, int j, int k) {
    return i >= 0 && j >= 0 && k >= 0 && i < nx && j < ny && k < nz && filled(i, j, k);
  };
  auto at = [&](int i, int j, int k) {
    return P3{xs[static_cast<size_t>(i)], ys[static_cast<size_t>(j)], zs[static_cast<size_t>(k)]};
  };
  for (int i = 0; i < nx; ++i) {
    for (int j = 0; j < ny; ++j) {
      for (int k = 0; k < nz; ++k) {
        if (!full(i, j, k)) continue;
        if (!full(i - 1, j, k))
          b.Quad(at(i, j, k), at(i, j, k + 1), at(i, j + 1, k + 1), at(i, j + 1, k));
        if (!full(i + 1, j, k))
          b.Quad(at(i + 1, j, k), at(i + 1, j + 1, k), at(i + 1, j + 1, k + 1),
                 at(i + 1, j, k + 1));
        if (!full(i, j - 1, k))
          b.Quad(at(i, j, k), at(i + 1, j, k), at(i + 1, j, k + 1), at(i, j, k + 1));
        if (!full(i, j + 1, k))
          b.Quad(at(i, j + 1, k), at(i, j + 1, k + 1), at(i + 1, j + 1, k + 1),
                 at(i + 1, j + 1, k));
        if (!full(i, j, k - 1))
          b.Quad(at(i, j, k), at(i, j + 1, k), at(i + 1, j + 1, k), at(i + 1, j, k));
        if (!full(i, j, k + 1))
          b.Quad(at(i, j, k + 1), at(i + 1, j, k + 1), at(i + 1, j + 1, k + 1),
                 at(i, j + 1, k + 1));
      }
    }
  }
  return b.mesh;
}

// Three of the four cells are filled. The two along one arm make one box and the remaining one the
// second.
Blocks LShape() {
  return {"L", {0, 16, 32}, {0, 16, 32}, {0, 8}, [](int i, int j, int) { return i == 0 || j == 0; },
          2};
}

// Only cell (1, 1) is empty, the gap between the uprights, from x = 8 to 24 above y = 8.
Blocks UShape() {
  return {
      "U", {0, 8, 24, 32}, {0, 8, 32}, {0, 8}, [](int i, int j, int) { return i != 1 || j == 0; },
      3};
}

// The four corner cells are empty; one bar runs the full length and two stubs complete the cross,
// hence 3 boxes.
Blocks Plus() {
  return {"plus",
          {0, 8, 16, 24},
          {0, 8, 16, 24},
          {0, 8},
          [](int i, int j, int) { return i == 1 || j == 1; },
          3};
}

// Walls number one more than steps, so the loop includes i == steps. Stairs(3) has columns 12
// wide, and 8, 16 and 24 high.
Blocks Stairs(int steps) {
  Blocks s{std::to_string(steps) + " stairs", {}, {0, 32}, {}, {}, steps};
  for (int i = 0; i <= steps; ++i) {
    s.xs.push_back(12.0 * i);
    s.zs.push_back(8.0 * i);
  }
  // Column i is filled from the ground up to its own level, so each step is a single upright box.
  s.filled = [](int i, int, int k) { return k <= i; };
  return s;
}

// The opening is the middle cell, x from 8 to 40 and z from 8 to 32, and goes right through the
// single layer in y.
Blocks Frame() {
  return {"frame",
          {0, 8, 40, 48},
          {0, 8},
          {0, 8, 32, 40},
          [](int i, int, int k) { return i != 1 || k != 1; },
          4};
}

// A room of 96 by 96 by 64 outside with walls 8 thick and a doorway of 16 by
// 40 in the wall at y = 0: floor, ceiling, three walls and the doorway wall's
// two sides and lintel.
Blocks RoomWithDoorway() {
  return {"room with doorway",
          {0, 8, 40, 56, 88, 96},
          {0, 8, 88, 96},
          {0, 8, 48, 56, 64},
          [](int i, int j, int k) {
            // The hollow spans three cells in x because the walls at 40 and 56 exist only for the
            // doorway. It reaches z = 56 while the doorway stops at 48, so cell (2, 0, 2) stays
            // filled as the lintel.
            const bool hollow = i >= 1 && i <= 3 && j == 1 && k >= 1 && k <= 2;
            const bool doorway = i == 2 && j == 0 && k == 1;
            return !hollow && !doorway;
          },
          8};
}

Blocks Cube() {
  return {"cube", {0, 16}, {0, 16}, {0, 16}, [](int, int, int) { return true; }, 1};
}

P3 Turn::Apply(P3 p) const {
  for (int axis = 0; axis < 3; ++axis) p = RotateAxis(p, axis, degrees[static_cast<size_t>(axis)]);
  return p + offset;
}

// Rotations about different axes do not commute, so the steps of Apply are taken back last first:
// the offset, then z, y and x with negated angles. The result matches up to double rounding.
P3 Turn::Undo(P3 p) const {
  p = p - offset;
  for (int axis = 2; axis >= 0; --axis)
    p = RotateAxis(p, axis, -degrees[static_cast<size_t>(axis)]);
  return p;
}

// Triangles are copied as they are: a rotation and a move do not mirror, so the winding still
// faces outwards.
TriMesh Turned(const TriMesh& mesh, const Turn& turn) {
  TriMesh out = mesh;
  for (size_t i = 0; i + 2 < mesh.positions.size(); i += 3) {
    const P3 p = turn.Apply({mesh.positions[i], mesh.positions[i + 1], mesh.positions[i + 2]});
    out.positions[i] = static_cast<float>(p.x);
    out.positions[i + 1] = static_cast<float>(p.y);
    out.positions[i + 2] = static_cast<float>(p.z);
  }
  return out;
}

// With 4 decimals, 1.23456 becomes 12346 / 10000 and then the nearest float. Vertices move
// separately and are never merged, so corners of a flat face may end slightly off its plane.
TriMesh Rounded(TriMesh mesh, int decimals) {
  const double scale = std::pow(10.0, decimals);
  for (float& c : mesh.positions) c = static_cast<float>(std::round(c * scale) / scale);
  return mesh;
}

TriMesh Tetrahedron() {
  Builder b;
  const P3 p0{0, 0, 0}, p1{16, 0, 0}, p2{0, 16, 0}, p3{0, 0, 16};
  // Corner order sets the facing: p0, p2, p1 has its normal along -z, away from p3.
  b.Triangle(p0, p2, p1);
  b.Triangle(p0, p1, p3);
  b.Triangle(p0, p3, p2);
  b.Triangle(p1, p2, p3);
  return b.mesh;
}

// Each side adds four triangles, two for the wall and one in each cap's fan, so 24 sides give 96.
// The bottom fan runs against the top one so that it faces down.
TriMesh Cylinder(int sides) {
  Builder b;
  const P3 bottom{0, 0, 0}, top{0, 0, 16};
  for (int s = 0; s < sides; ++s) {
    const double a0 = 2 * std::numbers::pi * s / sides, a1 = 2 * std::numbers::pi * (s + 1) / sides;
    const P3 p0{8 * std::cos(a0), 8 * std::sin(a0), 0}, p1{8 * std::cos(a1), 8 * std::sin(a1), 0};
    const P3 q0 = p0 + P3{0, 0, 16}, q1 = p1 + P3{0, 0, 16};
    b.Quad(p0, p1, q1, q0);
    b.Triangle(bottom, p1, p0);
    b.Triangle(top, q0, q1);
  }
  return b.mesh;
}

namespace {

// The corners on the unit sphere and the triangles of an icosahedron split
// in four `levels` times.
std::pair<std::vector<P3>, std::vector<std::array<int, 3>>> UnitIcosphere(int levels) {
  // With the golden ratio here, the twelve corners below are equally far from their neighbours,
  // and all 30 edges have one length.
  const double t = (1 + std::sqrt(5.0)) / 2;
  std::vector<P3> v = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                       {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
  std::vector<std::array<int, 3>> f = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                       {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                       {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                       {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
  auto unit = [](P3 p) { return p * (1 / std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z)); };
  for (P3& p : v) p = unit(p);
  for (int level = 0; level < levels; ++level) {
    // Kept for one level only, since the edges it names are all split by the end of it.
    std::map<std::pair<int, int>, int> middle;
    auto mid = [&](int a, int b) {
      // The two triangles on an edge walk it in opposite directions; sorting the ends gives both
      // one key and one midpoint. Separate midpoints would leave the surface open along the edge.
      const auto key = std::minmax(a, b);
      const auto [it, fresh] = middle.emplace(key, 0);
      if (fresh) {
        it->second = static_cast<int>(v.size());
        v.push_back(unit((v[static_cast<size_t>(a)] + v[static_cast<size_t>(b)]) * 0.5));
      }
      return it->second;
    };
    std::vector<std::array<int, 3>> next;
    for (const auto& [a, b, c] : f) {
      const int ab = mid(a, b), bc = mid(b, c), ca = mid(c, a);
      // Three corner triangles and the middle one, each wound like its parent. Level 0 has 12
      // corners and 20 triangles, level 1 has 42 and 80.
      next.insert(next.end(), {{a, ab, ca}, {b, bc, ab}, {c, ca, bc}, {ab, bc, ca}});
    }
    f = std::move(next);
  }
  return {std::move(v), std::move(f)};
}

TriMesh MeshOf(const std::vector<P3>& v, const std::vector<std::array<int, 3>>& f) {
  TriMesh mesh;
  for (const P3& q : v) {
    mesh.positions.insert(mesh.positions.end(), {static_cast<float>(q.x), static_cast<float>(q.y),
                                                 static_cast<float>(q.z)});
  }
  for (const auto& [a, b, c] : f) mesh.triangles.insert(mesh.triangles.end(), {a, b, c});
  return mesh;
}

}  // namespace

TriMesh Icosphere(int levels, double radius) {
  auto [v, f] = UnitIcosphere(levels);
  for (P3& p : v) p = p * radius;
  return MeshOf(v, f);
}

// Each corner slides along its own ray to a distance between 14 and 18, and its triangles share
// it, so the surface stays closed. Draws follow corner order, so renumbering in UnitIcosphere
// changes the shape for a given seed.
TriMesh BumpySphere(int levels, unsigned seed) {
  auto [v, f] = UnitIcosphere(levels);
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> bump(14, 18);
  for (P3& p : v) p = p * bump(random);
  return MeshOf(v, f);
}

// Adds the signed volumes of the tetrahedra from the origin to each triangle. On a closed mesh the
// parts outside cancel, wherever the origin lies; inward winding gives a negative result.
double Volume(const TriMesh& mesh) {
  double volume = 0;
  auto at = [&](int i) {
    const size_t k = static_cast<size_t>(i) * 3;
    return P3{mesh.positions[k], mesh.positions[k + 1], mesh.positions[k + 2]};
  };
  for (size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
    const P3 a = at(mesh.triangles[t]), b = at(mesh.triangles[t + 1]),
             c = at(mesh.triangles[t + 2]);
    // This is a . (b x c) / 6. For Tetrahedron the three faces through the origin give 0 and the
    // slanted one 16 * 16 * 16 / 6, about 682.7.
    volume += (a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) +
               a.z * (b.x * c.y - b.y * c.x)) /
              6;
  }
  return volume;
}

}  // namespace shapes
