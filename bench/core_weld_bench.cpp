// Welding at the size the importer welds: one brush's mesh, every face with
// corners of its own, as MeshFromBrush builds it before it welds.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core.h"
#include "scene_builders.h"

namespace {

// A box whose twelve triangles each carry their three corners: 36 vertices,
// welding leaves 8.
std::unique_ptr<cmesh> SplitBox() {
  const Solid box = Box({-64, -64, 0}, {64, 64, 128});
  auto mesh = std::make_unique<cmesh>();
  for (const Tri& t : box.faces) {
    cface f{};
    for (int k = 0; k < 3; ++k) {
      f.v[k] = mesh->AddVert(box.verts[static_cast<size_t>(t[static_cast<size_t>(k)])]);
      f.tv[k] = -1;
    }
    mesh->AddFace(f);
  }
  return mesh;
}

// Weld alone: a batch of meshes is built untimed, then welded.
void BM_WeldBrushMesh(benchmark::State& state) {
  constexpr int kBatch = 1000;
  std::vector<std::unique_ptr<cmesh>> meshes;
  for (auto _ : state) {
    state.PauseTiming();
    meshes.clear();
    for (int i = 0; i < kBatch; ++i) meshes.push_back(SplitBox());
    state.ResumeTiming();
    for (auto& mesh : meshes) mesh->WeldMesh(0.0f);
    benchmark::DoNotOptimize(meshes.back()->numVerts);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_WeldBrushMesh);

// Building, welding and smoothing one such mesh, as the importer does for
// every brush: the allocations count here too.
void BM_BuildWeldSmoothBrushMesh(benchmark::State& state) {
  for (auto _ : state) {
    auto mesh = SplitBox();
    mesh->WeldMesh(0.0f);
    mesh->Smooth(1);
    benchmark::DoNotOptimize(mesh->numVerts);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildWeldSmoothBrushMesh);

}  // namespace
