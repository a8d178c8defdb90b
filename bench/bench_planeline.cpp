// Figures for the plane-line matcher: lines per second against the sscanf
// call it replaces, on the kinds of plane line the importer meets.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "planeline.h"

namespace {

// Whole-number points, as editors write them; the exporter's "%f" points;
// fractional points; and a line that is no plane line at all.
const char* const PlaneLines[] = {
    "( 128 -64 0 ) ( 128 64 0 ) ( 0 0 0 ) common/caulk 0 0 0 0.5 0.5 0 0 0\n",
    ("( 128.000000 -64.000000 0.000000 ) ( 128.000000 64.000000 0.000000 ) ( 0.000000 0.000000 "
     "0.000000 ) base/wall 0 0 0 0.500000 0.500000 0 0 0\n"),
    "( -12.5 3.75 1024.125 ) ( 0.0625 -7.3 99.99 ) ( 1e3 -2.5e-2 0.1 ) base/trim 0 0 0 1 1 0 0 0\n",
    "\"classname\" \"worldspawn\"\n",
};
const char* const LineKinds[] = {"whole", "printf %f", "fractional", "not a plane"};

void PlaneLineMatcher(benchmark::State& state) {
  const char* line = PlaneLines[state.range(0)];
  float v[9];
  for (auto _ : state) {
    benchmark::DoNotOptimize(MatchPlaneLine(line, v));
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(LineKinds[state.range(0)]);
}
BENCHMARK(PlaneLineMatcher)->DenseRange(0, 3);

void PlaneLineSscanf(benchmark::State& state) {
  const char* line = PlaneLines[state.range(0)];
  float v[9];
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::sscanf(line, "( %f %f %f ) ( %f %f %f ) ( %f %f %f )", &v[0],
                                         &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]));
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(LineKinds[state.range(0)]);
}
BENCHMARK(PlaneLineSscanf)->DenseRange(0, 3);

}  // namespace
