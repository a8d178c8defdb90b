// The convex decomposition on the shapes of its tests, upright and turned,
// and on meshes too organic to cut: time per mesh, with the piece count (or
// 0 when it gives up) and the work held against the cutting's budget as
// counters.
#include <benchmark/benchmark.h>

#include "decompose.h"
#include "decompose_shapes.h"

namespace {

// Only the loop over state is timed, so the caller builds the mesh beforehand. The counters are
// set after it and show the last pass, which stands for the others as long as Decompose gives the
// same result for the same mesh.
void Run(benchmark::State& state, const shapes::TriMesh& mesh) {
  size_t pieces = 0, cornerTests = 0;
  for (auto _ : state) {
    // The result is local to the loop body, so freeing it counts towards the time as well.
    const auto d = tarnwick::decompose::Decompose(mesh.positions, mesh.triangles);
    pieces = d.pieces.size();
    cornerTests = d.cornerTests;
    benchmark::DoNotOptimize(pieces);
  }
  // triangles holds three corner indices per triangle, so 36 indices count as 12.
  state.counters["triangles"] = static_cast<double>(mesh.triangles.size() / 3);
  state.counters["pieces"] = static_cast<double>(pieces);
  state.counters["cornerTests"] = static_cast<double>(cornerTests);
}

// Shared by the turned runs, so that they differ from one another only in shape.
const shapes::Turn kTurned{{17.3, 41.9, 8.2}, {100.125, 20, -64}};

// Takes a function rather than a mesh, so that a shape is built when its benchmark runs, not when
// it is registered.
void BM_Decompose_Blocks(benchmark::State& state, shapes::Blocks (*shape)(), bool turned) {
  const shapes::TriMesh mesh = shape().Mesh();
  // A temporary bound to Run's reference parameter lasts until the call returns.
  Run(state, turned ? shapes::Turned(mesh, kTurned) : mesh);
}
// BM_Decompose_Blocks calls its shape without arguments, so the step count is fixed here.
shapes::Blocks TenStairs() {
  return shapes::Stairs(10);
}

BENCHMARK_CAPTURE(BM_Decompose_Blocks, L, shapes::LShape, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decompose_Blocks, L_turned, shapes::LShape, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decompose_Blocks, U, shapes::UShape, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decompose_Blocks, U_turned, shapes::UShape, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decompose_Blocks, plus, shapes::Plus, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decompose_Blocks, plus_turned, shapes::Plus, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decompose_Blocks, stairs10, TenStairs, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decompose_Blocks, stairs10_turned, TenStairs, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decompose_Blocks, frame, shapes::Frame, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decompose_Blocks, frame_turned, shapes::Frame, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decompose_Blocks, room, shapes::RoomWithDoorway, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decompose_Blocks, room_turned, shapes::RoomWithDoorway, true)
    ->Unit(benchmark::kMillisecond);

void BM_Decompose_Cylinder24(benchmark::State& state) {
  Run(state, shapes::Cylinder(24));
}
BENCHMARK(BM_Decompose_Cylinder24)->Unit(benchmark::kMillisecond);

// 80, 320, 1280 and 5120 triangles: the cost of the organic fallback.
void BM_Decompose_BumpySphere(benchmark::State& state) {
  // The argument is the subdivision level: each level has four times the triangles of the one
  // before, 20 x 4^3 = 1280 at level 3.
  Run(state, shapes::BumpySphere(static_cast<int>(state.range(0))));
}
// DenseRange includes both ends, giving levels 1, 2, 3 and 4.
BENCHMARK(BM_Decompose_BumpySphere)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);

}  // namespace
