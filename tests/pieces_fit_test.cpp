// Convex pieces fitted to the plugin's single-precision convexity test: turned
// and far out, where the plain fan of each face fails it, every fitted piece
// passes, no corner moves more than a few float steps, the scene's box stays
// as it was, and a box inside the scene mostly comes out with one plane a
// face.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "decompose.h"
#include "decompose_shapes.h"
#include "whole_pieces.h"

namespace {

namespace dc = tarnwick::decompose;
using shapes::TriMesh;
using shapes::Turn;
using tarnwick::ExportFrame;
using tarnwick::FitPiece;
using tarnwick::FloatMesh;
using tarnwick::ViewOf;

TriMesh Scaled(TriMesh mesh, double by) {
  for (float& f : mesh.positions) f = static_cast<float>(f * by);
  return mesh;
}

cpoint3 Rounded(const dc::Point& p) {
  return cpoint3(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
}

ExportFrame FrameOf(const dc::Piece& piece) {
  ExportFrame frame;
  for (const dc::PieceFace& face : piece.faces) {
    for (const dc::Point& p : face.corners) frame.Extend(Rounded(p));
  }
  return frame;
}

// Each face fanned from its first corner, as a host without the fitting
// would hand it over.
FloatMesh PlainFans(const dc::Piece& piece) {
  FloatMesh mesh;
  for (const dc::PieceFace& face : piece.faces) {
    const int first = static_cast<int>(mesh.verts.size());
    for (const dc::Point& p : face.corners) mesh.verts.push_back(Rounded(p));
    for (int k = 1; k + 1 < static_cast<int>(face.corners.size()); ++k) {
      mesh.tris.push_back({first, first + k + 1, first + k});
    }
  }
  return mesh;
}

float Ulp(float x) {
  return std::nextafter(std::fabs(x), 1e30f) - std::fabs(x);
}

// The coarsest float step on each axis among the piece's corners, in the
// scene and moved by the centre, and of the centre: fitting moves a corner
// by a few of these at most.
std::array<float, 3> Steps(const FloatMesh& piece, const cpoint3& centre) {
  std::array<float, 3> step{Ulp(centre.x), Ulp(centre.y), Ulp(centre.z)};
  for (const cpoint3& v : piece.verts) {
    const cpoint3 seen = v - centre;
    step = {std::max({step[0], Ulp(v.x), Ulp(seen.x)}), std::max({step[1], Ulp(v.y), Ulp(seen.y)}),
            std::max({step[2], Ulp(v.z), Ulp(seen.z)})};
  }
  return step;
}

TEST(FitPiece, TurnedPiecesFarOutPassThePluginsTest) {
  const struct {
    const char* what;
    double size;
    dc::Point offset;
  } cases[] = {
      {"a 16-unit cube at the centre", 1, {0, 0, 0}},
      {"a 256-unit cube", 16, {0, 0, 0}},
      {"a 256-unit cube 3000 units out", 16, {3000, -2000, 1000}},
      {"a 2048-unit cube", 128, {0, 0, 0}},
  };
  const std::array<double, 3> turns[] = {{17, 29, 41}, {0, 0, 30}, {133, 71, 250}, {45, 45, 0}};
  int plainFailures = 0, onePlaneAFace = 0;
  for (const auto& c : cases) {
    for (const auto& degrees : turns) {
      for (const bool inside : {false, true}) {
        SCOPED_TRACE(std::string(c.what) + " turned " + std::to_string(degrees[0]) + " " +
                     std::to_string(degrees[1]) + " " + std::to_string(degrees[2]));
        // The cube in a far corner of the scene, so that the scene's centre
        // is not the piece's own, or well inside it.
        const Turn turn{degrees, {c.offset.x, c.offset.y, c.offset.z}};
        const TriMesh cube = shapes::Turned(Scaled(shapes::Cube().Mesh(), c.size), turn);
        const dc::Decomposition d = dc::Decompose(cube.positions, cube.triangles);
        ASSERT_EQ(d.pieces.size(), 1u) << d.reason;
        ExportFrame frame = FrameOf(d.pieces[0]);
        frame.hi = cpoint3(frame.hi.x + 4000, frame.hi.y + (inside ? 1000 : 0), frame.hi.z + 1000);
        if (inside) frame.lo = cpoint3(frame.lo.x - 1000, frame.lo.y - 500, frame.lo.z - 1000);
        const cpoint3 centre = frame.Centre();

        const FloatMesh plain = PlainFans(d.pieces[0]);
        if (!ViewOf(plain.verts, plain.tris, centre).OneBrush()) ++plainFailures;

        const FloatMesh fitted = FitPiece(d.pieces[0], frame);
        const tarnwick::PluginView view = ViewOf(fitted.verts, fitted.tris, centre);
        EXPECT_TRUE(view.OneBrush()) << view.planes << " planes, convex " << view.convex;
        EXPECT_GE(view.planes, 6u);
        EXPECT_LE(view.planes, 12u);  // at most two triangles' planes a face
        if (inside && view.planes == 6) ++onePlaneAFace;
        const std::array<float, 3> step = Steps(plain, centre);
        for (const cpoint3& v : fitted.verts) {
          const auto near =
              std::find_if(plain.verts.begin(), plain.verts.end(), [&](const cpoint3& p) {
                constexpr float most = tarnwick::kMostSteps;
                return std::fabs(p.x - v.x) <= most * step[0] &&
                       std::fabs(p.y - v.y) <= most * step[1] &&
                       std::fabs(p.z - v.z) <= most * step[2];
              });
          EXPECT_NE(near, plain.verts.end()) << v.x << " " << v.y << " " << v.z;
          EXPECT_TRUE(v.x >= frame.lo.x && v.x <= frame.hi.x && v.y >= frame.lo.y &&
                      v.y <= frame.hi.y && v.z >= frame.lo.z && v.z <= frame.hi.z);
        }
      }
    }
  }
  // The plugin's tolerance follows the size of the numbers it compares, so
  // the plain fans of a turned cube pass far out too: fitting is left to
  // bring each face onto one plane.
  EXPECT_EQ(plainFailures, 0);
  // Inside the scene, a turned cube is mostly written with one plane a face
  // (the search is fixed, so this holds or fails alike on every run).
  EXPECT_GE(onePlaneAFace, 12) << "of 16";
}

// Corners on the editor's grid stay where they are when the plugin takes the
// piece as it is, also where a face's two triangles give two planes: a box
// turned 45 degrees on whole units.
TEST(FitPiece, PiecesOnTheGridKeepTheirCorners) {
  shapes::TriMesh box = shapes::Cube().Mesh();  // 16 units
  for (size_t i = 0; i < box.positions.size(); i += 3) {
    const float x = box.positions[i], y = box.positions[i + 1];
    box.positions[i] = 300 + 4 * (x - y);
    box.positions[i + 1] = -200 + 4 * (x + y);
  }
  const dc::Decomposition d = dc::Decompose(box.positions, box.triangles);
  ASSERT_EQ(d.pieces.size(), 1u) << d.reason;
  const ExportFrame frame = FrameOf(d.pieces[0]);
  const FloatMesh fitted = FitPiece(d.pieces[0], frame);
  EXPECT_TRUE(ViewOf(fitted.verts, fitted.tris, frame.Centre()).OneBrush());
  auto isCorner = [&](const cpoint3& v) {
    for (size_t i = 0; i < box.positions.size(); i += 3) {
      if (box.positions[i] == v.x && box.positions[i + 1] == v.y && box.positions[i + 2] == v.z) {
        return true;
      }
    }
    return false;
  };
  for (const cpoint3& v : fitted.verts) EXPECT_TRUE(isCorner(v)) << v.x << " " << v.y << " " << v.z;
}

}  // namespace
