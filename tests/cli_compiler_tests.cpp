// What the map compiler makes of what the command writes, tried with the
// compiler itself (../shared/tools/q3map2): models that stopped it or lost
// brushes in it compile without a stop, reading every brush written less
// those the summary says it drops, and all of them at the scale the summary
// suggests.
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli_harness.h"
#include "real_data.h"

namespace {

namespace fs = std::filesystem;
using cli_test::CountOf;
using cli_test::Model;
using cli_test::ParseBrushes;
using cli_test::ReadFile;
using cli_test::RunOptions;
using cli_test::RunResult;
using cli_test::RunTarnwick;
using cli_test::TempDir;
using ::testing::HasSubstr;

fs::path CompilerDir() {
  return fs::path(TARNWICK_SOURCE_DIR) / ".." / "shared" / "tools" / "q3map2";
}

// What one compile of a map said.
struct Compiled {
  bool stopped = true;  // an ERROR ended it, or it did not run
  int read = -1;        // "N total world brushes"
  std::string log;
};

// The whole compile, or with `readOnly` only as far as the compiler gets in
// some seconds: past reading the map, where it counts the brushes it keeps,
// and a few seconds into the BSP stage, which a model of thousands of small face brushes
// at a scale that keeps them all takes minutes to finish.
Compiled Compile(const std::string& map, const TempDir& dir, bool readOnly = false) {
  // The compiler writes beside the map: it gets a copy of its own.
  const fs::path copy = dir.Path() / "compiled" / "m.map";
  fs::create_directories(copy.parent_path());
  fs::copy_file(map, copy, fs::copy_options::overwrite_existing);
  RunOptions options;
  RunResult run;
  if (readOnly) {
    const fs::path game = dir.Path() / "game";
    fs::create_directories(game / "baseq3");
    const fs::path log = dir.Path() / "compile.log";
    fs::remove(log);
    // Line-buffered into a file, ended once it has counted the brushes.
    options.program = "/bin/sh";
    options.signal = SIGTERM;
    options.signalWhen = [log] {
      return ReadFile(log).find("total world brushes") != std::string::npos;
    };
    run = RunTarnwick(
        {"-c",
         "exec stdbuf -oL \"$0\" -v -threads 2 -game quake3 -fs_basepath \"$1\" -bsp \"$2\" "
         ">\"$3\" 2>&1",
         (CompilerDir() / "q3map2").string(), game.string(), copy.string(), log.string()},
        options);
    run.out = ReadFile(log);
    if (run.status == 128 + SIGTERM) run.status = 0;  // ended as asked
  } else {
    options.program = CompilerDir() / "compile";
    run = RunTarnwick({copy.string()}, options);
  }
  Compiled c;
  c.log = run.out + run.err;
  c.stopped = run.status != 0 || c.log.find("ERROR") != std::string::npos;
  std::smatch m;
  static const std::regex total(R"((\d+) total world brushes)");
  for (auto it = std::sregex_iterator(c.log.begin(), c.log.end(), total);
       it != std::sregex_iterator(); ++it) {
    c.read = std::stoi((*it)[1]);
  }
  return c;
}

// The figures an export's summary gives.
struct Told {
  int written = -1;
  int dropped = 0;    // "the map compiler drops N of ..."
  std::string scale;  // "--scale S keeps them all"
};

Told TellOf(const std::string& out) {
  Told t;
  std::smatch m;
  if (std::regex_search(out, m, std::regex(R"(: (\d+) brush(es)? from)")))
    t.written = std::stoi(m[1]);
  if (std::regex_search(out, m, std::regex(R"(the map compiler drops (\d+) of)"))) {
    t.dropped = std::stoi(m[1]);
  }
  if (std::regex_search(out, m, std::regex(R"(--scale ([0-9.]+) keeps them all)"))) t.scale = m[1];
  return t;
}

// A closed convex prism over a regular n-gon, caps as single polygons
// (assimp fans them), in OBJ.
std::string PrismObj(int n, double radius, double height) {
  std::string obj;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n;
    for (const double z : {0.0, height}) {
      obj += "v " + std::to_string(radius * std::cos(a)) + " " +
             std::to_string(radius * std::sin(a)) + " " + std::to_string(z) + "\n";
    }
  }
  std::string bottom = "f", top = "f";
  for (int i = 0; i < n; ++i) {
    bottom += " " + std::to_string(2 * (n - 1 - i) + 1);
    top += " " + std::to_string(2 * i + 2);
    const int j = (i + 1) % n;
    obj += "f " + std::to_string(2 * i + 1) + " " + std::to_string(2 * j + 1) + " " +
           std::to_string(2 * j + 2) + " " + std::to_string(2 * i + 2) + "\n";
  }
  return obj + bottom + "\n" + top + "\n";
}

// A box 512 units long turned by 30 degrees about z and 20 about x.
std::string TurnedBoxObj() {
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  const double cx = std::cos(M_PI / 9), sx = std::sin(M_PI / 9);
  std::string obj;
  for (int i = 0; i < 8; ++i) {
    const double x = (i & 1) ? 256 : -256, y = (i & 2) ? 64 : -64, z = (i & 4) ? 32 : -32;
    const double x1 = c * x - s * y, y1 = s * x + c * y;
    const double y2 = cx * y1 - sx * z, z2 = sx * y1 + cx * z;
    obj += "v " + std::to_string(x1) + " " + std::to_string(y2) + " " + std::to_string(z2) + "\n";
  }
  for (const char* f : {"1 3 4 2", "5 6 8 7", "1 2 6 5", "3 7 8 4", "1 5 7 3", "2 4 8 6"}) {
    obj += std::string("f ") + f + "\n";
  }
  return obj;
}

