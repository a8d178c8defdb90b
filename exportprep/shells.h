// A triangle mesh cut into its closed shells before the export: a map read
// back, or a modeller's joined object, is many solids in one mesh, and each
// convex one is one brush. Solids that touch share corners and edges, so
// shells are told apart at every edge by the side each triangle's solid
// lies on, not by which triangles share it. Pure geometry on plain values.
#pragma once

#include <span>
#include <vector>

namespace tarnwick::exportprep {

// Corners nearer than this are one corner when the caller has no tolerance
// of its own: above the float steps of coordinates of a map's size (0.001
// at 8192), far below any edge a modeller means. A map read back needs
// more: where many planes meet (a cone's apex) the import's float cuts
// leave one corner of a brush up to a few hundredths apart, and the import
// keeps corners closer than 0.1 as one already.
constexpr double kDefaultWeldTolerance = 0.001;

// How far a corner may lie outside one of its shell's face planes and the
// shell still count as convex, in units. A brush read back from a map has
// its corners cut from its planes in floats, a corner within 0.01 of a
// plane taken as on it, and at +-8192 a float step is 0.001, so a brush's
// own corners lie that far off its face planes. The export's float
// convexity test lets them pass too; the allowance grows like its own
// (ConvexAllowance in shells.cpp) where a plane made of a thin triangle is
// tilted by its rounded corners, so a shell that test takes as one brush
// is convex here too.
constexpr double kConvexTolerance = 0.01;

struct Shell {
  std::vector<int> triangles;  // indices into the input triangles, in input order
  // Every edge of the shell met by exactly one edge of the shell going the
  // other way, and that one its partner around the edge.
  bool closed = false;
  // Closed, and every corner of the shell on the solid's side of every one
  // of its face planes, within kConvexTolerance.
  bool convex = false;
};

struct ShellParts {
  std::vector<Shell> shells;  // in the order of their first triangles
  // The welded corners (x, y, z each, the position of the first vertex of
  // each), and the corners of every input triangle (-1 for a degenerate
  // one): a shell's mesh made of these closes as its flag says, and its
  // convexity was judged on them.
  std::vector<float> weldedPositions;
  std::vector<int> weldedTriangles;
  int weldedVertices = 0;       // distinct corners of the finite positions
  int degenerateTriangles = 0;  // no area after welding, or a corner that is
                                // not a finite position: in no shell
};

// positions: x, y, z per vertex; triangles: three vertex indices each,
// wound as the host winds them, (v1 - v0) x (v2 - v0) pointing into the
// triangle's solid. Vertices within weldTolerance of an earlier one are
// that one (a tolerance that is not above 0 is kDefaultWeldTolerance).
// Where overlapping solids have faces in one plane facing one way, the
// places cannot tell which triangles at an edge are of one solid; there
// triangles that share a vertex (an index, not just a place) go together,
// so a file that keeps each solid's vertices apart, as the import's glTF
// keeps each brush's, parts back into its own solids.
ShellParts PartShells(std::span<const float> positions, std::span<const int> triangles,
                      double weldTolerance = kDefaultWeldTolerance);

}  // namespace tarnwick::exportprep
