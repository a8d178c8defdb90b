// Our OBJ, PLY and STL writers on a scene the size of a real map's import:
// ten merged meshes of a hundred 8-corner boxes each on a 16-unit grid, with
// the host's corner normals, written to a file in the build folder.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "core_host.h"
#include "mesh_writer.h"
#include "plain_writers.h"
#include "scene_builders.h"

namespace {

void FillScene() {
  core::ClearScene();
  for (int group = 0; group < 10; ++group) {
    cmesh* merged = nullptr;
    for (int i = 0; i < 100; ++i) {
      const auto x = static_cast<float>(16 * (i % 10) + 200 * group);
      const auto y = static_cast<float>(16 * (i / 10));
      const Solid box = Box({x, y, 0}, {x + 16, y + 8, 32 + static_cast<float>(i % 3) * 8});
      cmesh* mesh = MakeMesh(box.verts, box.faces, "");
      mesh->Smooth(1);
      if (merged == nullptr) {
        merged = mesh;
      } else {
        merged->AddMesh(mesh, 0);
        delete mesh;
      }
    }
    Interface::AddToScene(merged, 0);
  }
}

void BM_WriteScene(benchmark::State& state, const char* name) {
  FillScene();
  const std::string path = (std::filesystem::path(TARNWICK_BENCH_OUT) / name).string();
  std::filesystem::create_directories(TARNWICK_BENCH_OUT);
  const tarnwick::OutputFormat* format = tarnwick::OutputFormatOf(path);
  for (auto _ : state) {
    benchmark::DoNotOptimize(tarnwick::WriteSceneFile(path, *format, "mesh_", {}).objects);
  }
  state.SetItemsProcessed(state.iterations() * 1000);  // brushes
  core::ClearScene();
}
BENCHMARK_CAPTURE(BM_WriteScene, obj, "writers.obj")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WriteScene, ply, "writers.ply")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WriteScene, stl, "writers.stl")->Unit(benchmark::kMillisecond);

// The number text alone, on map-like values: whole coordinates and unit normals.
void BM_FloatText(benchmark::State& state) {
  const bool whole = state.range(0) == 0;
  char text[tarnwick::kFloatTextMax];
  float value = whole ? -1024.0f : 0.1f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tarnwick::FloatText(text, value));
    value = whole ? (value > 4096.0f ? -1024.0f : value + 16.0f) : std::fmod(value * 1.37f, 1.0f);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FloatText)->Arg(0)->Arg(1);

}  // namespace
