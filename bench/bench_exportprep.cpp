// Cutting a mesh into its shells on grids of touching unit boxes, as a map
// read back writes its brushes: every face between two boxes twice, every
// inner edge met by eight triangles. Corners shared as an OBJ file writes
// them (one vertex per place) or each box's own, left to the weld. Time per
// mesh, with the triangle, shell and convex shell counts as counters.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "shells.h"

namespace {

struct Grid {
  std::vector<float> positions;
  std::vector<int> triangles;
};

// nx by ny by nz boxes; normals into each box, as the host winds faces.
Grid Boxes(int nx, int ny, int nz, bool sharedCorners) {
  Grid grid;
  auto shared = [&](int i, int j, int k) { return (k * (ny + 1) + j) * (nx + 1) + i; };
  if (sharedCorners) {
    for (int k = 0; k <= nz; ++k)
      for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i)
          grid.positions.insert(grid.positions.end(), {float(i), float(j), float(k)});
  }
  // The square's corners counter-clockwise seen from +z.
  const int sx[4] = {0, 1, 1, 0}, sy[4] = {0, 0, 1, 1};
  for (int k = 0; k < nz; ++k) {
    for (int j = 0; j < ny; ++j) {
      for (int i = 0; i < nx; ++i) {
        std::array<int, 8> c;  // corner q of the square at height h: c[4 * h + q]
        for (int h = 0; h < 2; ++h) {
          for (int q = 0; q < 4; ++q) {
            if (sharedCorners) {
              c[static_cast<size_t>(4 * h + q)] = shared(i + sx[q], j + sy[q], k + h);
            } else {
              c[static_cast<size_t>(4 * h + q)] = static_cast<int>(grid.positions.size() / 3);
              grid.positions.insert(grid.positions.end(),
                                    {float(i + sx[q]), float(j + sy[q]), float(k + h)});
            }
          }
        }
        auto at = [&](int h, int q) { return c[static_cast<size_t>(4 * h + q % 4)]; };
        grid.triangles.insert(grid.triangles.end(),
                              {at(0, 0), at(0, 1), at(0, 2), at(0, 0), at(0, 2), at(0, 3), at(1, 0),
                               at(1, 2), at(1, 1), at(1, 0), at(1, 3), at(1, 2)});
        for (int q = 0; q < 4; ++q) {
          grid.triangles.insert(grid.triangles.end(), {at(0, q), at(1, q + 1), at(0, q + 1),
                                                       at(0, q), at(1, q), at(1, q + 1)});
        }
      }
    }
  }
  return grid;
}

void BM_PartShells(benchmark::State& state, int nx, int ny, int nz, bool sharedCorners) {
  const Grid grid = Boxes(nx, ny, nz, sharedCorners);
  size_t shells = 0, convex = 0;
  for (auto _ : state) {
    const auto parts = tarnwick::exportprep::PartShells(grid.positions, grid.triangles);
    shells = parts.shells.size();
    convex = 0;
    for (const auto& shell : parts.shells) convex += shell.convex ? 1 : 0;
    benchmark::DoNotOptimize(shells);
  }
  state.counters["triangles"] = static_cast<double>(grid.triangles.size() / 3);
  state.counters["shells"] = static_cast<double>(shells);
  state.counters["convex"] = static_cast<double>(convex);
}

// 1,000 boxes (12,000 triangles), and 2,500 (30,000, a whole map's world).
BENCHMARK_CAPTURE(BM_PartShells, boxes1000_shared, 10, 10, 10, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PartShells, boxes1000_own, 10, 10, 10, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PartShells, boxes2500_shared, 25, 10, 10, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PartShells, boxes2500_own, 25, 10, 10, false)->Unit(benchmark::kMillisecond);

}  // namespace
