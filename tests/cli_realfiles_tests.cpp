// What the command does around the plugin for files as users have them:
// the meshes of one node as one object, faces no editor can read left out,
// non-finite points refused, --scale both ways, maps without brush comments
// and maps bigger than one plugin run, outputs over companion files, an
// interrupted run and the memory cap. Each case ends with its exit status,
// what it says, and the files its folder holds afterwards.
#include <signal.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli_harness.h"

namespace {

namespace fs = std::filesystem;
using cli_test::AssimpModels;
using cli_test::BoundsOf;
using cli_test::CountOf;
using cli_test::ExamplesDir;
using cli_test::Fixture;
using cli_test::FixturesDir;
using cli_test::InwardPlane;
using cli_test::MapBrush;
using cli_test::Model;
using cli_test::Near;
using cli_test::ParseBrushes;
using cli_test::ReadFile;
using cli_test::ReadMeshFile;
using cli_test::RunOptions;
using cli_test::RunResult;
using cli_test::RunTarnwick;
using cli_test::TempDir;
using cli_test::Vec3;
using ::testing::DoubleNear;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// ------------------------------------------------------------ inputs

// Many concave blocks, each its own object: the plugin asks about every one
// of them, and an export whose questions nobody reads waits on a full pipe.
std::string ManyConcaveBlocks(int count) {
  const std::string block = ReadFile(ExamplesDir() / "concave_block.obj");
  std::vector<std::array<int, 3>> points;
  std::vector<std::vector<int>> faces;
  std::istringstream lines(block);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    if (kind == "v") {
      std::array<int, 3>& p = points.emplace_back();
      in >> p[0] >> p[1] >> p[2];
    } else if (kind == "f") {
      std::vector<int>& face = faces.emplace_back();
      for (int index = 0; in >> index;) face.push_back(index);
    }
  }
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += "o block_" + std::to_string(i) + "\n";
    for (const auto& p : points) {
      text += "v " + std::to_string(p[0] + 256 * i) + " " + std::to_string(p[1]) + " " +
              std::to_string(p[2]) + "\n";
    }
    const int base = i * static_cast<int>(points.size());
    for (const auto& face : faces) {
      text += "f";
      for (int index : face) text += " " + std::to_string(base + index);
      text += "\n";
    }
  }
  return text;
}

// An 8-unit box brush with its low corner at (x, y, z). Radiant's plane
// normal, (p3 - p1) x (p2 - p1), points out of the brush.
std::string BoxBrush(int n, int x, int y, int z) {
  const auto point = [](int a, int b, int c) {
    return "( " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " ) ";
  };
  const std::string tail = "t/box 0 0 0 0.5 0.5 0 0 0\n";
  const int X = x + 8, Y = y + 8, Z = z + 8;
  return "// brush " + std::to_string(n) + "\n{\n" +                               //
         point(X, y + 1, z) + point(X, y, z) + point(X, y, z + 1) + tail +         // +x
         point(x, y, z + 1) + point(x, y, z) + point(x, y + 1, z) + tail +         // -x
         point(x, Y, z + 1) + point(x, Y, z) + point(x + 1, Y, z) + tail +         // +y
         point(x + 1, y, z) + point(x, y, z) + point(x, y, z + 1) + tail +         // -y
         point(x + 1, y, Z) + point(x, y, Z) + point(x, y + 1, Z) + tail +         // +z
         point(x, y + 1, z) + point(x, y, z) + point(x + 1, y, z) + tail + "}\n";  // -z
}

// Boxes 16 units apart in rows of 20 and layers of 400.
std::string WorldOfBoxes(int count) {
  std::string text = "// entity 0\n{\n\"classname\" \"worldspawn\"\n";
  for (int i = 0; i < count; ++i) {
    text += BoxBrush(i, 16 * (i % 20), 16 * (i / 20 % 20), 16 * (i / 400));
  }
  return text + "}\n";
}

// ------------------------------------------------------------- cases

struct File {
  std::string path;  // below the case's folder
  std::function<std::string()> bytes;
};

File Copy(const std::string& path, const std::string& from) {
  return {path, [from] { return ReadFile(from); }};
}

struct Case {
  std::string name;
  std::vector<File> files;
  // "{dir}" stands for the case's folder here, in said and in the checks.
  std::vector<std::string> args;
  int status;
  std::vector<std::string> said;  // each once, on stdout and stderr together
  std::vector<std::string> left;  // every file below the folder afterwards, sorted
  // Further checks of what was written.
  std::function<void(const fs::path& dir, const RunResult& run)> check;
  int signal = 0;           // sent to the export once its temporary output exists
  bool addressCap = false;  // needs a build in which the cap is applied
};

std::string Expand(std::string text, const fs::path& dir) {
  for (size_t at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}", at)) {
    text.replace(at, 5, dir.string());
  }
  return text;
}

std::vector<std::string> FilesBelow(const fs::path& dir) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_directory()) files.push_back(fs::relative(entry.path(), dir).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool HasStagedOutput(const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().string().starts_with(".out.map.tarnwick-")) return true;
  }
  return false;
}

