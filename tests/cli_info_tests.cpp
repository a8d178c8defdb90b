// `tarnwick info`, run as a program: every real map told with the counts a
// plain count of its blocks gives, one JSON document for many files, what
// the export makes of the sample meshes, and a broken file among good ones.
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli_harness.h"
#include "real_data.h"

namespace {

namespace fs = std::filesystem;
using cli_test::Example;
using cli_test::Fixture;
using cli_test::ReadFile;
using cli_test::RunTarnwick;
using ::testing::HasSubstr;

// A map's blocks counted by its brace lines alone: a block one level inside
// an entity is a patch when its first line says so, else a brush.
struct BlockCount {
  // The first entity in the file counts as the world. An entity after it that holds neither brush
  // nor patch is a point entity, and patches are totalled whichever entity holds them.
  int worldBrushes = 0, entityBrushes = 0, patches = 0, pointEntities = 0;
};

// Follows the nesting depth line by line: 0 outside entities, 1 inside one, 2 inside a block.
// Lines nested deeper only move the depth, so the inner braces of a patch add no block. This
// relies on each brace standing alone on its line.
BlockCount CountBlocks(const std::string& text) {
  BlockCount c;
  std::istringstream in(text);
  int depth = 0, entity = -1, blocks = 0;
  bool firstLine = false;
  const auto endEntity = [&] {
    // Entity 0 is excluded, so a world without blocks is not taken for a point entity.
    if (entity > 0 && blocks == 0) ++c.pointEntities;
  };
  for (std::string line; std::getline(in, line);) {
    const size_t from = line.find_first_not_of(" \t\r");
    const size_t to = line.find_last_not_of(" \t\r");
    // A blank line has no first character to keep, and substr would throw on npos. Trimming "\r"
    // lets the brace comparisons work on files with CRLF line ends.
    const std::string s = from == std::string::npos ? "" : line.substr(from, to - from + 1);
    if (s == "{") {
      if (depth == 0) {
        ++entity;
        blocks = 0;
      } else if (depth == 1) {
        ++blocks;
        // Counted as a brush until its first line is seen; a block that closes without one stays a
        // brush.
        ++(entity == 0 ? c.worldBrushes : c.entityBrushes);
        firstLine = true;
      }
      ++depth;
    } else if (s == "}") {
      if (--depth == 0) endEntity();
    } else if (depth == 2 && firstLine && !s.empty()) {
      // Blank lines leave firstLine set, so the first line with text decides. For a patch in the
      // world, worldBrushes goes up by one at the brace and down again here, and patches gains
      // one.
      if (s.starts_with("patchDef")) {
        --(entity == 0 ? c.worldBrushes : c.entityBrushes);
        ++c.patches;
      }
      firstLine = false;
    }
  }
  return c;
}

std::vector<fs::path> RealMaps() {
  std::vector<fs::path> maps;
  for (const fs::directory_entry& e : fs::directory_iterator(real_data::Root() / "maps")) {
    if (e.path().extension() == ".map") maps.push_back(e.path());
  }
  // Directory iteration has no specified order; sorting keeps the arguments and the results the
  // same from run to run.
  std::sort(maps.begin(), maps.end());
  return maps;
}

TEST(CliInfo, EveryRealMapIsToldWithTheCountsOfItsBlocks) {
  TARNWICK_NEEDS_REAL_DATA(real_data::Root() / "maps");
  const std::vector<fs::path> maps = RealMaps();
  std::vector<std::string> args = {"info", "--json"};
  for (const fs::path& map : maps) args.push_back(map.string());
  const auto run = RunTarnwick(args);
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json all = nlohmann::json::parse(run.out);
  // Must stop the test on a mismatch, since the loop pairs all[i] with maps[i] by index.
  ASSERT_EQ(all.size(), maps.size());
  for (size_t i = 0; i < maps.size(); ++i) {
    SCOPED_TRACE(maps[i].filename().string());
    const nlohmann::json& told = all[i];
    EXPECT_EQ(told["file"], maps[i].string());
    EXPECT_EQ(told["kind"], "map");
    const BlockCount c = CountBlocks(ReadFile(maps[i]));
    EXPECT_EQ(told["brushes"]["world"], c.worldBrushes);
    EXPECT_EQ(told["brushes"]["inEntities"], c.entityBrushes);
    EXPECT_EQ(told["patches"], c.patches);
    int points = 0;
    // Point entities are told in groups, each with its own count, so only their sum compares with
    // the plain count.
    for (const auto& t : told["pointEntities"]) points += t["count"].get<int>();
    EXPECT_EQ(points, c.pointEntities);
    EXPECT_TRUE(told["bounds"].is_object());
    // Fixed numbers check CountBlocks itself on one map, so that an error shared with the program
    // does not pass unseen.
    if (maps[i].stem() == "oa_dm5v2") {
      EXPECT_EQ(c.worldBrushes + c.entityBrushes, 1058);
      EXPECT_EQ(c.patches, 136);
      EXPECT_EQ(c.pointEntities, 216);
    }
  }
}

TEST(CliInfo, TextTellsEachMapInALineOfCounts) {
  TARNWICK_NEEDS_REAL_DATA(real_data::Root() / "maps");
  const fs::path map = real_data::Root() / "maps" / "oa_dm5v2.map";
  const auto run = RunTarnwick({"info", map.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr(map.string() +
                                 ": Radiant map, 1,058 brushes (1,018 world, 40 in 14 entities), "
                                 "136 patches, 253 entities\n  entities: 216 point ("));
}

struct MeshCase {
  const char* path;
  const char* line;  // of the object, as the text tells it
};

TEST(CliInfo, TellsWhatTheExportMakesOfEachMesh) {
  // The box's 12 triangles lie in 6 planes, two to a side, while a tetrahedron has only 4 planes,
  // below the 5 needed. Where face prisms are told, there is one for each triangle.
  const std::vector<MeshCase> cases = {
      {"examples/concave_block.obj",
       "concave_block: mesh, 20 triangles: concave, 20 face prisms (--split-concave: 2 convex "
       "pieces)"},
      {"examples/convex_box.obj", "convex_box: mesh, 12 triangles: 1 convex brush of 6 planes"},
      {"tests/fixtures/cli/open_box.obj", "open_box: mesh, 10 triangles: open, 10 face prisms"},
      {"tests/fixtures/cli/tetrahedron.obj",
       "tetrahedron: mesh, 4 triangles: left out, fewer than 5 planes"},
  };
  for (const MeshCase& c : cases) {
    const std::string path = (fs::path(TARNWICK_SOURCE_DIR) / c.path).string();
    const auto run = RunTarnwick({"info", path});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr(path + ": mesh file, 1 object (1 mesh)")) << c.path;
    // The line breaks at both ends make the whole line match, so extra words after the outcome
    // fail too.
    EXPECT_THAT(run.out, HasSubstr("\n  " + std::string(c.line) + "\n")) << c.path;
  }
  const auto json = RunTarnwick({"info", "--json", Example("concave_block.obj")});
  ASSERT_EQ(json.status, 0) << json.err;
  // The document is an array even for a single file.
  const nlohmann::json told = nlohmann::json::parse(json.out).at(0);
  EXPECT_EQ(told["kind"], "mesh");
  EXPECT_EQ(told["objects"][0]["export"][0]["outcome"], "concave");
  EXPECT_EQ(told["objects"][0]["export"][0]["facePrisms"], 20);
}

TEST(CliInfo, ABrokenFileAmongGoodOnesFailsAloneAndTheOthersAreTold) {
  cli_test::TempDir dir;
  const std::string missing = dir / "missing.obj";
  const std::string folder = dir / "folder.map";
  // A folder named like a map can be opened by path but not read as a file.
  fs::create_directory(folder);
  const std::string map = Example("room.map");
  const std::string mesh = Example("convex_box.obj");
  // The failing paths stand between the good ones, so the mesh is told only if the run goes on
  // after a failure.
  const auto run = RunTarnwick({"info", map, missing, folder, mesh});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.out, HasSubstr(map + ": Radiant map, 6 brushes"));
  EXPECT_THAT(run.out, HasSubstr(mesh + ": mesh file"));
  // Compared whole: one message for each failure, in argument order, and nothing else.
  EXPECT_EQ(run.err, "tarnwick: cannot read '" + missing + "': No such file or directory\n" +
                         "tarnwick: cannot read '" + folder + "': Is a directory\n");
  const auto json = RunTarnwick({"info", "--json", map, missing, mesh});
  EXPECT_EQ(json.status, 1);
  const nlohmann::json all = nlohmann::json::parse(json.out);
  // A failed file leaves no entry, so the mesh, third among the arguments, is at index 1.
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]["kind"], "map");
  EXPECT_EQ(all[1]["kind"], "mesh");
}

}  // namespace
