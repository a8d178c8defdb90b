// tarnwick import with texture mapping, as it runs by default: each face's
// texture coordinates and material read back from OBJ and from glTF, against
// values worked out by hand for a small box and for a real map with its
// published shader script; what each format names its images by.
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli_harness.h"
#include "real_data.h"

namespace {

namespace fs = std::filesystem;
using cli_test::CountOf;
using cli_test::FixturesDir;
using cli_test::MeshFile;
using cli_test::MeshObject;
using cli_test::ReadFile;
using cli_test::ReadMeshFile;
using cli_test::RunResult;
using cli_test::RunTarnwick;
using cli_test::TempDir;
using cli_test::Vec3;
using ::testing::HasSubstr;
using ::testing::Not;

// Files keep coordinates as floats.
constexpr double UvEpsilon = 1e-5;

const fs::path kMappedGame = FixturesDir() / "../texmap/game";
const fs::path kMappedBox = FixturesDir() / "import/mapped_box.map";

// How one texture's faces are mapped: offsets, rotation 0 or 90, scales, and
// its image's size.
struct Mapping {
  double xoff, yoff;
  bool quarterTurn;
  double xscale, yscale;
  int width, height;
};

// Where a corner of an axis-aligned triangle lies, v counted up from the
// image's bottom as assimp reads every format, by the Quake III rule worked
// by hand: the axis whose coordinate all corners share is the face's; +-Z
// give (x, -y), +-X (y, -z), +-Y (x, -z); a quarter turn gives (y, x) on
// +Z. False for a triangle on no axis.
bool ExpectedUv(const std::array<Vec3, 3>& corner, const Vec3& p, const Mapping& m,
                std::array<double, 2>& uv) {
  auto same = [&](int axis) {
    return corner[0][axis] == corner[1][axis] && corner[1][axis] == corner[2][axis];
  };
  double s = 0, t = 0;
  if (same(2)) {
    s = m.quarterTurn ? p[1] : p[0];
    t = m.quarterTurn ? p[0] : -p[1];
  } else if (same(0)) {
    s = p[1], t = -p[2];
  } else if (same(1)) {
    s = p[0], t = -p[2];
  } else {
    return false;
  }
  uv = {(s / m.xscale + m.xoff) / m.width, 1 - (t / m.yscale + m.yoff) / m.height};
  return true;
}

// Checks every axis-aligned triangle of the file; the map's +Z up is turned
// back for files that are +Y up. Returns the triangles checked, per material.
std::map<std::string, int> CheckCoordinates(const MeshFile& file,
                                            const std::map<std::string, Mapping>& mappings,
                                            bool yUp) {
  std::map<std::string, int> checked;
  for (const MeshObject& object : file.objects) {
    // A patch is mapped by its own control points, not by a projection.
    if (object.name.find("_patch_") != std::string::npos) continue;
    const std::string& material = file.materialNames.at(object.material);
    const auto mapping = mappings.find(material);
    if (mapping == mappings.end()) {
      ADD_FAILURE() << object.name << ": material " << material;
      continue;
    }
    if (object.uvs.size() != object.points.size()) {
      ADD_FAILURE() << object.name << ": " << object.uvs.size() << " texture coordinates for "
                    << object.points.size() << " points";
      continue;
    }
    auto mapPoint = [&](unsigned i) {
      const Vec3& p = object.points[i];
      return yUp ? Vec3{p[0], -p[2], p[1]} : p;
    };
    for (const auto& triangle : object.triangles) {
      const std::array<Vec3, 3> corner = {mapPoint(triangle[0]), mapPoint(triangle[1]),
                                          mapPoint(triangle[2])};
      bool all = true;
      for (int k = 0; k < 3; ++k) {
        std::array<double, 2> uv{};
        if (!ExpectedUv(corner, corner[k], mapping->second, uv)) {
          all = false;
          break;
        }
        const auto& got = object.uvs[triangle[k]];
        EXPECT_NEAR(got[0], uv[0], UvEpsilon) << object.name << " " << material;
        EXPECT_NEAR(got[1], uv[1], UvEpsilon) << object.name << " " << material;
      }
      if (all) ++checked[material];
    }
  }
  return checked;
}

// The box: its top in mapped/wall (128 x 32, offsets 16 and 32, a quarter
// turn, half scales), its sides in mapped/renamed (16 x 8, shipped as .jpg
// where the script names a .tga), its bottom in mapped/unscripted (32 x 64,
// named by no shader: textures/NAME.png).
const std::map<std::string, Mapping> kBoxMappings = {
    {"mapped/wall", {16, 32, true, 0.5, 0.5, 128, 32}},
    {"mapped/renamed", {0, 0, false, 1, 1, 16, 8}},
    {"mapped/unscripted", {0, 0, false, 1, 1, 32, 64}},
};

RunResult ImportBox(const std::string& output) {
  return RunTarnwick(
      {"import", kMappedBox.string(), "-o", output, "--game-dir", kMappedGame.string()});
}

TEST(CliTexmap, ObjNamesEachFacesMaterialAndCoordinates) {
  const TempDir dir;
  const RunResult run = ImportBox(dir / "box.obj");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr(": 1 object, 3 materials"));