void ExpectOneBrushOfPlanes(const fs::path& map, size_t planes) {
  const std::vector<MapBrush> brushes = ParseBrushes(ReadFile(map));
  ASSERT_EQ(brushes.size(), 1u);
  EXPECT_EQ(brushes[0].planes.size(), planes);
  EXPECT_EQ(InwardPlane(brushes[0]), "");
}

Vec3 MeshFileSize(const fs::path& path) {
  std::vector<Vec3> points;
  for (const auto& object : ReadMeshFile(path).objects) {
    points.insert(points.end(), object.points.begin(), object.points.end());
  }
  return BoundsOf(points).Size();
}

const std::string kOut = "{dir}/out.map";

std::vector<Case> Cases() {
  const std::string room = (ExamplesDir() / "room.map").string();
  return {
      // A material per side: six meshes of one node, one object to the plugin.
      {"AMultiMaterialCubeIsOneBrush",
       {},
       {"export", Model("OBJ/cube_usemtl.obj"), "-o", kOut},
       0,
       {"wrote {dir}/out.map: 1 brush from 1 mesh, 0 skins of 1 file\n"},
       {"out.map"},
       [](const fs::path& dir, const RunResult&) { ExpectOneBrushOfPlanes(dir / "out.map", 6); }},
      {"ATriangleOnOneLineIsLeftOutAndCounted",
       {},
       {"export", Fixture("tall_box_zero_area_face.obj"), "-o", kOut},
       0,
       {"wrote {dir}/out.map: 1 brush from 1 mesh, 0 skins of 1 file (1 face too thin to carry "
        "a plane left out)\n"},
       {"out.map"},
       [](const fs::path& dir, const RunResult&) { ExpectOneBrushOfPlanes(dir / "out.map", 6); }},
      {"InfinitePointsRefuseTheFileNamingTheMesh",
       {},
       {"export", Model("glTF2/BoxWithInfinites-glTF-Binary/BoxWithInfinites.glb"), "-o", kOut},
       1,
       {"tarnwick: '" + Model("glTF2/BoxWithInfinites-glTF-Binary/BoxWithInfinites.glb") +
        "': mesh 'Mesh' has a vertex that is no finite point"},
       {},
       nullptr},
      {"AnExportIsScaledBeforeThePluginWritesIt",
       {},
       {"export", Fixture("tall_box.obj"), "-o", kOut, "--scale", "0.5"},
       0,
       {"wrote {dir}/out.map: 1 brush"},
       {"out.map"},
       [](const fs::path& dir, const RunResult&) {
         EXPECT_THAT(BoundsOf(ParseBrushes(ReadFile(dir / "out.map"))).Size(), Near({8, 8, 64}));
       }},
      {"AnImportIsScaledBeforeItIsWritten",
       {},
       {"import", room, "-o", "{dir}/room.obj", "--no-shaders", "--scale=0.25"},
       0,
       {"wrote {dir}/room.obj: 6 objects"},
       {"room.mtl", "room.obj"},
       [room](const fs::path& dir, const RunResult&) {
         const RunResult whole =
             RunTarnwick({"import", room, "-o", (dir / "whole.obj").string(), "--no-shaders"});
         ASSERT_EQ(whole.status, 0) << whole.err;
         const Vec3 full = MeshFileSize(dir / "whole.obj");
         EXPECT_THAT(MeshFileSize(dir / "room.obj"), Near({full[0] / 4, full[1] / 4, full[2] / 4}));
       }},
      {"AMapWithoutBrushCommentsIsReadFromACopyWithThem",
       {},
       {"import", Fixture("import/no_brush_comments.map"), "-o", "{dir}/out.obj", "--no-shaders"},
       0,
       {"has no '// brush' comments, without which the plugin finds no brush: it reads a copy "
        "with them added as Radiant writes them\n",
        "(2 of its 2 brushes became meshes; 1 brush of 1 other entity)\n"},
       {"out.mtl", "out.obj"},
       nullptr},
      {"AWorldOfSixThousandBrushesIsReadWhole",
       {{"big.map", [] { return WorldOfBoxes(6000); }}},
       {"import", "{dir}/big.map", "-o", "{dir}/out.obj", "--no-shaders"},
       0,
       {"tarnwick: '{dir}/big.map' has 6000 world brushes, more than the plugin reads at once "
        "(5001): it reads them in 2 runs, into one scene\n",
        "(6000 of its 6000 brushes became meshes)\n"},
       {"big.map", "out.mtl", "out.obj"},
       [](const fs::path& dir, const RunResult&) {
         // Each run merges its meshes by the hundred: 51 and 10 objects.
         EXPECT_EQ(ReadMeshFile(dir / "out.obj").objects.size(), 61u);
         EXPECT_THAT(MeshFileSize(dir / "out.obj"), Near({16 * 19 + 8, 16 * 19 + 8, 16 * 14 + 8}));
       }},
      {"AnOutputOverTheModelsMtlIsRefused",
       {Copy("notch_missing_texture.obj", Fixture("notch_missing_texture.obj")),
        Copy("notch_missing_texture.mtl", Fixture("notch_missing_texture.mtl"))},
       {"export", "{dir}/notch_missing_texture.obj", "-o", "{dir}/notch_missing_texture.mtl"},
       2,
       {"tarnwick: refusing to write '{dir}/notch_missing_texture.mtl', which reading "
        "'{dir}/notch_missing_texture.obj' takes\n"},
       {"notch_missing_texture.mtl", "notch_missing_texture.obj"},
       [](const fs::path& dir, const RunResult&) {
         EXPECT_EQ(ReadFile(dir / "notch_missing_texture.mtl"),
                   ReadFile(Fixture("notch_missing_texture.mtl")));
       }},
      {"SigintRemovesTheTemporaryOutput",
       {{"many.obj", [] { return ManyConcaveBlocks(2000); }}},
       {"export", "{dir}/many.obj", "-o", kOut},
       130,
       {"tarnwick: interrupted (SIGINT); temporary files removed\n"},
       {"many.obj"},
       nullptr,
       SIGINT},
      {"SigtermRemovesTheTemporaryOutput",
       {{"many.obj", [] { return ManyConcaveBlocks(2000); }}},
       {"export", "{dir}/many.obj", "-o", kOut},
       143,
       {"tarnwick: terminated (SIGTERM); temporary files removed\n"},
       {"many.obj"},
       nullptr,
       SIGTERM},
      // It asks for far more than the cap at once.
      {"AFileNeedingMoreThanTheDefaultCapFailsNamingIt",
       {},
       {"export", Model("invalid/OutOfMemory.off"), "-o", kOut},
       1,
       {"tarnwick: ran out of memory reading '" + Model("invalid/OutOfMemory.off") +
        "' (the run may use 8 GiB; --max-memory changes that)\n"},
       {},
       nullptr,
       0,
       true},
      {"AFileNeedingMoreThanAGivenCapFailsNamingIt",
       {},
       {"export", Model("invalid/OutOfMemory.off"), "-o", kOut, "--max-memory", "256M"},
       1,
       {"tarnwick: ran out of memory reading '" + Model("invalid/OutOfMemory.off") +
        "' (the run may use 256 MiB; --max-memory changes that)\n"},
       {},
       nullptr,
       0,
       true},
      {"NoScriptsAtThePluginsDefaultGameFolderIsTold",
       {},
       {"import", room, "-o", "{dir}/room.obj"},
       0,
       {"tarnwick: no shader scripts found in the plugin's default game folder "
        "'c:/games/mohaa/main/scripts/': give the game's folder with --game-dir DIR (or "
        "--no-shaders)\n"},
       {"room.mtl", "room.obj"},
       nullptr},
  };
}

