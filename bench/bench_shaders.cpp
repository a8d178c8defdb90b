// Figures for the shader library: published shader scripts read per second
// through the scanner, and texture lookups per second in a full table of
// 10000 entries, against the plain walk of the table that the index replaces.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "case_blind.h"
#include "shaders.h"

namespace fs = std::filesystem;

namespace {

// The published scripts copied into a game folder of the benchmark's own;
// empty when they are not there.
std::string PublishedGameDir() {
  static std::string dir;
  if (!dir.empty()) return dir;
  // Beside the repository, as the tests find them; CMake compiles this file
  // under its full path.
  const fs::path source = fs::path(__FILE__).parent_path() / "../../shared/realdata/shaders";
  const fs::path game = fs::temp_directory_path() / "tarnwick_bench_shaders";
  std::error_code error;
  fs::remove_all(game, error);
  fs::create_directories(game / "scripts", error);
  for (const auto& f : fs::directory_iterator(source, error)) {
    fs::copy_file(f.path(), game / "scripts" / f.path().filename(), error);
  }
  if (!error) dir = game.string() + "/";
  return dir;
}

void ScanPublishedScripts(benchmark::State& state) {
  const std::string dir = PublishedGameDir();
  if (dir.empty()) {
    state.SkipWithError("the published scripts are not there");
    return;
  }
  char saved[ShaderTextSize];
  std::snprintf(saved, sizeof saved, "%s", GameBasePath);
  std::snprintf(GameBasePath, sizeof GameBasePath, "%s", dir.c_str());
  int files = 0;
  for (auto _ : state) {
    ShaderTable.count = 0;
    files = ScanShaderScripts();
    benchmark::DoNotOptimize(ShaderTable.count);
  }
  state.counters["scripts"] = files;
  state.counters["entries"] = ShaderTable.count;
  state.SetItemsProcessed(state.iterations() * files);
  std::snprintf(GameBasePath, sizeof GameBasePath, "%s", saved);
  ShaderTable.count = 0;
}
BENCHMARK(ScanPublishedScripts)->Unit(benchmark::kMicrosecond);

// 10000 script names; the .map files name them without "textures/", so the
// names found take the second lookup. One query in four is not there.
std::vector<std::string> FillTable() {
  ShaderTable.count = 0;
  char name[64];
  for (int i = 0; i < MaxShaders; ++i) {
    std::snprintf(name, sizeof name, "textures/set%02d/Shader_%05d", i % 50, i);
    AddShader(name, "image.tga");
  }
  std::vector<std::string> queries;
  for (int i = 0; i < 4096; ++i) {
    const int k = (i * 7919) % (MaxShaders + MaxShaders / 3);
    std::snprintf(name, sizeof name, "set%02d/shader_%05d", k % 50, k);
    queries.push_back(name);
  }
  return queries;
}

void LookupFullTable(benchmark::State& state) {
  const std::vector<std::string> queries = FillTable();
  size_t q = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FindShader(queries[q].c_str()));
    q = (q + 1) % queries.size();
  }
  state.SetItemsProcessed(state.iterations());
  ShaderTable.count = 0;
}
BENCHMARK(LookupFullTable);


// The walk from the first entry, as written and then under "textures/".
int WalkTable(const char* texture) {
  char prefixed[ShaderTextSize];
  std::snprintf(prefixed, sizeof prefixed, "textures/%s", texture);
  for (const char* name : {texture, static_cast<const char*>(prefixed)}) {
    for (int i = 0; i < ShaderTable.count; ++i) {
      if (SameIgnoringCase(ShaderTable.entries[i].name, name)) return i;
    }
  }
  return -1;
}

void WalkFullTable(benchmark::State& state) {
  const std::vector<std::string> queries = FillTable();
  size_t q = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(WalkTable(queries[q].c_str()));
    q = (q + 1) % queries.size();
  }
  state.SetItemsProcessed(state.iterations());
  ShaderTable.count = 0;
}
BENCHMARK(WalkFullTable);

}  // namespace
