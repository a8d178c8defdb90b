// The convex decomposition: box shapes come out as one piece per box in any
// orientation, the pieces fill the mesh and nothing else, every piece has a
// brush's plane count, and meshes it cannot cut say why.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <tuple>
#include <ostream>

#include "decompose.h"
#include "decompose_shapes.h"

namespace {

using namespace tarnwick::decompose;
using shapes::Blocks;
using shapes::P3;
using shapes::TriMesh;
using shapes::Turn;

constexpr double kVolumeEpsilon = 1e-3;  // relative

Decomposition DecomposeMesh(const TriMesh& mesh) {
  return Decompose(mesh.positions, mesh.triangles);
}

bool IsVertexOf(const TriMesh& mesh, Point p) {
  for (size_t i = 0; i + 2 < mesh.positions.size(); i += 3) {
    if (mesh.positions[i] == p.x && mesh.positions[i + 1] == p.y && mesh.positions[i + 2] == p.z) {
      return true;
    }
  }
  return false;
}

double PieceVolume(const Decomposition& d) {
  double volume = 0;
  for (const Piece& piece : d.pieces) volume += piece.volume;
  return volume;
}

// Every plane is made from three of the mesh's own vertices (the pieces of
// box shapes need no cut of their own) and every piece has a brush's plane
// count.
void ExpectBrushPlanes(const Decomposition& d, const TriMesh& mesh, bool ownVertices) {
  for (size_t i = 0; i < d.pieces.size(); ++i) {
    SCOPED_TRACE("piece " + std::to_string(i));
    const Piece& piece = d.pieces[i];
    EXPECT_GE(piece.planes.size(), static_cast<size_t>(kMinPiecePlanes));
    EXPECT_LE(piece.planes.size(), static_cast<size_t>(kMaxPiecePlanes));
    EXPECT_EQ(piece.faces.size(), piece.planes.size());
    for (const PiecePlane& plane : piece.planes) {
      if (!ownVertices) break;
      for (const Point& p : plane.points)
        EXPECT_TRUE(IsVertexOf(mesh, p)) << p.x << " " << p.y << " " << p.z;
    }
  }
}

// Points on a lattice over the shape and around it, none near a wall of the
// grid, lie in exactly one piece when inside the shape and in none outside.
void ExpectUnionIsShape(const Decomposition& d, const Blocks& shape, const Turn& turn) {
  constexpr double kStep = 2.9, kNearWall = 0.05, kPad = 5;
  auto nearWall = [&](const std::vector<double>& walls, double c) {
    for (double w : walls) {
      if (std::fabs(c - w) < kNearWall) return true;
    }
    return false;
  };
  int wrong = 0, inside = 0, outside = 0;
  for (double x = shape.xs.front() - kPad; x <= shape.xs.back() + kPad; x += kStep) {
    for (double y = shape.ys.front() - kPad; y <= shape.ys.back() + kPad; y += kStep) {
      for (double z = shape.zs.front() - kPad; z <= shape.zs.back() + kPad; z += kStep) {
        if (nearWall(shape.xs, x) || nearWall(shape.ys, y) || nearWall(shape.zs, z)) continue;
        const bool in = shape.Inside({x, y, z});
        const P3 q = turn.Apply({x, y, z});
        int holders = 0;
        for (const Piece& piece : d.pieces) holders += Contains(piece, {q.x, q.y, q.z}) ? 1 : 0;
        (in ? inside : outside) += 1;
        if (holders != (in ? 1 : 0)) ++wrong;
      }
    }
  }
  EXPECT_GT(inside, 10);
  EXPECT_GT(outside, 10);
  EXPECT_EQ(wrong, 0) << "of " << inside << " points inside and " << outside << " outside";
}

struct Orientation {
  const char* what;
  Turn turn;
  int decimals;  // 0: float coordinates as turned
};

const Orientation kOrientations[] = {
    {"axis-aligned", {}, 0},
    {"turned 30 degrees about z", {{0, 0, 30}, {3.5, -7.25, 1}}, 0},
    {"turned about all three axes", {{17.3, 41.9, 8.2}, {100.125, 20, -64}}, 0},
    {"turned and rounded to four decimals", {{-23.7, 11.1, 66.6}, {-12, 5, 250}}, 4},
    // Where floats lie 4.9e-4 apart, half the coplanarity tolerance.
    {"turned and rounded 5000 units out", {{17.3, 41.9, 8.2}, {5000, 3500, 1500}}, 4},
};

TEST(Decompose, BoxShapesBecomeOnePiecePerBox) {
  const Blocks shapes[] = {shapes::Cube(),           shapes::LShape(),   shapes::UShape(),
                           shapes::Plus(),           shapes::Stairs(10), shapes::Frame(),
                           shapes::RoomWithDoorway()};
  for (const Blocks& shape : shapes) {
    for (const Orientation& o : kOrientations) {
      SCOPED_TRACE(shape.name + ", " + o.what);
      TriMesh mesh = shapes::Turned(shape.Mesh(), o.turn);
      if (o.decimals > 0) mesh = shapes::Rounded(mesh, o.decimals);
      const Decomposition d = DecomposeMesh(mesh);
      ASSERT_EQ(d.reason, "");
      EXPECT_EQ(d.pieces.size(), static_cast<size_t>(shape.boxes));
      EXPECT_NEAR(PieceVolume(d), shapes::Volume(mesh), kVolumeEpsilon * shapes::Volume(mesh));
      ExpectBrushPlanes(d, mesh, true);
      ExpectUnionIsShape(d, shape, o.turn);
    }
  }
}

TEST(Decompose, TetrahedronIsCutIntoTwoWedgesOfFivePlanes) {
  const TriMesh mesh = shapes::Tetrahedron();
  const Decomposition d = DecomposeMesh(mesh);
  ASSERT_EQ(d.reason, "");
  ASSERT_EQ(d.pieces.size(), 2u);
  for (const Piece& piece : d.pieces) EXPECT_EQ(piece.planes.size(), 5u);
  EXPECT_NEAR(PieceVolume(d), shapes::Volume(mesh), kVolumeEpsilon * shapes::Volume(mesh));
  // Inside the tetrahedron x, y, z >= 0 and x + y + z <= 16.
  int wrong = 0;
  for (double x = -1.1; x < 17; x += 0.7) {
    for (double y = -1.1; y < 17; y += 0.7) {
      for (double z = -1.1; z < 17; z += 0.7) {
        const double margin = std::min({x, y, z, 16 - x - y - z});
        if (std::fabs(margin) < 0.05) continue;
        int holders = 0;
        for (const Piece& piece : d.pieces) holders += Contains(piece, {x, y, z}, -1e-9) ? 1 : 0;
        if (holders != (margin > 0 ? 1 : 0)) ++wrong;
      }
    }
  }
  // Points on the cut itself lie in both wedges; the lattice misses it.
  EXPECT_EQ(wrong, 0);
}

TEST(Decompose, CylinderOfTooManyPlanesIsCutInTwo) {
  const TriMesh mesh = shapes::Cylinder(24);
  const Decomposition d = DecomposeMesh(mesh);
  ASSERT_EQ(d.reason, "");
  EXPECT_EQ(d.pieces.size(), 2u);
  ExpectBrushPlanes(d, mesh, true);
  EXPECT_NEAR(PieceVolume(d), shapes::Volume(mesh), kVolumeEpsilon * shapes::Volume(mesh));
}

// Every edge of a piece's faces joins two faces on shared corners, so that
// the piece closes as a mesh.
void ExpectFacesClose(const Piece& piece) {
  std::map<std::array<double, 6>, int> edges;
  for (const PieceFace& face : piece.faces) {
    ASSERT_GE(face.corners.size(), 3u);
    for (size_t k = 0; k < face.corners.size(); ++k) {
      Point a = face.corners[k], b = face.corners[(k + 1) % face.corners.size()];
      if (std::tie(a.x, a.y, a.z) > std::tie(b.x, b.y, b.z)) std::swap(a, b);
      ++edges[{a.x, a.y, a.z, b.x, b.y, b.z}];
    }
  }
  for (const auto& [edge, faces] : edges) {
    EXPECT_EQ(faces, 2) << "edge from " << edge[0] << " " << edge[1] << " " << edge[2];
  }
}

// A caller that writes each plane as more than one asks for pieces of fewer:
// a turned column's pieces are cut down to that many, and still fill it.
TEST(Decompose, APieceIsCutDownToFewerPlanes) {
  const TriMesh mesh = shapes::Turned(shapes::Cylinder(16), {{17, 29, 41}, {300, 0, -40}});
  const Decomposition whole = DecomposeMesh(mesh);
  ASSERT_EQ(whole.pieces.size(), 1u) << whole.reason;
  for (int most : {kFewestMostPlanes, 9, 13}) {
    SCOPED_TRACE(most);
    const std::vector<Piece> pieces = CutDown(whole.pieces[0], most);
    ASSERT_GE(pieces.size(), 2u);
    double volume = 0;
    for (const Piece& piece : pieces) {
      EXPECT_GE(piece.planes.size(), static_cast<size_t>(kMinPiecePlanes));
      EXPECT_LE(piece.planes.size(), static_cast<size_t>(most));
      ExpectFacesClose(piece);
      volume += piece.volume;
    }
    EXPECT_NEAR(volume, shapes::Volume(mesh), kVolumeEpsilon * shapes::Volume(mesh));
  }
}

TEST(Decompose, MeshesItCannotCutSayWhy) {
  TriMesh open = shapes::Cube().Mesh();
  open.triangles.resize(open.triangles.size() - 3);
  TriMesh twisted = shapes::Cube().Mesh();
  std::swap(twisted.triangles[0], twisted.triangles[1]);
  TriMesh flat = shapes::Cube().Mesh();
  for (size_t i = 2; i < flat.positions.size(); i += 3) flat.positions[i] = 0;
  const TriMesh organic = shapes::BumpySphere(3);
  const TriMesh huge = shapes::BumpySphere(5);
  ASSERT_EQ(organic.triangles.size(), 3u * 1280);
  struct Case {
    const char* what;
    TriMesh mesh;
    const char* reason;
    bool beforeCuts;  // found by the checks that Examine runs too
  };
  const Case cases[] = {
      {"a hole in its surface", open, "it is not closed: 3 edges border one triangle only", true},
      {"one triangle wound the other way", twisted, "its triangles are not wound alike", true},
      {"squashed flat", flat, "it is not a plain surface: ", true},
      {"a bumpy sphere", organic, "it is organic: ", false},
      {"a finer one", huge, "it has 20480 triangles, more than the 10000 that are cut", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Decomposition d = DecomposeMesh(c.mesh);
    EXPECT_TRUE(d.pieces.empty());
    EXPECT_EQ(d.reason.substr(0, std::string(c.reason).size()), c.reason) << d.reason;
    const Decomposition e = Examine(c.mesh.positions, c.mesh.triangles);
    EXPECT_TRUE(e.pieces.empty());
    EXPECT_EQ(e.reason, c.beforeCuts ? d.reason : "");
    EXPECT_EQ(e.closed, d.closed);
  }
}

// A round mesh of many sides is cut a sliver at a time, each cut weighed
// against all the rest: it gives up once the budget is spent, not after its
// hundredth piece.
TEST(Decompose, AMeshThatSpendsTheCuttingBudgetGivesUpSoonAfter) {
  const Decomposition round = DecomposeMesh(shapes::Cylinder(128));
  EXPECT_TRUE(round.pieces.empty());
  EXPECT_EQ(round.reason,
            "it is organic: cutting 512 triangles took more than the budget of 2000000 corner "
            "tests");
  EXPECT_GT(round.cornerTests, kCutBudget);
  EXPECT_LT(round.cornerTests, kCutBudget + kCutBudget / 4);  // one cut's weighing past it
  // Of a few sides it takes a small part.
  EXPECT_LT(DecomposeMesh(shapes::Cylinder(24)).cornerTests, kCutBudget / 20);
}

// Three steps as a modeller leaves them: each side a few large quads whose
// long edges meet the short edges of the next ones (T-junctions).
TEST(Decompose, EdgesThatMeetMidwayAreMended) {
  const float v[] = {0,  64, 0,  96, 64, 0,  96, 64, 32, 64, 64, 32, 64, 64, 64,
                     32, 64, 64, 32, 64, 96, 0,  64, 96, 0,  64, 64, 0,  64, 32,
                     0,  0,  0,  96, 0,  0,  96, 0,  32, 64, 0,  32, 64, 0,  64,
                     32, 0,  64, 32, 0,  96, 0,  0,  96, 0,  0,  64, 0,  0,  32};
  const int quads[][4] = {{1, 2, 12, 11},   {2, 3, 13, 12},  {3, 4, 14, 13},   {4, 5, 15, 14},
                          {5, 6, 16, 15},   {6, 7, 17, 16},  {7, 8, 18, 17},   {8, 9, 19, 18},
                          {9, 10, 20, 19},  {10, 1, 11, 20}, {11, 12, 13, 20}, {10, 3, 2, 1},
                          {20, 14, 15, 19}, {9, 5, 4, 10},   {19, 16, 17, 18}, {8, 7, 6, 9}};
  TriMesh steps;
  steps.positions.assign(std::begin(v), std::end(v));
  for (const auto& q : quads) {
    steps.triangles.insert(steps.triangles.end(),
                           {q[0] - 1, q[1] - 1, q[2] - 1, q[0] - 1, q[2] - 1, q[3] - 1});
  }
  const Decomposition d = DecomposeMesh(steps);
  ASSERT_EQ(d.reason, "");
  EXPECT_EQ(d.pieces.size(), 3u);
  const double volume = 32.0 * 64 * (32 + 64 + 96);
  EXPECT_NEAR(PieceVolume(d), volume, kVolumeEpsilon * volume);
}

TEST(Decompose, ConnectedPartsAreCutApart) {
  TriMesh two = shapes::Cube().Mesh();
  const TriMesh l = shapes::Turned(shapes::LShape().Mesh(), {{0, 0, 0}, {40, 0, 0}});
  const int base = static_cast<int>(two.positions.size() / 3);
  two.positions.insert(two.positions.end(), l.positions.begin(), l.positions.end());
  for (int index : l.triangles) two.triangles.push_back(index + base);
  const Decomposition d = DecomposeMesh(two);
  ASSERT_EQ(d.reason, "");
  EXPECT_EQ(d.parts, 2);
  EXPECT_EQ(d.pieces.size(), 3u);
}

}  // namespace