// Valgrind's allocator aborts where new would throw std::bad_alloc, and the
// command runs under it when this program does: its preloaded library shows.
bool UnderValgrind() {
  return ReadFile("/proc/self/maps").find("vgpreload") != std::string::npos;
}

// Printed by name when a case fails.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class CliRealFiles : public ::testing::TestWithParam<Case> {};

TEST_P(CliRealFiles, EndsWithItsStatusMessageAndFiles) {
  const Case& c = GetParam();
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  if (c.addressCap) GTEST_SKIP() << "a sanitizer build applies no cap on the address space";
#endif
  if (c.addressCap && UnderValgrind()) GTEST_SKIP() << "valgrind cannot throw std::bad_alloc";
  const TempDir dir;
  const fs::path work = dir.Path() / "work";
  const fs::path temporary = dir.Path() / "tmp";
  fs::create_directories(work);
  fs::create_directories(temporary);
  for (const File& file : c.files) {
    std::ofstream(work / file.path, std::ios::binary) << file.bytes();
  }
  std::vector<std::string> args;
  for (const std::string& arg : c.args) args.push_back(Expand(arg, work));

  RunOptions options;
  options.cwd = work;  // where the plugin's default game folder is not
  options.env = {"TMPDIR=" + temporary.string()};
  options.signal = c.signal;
  options.signalWhen = [&work] { return HasStagedOutput(work); };
  const RunResult run = RunTarnwick(args, options);

  EXPECT_EQ(run.status, c.status) << run.out << run.err;
  const std::string said = run.out + run.err;
  for (const std::string& phrase : c.said) {
    EXPECT_EQ(CountOf(said, Expand(phrase, work)), 1u) << Expand(phrase, work) << "\n" << said;
  }
  if (c.status != 0) {
    EXPECT_EQ(run.out, "");
  }
  EXPECT_THAT(FilesBelow(work), ElementsAreArray(c.left));
  // The maps the host hands the plugin go when the run does.
  EXPECT_THAT(FilesBelow(temporary), ElementsAre());
  if (c.check) c.check(work, run);
}

INSTANTIATE_TEST_SUITE_P(Cases, CliRealFiles, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           return param.param.name;
                         });

}  // namespace
