// End-to-end tests of "tarnwick import": the bundled room read back from each
// output format (objects, winding, normals, up axis, materials), what the
// plugin's message boxes become, real maps, a round trip through export, and
// how failures end the run.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli_harness.h"
#include "real_data.h"

namespace {

namespace fs = std::filesystem;
using cli_test::BoundsOf;
using cli_test::Box;
using cli_test::CountOf;
using cli_test::ExamplesDir;
using cli_test::FixturesDir;
using cli_test::MeshFile;
using cli_test::MeshObject;
using cli_test::Model;
using cli_test::Near;
using cli_test::ReadFile;
using cli_test::ReadMeshFile;
using cli_test::RunResult;
using cli_test::RunTarnwick;
using cli_test::SignedVolume;
using cli_test::TempDir;
using cli_test::Vec3;
using cli_test::WindingNormal;
using ::testing::DoubleNear;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

const fs::path kRealMaps = real_data::Root() / "maps";

std::string Room() {
  return (ExamplesDir() / "room.map").string();
}
std::string RoomGame() {
  return (ExamplesDir() / "game").string();
}
std::string ImportFixture(const char* name) {
  return (FixturesDir() / "import" / name).string();
}

// The brushes of examples/room.map in the map's +Z-up frame, in file order.
const Box kRoomBoxes[] = {
    {{-144, -144, -16}, {144, 144, 0}},    // floor
    {{-144, -144, 128}, {144, 144, 144}},  // ceiling
    {{-144, 128, 0}, {144, 144, 128}},     // north wall
    {{-144, -144, 0}, {144, -128, 128}},   // south wall
    {{128, -128, 0}, {144, 128, 128}},     // east wall
    {{-144, -128, 0}, {-128, 128, 128}},   // west wall
};

// The map's (x, y, z) in a +Y-up file: (x, z, -y).
Box ToYUp(const Box& box) {
  return {{box.min[0], box.min[2], -box.max[1]}, {box.max[0], box.max[2], -box.min[1]}};
}

double Volume(const Box& box) {
  const Vec3 size = box.Size();
  return size[0] * size[1] * size[2];
}

double Dot(const Vec3& a, const Vec3& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Each triangle, by its counter-clockwise winding, faces away from the middle
// of its box, and so does each corner's normal: a box is convex, so this
// holds for every face exactly when the box faces outward.
void ExpectOutwardBox(const MeshObject& object, const Box& box) {
  const Vec3 centre = box.Centre();
  for (size_t t = 0; t < object.triangles.size(); ++t) {
    const auto& triangle = object.triangles[t];
    const Vec3 n = WindingNormal(object, triangle);
    Vec3 middle{};
    for (unsigned corner : triangle) {
      for (int k = 0; k < 3; ++k) middle[k] += object.points[corner][k] / 3;
    }
    const Vec3 out = {middle[0] - centre[0], middle[1] - centre[1], middle[2] - centre[2]};
    EXPECT_GT(Dot(n, out), 0) << object.name << " triangle " << t << " faces inward";
    ASSERT_EQ(object.normals.size(), object.points.size()) << object.name << " has no normals";
    for (unsigned corner : triangle) {
      EXPECT_GT(Dot(object.normals[corner], n), 0)
          << object.name << " triangle " << t << ": the normal of corner " << corner
          << " points against the face";
    }
  }
  EXPECT_NEAR(SignedVolume(object), Volume(box), 1e-3 * Volume(box)) << object.name;
}

// The six objects of the room, named and placed as the map's brushes.
void ExpectRoom(const MeshFile& file, bool yUp) {
  ASSERT_EQ(file.error, "");
  ASSERT_EQ(file.objects.size(), std::size(kRoomBoxes));
  for (size_t i = 0; i < file.objects.size(); ++i) {
    const MeshObject& object = file.objects[i];
    SCOPED_TRACE(object.name);
    EXPECT_EQ(object.name, "brush_" + std::to_string(i));
    EXPECT_EQ(object.triangles.size(), 12u);  // two for each of the box's six sides
    const Box expected = yUp ? ToYUp(kRoomBoxes[i]) : kRoomBoxes[i];
    const Box bounds = BoundsOf(object.points);
    EXPECT_THAT(bounds.min, Near(expected.min));
    EXPECT_THAT(bounds.max, Near(expected.max));
    ExpectOutwardBox(object, expected);
  }
}

// The files the materials' diffuse textures name, resolved from the file's folder.
std::set<fs::path> TextureFiles(const MeshFile& file, const fs::path& folder) {
  std::set<fs::path> found;
  for (const std::string& texture : file.diffuseTextures) {
    if (texture.empty()) continue;
    EXPECT_FALSE(fs::path(texture).is_absolute()) << texture;
    found.insert(fs::weakly_canonical(folder / texture));
  }
  return found;
}

// The images a glTF file's text (a .glb's JSON chunk is text too) names by
// their uri, resolved from the file's folder; the buffers are left out.
std::set<fs::path> ImageFiles(const std::string& text, const fs::path& folder) {
  std::set<fs::path> found;
  const std::string key = "\"uri\"";
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
    // "uri": "value", with or without the blanks.
    const size_t open = text.find('"', text.find(':', at + key.size()));
    const size_t close = text.find('"', open + 1);
    if (open == std::string::npos || close == std::string::npos) break;
    const std::string uri = text.substr(open + 1, close - open - 1);
    if (uri.ends_with(".bin")) continue;
    EXPECT_FALSE(fs::path(uri).is_absolute()) << uri;
    found.insert(fs::weakly_canonical(folder / uri));
  }
  return found;
}

const std::set<fs::path> kRoomImages = {
    fs::canonical(ExamplesDir() / "game/textures/tarnwick/floor.tga"),
    fs::canonical(ExamplesDir() / "game/textures/tarnwick/wall.tga"),
};

// Imports a map into a fresh folder.
struct Import {
  TempDir dir;
  std::string output;
  RunResult run;

