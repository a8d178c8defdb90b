// A map's patch made into triangles. A patch is a grid of control points,
// an odd number of rows and of columns, read as 3 x 3 biquadratic Bezier
// pieces that share their borders; each point carries a position and
// texture coordinates (s, t), which blend alike. Each direction of each
// piece is cut into as many equal steps as keep every chord within a
// tolerance of the surface (a power of two; a straight direction stays
// one step), or into the counts a patchDef3 gives. A patch's border rows
// and columns are cut by their own control points alone, so that two
// patches sharing a border meet on the same polyline without a crack.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick::patch {

struct ControlPoint {
  double x = 0, y = 0, z = 0, s = 0, t = 0;
};

// The grid as a map writes it: rows of columns, row by row.
struct ControlGrid {
  int rows = 0, columns = 0;
  std::vector<ControlPoint> points;  // rows * columns
  // A patchDef3's own steps per piece along a row and along a column; 0
  // leaves them to the tolerance.
  int rowSteps = 0, columnSteps = 0;

  const ControlPoint& At(int row, int column) const {
    return points[static_cast<size_t>(row) * static_cast<size_t>(columns) +
                  static_cast<size_t>(column)];
  }
};

// The chord tolerance the game's own tessellation shows players, in units.
constexpr double kDefaultTolerance = 1.0;
// The most steps a piece's direction is cut into.
constexpr int kMostSteps = 64;

struct Vertex {
  std::array<double, 3> position{}, normal{};  // normal: unit, or 0 where none is defined
  double s = 0, t = 0;
};

struct Mesh {
  std::vector<Vertex> vertices;
  // Wound counter-clockwise seen from the side the normals face: the side
  // the game draws, where the slope down a column crossed with the slope
  // along a row points.
  std::vector<std::array<std::uint32_t, 3>> triangles;
};

struct Tessellation {
  Mesh mesh;
  std::string fault;  // why the patch gives no mesh; empty when it gives one
};

// The patch's triangles; no mesh, and the reason, for a grid of even or
// fewer than 3 rows or columns, a number that is not finite, or control
// points all on one line or at one point.
Tessellation Tessellate(const ControlGrid& grid, double tolerance = kDefaultTolerance);

}  // namespace tarnwick::patch
