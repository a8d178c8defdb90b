// Figures for the map compiler's replica: one face brush read as the
// compiler reads it, and a written map of many face brushes checked whole,
// as the export does after every run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "compiler_rules.h"
#include "written_map.h"

namespace {

using tarnwick::mapcheck::PlaneLine;
using tarnwick::mapcheck::Point3;

// The plugin's face brush over a triangle of the given size, turned, at
// (x, y, 0): the triangle, its copy 2 units along the normal reversed, and
// its three sides.
std::vector<PlaneLine> FaceBrush(double size, double x, double y) {
  const Point3 v0{x, y, 0}, v1{x + size * 0.8, y + size * 0.6, size * 0.1},
      v2{x - size * 0.3, y + size, size * 0.2};
  const Point3 u{v1.x - v0.x, v1.y - v0.y, v1.z - v0.z}, w{v2.x - v0.x, v2.y - v0.y, v2.z - v0.z};
  Point3 n{u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
  const double l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  n = {2 * n.x / l, 2 * n.y / l, 2 * n.z / l};
  const auto up = [&](const Point3& p) { return Point3{p.x + n.x, p.y + n.y, p.z + n.z}; };
  const Point3 w0 = up(v0), w1 = up(v1), w2 = up(v2);
  return {{{v0, v1, v2}}, {{w0, w2, w1}}, {{v0, w0, w1}}, {{v1, w1, w2}}, {{v2, w2, w0}}};
}

// A face brush kept (edges of 8 units) and one dropped as too small (0.05).
void ReadAsCompiler(benchmark::State& state) {
  const std::vector<PlaneLine> brush = FaceBrush(state.range(0) == 0 ? 8 : 0.05, 100, 200);
  for (auto _ : state) benchmark::DoNotOptimize(tarnwick::mapcheck::ReadAsCompiler(brush));
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(state.range(0) == 0 ? "kept" : "too small");
}
BENCHMARK(ReadAsCompiler)->Arg(0)->Arg(1);

// The text of a map of n face brushes on a grid, as the plugin writes it.
std::string MapOf(int n) {
  std::string text = "{\r\n\"classname\" \"worldspawn\"\r\n";
  char line[256];
  for (int i = 0; i < n; ++i) {
    text += "// brush " + std::to_string(i) + "\r\n{\r\n";
    for (const PlaneLine& p : FaceBrush(6, (i % 300) * 10.0, (i / 300) * 10.0)) {
      std::snprintf(line, sizeof line,
                    "( %f %f %f ) ( %f %f %f ) ( %f %f %f ) notexture 0 0 0.00 1 1 0 0 0\r\n",
                    p.points[0].x, p.points[0].y, p.points[0].z, p.points[1].x, p.points[1].y,
                    p.points[1].z, p.points[2].x, p.points[2].y, p.points[2].z);
      text += line;
    }
    text += "}\r\n";
  }
  return text + "}\r\n";
}

void WrittenMapCheck(benchmark::State& state) {
  const std::string text = MapOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    tarnwick::mapcheck::WrittenMapCheck check;
    check.Add(text);
    benchmark::DoNotOptimize(check.Finish());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(WrittenMapCheck)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
