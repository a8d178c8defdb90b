// Figures for the importer: the line reader, the solid construction and mesh
// assembly per brush, and whole imports of the largest maps it reads (5,001
// brushes, every texture box answered at once).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "brush.h"
#include "core_host.h"
#include "map_text.h"
#include "plugin.h"
#include "shaders.h"
#include "win32_host.h"

namespace {

void Quiet() {
  win32::Reset();
  win32::SetMessageBoxHandler([](const win32::MessageBoxCall& call) {
    return (call.type & 0xF) == MB_YESNO ? IDNO : IDOK;
  });
}

void Attach() {
  static bool attached = (DllMain(win32::ProgramModule(), DLL_PROCESS_ATTACH, nullptr), true);
  (void)attached;
}

// A map of n cubes on a grid, each face naming a texture.
std::string ManyBoxes(int n) {
  std::string text = "// entity 0\n{\n\"classname\" \"worldspawn\"\n";
  for (int i = 0; i < n; ++i) {
    float lo = float((i % 18 + i / 18 % 18 + i / 324) * 16 - 400);
    text += BoxBrush(i, lo, lo + 8, "tarnwick/wall");
  }
  return text + "}\n";
}

void ReaderLines(benchmark::State& state) {
  std::string path = "/tmp/tarnwick_bench_lines.map";
  WriteText(path, ManyBoxes(5001));
  long lines = 0;
  for (auto _ : state) {
    static TextReader reader;
    TextOpen(&reader, path.c_str());
    char line[LineSize];
    lines = 0;
    while (TextReadLine(&reader, line)) ++lines;
    TextClose(&reader);
  }
  std::remove(path.c_str());
  state.SetItemsProcessed(state.iterations() * lines);
  state.counters["lines"] = double(lines);
}
BENCHMARK(ReaderLines)->Unit(benchmark::kMillisecond);

// One brush through the solid construction and mesh assembly: a box, and a
// box with its eight corners cut (14 planes: triangles and octagons).
void SolidAndMesh(benchmark::State& state) {
  core::ClearScene();
  Quiet();
  ShaderTable.count = 0;
  std::vector<BrushFace> planes;
  auto add = [&](cpoint3 a, cpoint3 b, cpoint3 c) {
    BrushFace f;
    MakeBrushFace(f, a, b, c);
    planes.push_back(f);
  };
  add({64, 1, 0}, {64, 0, 0}, {64, 0, 1});
  add({-64, 0, 1}, {-64, 0, 0}, {-64, 1, 0});
  add({0, 64, 1}, {0, 64, 0}, {1, 64, 0});
  add({1, -64, 0}, {0, -64, 0}, {0, -64, 1});
  add({1, 0, 64}, {0, 0, 64}, {0, 1, 64});
  add({0, 1, -64}, {0, 0, -64}, {1, 0, -64});
  if (state.range(0) == 1) {
    for (int sx : {-1, 1})
      for (int sy : {-1, 1})
        for (int sz : {-1, 1}) {
          // The plane sx x + sy y + sz z = 160, points ordered outward.
          cpoint3 p(float(sx) * 160, 0, 0), q(0, float(sy) * 160, 0), r(0, 0, float(sz) * 160);
          if (sx * sy * sz > 0) {
            add(q, p, r);
          } else {
            add(p, q, r);
          }
        }
  }
  std::vector<BrushFace> faces(planes.size());
  long built = 0;
  for (auto _ : state) {
    faces = planes;
    BrushRecord brush{int(faces.size()), faces.data()};
    bool ok = BuildBrushSolid(brush) && MeshFromBrush(brush);
    benchmark::DoNotOptimize(ok);
    built += ok;
    state.PauseTiming();
    if (ImportedMeshList.Count() >= 400) CommitImportedMeshes(), core::ClearScene();
    state.ResumeTiming();
  }
  CommitImportedMeshes();
  core::ClearScene();
  state.SetItemsProcessed(built);
  state.counters["planes"] = double(planes.size());
}
BENCHMARK(SolidAndMesh)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Brushes as the first argument; the texture mapping mode (off, on, on
// without images) as the second.
void WholeImport(benchmark::State& state) {
  Attach();
  std::string path = "/tmp/tarnwick_bench_import.map";
  WriteText(path, ManyBoxes(int(state.range(0))));
  LibSetTextureMapping(int(state.range(1)));
  for (auto _ : state) {
    state.PauseTiming();
    core::ClearScene();
    Quiet();
    ShaderTable.count = 0;
    state.ResumeTiming();
    benchmark::DoNotOptimize(mapimp.Import(path.c_str()));
  }
  std::remove(path.c_str());
  LibSetTextureMapping(TextureMappingOff);
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["objects"] = Interface::NumNodes();
}
BENCHMARK(WholeImport)
    ->Args({5001, TextureMappingOff})
    ->Args({5001, TextureMappingOn})
    ->Unit(benchmark::kMillisecond);

}  // namespace