// Five triangles 0.05 across, each turned its own way, one 4 across, and a
// sliver too thin to carry a plane at scale 1 that the scale the small
// triangles need brings in, still too small there.
std::string SmallFacesAndSliverObj() {
  std::string obj;
  char line[128];
  for (int i = 0; i < 5; ++i) {
    const double a = i * 1.3, c = std::cos(a), s = std::sin(a);
    const double corners[3][3] = {{0, 0, 0}, {0.05, 0, 0}, {0.025, 0.04, 0.01 * i}};
    for (const auto& p : corners) {
      std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", i + p[0] * c - p[2] * s, p[1],
                    p[0] * s + p[2] * c);
      obj += line;
    }
  }
  obj += "v 0 2 0\nv 0.02 2 0\nv 0.01 2.0003 0\n";
  obj += "v 0 -4 0\nv 4 -4 0\nv 2 -4 3\n";
  for (int i = 0; i < 7; ++i) {
    std::snprintf(line, sizeof line, "f %d %d %d\n", 3 * i + 1, 3 * i + 2, 3 * i + 3);
    obj += line;
  }
  return obj;
}

std::string Written(const TempDir& dir, const char* name, const std::string& text) {
  const std::string path = dir / name;
  std::ofstream(path) << text;
  return path;
}

}  // namespace

TEST(CliCompiler, ExportsCompileReadingEveryBrushTheSummaryDoesNotCount) {
  TARNWICK_NEEDS_REAL_DATA(CompilerDir());
  TempDir dir;
  const struct {
    const char* what;
    std::string model;
    bool oneBrush;  // the whole model is one brush
  } cases[] = {
      {"a convex round mesh of hundreds of planes",
       Model("LWO/LWO2/MappingModes/earth_planar_x.lwo"), false},
      {"a convex prism with caps of 70 corners", Written(dir, "prism70.obj", PrismObj(70, 128, 64)),
       false},
      {"a box 512 long, turned", Written(dir, "turned_box.obj", TurnedBoxObj()), true},
      {"the duck, small", Model("Collada/duck.dae"), false},
      {"the spider", Model("COB/spider_4_3.cob"), false},
      {"small faces and a sliver that a larger scale brings in",
       Written(dir, "sliver.obj", SmallFacesAndSliverObj()), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string map = dir / "out.map";
    const RunResult run = RunTarnwick({"export", c.model, "-o", map, "--no-convex-warnings"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Told told = TellOf(run.out);
    ASSERT_GT(told.written, 0) << run.out;
    if (c.oneBrush) {
      EXPECT_EQ(told.written, 1) << run.out;
    }
    for (const auto& brush : ParseBrushes(ReadFile(map))) {
      EXPECT_LE(brush.planes.size(), 300u);
    }
    const Compiled compiled = Compile(map, dir);
    const size_t error = compiled.log.rfind("ERROR");
    EXPECT_FALSE(compiled.stopped) << compiled.log.substr(error == std::string::npos ? 0 : error);
    EXPECT_EQ(compiled.read, told.written - told.dropped) << run.out;

    // At the scale the summary suggests, the compiler keeps every brush.
    if (told.dropped == 0) continue;
    ASSERT_FALSE(told.scale.empty()) << run.out;
    const RunResult scaled =
        RunTarnwick({"export", c.model, "-o", map, "--no-convex-warnings", "--scale", told.scale});
    ASSERT_EQ(scaled.status, 0) << scaled.err;
    const Told again = TellOf(scaled.out);
    EXPECT_EQ(again.dropped, 0) << scaled.out;
    const Compiled whole = Compile(map, dir, true);
    EXPECT_FALSE(whole.stopped);
    EXPECT_EQ(whole.read, again.written) << scaled.out;
  }
}

// The ERROR lines of a compile: a real map's own (a model it names that the
// empty game folder lacks) must be the only ones its round trip brings.
std::vector<std::string> ErrorsOf(const std::string& log) {
  std::vector<std::string> errors;
  static const std::regex error(R"(ERROR[^\n]*)");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), error); it != std::sregex_iterator();
       ++it) {
    errors.push_back(it->str());
  }
  return errors;
}

int PatchesOf(const std::string& log) {
  std::smatch m;
  return std::regex_search(log, m, std::regex(R"((\d+) patches)")) ? std::stoi(m[1]) : -1;
}

TEST(CliCompiler, ARealMapBackFromGltfCompilesAsTheOriginal) {
  const fs::path maps = real_data::Root() / "maps";
  TARNWICK_NEEDS_REAL_DATA(maps);
  TempDir dir;
  int read = 0, readBack = 0, compared = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(maps)) {
    if (entry.path().extension() != ".map") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::string mesh = dir / "m.gltf";
    const std::string back = dir / "back.map";
    ASSERT_EQ(RunTarnwick({"import", entry.path().string(), "-o", mesh, "--no-shaders"}).status, 0);
    const RunResult out = RunTarnwick({"export", mesh, "-o", back, "--no-convex-warnings"});
    ASSERT_EQ(out.status, 0) << out.err;
    const Compiled original = Compile(entry.path().string(), dir);
    const Compiled returned = Compile(back, dir);
    EXPECT_EQ(ErrorsOf(returned.log), ErrorsOf(original.log));
    EXPECT_EQ(PatchesOf(returned.log), PatchesOf(original.log));
    EXPECT_GT(returned.read, 0);
    read += original.read;
    readBack += returned.read;
    ++compared;
  }
  EXPECT_GE(compared, 10);
  // Brushes of four planes stay behind: the plugin writes a brush of five
  // planes or more.
  EXPECT_LE(readBack, read);
  EXPECT_GE(readBack, read - read / 100);
}
