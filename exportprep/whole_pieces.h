// A convex piece as float triangles that the plugin takes as one brush, and
// the plugin's verdict on a mesh as the command foresees it.
//
// The plugin judges a mesh in single precision, after the export has moved
// the scene to its centre: each triangle's plane from its corners, planes
// told apart by their bits, and every corner within 0.00001 inside every
// plane. Out of the grid, rounding alone breaks that: the planes of a turned
// box a few hundred units out lie 3e-5 off their own corners, and the two
// triangles of one face, never quite in one plane, give two planes. So a
// piece's triangles are chosen among its faces' fans and turns, and where
// that is not enough its corners are moved by a float step or two, until the
// test as the plugin runs it passes; then moves that bring a face's triangles
// onto one plane's bits shorten the brush. A box piece is first rebuilt as a
// parallelepiped exact in floats, whose faces' triangles share their normals.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "core.h"
#include "decompose.h"

namespace tarnwick {

struct FloatMesh {
  std::vector<cpoint3> verts;            // scene coordinates
  std::vector<std::array<int, 3>> tris;  // clockwise seen from outside, as the host winds faces
};

// The box around every mesh of the scene, which the export moves to the
// origin: its centre is worked out in floats as the plugin does. Moving a
// corner must not change the box, or every plane would move with it.
struct ExportFrame {
  // Empty until a point extends it.
  cpoint3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
  void Extend(const cpoint3& p);
  bool SameBox(const ExportFrame& o) const;
  // The origin when the plugin is told to keep the scene where it is.
  cpoint3 Centre() const;
};

// Whether the export that follows has the plugin keep the meshes where they
// are (its keep-position mode) instead of moving the box's centre to the
// origin; every foresight of its arithmetic then moves nothing.
void ForeseeKeptPositions(bool kept);
// Whether it has the plugin take the meshes as solids whose corners carry
// float noise (its solid-shells mode): faces near a gathered plane are that
// plane, and four planes make a brush.
void ForeseeSolidShells(bool solid);
// The fewest planes the plugin writes a mesh with, five or, for solids, four.
size_t LeastPluginPlanes();

// What the plugin's loop sees in a mesh: its distinct planes (compared by
// their bits, or by nearness for solids, up to the plugin's cap) and whether any corner lies more
// than the plugin's tolerance outside one of them. Closure is not judged here.
struct PluginView {
  size_t planes = 0;
  bool convex = true;
  bool OneBrush() const { return planes >= LeastPluginPlanes() && convex; }
};
PluginView ViewOf(std::span<const cpoint3> verts, std::span<const std::array<int, 3>> tris,
                  const cpoint3& centre);

// The points of the plane lines the plugin writes, foreseen in its own float
// arithmetic once the scene is moved by `centre`: for a mesh it takes as one
// brush, the first triangle of each of its distinct planes, up to its cap;
// for one face brush, the triangle, its copy moved twice the unit normal
// with its points reversed, and the three sides.
using PlanePoints = std::array<cpoint3, 3>;
std::vector<PlanePoints> BrushAsWritten(std::span<const cpoint3> verts,
                                        std::span<const std::array<int, 3>> tris,
                                        const cpoint3& centre);
std::array<PlanePoints, 5> FaceBrushAsWritten(const cpoint3& v0, const cpoint3& v1,
                                              const cpoint3& v2, const cpoint3& centre);

// How far fitting may move one coordinate of a corner, in float steps of
// the piece's coarsest coordinate on that axis, in the scene or as the plugin
// sees it: at most 2e-3 units inside the 8192-unit box of a level, about the
// decomposition's own tolerance.
constexpr int kMostSteps = 4;

// The piece's faces as triangles whose planes the plugin takes as one brush
// in `frame`, with as few distinct planes as the search finds. A piece on the
// editor's grid that passes as it is keeps its corners. Should the search
// fail, the faces are still triangles of the piece, and ViewOf tells.
FloatMesh FitPiece(const decompose::Piece& piece, const ExportFrame& frame);

}  // namespace tarnwick
