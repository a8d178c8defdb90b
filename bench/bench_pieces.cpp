// Convex pieces fitted to the plugin's single-precision test: the pieces of
// turned shapes far larger than a prop, where most plain fans fail it. Time
// for all of a shape's pieces, with the pieces taken whole and the plane
// lines they would be written with as counters.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "decompose.h"
#include "decompose_shapes.h"
#include "whole_pieces.h"

namespace {

namespace dc = tarnwick::decompose;

void BM_FitPieces(benchmark::State& state, shapes::Blocks (*shape)(), double scale) {
  shapes::TriMesh mesh = shape().Mesh();
  for (float& f : mesh.positions) f = static_cast<float>(f * scale);
  mesh = shapes::Turned(mesh, {{17.3, 41.9, 8.2}, {300, -200, 100}});
  const dc::Decomposition d = dc::Decompose(mesh.positions, mesh.triangles);
  tarnwick::ExportFrame frame;
  for (size_t i = 0; i < mesh.positions.size(); i += 3) {
    frame.Extend(cpoint3(mesh.positions[i], mesh.positions[i + 1], mesh.positions[i + 2]));
  }
  size_t whole = 0, lines = 0;
  for (auto _ : state) {
    whole = lines = 0;
    for (const dc::Piece& piece : d.pieces) {
      const tarnwick::FloatMesh fitted = tarnwick::FitPiece(piece, frame);
      const tarnwick::PluginView view = tarnwick::ViewOf(fitted.verts, fitted.tris, frame.Centre());
      whole += view.OneBrush() ? 1 : 0;
      lines += view.planes;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.counters["pieces"] = static_cast<double>(d.pieces.size());
  state.counters["whole"] = static_cast<double>(whole);
  state.counters["lines"] = static_cast<double>(lines);
}

shapes::Blocks TenStairs() {
  return shapes::Stairs(10);
}

BENCHMARK_CAPTURE(BM_FitPieces, stairs10_x8, TenStairs, 8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FitPieces, room_x24, shapes::RoomWithDoorway, 24)
    ->Unit(benchmark::kMillisecond);

}  // namespace