  Import(const std::string& map, const std::string& outputName,
         std::vector<std::string> options = {})
      : output(dir / outputName) {
    std::vector<std::string> args = {"import", map, "-o", output};
    args.insert(args.end(), options.begin(), options.end());
    run = RunTarnwick(args);
  }
};

TEST(CliImport, TheRoomBecomesSixOutwardBoxesInObjWithItsImages) {
  const Import i(Room(), "room.obj", {"--game-dir", RoomGame()});
  ASSERT_EQ(i.run.status, 0) << i.run.err;
  // The plugin makes one material for each face whose image it loads; the
  // file holds each name and image once.
  EXPECT_EQ(i.run.out, "wrote " + i.output + ": 6 objects, 2 materials from " + Room() +
                           " (6 of its 6 brushes became meshes; 1 point entity left out)\n");
  EXPECT_THAT(i.run.err, HasSubstr("Radiant .map Importer: .map file contains 6 brushes.\n"));
  ASSERT_TRUE(fs::exists(i.dir / "room.mtl"));

  const MeshFile file = ReadMeshFile(i.output);
  ExpectRoom(file, false);
  EXPECT_EQ(TextureFiles(file, i.dir.Path()), kRoomImages);
  EXPECT_EQ(CountOf(ReadFile(i.dir / "room.mtl"), "floor.tga\n"), 1u);
  EXPECT_EQ(CountOf(ReadFile(i.dir / "room.mtl"), "wall.tga\n"), 1u);
}

TEST(CliImport, GltfFilesStandTheRoomUpAlongY) {
  for (const char* name : {"room.gltf", "room.glb"}) {
    SCOPED_TRACE(name);
    // The plain meshes: welded to their eight corners, images as the game has them.
    const Import i(Room(), name, {"--game-dir", RoomGame(), "--no-texture-mapping"});
    ASSERT_EQ(i.run.status, 0) << i.run.err;
    const MeshFile file = ReadMeshFile(i.output);
    ExpectRoom(file, true);
    // The room is 160 high, floor and ceiling included, and 288 across.
    std::vector<Vec3> all;
    for (const MeshObject& object : file.objects) {
      all.insert(all.end(), object.points.begin(), object.points.end());
      // The brush's eight corners, shared by its faces.
      EXPECT_EQ(object.points.size(), 8u) << object.name;
    }
    EXPECT_THAT(BoundsOf(all).Size(), Near({288, 160, 288}));
    // assimp reads back only the materials that meshes use, and the plugin
    // gives its meshes none: the file's own text names the images. glTF
    // knows no TGA: a .gltf names PNGs beside it, a .glb carries them.
    const std::set<fs::path> beside = {i.dir / "floor.png", i.dir / "wall.png"};
    EXPECT_EQ(ImageFiles(ReadFile(i.output), i.dir.Path()),
              std::string(name).ends_with(".glb") ? std::set<fs::path>{} : beside);
  }
}

TEST(CliImport, PlyAndStlHoldTheRoomsTriangles) {
  for (const char* name : {"room.ply", "room.stl"}) {
    SCOPED_TRACE(name);
    const Import i(Room(), name, {"--game-dir", RoomGame()});
    ASSERT_EQ(i.run.status, 0) << i.run.err;
    const MeshFile file = ReadMeshFile(i.output);
    ASSERT_EQ(file.error, "");
    // These formats keep no objects apart; the triangles still enclose the
    // six boxes, facing outward, where the map put them.
    size_t triangles = 0;
    double volume = 0;
    double boxes = 0;
    std::vector<Vec3> all;
    for (const MeshObject& object : file.objects) {
      triangles += object.triangles.size();
      volume += SignedVolume(object);
      all.insert(all.end(), object.points.begin(), object.points.end());
      // PLY keeps the vertex normals, STL a facet normal: outward both.
      ASSERT_EQ(object.normals.size(), object.points.size());
      for (const auto& triangle : object.triangles) {
        for (unsigned corner : triangle) {
          EXPECT_GT(Dot(object.normals[corner], WindingNormal(object, triangle)), 0);
        }
      }
    }
    for (const Box& box : kRoomBoxes) boxes += Volume(box);
    EXPECT_EQ(triangles, 72u);
    EXPECT_NEAR(volume, boxes, 1e-3 * boxes);
    EXPECT_THAT(BoundsOf(all).min, Near({-144, -144, -16}));
    EXPECT_THAT(BoundsOf(all).max, Near({144, 144, 144}));
  }
}

TEST(CliImport, TheFaceTextureBoxesBecomeOneSummary) {
  const std::string missingImage = ImportFixture("game_floor_image_missing");
  const struct {
    std::vector<std::string> options;
    std::string summary;
    size_t textured;  // materials with an image
  } cases[] = {
      {{"--game-dir", RoomGame()}, "textures: 36 faces loaded (2 names)\n", 2},
      {{"--game-dir", RoomGame(), "--no-shaders"},
       "textures: 36 faces not found (2 names: tarnwick/floor, tarnwick/wall)\n",
       0},
      // Without a game folder the plugin looks in c:/games/mohaa/main/.
      {{}, "textures: 36 faces not found (2 names: tarnwick/floor, tarnwick/wall)\n", 0},
      {{"--game-dir", missingImage},
       "textures: 6 faces could not be loaded (1 name: textures/tarnwick/floor), "
       "30 faces not found (1 name: tarnwick/wall)\n",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.summary);
    // The plain import: its materials are the images that were loaded.
    std::vector<std::string> options = c.options;
    options.push_back("--no-texture-mapping");
    const Import i(Room(), "room.obj", options);
    ASSERT_EQ(i.run.status, 0) << i.run.err;
    EXPECT_EQ(CountOf(i.run.err, "tarnwick: textures: "), 1u) << i.run.err;
    EXPECT_THAT(i.run.err, HasSubstr("tarnwick: " + c.summary));
    EXPECT_THAT(i.run.err, Not(HasSubstr("Face Texture:")));
    EXPECT_THAT(i.run.out, HasSubstr(": 6 objects, " + std::to_string(c.textured) + " materials"));
    const MeshFile file = ReadMeshFile(i.output);
    ASSERT_EQ(file.error, "");
    const size_t withImage =
        std::count_if(file.diffuseTextures.begin(), file.diffuseTextures.end(),
                      [](const std::string& texture) { return !texture.empty(); });
    EXPECT_EQ(withImage, c.textured);
  }
}

TEST(CliImport, VerboseShowsEveryFaceTextureBoxAsWell) {
  const struct {
    std::vector<std::string> options;
    const char* floor;
    const char* wall;
  } cases[] = {
      {{"--game-dir", RoomGame(), "-v"},
       "Loaded Face Texture: textures/tarnwick/floor\n",
       "Loaded Face Texture: textures/tarnwick/wall\n"},
      {{"--no-shaders", "--verbose"},
       "COULD NOT Find Face Texture: tarnwick/floor\n",
       "COULD NOT Find Face Texture: tarnwick/wall\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.floor);
    const Import i(Room(), "room.obj", c.options);
    ASSERT_EQ(i.run.status, 0) << i.run.err;
    EXPECT_EQ(CountOf(i.run.err, c.floor), 6u) << i.run.err;
    EXPECT_EQ(CountOf(i.run.err, c.wall), 30u) << i.run.err;
    EXPECT_EQ(CountOf(i.run.err, "tarnwick: textures: 36 faces"), 1u) << i.run.err;
  }
}

TEST(CliImport, EveryOtherBoxGoesToStderrWithTheReloadAnswered) {
  const struct {
    std::vector<std::string> options;
    bool loaded;
  } cases[] = {{{"--game-dir", RoomGame()}, true},
               {{"--game-dir", RoomGame(), "--no-shaders"}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loaded);
    const Import i(Room(), "room.obj", c.options);
    ASSERT_EQ(i.run.status, 0) << i.run.err;
    EXPECT_THAT(i.run.err, StartsWith("Radiant .map Importer: This plugin is currently under "
                                      "development.\nUSE WITH CARE !\n"
                                      "Radiant .map Importer: Reset materials and load "
                                      "shaders/textures from Mohaa ?\n"));
    EXPECT_EQ(CountOf(i.run.err,
                      "Load Textures/Shaders: Processed 1 shaders\n"
                      "Loaded 2 textures/shaders\n"),
              c.loaded ? 1u : 0u)
        << i.run.err;
  }
}

TEST(CliImport, FailuresExitWithTheFileAndTheReasonAndWriteNothing) {
  const TempDir dir;
  const std::string missing = dir / "missing.map";
  const std::string plain = dir / "plain.txt";
  { std::ofstream(plain) << "a file, not a folder\n"; }
  const struct {
    std::vector<std::string> args;
    std::string output;
    int status;
    std::string message;
  } cases[] = {
      {{ImportFixture("no_brushes.map")},
       dir / "out.obj",
       1,
       "'" + ImportFixture("no_brushes.map") + "' holds no brushes"},
      // Three planes enclose nothing: the plugin drops the brush.
      {{ImportFixture("flat_brush.map")},
       dir / "out.obj",
       1,
       "'" + ImportFixture("flat_brush.map") + "': none of its 1 brush made a mesh"},
      {{missing}, dir / "out.obj", 1, "cannot read '" + missing + "': No such file or directory"},
      {{dir.Path().string()},
       dir / "out.obj",
       1,
       "cannot read '" + dir.Path().string() + "': Is a directory"},
      {{Room()},
       dir / "missing/out.obj",
       1,
       "cannot write '" + (dir / "missing/out.obj") + "': No such file or directory"},
      {{Room()}, plain + "/out.obj", 1, "cannot write '" + plain + "/out.obj': Not a directory"},
      {{Room(), "--game-dir", dir / "no_game"},
       dir / "out.obj",
       1,
       "cannot use the game folder '" + (dir / "no_game") + "': No such file or directory"},
      {{Room()},
       dir / "out.map",
       2,
       "cannot tell the format to write from '" + (dir / "out.map") + "'"},
      {{Room(), "--game-dir="}, dir / "out.obj", 2, "the game folder of --game-dir is empty"},
      {{Room(), "--game-dir", std::string(300, 'g')},
       dir / "out.obj",
       2,
       "the game folder '" + std::string(300, 'g') + "' is too long"},
      {{Room(), "--no-convex-warnings"},
       dir / "out.obj",
       2,
       "import takes no --no-convex-warnings"},
      {{Room(), Room()},
       dir / "out.obj",
       2,
       "import of several maps writes one file a map into a folder: -o FOLDER/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = {"import"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"-o", c.output});
    const RunResult run = RunTarnwick(args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_THAT(run.err, HasSubstr("tarnwick: " + c.message));
    EXPECT_EQ(CountOf(run.err, "tarnwick:"), 1u) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(fs::exists(c.output));
  }
}

TEST(CliImport, AFullDiskIsReportedNotTakenForAWrittenFile) {
  // Not every assimp exporter checks its writes.
  const TempDir dir;
  for (const char* name : {"full.obj", "full.glb", "full.stl"}) {
    SCOPED_TRACE(name);
    const std::string output = dir / name;
    fs::create_symlink("/dev/full", output);
    const RunResult run = RunTarnwick({"import", Room(), "-o", output});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err,
                HasSubstr("tarnwick: cannot write '" + output + "': No space left on device"));
    EXPECT_EQ(run.out, "");
  }
}

TEST(CliImport, ImportAndItsOptionsNeedTheirArguments) {
  const struct {
    std::vector<std::string> args;
    const char* reason;
  } cases[] = {
      {{"import", "-o", "out.obj"}, "import needs the .map file to read"},
      {{"import", Room()}, "import needs the output file"},
      {{"export", (ExamplesDir() / "convex_box.obj").string(), "-o", "out.map", "--no-shaders"},
       "export takes no --no-shaders"},
      {{"plugins", "--game-dir", RoomGame()}, "plugins takes no --game-dir"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    const TempDir dir;
    cli_test::RunOptions inDir;
    inDir.cwd = dir.Path();
    const RunResult run = RunTarnwick(c.args, inDir);
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.err, StartsWith(std::string("tarnwick: ") + c.reason));
    EXPECT_THAT(run.err, HasSubstr("--help"));
    EXPECT_TRUE(fs::is_empty(dir.Path())) << "something was written";
  }
}

// The number after text in output, or -1.
long NumberAfter(const std::string& output, const std::string& text) {
  const size_t at = output.find(text);
  if (at == std::string::npos) return -1;
  return std::strtol(output.c_str() + at + text.size(), nullptr, 10);
}

TEST(CliImport, RealMapsImportIntoObjWithEveryEntityAndPatch) {
  TARNWICK_NEEDS_REAL_DATA(kRealMaps);
  // Counted in the files: brush blocks of the world and of the other
  // entities, patchDef blocks, entities with neither.
  const struct {
    const char* name;
    long world, others, otherEntities, patches, points;
  } cases[] = {
      {"sput.map", 94, 2, 2, 67, 3},
      {"komap1.map", 161, 0, 0, 136, 2},         // CR LF line ends
      {"ttq3dm3.map", 79, 0, 0, 2, 18},          // brushDef blocks
      {"oa_dm5v2.map", 1018, 40, 14, 136, 216},  // over 500 brushes: merged by the hundred
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Plain: one material per object, so that assimp reads one mesh per object.
    const Import i((kRealMaps / c.name).string(), "real.obj", {"--no-texture-mapping"});
    ASSERT_EQ(i.run.status, 0) << i.run.err;
    EXPECT_THAT(i.run.err, HasSubstr("tarnwick: textures: "));
    const MeshFile file = ReadMeshFile(i.output);
    ASSERT_EQ(file.error, "");
    ASSERT_FALSE(file.objects.empty());

    const long meshes = NumberAfter(i.run.out, " (");
    EXPECT_THAT(i.run.out, HasSubstr(" of its " + std::to_string(c.world) + " brushes became"));
    EXPECT_THAT(i.run.out, HasSubstr(": " + std::to_string(file.objects.size()) + " objects, "));
    if (c.others > 0) {
      EXPECT_THAT(i.run.out, HasSubstr("; " + std::to_string(c.others) + " brushes of " +
                                       std::to_string(c.otherEntities) + " other entities"));
    }
    EXPECT_THAT(i.run.out, HasSubstr("; " + std::to_string(c.patches) + " patches"));
    EXPECT_THAT(i.run.out, HasSubstr("; " + std::to_string(c.points) + " point entit"));
    EXPECT_LE(meshes, c.world);
    // The world's objects come first: above 500 meshes the plugin merges
    // them in groups of 100, and only when every brush made its own object
    // is an object named for it. Then each other entity's, named for it,
    // and each patch, named for its entity.
    const long worldObjects = meshes > 500 ? (meshes + 99) / 100 : meshes;
    const std::string names = worldObjects == c.world ? "brush_" : "mesh_";
    long patches = 0, entityObjects = 0;
    for (size_t k = 0; k < file.objects.size(); ++k) {
      const MeshObject& object = file.objects[k];
      EXPECT_FALSE(object.triangles.empty()) << object.name;
      if (long(k) < worldObjects) {
        EXPECT_THAT(object.name, StartsWith(names));
      } else if (object.name.find("_patch_") != std::string::npos) {
        ++patches;
      } else {
        ++entityObjects;
        EXPECT_THAT(object.name, Not(StartsWith("worldspawn")));
      }
    }
    EXPECT_EQ(patches, c.patches);
    EXPECT_EQ(entityObjects > 0, c.others > 0);
    EXPECT_LE(entityObjects, c.others);
  }
}

// A world box of one texture and a func_door box of another, a patch of a
// third texture that no brush has, and a light.
const char* kEntitiesAndPatch =
    "{\n\"classname\" \"worldspawn\"\n"
    "// brush 0\n{\n"
    "( 64 1 0 ) ( 64 0 0 ) ( 64 0 1 ) base/floor 0 0 0 0.5 0.5 0 0 0\n"
    "( 0 0 1 ) ( 0 0 0 ) ( 0 1 0 ) base/floor 0 0 0 0.5 0.5 0 0 0\n"
    "( 0 64 1 ) ( 0 64 0 ) ( 1 64 0 ) base/floor 0 0 0 0.5 0.5 0 0 0\n"
    "( 1 0 0 ) ( 0 0 0 ) ( 0 0 1 ) base/floor 0 0 0 0.5 0.5 0 0 0\n"
    "( 1 0 64 ) ( 0 0 64 ) ( 0 1 64 ) base/floor 0 0 0 0.5 0.5 0 0 0\n"
    "( 0 1 0 ) ( 0 0 0 ) ( 1 0 0 ) base/floor 0 0 0 0.5 0.5 0 0 0\n"
    "}\n"
    "// brush 1\n{\npatchDef2\n{\nbase/pipe\n( 3 3 0 0 0 )\n(\n"
    "( ( 0 0 128 0 0 ) ( 0 32 160 0 0.5 ) ( 0 64 128 0 1 ) )\n"
    "( ( 32 0 128 0.5 0 ) ( 32 32 160 0.5 0.5 ) ( 32 64 128 0.5 1 ) )\n"
    "( ( 64 0 128 1 0 ) ( 64 32 160 1 0.5 ) ( 64 64 128 1 1 ) )\n"
    ")\n}\n}\n}\n"
    "{\n\"classname\" \"func_door\"\n\"targetname\" \"door1\"\n"
    "// brush 0\n{\n"
    "( 192 1 0 ) ( 192 0 0 ) ( 192 0 1 ) base/door 0 0 0 0.5 0.5 0 0 0\n"
    "( 128 0 1 ) ( 128 0 0 ) ( 128 1 0 ) base/door 0 0 0 0.5 0.5 0 0 0\n"
    "( 0 64 1 ) ( 0 64 0 ) ( 1 64 0 ) base/door 0 0 0 0.5 0.5 0 0 0\n"
    "( 1 0 0 ) ( 0 0 0 ) ( 0 0 1 ) base/door 0 0 0 0.5 0.5 0 0 0\n"
    "( 1 0 64 ) ( 0 0 64 ) ( 0 1 64 ) base/door 0 0 0 0.5 0.5 0 0 0\n"
    "( 0 1 0 ) ( 0 0 0 ) ( 1 0 0 ) base/door 0 0 0 0.5 0.5 0 0 0\n"
    "}\n}\n"
    "{\n\"classname\" \"light\"\n\"origin\" \"32 32 96\"\n}\n";

TEST(CliImport, EveryEntitysBrushesAndEveryPatchBecomeMeshesOfTheirOwn) {
  const TempDir in;
  const std::string map = in / "entities.map";
  std::ofstream(map) << kEntitiesAndPatch;
  const Import i(map, "out.obj", {"--no-shaders"});
  ASSERT_EQ(i.run.status, 0) << i.run.err;
  EXPECT_THAT(i.run.out, HasSubstr("(1 of its 1 brush became a mesh; 1 brush of 1 other entity; "
                                   "1 patch; 1 point entity left out)"));
  const MeshFile file = ReadMeshFile(i.output);
  ASSERT_EQ(file.error, "");
  std::map<std::string, std::string> materialOf;
  for (const MeshObject& object : file.objects) {
    materialOf[object.name] = file.materialNames.at(object.material);
  }
  EXPECT_EQ(materialOf["func_door_1_0"], "base/door");
  // The patch's texture is on no brush, and it still gets the material a
  // brush face of it would.
  EXPECT_EQ(materialOf["worldspawn_0_patch_0"], "base/pipe");
  const auto patch =
      std::find_if(file.objects.begin(), file.objects.end(),
                   [](const MeshObject& o) { return o.name.find("_patch_") != std::string::npos; });
  ASSERT_NE(patch, file.objects.end());
  // Raised 32 in the middle across its rows: cut into steps, within 1 unit.
  EXPECT_GT(patch->triangles.size(), 2u);
  const Box box = BoundsOf(patch->points);
  EXPECT_NEAR(box.max[2], 128 + 16, 1.0);
  EXPECT_NEAR(box.min[2], 128, 1e-4);
}

TEST(CliImport, GltfKeepsTheEntitiesAsNodesWithTheirKeys) {
  const TempDir in;
  const std::string map = in / "entities.map";
  std::ofstream(map) << kEntitiesAndPatch;
  const Import i(map, "out.gltf", {"--no-shaders", "--scale", "2"});
  ASSERT_EQ(i.run.status, 0) << i.run.err;
  EXPECT_THAT(i.run.out, HasSubstr("1 point entity as nodes)"));
  std::ifstream file(i.output);
  const nlohmann::json gltf = nlohmann::json::parse(file);
  const nlohmann::json& nodes = gltf.at("nodes");
  const auto named = [&](const std::string& name) -> const nlohmann::json& {
    for (const nlohmann::json& n : nodes) {
      if (n.value("name", "") == name) return n;
    }
    ADD_FAILURE() << "no node " << name;
    return nodes.at(0);
  };
  EXPECT_EQ(named("worldspawn").at("extras"), (nlohmann::json{{"classname", "worldspawn"}}));
  const nlohmann::json& door = named("func_door door1");
  EXPECT_EQ(door.at("extras").at("targetname"), "door1");
  ASSERT_EQ(door.at("children").size(), 1u);
  EXPECT_EQ(nodes.at(door.at("children")[0].get<size_t>()).at("name"), "func_door_1_0");
  // The light, 2 times as far out, in glTF's +Y-up frame: (x, z, -y).
  const nlohmann::json& light = named("light");
  EXPECT_FALSE(light.contains("mesh"));
  const std::vector<double> m = light.at("matrix").get<std::vector<double>>();
  ASSERT_EQ(m.size(), 16u);
  EXPECT_NEAR(m[12], 64, 1e-4);
  EXPECT_NEAR(m[13], 192, 1e-4);
  EXPECT_NEAR(m[14], -64, 1e-4);
  // The patch's grid as the map holds it, to write it back.
  const nlohmann::json& patch = named("worldspawn_0_patch_0").at("extras").at("patch");
  EXPECT_EQ(patch.at("texture"), "base/pipe");
  EXPECT_EQ(patch.at("rows"), 3);
  EXPECT_EQ(patch.at("points").at(4), (nlohmann::json{32.0, 32.0, 160.0, 0.5, 0.5}));
}

// A box drawn only on its top, and a box of clip.
std::string ToolBoxes() {
  const char* planes[6] = {"( 64 1 0 ) ( 64 0 0 ) ( 64 0 1 )", "( 0 0 1 ) ( 0 0 0 ) ( 0 1 0 )",
                           "( 0 64 1 ) ( 0 64 0 ) ( 1 64 0 )", "( 1 0 0 ) ( 0 0 0 ) ( 0 0 1 )",
                           "( 1 0 64 ) ( 0 0 64 ) ( 0 1 64 )", "( 0 1 0 ) ( 0 0 0 ) ( 1 0 0 )"};
  std::string map = "{\n\"classname\" \"worldspawn\"\n";
  for (int b = 0; b < 2; ++b) {
    map += "// brush " + std::to_string(b) + "\n{\n";
    for (int k = 0; k < 6; ++k) {
      const char* texture = b == 1 ? "common/clip" : k == 4 ? "base/floor" : "common/caulk";
      map += std::string(planes[k]) + " " + texture + " 0 0 0 0.5 0.5 0 0 0\n";
    }
    map += "}\n";
  }
  return map + "}\n";
}

TEST(CliImport, DrawnOnlyLeavesOutTheFacesTheGameNeverDraws) {
  const TempDir in;
  const std::string map = in / "tools.map";
  std::ofstream(map) << ToolBoxes();
  const Import i(map, "out.obj", {"--no-shaders", "--drawn-only"});
  ASSERT_EQ(i.run.status, 0) << i.run.err;
  EXPECT_THAT(i.run.out,
              HasSubstr("; 22 triangles never drawn left out, and 1 object left with none)"));
  const MeshFile file = ReadMeshFile(i.output);
  ASSERT_EQ(file.error, "");
  ASSERT_EQ(file.objects.size(), 1u);
  EXPECT_EQ(file.objects[0].triangles.size(), 2u);
  // The reader adds a material of its own; the tools' are gone.
  EXPECT_THAT(file.materialNames, Not(::testing::Contains("common/caulk")));
  EXPECT_THAT(file.materialNames, Not(::testing::Contains("common/clip")));
  // Without the option every face stays.
  const Import all(map, "all.obj", {"--no-shaders"});
  ASSERT_EQ(all.run.status, 0) << all.run.err;
  size_t triangles = 0;
  for (const MeshObject& object : ReadMeshFile(all.output).objects)
    triangles += object.triangles.size();
  EXPECT_EQ(triangles, 24u);
}

TEST(CliImport, AnExportedBoxComesBackWithItsEightCorners) {
  const TempDir dir;
  const RunResult exported =
      RunTarnwick({"export", (ExamplesDir() / "convex_box.obj").string(), "-o", dir / "box.map"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  const Import i(dir / "box.map", "box.obj");
  ASSERT_EQ(i.run.status, 0) << i.run.err;
  const MeshFile file = ReadMeshFile(i.output);
  ASSERT_EQ(file.error, "");
  ASSERT_EQ(file.objects.size(), 1u);
  // The export centred the 64-unit box on the origin.
  std::set<std::array<long, 3>> corners;
  for (const Vec3& p : file.objects[0].points) {
    corners.insert({std::lround(p[0]), std::lround(p[1]), std::lround(p[2])});
  }
  std::set<std::array<long, 3>> expected;
  for (long x : {-32, 32}) {
    for (long y : {-32, 32}) {
      for (long z : {-32, 32}) expected.insert({x, y, z});
    }
  }
  EXPECT_EQ(corners, expected);
  ExpectOutwardBox(file.objects[0], {{-32, -32, -32}, {32, 32, 32}});
}

TEST(CliImport, AGltfFileExportedAndImportedStandsAsBefore) {
  // One box, 16 x 16 and 128 tall along the file's +Y, used by three nodes:
  // as it is, moved by (256, 0, -512), and mirrored in x and moved by
  // (-256, 0, 0). The export centres them all on the origin together, so the
  // offsets between them must come back as the file had them.
  const TempDir dir;
  const RunResult exported = RunTarnwick(
      {"export", (FixturesDir() / "tall_box_instances.gltf").string(), "-o", dir / "tall.map"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  const Import i(dir / "tall.map", "tall.gltf");
  ASSERT_EQ(i.run.status, 0) << i.run.err;
  const MeshFile file = ReadMeshFile(i.output);
  ASSERT_EQ(file.error, "");
  ASSERT_EQ(file.objects.size(), 3u);
  std::vector<Vec3> centres;
  for (const MeshObject& object : file.objects) {
    const Box bounds = BoundsOf(object.points);
    EXPECT_THAT(bounds.Size(), Near({16, 128, 16})) << object.name;
    ExpectOutwardBox(object, bounds);
    centres.push_back(bounds.Centre());
  }
  std::sort(centres.begin(), centres.end());  // by x: mirrored, upright, moved
  const auto offset = [](const Vec3& a, const Vec3& b) {
    return Vec3{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  };
  EXPECT_THAT(offset(centres[0], centres[1]), Near({256, 0, 0}));
  EXPECT_THAT(offset(centres[1], centres[2]), Near({256, 0, -512}));
}

TEST(CliSamples, NoArgumentsAlsoImportsTheRoomIntoOut) {
  const TempDir dir;
  cli_test::RunOptions inDir;
  inDir.cwd = dir.Path();
  const RunResult run = RunTarnwick({}, inDir);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("wrote out/room.obj: 6 objects, 2 materials from " + Room() +
                                 " (6 of its 6 brushes became meshes; 1 point entity left out)\n"));
  EXPECT_THAT(run.err, HasSubstr("tarnwick: textures: 36 faces loaded (2 names)\n"));
  const MeshFile file = ReadMeshFile(dir.Path() / "out/room.obj");
  ExpectRoom(file, false);
  EXPECT_EQ(TextureFiles(file, dir.Path() / "out"), kRoomImages);
}

}  // namespace
