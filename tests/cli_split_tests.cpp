// End-to-end tests of "tarnwick export --split-concave": concave meshes
// become one convex brush per piece with the mesh's texture, the summary
// tells how many brushes each became, meshes that cannot be cut keep their
// face brushes and say why, and the brushes import back to the mesh's volume.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli_harness.h"

namespace {

using cli_test::CountOf;
using cli_test::Example;
using cli_test::FixturesDir;
using cli_test::InwardPlane;
using cli_test::MapBrush;
using cli_test::ParseBrushes;
using cli_test::ReadFile;
using cli_test::ReadMeshFile;
using cli_test::RunResult;
using cli_test::RunTarnwick;
using cli_test::TempDir;
using ::testing::HasSubstr;
using ::testing::Not;

// The bundled steps: three columns 32 wide, 64 deep and 32, 64 and 96 high.
constexpr double kStepsVolume = 32.0 * 64 * (32 + 64 + 96);
constexpr double kVolumeEpsilon = 1e-4;  // relative

struct Split {
  TempDir dir;
  std::string output = dir / "out.map";
  RunResult run;
  std::vector<MapBrush> brushes;

  Split(const std::vector<std::string>& inputs, bool split) {
    std::vector<std::string> args = {"export"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    args.insert(args.end(), {"-o", output, "--no-convex-warnings"});
    if (split) args.push_back("--split-concave");
    run = RunTarnwick(args);
    brushes = ParseBrushes(ReadFile(output));
  }
};

TEST(CliSplitConcave, StepsBecomeOneTexturedBrushPerStep) {
  const Split split({Example("textured_steps.obj")}, true);
  ASSERT_EQ(split.run.status, 0) << split.run.err;
  EXPECT_THAT(split.run.out,
              HasSubstr("textured_steps: concave, 3 convex brushes instead of 32 face brushes\n"));
  EXPECT_THAT(split.run.err, Not(HasSubstr("NOT CONVEX")));
  ASSERT_EQ(split.brushes.size(), 3u);
  for (const MapBrush& brush : split.brushes) {
    EXPECT_EQ(brush.planes.size(), 6u);
    EXPECT_EQ(InwardPlane(brush), "");
    for (const auto& plane : brush.planes) EXPECT_EQ(plane.texture, "tarnwick/crate");
  }
}

TEST(CliSplitConcave, WithoutTheOptionTheSummarySaysWhatItWouldMake) {
  const Split plain({Example("textured_steps.obj"), Example("convex_box.obj")}, false);
  ASSERT_EQ(plain.run.status, 0) << plain.run.err;
  EXPECT_THAT(plain.run.out, HasSubstr("textured_steps: concave, 32 face brushes "
                                       "(--split-concave may cut it into convex brushes)\n"));
  EXPECT_EQ(CountOf(plain.run.out, "convex_box"), 0u);  // one brush as ever
  EXPECT_EQ(plain.brushes.size(), 33u);
  EXPECT_EQ(plain.brushes.back().planes.front().texture, "notexture");
}

TEST(CliSplitConcave, MeshesThatCannotBeCutKeepTheirFaceBrushesAndSayWhy) {
  const Split split({(FixturesDir() / "open_box.obj").string()}, true);
  ASSERT_EQ(split.run.status, 0) << split.run.err;
  EXPECT_THAT(split.run.out, HasSubstr("open_box: 10 face brushes, not split: it is not closed: "
                                       "4 edges border one triangle only\n"));
  EXPECT_EQ(split.brushes.size(), 10u);
}

// Far from the scene's centre the plugin's convexity test fails the pieces, so
// it writes them face by face: a mesh is split only when those are no more
// than its own face brushes, and the summary adds up to the map.
TEST(CliSplitConcave, AMeshWhosePiecesWouldGiveMoreBrushesKeepsItsFaceBrushes) {
  const Split split({(FixturesDir() / "far_l_blocks.obj").string()}, true);
  ASSERT_EQ(split.run.status, 0) << split.run.err;
  EXPECT_THAT(split.run.out, HasSubstr("hexagon_ends: 20 face brushes, not split: its pieces "
                                       "would give 24 brushes\n"));
  EXPECT_THAT(split.run.out,
              HasSubstr("quad_sides: concave, 0 convex brushes and 24 face brushes (2 pieces lie "
                        "too far from the origin for the plugin's convexity test) instead of 28 "
                        "face brushes\n"));
  EXPECT_EQ(split.brushes.size(), 20u + 24u + 1u);  // and the box
  const Split plain({(FixturesDir() / "far_l_blocks.obj").string()}, false);
  EXPECT_EQ(plain.brushes.size(), 20u + 28u + 1u);
}

// Convex meshes the plugin cannot write as it reads them back are cut too.
TEST(CliSplitConcave, ConvexMeshesOfTooFewOrTooManyPlanesAreCutAsWell) {
  const struct {
    const char* fixture;
    const char* plain;  // the line without the option
    size_t plainBrushes;
    const char* split;
    size_t splitBrushes;
  } cases[] = {
      {"tetrahedron.obj",
       "tetrahedron: left out, fewer than five planes (--split-concave may cut it into "
       "convex brushes)\n",
       0, "tetrahedron: 2 convex brushes instead of none (fewer than five planes)\n", 2},
      {"cylinder_24_sides.obj",
       "cylinder: convex, 1 brush of 26 planes (--split-concave may cut it into convex "
       "brushes)\n",
       1, "cylinder: convex, 2 convex brushes instead of 1 brush of 26 planes\n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string mesh = (FixturesDir() / c.fixture).string();
    const Split plain({mesh}, false);
    EXPECT_THAT(plain.run.out, HasSubstr(c.plain));
    EXPECT_EQ(plain.brushes.size(), c.plainBrushes);
    const Split split({mesh}, true);
    EXPECT_THAT(split.run.out, HasSubstr(c.split));
    ASSERT_EQ(split.brushes.size(), c.splitBrushes);
    for (const MapBrush& brush : split.brushes) {
      EXPECT_GE(brush.planes.size(), 5u);
      EXPECT_LE(brush.planes.size(), 19u);
      EXPECT_EQ(InwardPlane(brush), "");
    }
  }
}

TEST(CliSplitConcave, TheBrushesImportBackToTheMeshsVolume) {
  const struct {
    std::string mesh;
    size_t pieces;
    double volume;
  } cases[] = {
      {Example("textured_steps.obj"), 3, kStepsVolume},
      // Turned, so that each face's two triangles give two plane lines.
      {(FixturesDir() / "turned_l_block.obj").string(), 2, 32.0 * 32 * 8 - 16.0 * 16 * 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mesh);
    const Split split({c.mesh}, true);
    ASSERT_EQ(split.run.status, 0) << split.run.err;
    EXPECT_EQ(split.brushes.size(), c.pieces);
    const std::string back = split.dir / "back.obj";
    const RunResult run = RunTarnwick({"import", split.output, "-o", back, "--no-shaders"});
    ASSERT_EQ(run.status, 0) << run.err;
    const cli_test::MeshFile file = ReadMeshFile(back);
    ASSERT_EQ(file.error, "");
    EXPECT_EQ(file.objects.size(), c.pieces);
    double volume = 0;
    for (const auto& object : file.objects) volume += cli_test::SignedVolume(object);
    EXPECT_NEAR(volume, c.volume, kVolumeEpsilon * c.volume);
  }
}

TEST(CliSplitConcave, OnlyExportTakesTheOption) {
  const RunResult run =
      RunTarnwick({"import", Example("room.map"), "-o", "x.obj", "--split-concave"});
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.err, HasSubstr("import takes no --split-concave"));
}

}  // namespace
