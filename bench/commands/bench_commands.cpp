// Figures for the whole tarnwick command, as a user runs it: each iteration
// starts the built program, waits for it and takes the wall time, so start-up,
// reading, the plugin's work, writing and the flush before the rename all
// count. Peak memory is the largest resident size a run reached.
//
//   export: the noisy sphere (81,920 triangles, one prism brush per face,
//           the convex question answered no) to a .map file
//   import: the real map oa_dm5v2.map to OBJ; the whole of it (every entity
//           and patch) to GLB and, without the game's shaders, to OBJ; and its
//           world's 1,018 brushes alone (its patches and other entities cut
//           out of a copy) to OBJ without the shaders, the import that brush
//           libraries' parse and geometry are measured against
//   export: oa_dm5v2's own OBJ and GLB (the import's, without the shaders)
//           back into a map
//
// Run: build/bin/tarnwick_command_bench [--tarnwick=PROGRAM] (mean, median
// and spread of ten runs of each; the median is the figure to quote). With
// --tarnwick another build's program is measured on the same inputs, for a
// before and after.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The result of one run of the command.
struct Run {
  bool ok = false;
  double seconds = 0;
  double peakMegabytes = 0;
};

// Runs program with args, its output and errors thrown away; true when it
// exited with status 0.
Run RunCommand(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  Run run;
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
  return run;
}

void WholeCommand(benchmark::State& state, const std::string& input,
                  std::vector<std::string> args) {
  if (!fs::exists(input)) {
    state.SkipWithError(("missing input " + input).c_str());
    return;
  }
  double peak = 0;
  for (auto _ : state) {
    const Run run = RunCommand(args);
    if (!run.ok) {
      state.SkipWithError("the command failed; run it by hand to see why");
      return;
    }
    state.SetIterationTime(run.seconds);
    peak = std::max(peak, run.peakMegabytes);
  }
  state.counters["peak_MB"] = peak;
}

const fs::path kOut = fs::path(TARNWICK_BENCH_OUT);
std::string Program = TARNWICK_EXE;

void ExportNoisySphere(benchmark::State& state) {
  fs::create_directories(kOut);
  WholeCommand(state, NOISY_SPHERE_OBJ,
               {Program, "export", NOISY_SPHERE_OBJ, "-o", (kOut / "noisy_sphere.map").string(),
                "--no-convex-warnings"});
}

void ImportRealMap(benchmark::State& state) {
  fs::create_directories(kOut);
  const std::string map = fs::path(TARNWICK_REAL_MAPS) / "oa_dm5v2.map";
  WholeCommand(state, map, {Program, "import", map, "-o", (kOut / "oa_dm5v2.obj").string()});
}

// The whole map, every entity and patch, as glTF and as OBJ without the
// game's shaders (the import people compare with a brush library's parse).
void ImportWholeMapToGlb(benchmark::State& state) {
  fs::create_directories(kOut);
  const std::string map = fs::path(TARNWICK_REAL_MAPS) / "oa_dm5v2.map";
  WholeCommand(state, map,
               {Program, "import", map, "-o", (kOut / "oa_dm5v2.glb").string(), "--no-shaders"});
}

void ImportWholeMapToObjNoShaders(benchmark::State& state) {
  fs::create_directories(kOut);
  const std::string map = fs::path(TARNWICK_REAL_MAPS) / "oa_dm5v2.map";
  WholeCommand(
      state, map,
      {Program, "import", map, "-o", (kOut / "oa_dm5v2_plain.obj").string(), "--no-shaders"});
}

// The picture of the largest real map at the default size, every entity,
// patch and point entity drawn.
void PreviewLargestMap(benchmark::State& state) {
  fs::create_directories(kOut);
  const std::string map = fs::path(TARNWICK_REAL_MAPS) / "oa_dm5v2.map";
  WholeCommand(state, map,
               {Program, "preview", map, "-o", (kOut / "oa_dm5v2.png").string(), "--no-shaders"});
}

// The map's world entity with its brushes only: the lines before the second
// entity, less every block that holds a patch and the brush comment before it.
std::string WorldBrushesOnly(const std::string& map) {
  std::ifstream in(map, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("// entity 1")) break;
    lines.push_back(line);
  }
  std::ostringstream out;
  for (size_t i = 0; i < lines.size(); ++i) {
    const bool patch = lines[i].starts_with("// brush") && i + 2 < lines.size() &&
                       lines[i + 1] == "{" && lines[i + 2].starts_with("patchDef");
    if (!patch) {
      out << lines[i] << "\r\n";
      continue;
    }
    int depth = 0;
    for (++i; i < lines.size(); ++i) {
      if (lines[i] == "{") ++depth;
      if (lines[i] == "}" && --depth == 0) break;
    }
  }
  const std::string path = (kOut / "oa_dm5v2_world.map").string();
  std::ofstream(path, std::ios::binary) << out.str();
  return path;
}

void ImportWorldBrushesToObjNoShaders(benchmark::State& state) {
  fs::create_directories(kOut);
  const std::string real = fs::path(TARNWICK_REAL_MAPS) / "oa_dm5v2.map";
  if (!fs::exists(real)) {
    state.SkipWithError(("missing input " + real).c_str());
    return;
  }
  const std::string map = WorldBrushesOnly(real);
  WholeCommand(
      state, map,
      {Program, "import", map, "-o", (kOut / "oa_dm5v2_world.obj").string(), "--no-shaders"});
}

// The way back: oa_dm5v2's own OBJ and GLB, as the import writes them
// (without the shaders), exported again into a map; the files are made once
// before the runs are timed.
void ExportWholeMapBack(benchmark::State& state, const std::string& format) {
  fs::create_directories(kOut);
  const std::string map = fs::path(TARNWICK_REAL_MAPS) / "oa_dm5v2.map";
  if (!fs::exists(map)) {
    state.SkipWithError(("missing input " + map).c_str());
    return;
  }
  const std::string mesh = (kOut / ("oa_dm5v2_back." + format)).string();
  if (!RunCommand({Program, "import", map, "-o", mesh, "--no-shaders"}).ok) {
    state.SkipWithError("the import failed; run it by hand to see why");
    return;
  }
  WholeCommand(state, mesh,
               {Program, "export", mesh, "-o",
                (kOut / ("oa_dm5v2_back_" + format + ".map")).string(), "--no-convex-warnings"});
}
void ExportWholeMapBackFromObj(benchmark::State& state) {
  ExportWholeMapBack(state, "obj");
}
void ExportWholeMapBackFromGlb(benchmark::State& state) {
  ExportWholeMapBack(state, "glb");
}

// One process a repetition, timed from its start to its end.
constexpr int kRuns = 10;
BENCHMARK(ExportNoisySphere)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(kRuns)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ImportRealMap)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(kRuns)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ImportWholeMapToGlb)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(kRuns)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ImportWholeMapToObjNoShaders)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(kRuns)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ExportWholeMapBackFromObj)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(kRuns)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ExportWholeMapBackFromGlb)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(kRuns)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ImportWorldBrushesToObjNoShaders)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(kRuns)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(PreviewLargestMap)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(kRuns)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const std::string flag = "--tarnwick=";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with(flag)) {
      Program = arg.substr(flag.size());
    } else {
      std::fprintf(stderr, "tarnwick_command_bench: unknown argument '%s'\n", argv[i]);
      return 2;
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