  const std::string obj = ReadFile(dir / "box.obj");
  // Every corner names its texture coordinate: no "v//vn" corner is left.
  EXPECT_GT(CountOf(obj, "\nvt "), 0u);
  EXPECT_EQ(CountOf(obj, "//"), 0u);
  EXPECT_EQ(CountOf(obj, "\nf "), 12u);
  EXPECT_EQ(CountOf(obj, "\nusemtl "), 3u);
  for (const char* name : {"mapped/wall", "mapped/renamed", "mapped/unscripted"}) {
    EXPECT_EQ(CountOf(obj, std::string("\nusemtl ") + name + "\n"), 1u) << name;
  }
  // The images named relative to the file, each found as the game finds it.
  const std::string mtl = ReadFile(dir / "box.mtl");
  const fs::path textures = fs::canonical(kMappedGame / "textures/mapped");
  for (const char* image : {"wall_128x32.tga", "shipped_as_jpg.jpg", "unscripted.png"}) {
    const std::string reference = fs::relative(textures / image, dir.Path()).generic_string();
    EXPECT_EQ(CountOf(mtl, "map_Kd " + reference + "\n"), 1u) << image << "\n" << mtl;
  }

  const MeshFile file = ReadMeshFile(dir / "box.obj");
  ASSERT_EQ(file.error, "");
  const std::map<std::string, int> checked = CheckCoordinates(file, kBoxMappings, false);
  EXPECT_EQ(checked, (std::map<std::string, int>{
                         {"mapped/wall", 2}, {"mapped/renamed", 8}, {"mapped/unscripted", 2}}));
}

TEST(CliTexmap, GltfCarriesTexcoordsAndImagesItKnows) {
  for (const char* name : {"box.gltf", "box.glb"}) {
    SCOPED_TRACE(name);
    const TempDir dir;
    const RunResult run = ImportBox(dir / name);
    ASSERT_EQ(run.status, 0) << run.err;
    const MeshFile file = ReadMeshFile(dir / name);
    ASSERT_EQ(file.error, "");
    const std::map<std::string, int> checked = CheckCoordinates(file, kBoxMappings, true);
    EXPECT_EQ(checked, (std::map<std::string, int>{
                           {"mapped/wall", 2}, {"mapped/renamed", 8}, {"mapped/unscripted", 2}}));
    const std::string text = ReadFile(dir / name);
    EXPECT_THAT(text, HasSubstr("\"TEXCOORD_0\""));
    if (std::string(name).ends_with(".gltf")) {
      // The TGA as a PNG beside the file; the JPEG and the PNG where they are.
      EXPECT_TRUE(fs::is_regular_file(dir.Path() / "wall_128x32.png"));
      EXPECT_THAT(text, HasSubstr("\"uri\": \"wall_128x32.png\""));
      EXPECT_THAT(text, HasSubstr("shipped_as_jpg.jpg\""));
      EXPECT_THAT(text, Not(HasSubstr(".tga\"")));
    } else {
      // Everything in the one file.
      EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
      EXPECT_EQ(CountOf(text, "\"image/png\""), 2u);
      EXPECT_EQ(CountOf(text, "\"image/jpeg\""), 1u);
    }
  }
}

