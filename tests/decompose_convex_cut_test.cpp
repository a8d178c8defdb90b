// The convex cutter: round meshes of thousands of faces and a column whose
// caps have more corners than a brush face may have come out as pieces of a
// brush's plane count that fill the mesh once over, a mesh of few planes
// stays whole, and meshes it cannot cut say why.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "convex_cut.h"
#include "decompose.h"
#include "decompose_shapes.h"

namespace {

using namespace tarnwick::decompose;
using shapes::Icosphere;
using shapes::P3;
using shapes::TriMesh;
using shapes::Turn;

// Cut corners and the sums of volumes carry only double rounding.
constexpr double kVolumeEpsilon = 1e-6;  // relative
// Points this near a piece's boundary may fall in either piece or none.
constexpr double kBoundary = 1e-6;
// A face's corners are the mesh's float vertices, which turning leaves off
// their face's plane by up to their float spacing (8e-6 at 128), or points
// cut from edges between them; a cut moves a vertex within a millionth of
// the mesh's size onto itself.
double OnPlane(const TriMesh& mesh) {
  double size = 1;
  for (float c : mesh.positions) size = std::max<double>(size, std::fabs(c));
  return 2e-6 * size + 1e-5;
}

// A prism of `sides` sides whose caps are fans from one corner, as a
// modeller triangulates a polygon: each cap one face of `sides` corners.
TriMesh FannedPrism(int sides, double radius, double height) {
  TriMesh mesh;
  for (double z : {0.0, height}) {
    for (int s = 0; s < sides; ++s) {
      const double a = 2 * std::numbers::pi * s / sides;
      mesh.positions.insert(mesh.positions.end(),
                            {static_cast<float>(radius * std::cos(a)),
                             static_cast<float>(radius * std::sin(a)), static_cast<float>(z)});
    }
  }
  for (int s = 0; s < sides; ++s) {
    const int n = (s + 1) % sides;
    mesh.triangles.insert(mesh.triangles.end(), {s, n, sides + n, s, sides + n, sides + s});
  }
  for (int s = 1; s + 1 < sides; ++s) {
    mesh.triangles.insert(mesh.triangles.end(), {0, s + 1, s});
    mesh.triangles.insert(mesh.triangles.end(), {sides, sides + s, sides + s + 1});
  }
  return mesh;
}

// A sphere of `rings` rings of `segments` quads, as modellers make one: at
// each pole `segments` triangles meet, more than a brush has planes.
TriMesh RingSphere(int segments, int rings, double radius) {
  TriMesh mesh;
  auto vertex = [&](double theta, double phi) {
    mesh.positions.insert(mesh.positions.end(),
                          {static_cast<float>(radius * std::sin(theta) * std::cos(phi)),
                           static_cast<float>(radius * std::sin(theta) * std::sin(phi)),
                           static_cast<float>(radius * std::cos(theta))});
  };
  vertex(0, 0);
  for (int r = 1; r < rings; ++r) {
    for (int s = 0; s < segments; ++s)
      vertex(std::numbers::pi * r / rings, 2 * std::numbers::pi * s / segments);
  }
  vertex(std::numbers::pi, 0);
  const int south = 1 + (rings - 1) * segments;
  auto at = [&](int r, int s) { return 1 + (r - 1) * segments + s % segments; };
  for (int s = 0; s < segments; ++s) {
    mesh.triangles.insert(mesh.triangles.end(), {0, at(1, s), at(1, s + 1)});
    for (int r = 1; r + 1 < rings; ++r) {
      mesh.triangles.insert(mesh.triangles.end(), {at(r, s), at(r + 1, s), at(r + 1, s + 1),
                                                   at(r, s), at(r + 1, s + 1), at(r, s + 1)});
    }
    mesh.triangles.insert(mesh.triangles.end(), {south, at(rings - 1, s + 1), at(rings - 1, s)});
  }
  return mesh;
}

// A cone of `sides` sides on a fanned base, its tip off the grid.
TriMesh Cone(int sides, double radius, double height) {
  TriMesh mesh;
  for (int s = 0; s < sides; ++s) {
    const double a = 2 * std::numbers::pi * s / sides;
    mesh.positions.insert(mesh.positions.end(), {static_cast<float>(radius * std::cos(a)),
                                                 static_cast<float>(radius * std::sin(a)), 0});
  }
  mesh.positions.insert(mesh.positions.end(), {0.3f, 0.45f, static_cast<float>(height)});
  for (int s = 0; s < sides; ++s)
    mesh.triangles.insert(mesh.triangles.end(), {s, (s + 1) % sides, sides});
  for (int s = 1; s + 1 < sides; ++s) mesh.triangles.insert(mesh.triangles.end(), {0, s + 1, s});
  return mesh;
}

P3 Vertex(const TriMesh& mesh, int i) {
  const size_t k = static_cast<size_t>(i) * 3;
  return {mesh.positions[k], mesh.positions[k + 1], mesh.positions[k + 2]};
}

using Vertices = std::set<std::tuple<double, double, double>>;

Vertices VerticesOf(const TriMesh& mesh) {
  Vertices out;
  for (size_t i = 0; i + 2 < mesh.positions.size(); i += 3)
    out.insert({mesh.positions[i], mesh.positions[i + 1], mesh.positions[i + 2]});
  return out;
}

bool IsVertexOf(const Vertices& vertices, Point p) {
  return vertices.count({p.x, p.y, p.z}) != 0;
}

// The mesh wound the other way round.
TriMesh Inverted(TriMesh mesh) {
  for (size_t t = 0; t + 2 < mesh.triangles.size(); t += 3)
    std::swap(mesh.triangles[t + 1], mesh.triangles[t + 2]);
  return mesh;
}

bool OnEighthGrid(double c) {
  return c * 8 == std::round(c * 8);
}

Point Minus(Point a, Point b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Point Cross(Point a, Point b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(Point a, Point b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
double Length(Point a) {
  return std::sqrt(Dot(a, a));
}

// The direction a face faces, as long as twice its area: the sum of its
// fan's cross products.
Point AreaNormal(const std::vector<Point>& corners) {
  Point sum;
  for (size_t k = 1; k + 1 < corners.size(); ++k) {
    const Point c = Cross(Minus(corners[k], corners[0]), Minus(corners[k + 1], corners[0]));
    sum = {sum.x + c.x, sum.y + c.y, sum.z + c.z};
  }
  return sum;
}

// A brush: 5 to `most` distinct planes, each through three of the mesh's
// vertices or across an axis through points on the eighth grid (where
// `gridCuts`), its points giving its normal; one face per plane, in it,
// counter-clockwise seen from outside, of fewer corners than the piece has
// planes, within the piece; and the faces meet edge to edge, each edge run
// along once each way.
void ExpectBrush(const Piece& piece, const Vertices& vertices, double onPlane, int most,
                 bool gridCuts) {
  ASSERT_GE(piece.planes.size(), static_cast<size_t>(kMinPiecePlanes));
  ASSERT_LE(piece.planes.size(), static_cast<size_t>(most));
  ASSERT_EQ(piece.faces.size(), piece.planes.size());
  std::map<std::array<double, 6>, int> edges;
  for (size_t i = 0; i < piece.planes.size(); ++i) {
    SCOPED_TRACE("plane " + std::to_string(i));
    const PiecePlane& plane = piece.planes[i];
    const auto& [a, b, c] = plane.points;
    const Point n = Cross(Minus(b, a), Minus(c, a));
    EXPECT_GT(Dot(n, plane.normal), 0.999999 * Length(n));
    EXPECT_NEAR(Length(plane.normal), 1, 1e-12);
    EXPECT_NEAR(Dot(plane.normal, a), plane.offset, 1e-9 * (1 + std::fabs(plane.offset)));
    const bool own = IsVertexOf(vertices, a) && IsVertexOf(vertices, b) && IsVertexOf(vertices, c);
    for (size_t j = 0; j < i; ++j) {
      const PiecePlane& other = piece.planes[j];
      EXPECT_FALSE(Dot(other.normal, plane.normal) > 1 - 1e-12 &&
                   std::fabs(other.offset - plane.offset) < 1e-9)
          << "plane " << j << " again";
    }
    const int axes = (plane.normal.x != 0) + (plane.normal.y != 0) + (plane.normal.z != 0);
    bool grid = axes == 1;
    for (const Point& p : plane.points)
      grid = grid && OnEighthGrid(p.x) && OnEighthGrid(p.y) && OnEighthGrid(p.z);
    if (gridCuts) {
      EXPECT_TRUE(own || grid) << "normal " << plane.normal.x << " " << plane.normal.y << " "
                               << plane.normal.z << " through " << a.x << " " << a.y << " " << a.z
                               << ", " << b.x << " " << b.y << " " << b.z << ", " << c.x << " "
                               << c.y << " " << c.z;
    }

    const PieceFace& face = piece.faces[i];
    EXPECT_EQ(face.plane, static_cast<int>(i));
    ASSERT_GE(face.corners.size(), 3u);
    EXPECT_LT(face.corners.size(), piece.planes.size());
    const Point area = AreaNormal(face.corners);
    EXPECT_GT(Dot(area, plane.normal), 0.999 * Length(area));
    for (size_t k = 0; k < face.corners.size(); ++k) {
      Point p = face.corners[k], q = face.corners[(k + 1) % face.corners.size()];
      EXPECT_NEAR(Dot(plane.normal, p), plane.offset, onPlane);
      EXPECT_TRUE(Contains(piece, p, onPlane)) << p.x << " " << p.y << " " << p.z;
      const bool forward = std::tie(p.x, p.y, p.z) < std::tie(q.x, q.y, q.z);
      if (!forward) std::swap(p, q);
      edges[{p.x, p.y, p.z, q.x, q.y, q.z}] += forward ? 1 : 100;
    }
  }
  for (const auto& [edge, runs] : edges)
    EXPECT_EQ(runs, 101) << "edge from " << edge[0] << " " << edge[1] << " " << edge[2];
}

// Points on a lattice over the mesh's box: each inside the mesh lies in one
// piece, each outside in none. A point within kBoundary of a plane counts as
// in a piece and as out of it.
void ExpectUnionIsMesh(const std::vector<Piece>& pieces, const TriMesh& mesh) {
  P3 lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
  for (size_t i = 0; i + 2 < mesh.positions.size(); i += 3) {
    lo = {std::min<double>(lo.x, mesh.positions[i]), std::min<double>(lo.y, mesh.positions[i + 1]),
          std::min<double>(lo.z, mesh.positions[i + 2])};
    hi = {std::max<double>(hi.x, mesh.positions[i]), std::max<double>(hi.y, mesh.positions[i + 1]),
          std::max<double>(hi.z, mesh.positions[i + 2])};
  }
  // Outward planes of the mesh's triangles: inside all of them is inside.
  const double out = shapes::Volume(mesh) > 0 ? 1 : -1;
  std::vector<std::pair<Point, double>> faces;
  for (size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
    const P3 a = Vertex(mesh, mesh.triangles[t]), b = Vertex(mesh, mesh.triangles[t + 1]),
             c = Vertex(mesh, mesh.triangles[t + 2]);
    Point n = Cross({b.x - a.x, b.y - a.y, b.z - a.z}, {c.x - a.x, c.y - a.y, c.z - a.z});
    const double length = Length(n);
    n = {out * n.x / length, out * n.y / length, out * n.z / length};
    faces.push_back({n, Dot(n, {a.x, a.y, a.z})});
  }
  constexpr int kSteps = 13;
  int inside = 0, outside = 0, wrong = 0;
  for (int i = 0; i < kSteps; ++i) {
    for (int j = 0; j < kSteps; ++j) {
      for (int k = 0; k < kSteps; ++k) {
        // Odd fractions, off the whole grid the cuts lie on.
        auto at = [&](double l, double h, int s) { return l + (h - l) * (s + 0.37) / kSteps; };
        const Point p{at(lo.x, hi.x, i), at(lo.y, hi.y, j), at(lo.z, hi.z, k)};
        double beyond = -1e300;
        for (const auto& [n, d] : faces) beyond = std::max(beyond, Dot(n, p) - d);
        if (std::fabs(beyond) <= kBoundary) continue;
        int loosely = 0, surely = 0;
        for (const Piece& piece : pieces) {
          if (!Contains(piece, p, kBoundary)) continue;
          ++loosely;
          surely += Contains(piece, p, -kBoundary) ? 1 : 0;
        }
        if (beyond < 0) {
          ++inside;
          wrong += loosely >= 1 && surely <= 1 ? 0 : 1;
        } else {
          ++outside;
          wrong += loosely == 0 ? 0 : 1;
        }
      }
    }
  }
  EXPECT_GT(inside, 10);
  EXPECT_GT(outside, 10);
  EXPECT_EQ(wrong, 0) << "of " << inside << " points inside and " << outside << " outside";
}

struct CutCase {
  const char* what;
  TriMesh mesh;
  int most;           // planes a piece may have
  size_t fewest;      // pieces at least
  size_t mostPieces;  // pieces at most
  bool gridCuts;      // every plane the mesh's or across an axis on the eighth grid
};

const Turn kOdd{{17.3, 41.9, 8.2}, {100.125, 20, -64}};
const Turn kOtherOdd{{-23.7, 11.1, 66.6}, {-12, 5, 250}};

TEST(CutConvex, PiecesAreBrushesThatFillTheMesh) {
  const TriMesh sphere1280 = Icosphere(3, 64), sphere5120 = Icosphere(4, 1000);
  const TriMesh prism = FannedPrism(70, 128, 64);
  const TriMesh column = shapes::Cylinder(12);  // 14 planes
  const TriMesh rings = RingSphere(64, 32, 500), cone = Cone(70, 64, 128);
  TriMesh pole = shapes::Cylinder(24);  // radius 8, 512 long
  for (size_t i = 2; i < pole.positions.size(); i += 3) pole.positions[i] *= 32;
  const CutCase cases[] = {
      {"sphere of 1280 triangles, radius 64", sphere1280, kMaxPiecePlanes, 2, 1280 / 4, true},
      {"sphere of 1280, turned", shapes::Turned(sphere1280, kOdd), kMaxPiecePlanes, 2, 1280 / 4,
       true},
      {"sphere of 1280, pieces of 12 planes", sphere1280, 12, 2, 1280 / 2, true},
      {"sphere of 1280, wound inward", Inverted(sphere1280), kMaxPiecePlanes, 2, 1280 / 4, true},
      {"sphere of 5120 triangles, radius 1000", sphere5120, kMaxPiecePlanes, 2, 5120 / 4, true},
      {"sphere of 5120, turned", shapes::Turned(sphere5120, kOtherOdd), kMaxPiecePlanes, 2,
       5120 / 4, true},
      {"prism of 70 sides with fanned caps", prism, kMaxPiecePlanes, 4, 70, true},
      {"prism of 70 sides, turned", shapes::Turned(prism, kOdd), kMaxPiecePlanes, 4, 70, true},
      // The cuts through a pole or a tip run through the mesh's vertices.
      {"sphere of 64 by 32 quads, turned", shapes::Turned(rings, kOdd), kMaxPiecePlanes, 2,
       3968 / 4, true},
      {"cone of 70 sides, turned", shapes::Turned(cone, kOtherOdd), kMaxPiecePlanes, 4, 70 / 4,
       true},
      // Cut along its length, off the grid: across it every piece would keep
      // all 24 sides.
      {"pole of 24 sides, 512 long, turned", shapes::Turned(pole, kOdd), kMaxPiecePlanes, 2, 8,
       false},
      {"column of 14 planes", column, kMaxPiecePlanes, 1, 1, true},
      {"column of 14 planes, turned", shapes::Turned(column, kOtherOdd), kMaxPiecePlanes, 1, 1,
       true},
      // No plane along an axis leaves two of its corners on each side.
      {"tetrahedron", shapes::Tetrahedron(), kMaxPiecePlanes, 2, 2, false},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ConvexCut cut = CutConvex(c.mesh.positions, c.mesh.triangles, c.most);
    ASSERT_EQ(cut.reason, "");
    const Vertices vertices = VerticesOf(c.mesh);
    EXPECT_GE(cut.pieces.size(), c.fewest);
    EXPECT_LE(cut.pieces.size(), c.mostPieces);
    double volume = 0;
    for (size_t i = 0; i < cut.pieces.size(); ++i) {
      SCOPED_TRACE("piece " + std::to_string(i));
      ExpectBrush(cut.pieces[i], vertices, OnPlane(c.mesh), c.most, c.gridCuts);
      volume += cut.pieces[i].volume;
    }
    const double expected = std::fabs(shapes::Volume(c.mesh));
    EXPECT_NEAR(volume, expected, kVolumeEpsilon * expected);
    ExpectUnionIsMesh(cut.pieces, c.mesh);
  }
}

// A mesh of few enough planes is its own piece: its planes, through its own
// vertices, its volume, and faces of their true corners, though each face of
// the mesh is a grid of 24 by 24 quads with 96 vertices round its edge.
TEST(CutConvex, AMeshOfFewPlanesIsOnePiece) {
  shapes::Blocks grid = shapes::Cube();
  grid.xs = grid.ys = grid.zs = {};
  for (int i = 0; i <= 24; ++i) grid.xs.push_back(i * 2.0 / 3);
  grid.ys = grid.zs = grid.xs;
  for (const TriMesh& box :
       {shapes::Turned(shapes::Cube().Mesh(), kOdd), shapes::Turned(grid.Mesh(), kOtherOdd)}) {
    const ConvexCut cut = CutConvex(box.positions, box.triangles);
    ASSERT_EQ(cut.reason, "");
    ASSERT_EQ(cut.pieces.size(), 1u);
    EXPECT_EQ(cut.pieces[0].planes.size(), 6u);
    EXPECT_NEAR(cut.pieces[0].volume, 16.0 * 16 * 16, kVolumeEpsilon * 16 * 16 * 16);
    const Vertices vertices = VerticesOf(box);
    for (const PiecePlane& plane : cut.pieces[0].planes) {
      for (const Point& p : plane.points) EXPECT_TRUE(IsVertexOf(vertices, p));
    }
    for (const PieceFace& face : cut.pieces[0].faces) EXPECT_EQ(face.corners.size(), 4u);
  }
}

TEST(CutConvex, MeshesItCannotCutSayWhy) {
  TriMesh open = Icosphere(2, 64);
  open.triangles.resize(open.triangles.size() - 3);
  TriMesh badIndex = shapes::Cube().Mesh();
  badIndex.triangles[4] = 99;
  TriMesh ragged = shapes::Cube().Mesh();
  ragged.triangles.pop_back();
  const TriMesh twoParts = [] {
    TriMesh two = shapes::Cube().Mesh();
    const TriMesh far = shapes::Turned(two, {{0, 0, 0}, {40, 0, 0}});
    const int base = static_cast<int>(two.positions.size() / 3);
    two.positions.insert(two.positions.end(), far.positions.begin(), far.positions.end());
    for (int index : far.triangles) two.triangles.push_back(index + base);
    return two;
  }();
  TriMesh flat = shapes::Cube().Mesh();
  for (size_t i = 2; i < flat.positions.size(); i += 3) flat.positions[i] = 0;
  TriMesh lost = shapes::Cube().Mesh();
  lost.positions[7] = std::numeric_limits<float>::quiet_NaN();
  TriMesh huge;
  huge.positions = {0, 0, 0};
  huge.triangles.assign(3 * (kMostConvexCutTriangles + 1), 0);
  struct Case {
    const char* what;
    TriMesh mesh;
    int most;
    const char* reason;  // how it starts
  };
  const Case cases[] = {
      {"a hole in its surface", open, kMaxPiecePlanes,
       "it is not closed: 3 edges border one triangle only"},
      // Not cut at all: the check costs one pass over the edges.
      {"an L of two boxes", shapes::LShape().Mesh(), kMaxPiecePlanes,
       "it is not convex: 1 edge folds inward"},
      {"a vertex it does not have", badIndex, kMaxPiecePlanes,
       "a triangle names vertex 99, which it does not have"},
      {"an index short", ragged, kMaxPiecePlanes,
       "its triangle list holds 35 indices, not three for each triangle"},
      {"two boxes apart", twoParts, kMaxPiecePlanes, "it is not in one part"},
      {"squashed flat", flat, kMaxPiecePlanes, "it is not a plain surface: "},
      {"a vertex nowhere", lost, kMaxPiecePlanes, "vertex 2 lies at "},
      {"too many triangles", huge, kMaxPiecePlanes, "it has 100001 triangles, more than the "},
      {"pieces of five planes", shapes::Cube().Mesh(), 5, "pieces of at most 5 planes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ConvexCut cut = CutConvex(c.mesh.positions, c.mesh.triangles, c.most);
    EXPECT_TRUE(cut.pieces.empty());
    EXPECT_EQ(cut.reason.substr(0, std::string(c.reason).size()), c.reason) << cut.reason;
  }
}

}  // namespace
