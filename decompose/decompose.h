// Convex decomposition of closed meshes: a closed triangle mesh in, convex
// pieces out whose union is the mesh, each piece a closed convex polyhedron
// with the planes it is made of. Pure geometry, with no knowledge of the
// plugin or of the host: the command uses it to cut a concave mesh into
// brushes before the export.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace tarnwick::decompose {

// Points closer than this to a plane lie in it, and vertices closer than this
// to each other are one vertex. Model units: well above the rounding of
// coordinates written with four decimals (5e-5 on each axis) and well below
// the smallest feature of a level.
constexpr double kCoplanarTolerance = 1e-3;

// A brush needs five planes to be exported and at most 19 to be read back.
constexpr int kMinPiecePlanes = 5;
constexpr int kMaxPiecePlanes = 19;
// Fewer than this is no limit a piece can be cut to: the halves of a box
// have six planes again.
constexpr int kFewestMostPlanes = 6;

// The work a mesh's cutting may take, counted in tests of a polygon corner
// against a plane (to clip the polygon or to weigh a cut; 10 to 100 ns each):
// a mesh that spends it before its pieces are done is organic and keeps its
// prisms, after at most about a fifth of a second. The shapes of a level take
// a few thousand, a cylinder of 98 sides about half a million.
constexpr size_t kCutBudget = 2'000'000;

struct Point {
  double x = 0, y = 0, z = 0;
};

// The plane through three points, outward normal along (b - a) x (c - a):
// either one of the mesh's own face planes, through three of its vertices,
// or a cut through three corners of a piece.
struct PiecePlane {
  std::array<Point, 3> points;
  Point normal;       // unit length, pointing out of the piece
  double offset = 0;  // normal . p == offset on the plane
};

// One face of a piece: the polygon on plane `plane`, counter-clockwise seen
// from outside.
struct PieceFace {
  int plane = 0;
  std::vector<Point> corners;
};

struct Piece {
  std::vector<PiecePlane> planes;
  std::vector<PieceFace> faces;  // one for each plane, in plane order
  double volume = 0;
};

struct Decomposition {
  // Empty when the mesh could not be cut; then `reason` says why.
  std::vector<Piece> pieces;
  std::string reason;
  int parts = 0;           // connected parts of the welded mesh
  bool closed = false;     // every edge joins two triangles, wound alike
  size_t cornerTests = 0;  // the cutting's work, as held against kCutBudget
};

// `positions` holds x, y, z of each vertex, `triangles` three vertex indices
// per triangle. Either winding will do, as long as it is the same for all
// triangles: the sign of the enclosed volume tells which side is out.
Decomposition Decompose(std::span<const float> positions, std::span<const int> triangles);

// The piece cut into pieces of at most `mostPlanes` planes (from
// kFewestMostPlanes to kMaxPiecePlanes), as Decompose cuts its own: for a
// caller that writes a plane as more than one. Empty when it cannot be.
std::vector<Piece> CutDown(const Piece& piece, int mostPlanes);

// Only the checks that come before the first cut (indices, size, closed,
// volume, no hollow): `closed` and `reason` as Decompose would give them up
// to there, no pieces. Cheap beside the cutting, for saying whether a mesh
// could be cut without cutting it.
Decomposition Examine(std::span<const float> positions, std::span<const int> triangles);

// Whether p lies inside every plane of the piece, within `tolerance`.
bool Contains(const Piece& piece, Point p, double tolerance = 0);

}  // namespace tarnwick::decompose