TEST(CliTexmap, PlyCarriesTexcoordsAndStlNone) {
  const TempDir dir;
  ASSERT_EQ(ImportBox(dir / "box.ply").status, 0);
  ASSERT_EQ(ImportBox(dir / "box.stl").status, 0);
  EXPECT_THAT(ReadFile(dir / "box.ply"), HasSubstr("property float s\nproperty float t\n"));
  // PLY keeps no materials apart: the top's coordinates are checked, found by
  // their height.
  const MeshFile ply = ReadMeshFile(dir / "box.ply");
  ASSERT_EQ(ply.error, "");
  ASSERT_EQ(ply.objects.size(), 1u);
  ASSERT_EQ(ply.objects[0].uvs.size(), ply.objects[0].points.size());
  int top = 0;
  for (const auto& triangle : ply.objects[0].triangles) {
    std::array<Vec3, 3> corner;
    for (int k = 0; k < 3; ++k) corner[k] = ply.objects[0].points[triangle[k]];
    if (corner[0][2] != 64 || corner[1][2] != 64 || corner[2][2] != 64) continue;
    for (int k = 0; k < 3; ++k) {
      std::array<double, 2> uv{};
      ASSERT_TRUE(ExpectedUv(corner, corner[k], kBoxMappings.at("mapped/wall"), uv));
      EXPECT_NEAR(ply.objects[0].uvs[triangle[k]][0], uv[0], UvEpsilon);
      EXPECT_NEAR(ply.objects[0].uvs[triangle[k]][1], uv[1], UvEpsilon);
    }
    ++top;
  }
  EXPECT_EQ(top, 2);
  const MeshFile stl = ReadMeshFile(dir / "box.stl");
  ASSERT_EQ(stl.error, "");
  for (const MeshObject& object : stl.objects) EXPECT_TRUE(object.uvs.empty());
}

TEST(CliTexmap, WithoutShadersEveryTextureIs64AndNoImageIsNamed) {
  const TempDir dir;
  const RunResult run = RunTarnwick({"import", kMappedBox.string(), "-o", dir / "box.obj",
                                     "--game-dir", kMappedGame.string(), "--no-shaders"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(ReadFile(dir / "box.mtl"), Not(HasSubstr("map_Kd")));
  const MeshFile file = ReadMeshFile(dir / "box.obj");
  ASSERT_EQ(file.error, "");
  std::map<std::string, Mapping> squares;
  for (auto [name, mapping] : kBoxMappings) {
    mapping.width = mapping.height = 64;
    squares.emplace(name, mapping);
  }
  EXPECT_EQ(CheckCoordinates(file, squares, false).size(), 3u);
}

TEST(CliTexmap, NoTextureMappingGivesThePlainResult) {
  const TempDir dir;
  const RunResult run = RunTarnwick({"import", kMappedBox.string(), "-o", dir / "box.obj",
                                     "--game-dir", kMappedGame.string(), "--no-texture-mapping"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string obj = ReadFile(dir / "box.obj");
  EXPECT_EQ(CountOf(obj, "\nvt "), 0u);
  EXPECT_EQ(CountOf(obj, "\nusemtl "), 1u);
  EXPECT_THAT(obj, HasSubstr("\nusemtl untextured\n"));
  // The eight corners of the box, shared by its faces.
  EXPECT_EQ(CountOf(obj, "\nv "), 8u);
}

// A real map with its published script: decal_misalignment.map's brushes all
// carry offsets 0, rotation 0 and scales 0.5; its images are not in the
// shared data, so every texture counts as 64 x 64.
TEST(CliTexmap, ARealMapWithItsScriptReadsBackFromObjAndGltf) {
  const fs::path real = real_data::Root();
  TARNWICK_NEEDS_REAL_DATA(real);
  const TempDir dir;
  fs::create_directories(dir.Path() / "game/scripts");
  fs::copy_file(real / "shaders/radiant_regression_tests.shader",
                dir.Path() / "game/scripts/radiant_regression_tests.shader");
  const Mapping half = {0, 0, false, 0.5, 0.5, 64, 64};
  const std::map<std::string, Mapping> mappings = {
      {"common/caulk", half},
      {"radiant_regression_tests/bigtile", half},
      {"radiant_regression_tests/glass", half},
  };
  for (const char* name : {"real.obj", "real.gltf"}) {
    SCOPED_TRACE(name);
    const RunResult run = RunTarnwick({"import", (real / "maps/decal_misalignment.map").string(),
                                       "-o", dir / name, "--game-dir", dir / "game"});
    ASSERT_EQ(run.status, 0) << run.err;
    const MeshFile file = ReadMeshFile(dir / name);
    ASSERT_EQ(file.error, "");
    const std::map<std::string, int> checked =
        CheckCoordinates(file, mappings, std::string(name).ends_with(".gltf"));
    // Every face of the six box brushes, two triangles each.
    EXPECT_EQ(checked, (std::map<std::string, int>{
                           {"common/caulk", 60},
                           {"radiant_regression_tests/bigtile", 12},
                           {"radiant_regression_tests/glass", 12},
                       }));
  }
}

}  // namespace
