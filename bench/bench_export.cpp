// Figures for the exporter: the convexity test as meshes grow (against the
// exhaustive loop it replaces, on the sizes where that loop finishes), the
// check that faces close, and whole exports in faces per second in both
// brush forms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "closed.h"
#include "core_host.h"
#include "literal_convex.h"
#include "loops.h"
#include "plugin.h"
#include "scene_builders.h"
#include "win32_host.h"

namespace {

// Icosphere levels: 80, 320, 1280 and 5120 faces.
void ConvexityTest(benchmark::State& state) {
  core::ClearScene();
  cmesh* mesh = AddMesh(Icosphere(int(state.range(0))));
  GatherPlanes(mesh);
  for (auto _ : state) benchmark::DoNotOptimize(mapexp.IsConvex(mesh));
  state.counters["faces"] = mesh->numFaces;
  state.counters["planes"] = BrushPlaneTable.count;
  state.SetItemsProcessed(state.iterations() * mesh->numFaces);
}
BENCHMARK(ConvexityTest)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);

void ExhaustiveLoop(benchmark::State& state) {
  core::ClearScene();
  cmesh* mesh = AddMesh(Icosphere(int(state.range(0))));
  GatherPlanes(mesh);
  for (auto _ : state) benchmark::DoNotOptimize(LiteralIsConvex(mesh));
  state.counters["faces"] = mesh->numFaces;
  state.SetItemsProcessed(state.iterations() * mesh->numFaces);
}
BENCHMARK(ExhaustiveLoop)->DenseRange(1, 2)->Unit(benchmark::kMillisecond);

// Whether the faces close, checked after the planes pass: levels 3 to 6, up
// to 81,920 faces, split at every corner as a host may hand them over or
// sharing their vertices.
void ClosednessCheck(benchmark::State& state, bool split) {
  core::ClearScene();
  Solid s = Icosphere(int(state.range(0)), 512);
  cmesh* mesh = AddMesh(split ? SplitVertices(s) : s);
  for (auto _ : state) benchmark::DoNotOptimize(IsClosed(mesh, nullptr));
  state.counters["faces"] = mesh->numFaces;
  state.SetItemsProcessed(state.iterations() * mesh->numFaces);
}
void ClosednessShared(benchmark::State& state) {
  ClosednessCheck(state, false);
}
void ClosednessSplit(benchmark::State& state) {
  ClosednessCheck(state, true);
}
BENCHMARK(ClosednessShared)->DenseRange(3, 6, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(ClosednessSplit)->DenseRange(3, 6, 3)->Unit(benchmark::kMillisecond);

// A concave mesh fails fast: the first failure is found early.
void ConvexityTestConcave(benchmark::State& state) {
  core::ClearScene();
  Solid s = Reversed(Icosphere(int(state.range(0))));
  cmesh* mesh = AddMesh(s);
  GatherPlanes(mesh);
  for (auto _ : state) benchmark::DoNotOptimize(mapexp.IsConvex(mesh));
  state.counters["faces"] = mesh->numFaces;
}
BENCHMARK(ConvexityTestConcave)->DenseRange(1, 4)->Unit(benchmark::kMicrosecond);

void QuietHost() {
  win32::Reset();
  win32::SetMessageBoxHandler([](const win32::MessageBoxCall&) { return IDYES; });
}

// Whole exports of a scene of `copies` spheres of 1280 faces: one brush each
// when convex, one prism per face when turned inside out.
void WholeExport(benchmark::State& state, bool inward) {
  static bool attached = (DllMain(win32::ProgramModule(), DLL_PROCESS_ATTACH, nullptr), true);
  (void)attached;
  std::string path = "/tmp/tarnwick_bench_export.map";
  long faces = 0;
  for (auto _ : state) {
    state.PauseTiming();
    core::ClearScene();
    QuietHost();
    Solid s = Icosphere(3);
    if (!inward) s = Reversed(s);
    faces = 0;
    for (int k = 0; k < state.range(0); ++k) faces += AddMesh(s)->numFaces;
    state.ResumeTiming();
    benchmark::DoNotOptimize(mapexp.Export(path.c_str()));
  }
  std::remove(path.c_str());
  state.SetItemsProcessed(state.iterations() * faces);
  state.counters["faces"] = double(faces);
}
void ExportOneBrushForm(benchmark::State& state) {
  WholeExport(state, true);
}
void ExportFaceBrushForm(benchmark::State& state) {
  WholeExport(state, false);
}
BENCHMARK(ExportOneBrushForm)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(ExportFaceBrushForm)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
