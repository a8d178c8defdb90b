// Core's heavier operations on large inputs: welding a mesh whose quads all
// carry their own corners, and triangulating a many-cornered outline.
#include <array>
#include <cmath>
#include <memory>
#include <numbers>

#include <benchmark/benchmark.h>

#include "core_host.h"

namespace {

// An n x n grid of quads, four private corners each, as a host's unwelded
// surface: welding leaves (n + 1)^2 vertices.
std::unique_ptr<cmesh> SplitGrid(int n) {
  auto mesh = std::make_unique<cmesh>();
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const auto fx = static_cast<float>(x);
      const auto fy = static_cast<float>(y);
      const int a = mesh->AddVert({fx, fy, 0});
      const int b = mesh->AddVert({fx + 1, fy, 0});
      const int c = mesh->AddVert({fx + 1, fy + 1, 0});
      const int d = mesh->AddVert({fx, fy + 1, 0});
      for (const auto& tri : {std::array<int, 3>{a, c, b}, std::array<int, 3>{a, d, c}}) {
        cface f{};
        for (int k = 0; k < 3; ++k) {
          f.v[k] = tri[static_cast<size_t>(k)];
          f.tv[k] = -1;
        }
        mesh->AddFace(f);
      }
    }
  }
  return mesh;
}

void BM_WeldMesh(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto mesh = SplitGrid(n);
    state.ResumeTiming();
    mesh->WeldMesh(0.001f);
    benchmark::DoNotOptimize(mesh->numVerts);
  }
  state.SetItemsProcessed(state.iterations() * 4 * n * n);
}
BENCHMARK(BM_WeldMesh)->Arg(32)->Arg(128)->Arg(512)->Unit(benchmark::kMillisecond);

void BM_TriangulateStar(benchmark::State& state) {
  const auto spikes = static_cast<int>(state.range(0));
  Array<Vertex2d> contour;
  for (int i = 0; i < 2 * spikes; ++i) {
    const double a = std::numbers::pi * i / spikes;
    const double r = i % 2 == 0 ? 10.0 : 4.0;
    contour.Append({static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a))});
  }
  for (auto _ : state) {
    Array<Triangle2d> tris;
    benchmark::DoNotOptimize(Triangulate::Process(contour, tris));
    tris.Free();
  }
  contour.Free();
  state.SetComplexityN(2 * spikes);
}
BENCHMARK(BM_TriangulateStar)->RangeMultiplier(4)->Range(16, 4096)->Complexity();

}  // namespace
