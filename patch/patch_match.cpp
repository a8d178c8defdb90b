// A mesh held against its patch's tessellation; see patch_match.h. The
// tessellation's vertices go into cubic cells, and each position looks in
// the cells its reach of epsilon touches and marks every vertex it reaches.
// The mesh is the patch when every position reaches one and every vertex is
// marked: linear in the vertices and positions, where comparing all pairs
// is their product.
#include "patch_match.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarnwick::patch {

namespace {

using Cell = std::array<std::int64_t, 3>;

struct CellHash {
  size_t operator()(const Cell& c) const {
    const auto u = [](std::int64_t v) { return static_cast<std::uint64_t>(v); };
    const std::uint64_t h =
        u(c[0]) * 0x9E3779B97F4A7C15ull ^ u(c[1]) * 0xC2B2AE3D27D4EB4Full ^ u(c[2]) * 0x165667B1ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

// A coordinate's cell. Coordinates too far out for the cell's number share the
// outermost cell, where the distance test still tells them apart.
std::int64_t CellOf(double coordinate, double size) {
  constexpr double kOutermost = 4.0e18;  // within int64's range
  return static_cast<std::int64_t>(
      std::clamp(std::floor(coordinate / size), -kOutermost, kOutermost));
}

Cell CellOf(const std::array<double, 3>& p, double size) {
  return {CellOf(p[0], size), CellOf(p[1], size), CellOf(p[2], size)};
}

bool Finite(const std::array<double, 3>& p) {
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

double Distance2(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

bool MeshIsPatch(const ControlGrid& grid, double tolerance,
                 std::span<const std::array<double, 3>> positions, double epsilon) {
  if (!(epsilon >= 0) || !std::isfinite(epsilon) || positions.empty()) return false;
  const Tessellation tessellation = Tessellate(grid, tolerance);
  const std::vector<Vertex>& vertices = tessellation.mesh.vertices;
  if (!tessellation.fault.empty() || vertices.empty()) return false;
  if (!std::all_of(positions.begin(), positions.end(), Finite)) return false;

  // Cells eight times the reach: a reach crosses into the next cell along
  // an axis one time in four, so most positions look in one or two cells,
  // and a tessellation's vertices, a unit or so apart, still sit one to a
  // cell. Exact matching (epsilon 0) needs cells of some size; any will do.
  const double size = epsilon > 0 ? 8 * epsilon : 1.0;
  std::vector<std::pair<Cell, std::uint32_t>> byCell;
  byCell.reserve(vertices.size());
  for (size_t i = 0; i < vertices.size(); ++i) {
    byCell.emplace_back(CellOf(vertices[i].position, size), static_cast<std::uint32_t>(i));
  }
  std::sort(byCell.begin(), byCell.end());
  std::unordered_map<Cell, std::pair<size_t, size_t>, CellHash> cells;  // range in byCell
  cells.reserve(byCell.size());
  for (size_t begin = 0; begin < byCell.size();) {
    size_t end = begin + 1;
    while (end < byCell.size() && byCell[end].first == byCell[begin].first) ++end;
    cells.emplace(byCell[begin].first, std::make_pair(begin, end));
    begin = end;
  }

  const double reach2 = epsilon * epsilon;
  std::vector<char> reached(vertices.size(), 0);
  for (const std::array<double, 3>& p : positions) {
    const Cell low = CellOf({p[0] - epsilon, p[1] - epsilon, p[2] - epsilon}, size);
    const Cell high = CellOf({p[0] + epsilon, p[1] + epsilon, p[2] + epsilon}, size);
    bool near = false;
    for (std::int64_t x = low[0]; x <= high[0]; ++x) {
      for (std::int64_t y = low[1]; y <= high[1]; ++y) {
        for (std::int64_t z = low[2]; z <= high[2]; ++z) {
          const auto found = cells.find(Cell{x, y, z});
          if (found == cells.end()) continue;
          for (size_t k = found->second.first; k < found->second.second; ++k) {
            const std::uint32_t v = byCell[k].second;
            if (Distance2(p, vertices[v].position) <= reach2) {
              reached[v] = 1;
              near = true;
            }
          }
        }
      }
    }
    if (!near) return false;
  }
  return std::all_of(reached.begin(), reached.end(), [](char r) { return r != 0; });
}

}  // namespace tarnwick::patch
