// Welding a triangle soup; see weld_mesh.h. Cells of the tolerance on a
// side: a vertex's match lies in its cell or a neighbour.
#include "weld_mesh.h"

#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace tarnwick::decompose {

// Merges vertices through a hash grid in one pass, then rewrites the triangles with the merged
// indices. Each vertex takes the first kept vertex found within the tolerance, not the nearest, so
// the result depends on input order. The tolerance must be above zero, since it divides the
// coordinates, and each triangle index must name a vertex in positions.
WeldedMesh Weld(std::span<const float> positions, std::span<const int> triangles,
                double tolerance) {
  WeldedMesh mesh;
  std::unordered_map<std::uint64_t, std::vector<int>> cells;
  auto cellOf = [tolerance](double c) {
    return static_cast<std::int64_t>(std::floor(c / tolerance));
  };
  auto key = [](std::int64_t x, std::int64_t y, std::int64_t z) {
    // Different cells may share a key; that costs only extra distance tests, since a match is
    // decided by the real distance.
    return (static_cast<std::uint64_t>(x) * 73856093u) ^
           (static_cast<std::uint64_t>(y) * 19349663u) ^
           (static_cast<std::uint64_t>(z) * 83492791u);
  };
  std::vector<int> remap(positions.size() / 3);
  for (size_t i = 0; i < remap.size(); ++i) {
    const V p{positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]};
    const std::int64_t cx = cellOf(p.x), cy = cellOf(p.y), cz = cellOf(p.z);
    int found = -1;
    for (std::int64_t dx = -1; dx <= 1 && found < 0; ++dx) {
      for (std::int64_t dy = -1; dy <= 1 && found < 0; ++dy) {
        for (std::int64_t dz = -1; dz <= 1 && found < 0; ++dz) {
          const auto it = cells.find(key(cx + dx, cy + dy, cz + dz));
          if (it == cells.end()) continue;
          for (int v : it->second) {
            if (Length(mesh.verts[static_cast<size_t>(v)] - p) <= tolerance) {
              found = v;
              break;
            }
          }
        }
      }
    }
    if (found < 0) {
      found = static_cast<int>(mesh.verts.size());
      mesh.verts.push_back(p);
      // Only kept vertices are filed, so merges don't chain: with tolerance 1, points at 0, 0.8
      // and 1.6 on a line leave 0 and 1.6.
      cells[key(cx, cy, cz)].push_back(found);
    }
    remap[i] = found;
  }
  // One or two indices left over at the end are ignored.
  for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
    const std::array<int, 3> tri = {remap[static_cast<size_t>(triangles[t])],
                                    remap[static_cast<size_t>(triangles[t + 1])],
                                    remap[static_cast<size_t>(triangles[t + 2])]};
    if (tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2]) continue;
    mesh.tris.push_back(tri);
  }
  return mesh;
}

}  // namespace tarnwick::decompose
