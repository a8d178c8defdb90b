// End-to-end tests of "tarnwick export": what the written .map holds for the
// bundled samples, the fixtures and real models (placement, up axis, winding,
// textures, the convexity question), and how failures end the run.
#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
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
using cli_test::Example;
using cli_test::ExamplesDir;
using cli_test::Fixture;
using cli_test::FixturesDir;
using cli_test::InwardPlane;
using cli_test::MapBrush;
using cli_test::Model;
using cli_test::Near;
using cli_test::ParseBrushes;
using cli_test::ReadFile;
using cli_test::RunResult;
using cli_test::RunTarnwick;
using cli_test::TempDir;
using cli_test::Vec3;
using ::testing::DoubleNear;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

const std::string kMapStart = "{\r\n\"classname\" \"worldspawn\"\r\n";

Vec3 Minus(const Vec3& a, const Vec3& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

void ExpectOutward(const std::vector<MapBrush>& brushes) {
  for (size_t i = 0; i < brushes.size(); ++i) {
    EXPECT_EQ(InwardPlane(brushes[i]), "") << "brush " << i;
  }
}

// Exports the inputs into a fresh folder; the map's text is empty when none was written.
struct Export {
  TempDir dir;
  std::string output = dir / "out.map";
  RunResult run;
  std::string map;

  explicit Export(std::vector<std::string> inputs, std::vector<std::string> options = {}) {
    std::vector<std::string> args = {"export"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    args.insert(args.end(), {"-o", output});
    args.insert(args.end(), options.begin(), options.end());
    run = RunTarnwick(args);
    if (fs::exists(output)) map = ReadFile(output);
  }
};

TEST(CliExport, AConvexBoxBecomesOneOutwardBrushInCrLfLines) {
  const Export e({Example("convex_box.obj")});
  ASSERT_EQ(e.run.status, 0) << e.run.err;
  EXPECT_EQ(e.run.out, "wrote " + e.output + ": 1 brush from 1 mesh, 0 skins of 1 file\n");
  EXPECT_THAT(e.map, StartsWith(kMapStart + "// brush 0\r\n{\r\n"));
  EXPECT_EQ(CountOf(e.map, "\n"), CountOf(e.map, "\r\n"));

  const std::vector<MapBrush> brushes = ParseBrushes(e.map);
  ASSERT_EQ(brushes.size(), 1u);
  EXPECT_EQ(brushes[0].planes.size(), 6u);
  ExpectOutward(brushes);
  EXPECT_THAT(BoundsOf(brushes).Size(), Near({64, 64, 64}));
}

TEST(CliExport, EveryFormatsUpAxisEndsUpAlongZ) {
  // Each file holds the same box, 16 x 16 and 128 tall along its own up axis.
  for (const char* name : {"tall_box.obj", "tall_box.gltf", "tall_box_zup.dae", "tall_box_yup.dae",
                           "tall_box_zup.fbx", "tall_box_yup.fbx"}) {
    SCOPED_TRACE(name);
    const Export e({Fixture(name)});
    ASSERT_EQ(e.run.status, 0) << e.run.err;
    const std::vector<MapBrush> brushes = ParseBrushes(e.map);
    ASSERT_EQ(brushes.size(), 1u) << e.run.err;
    ExpectOutward(brushes);
    EXPECT_THAT(BoundsOf(brushes).Size(), Near({16, 16, 128}));
  }
}

TEST(CliExport, EachNodeInstanceStandsWhereTheFilePlacesIt) {
  // One mesh used by three nodes: as it is, moved by (256, 0, -512) in the
  // file's +Y-up frame, and mirrored in x and moved by (-256, 0, 0).
  const Export e({Fixture("tall_box_instances.gltf")});
  ASSERT_EQ(e.run.status, 0) << e.run.err;
  EXPECT_THAT(e.run.out, HasSubstr(": 3 brushes from 3 meshes, 0 skins of 1 file"));
  std::vector<MapBrush> brushes = ParseBrushes(e.map);
  ASSERT_EQ(brushes.size(), 3u);
  // The mirrored instance must still face outward: its placement turned the
  // winding over once already.
  ExpectOutward(brushes);
  std::vector<Vec3> centres;
  for (const MapBrush& brush : brushes) {
    EXPECT_THAT(BoundsOf(brush).Size(), Near({16, 16, 128}));
    centres.push_back(BoundsOf(brush).Centre());
  }
  std::sort(centres.begin(), centres.end());  // by x: mirrored, upright, moved
  EXPECT_THAT(Minus(centres[1], centres[0]), Near({256, 0, 0}));
  EXPECT_THAT(Minus(centres[2], centres[1]), Near({256, 512, 0}));
}

TEST(CliExport, SeveralFilesGoIntoOneMapWhereEachPlacesItsMesh) {
  const Export e({Example("convex_box.obj"), Fixture("tall_box.obj")});
  ASSERT_EQ(e.run.status, 0) << e.run.err;
  EXPECT_EQ(e.run.out, "wrote " + e.output + ": 2 brushes from 2 meshes, 0 skins of 2 files\n");
  const std::vector<MapBrush> brushes = ParseBrushes(e.map);
  ASSERT_EQ(brushes.size(), 2u);
  ExpectOutward(brushes);
  // The box is centred on the origin, the tall box stands on it, centre z 64.
  EXPECT_THAT(Minus(BoundsOf(brushes[1]).Centre(), BoundsOf(brushes[0]).Centre()),
              Near({0, 0, 64}));
}

// A box 0.05 units across: every edge of its one brush is under the tenth
// of a unit that the map compiler welds away, so it would read nothing. The
// map is left empty, and the summary says why and which scale keeps it
// (the compiler keeps an axis-aligned edge of 0.1).
TEST(CliExport, AModelTooSmallToKeepIsToldTheScaleThatKeepsIt) {
  const Export small({Fixture("small_box.obj")});
  ASSERT_EQ(small.run.status, 0) << small.run.err;
  EXPECT_EQ(small.run.out, "wrote " + small.output +
                               ": 0 brushes from 1 mesh, 0 skins of 1 file (the map compiler "
                               "drops 1 of 1 brush as too small, their edges under a tenth of a "
                               "unit: --scale 2 keeps them all, so none was written)\n");
  EXPECT_EQ(small.map, "");

  const Export scaled({Fixture("small_box.obj")}, {"--scale", "2"});
  ASSERT_EQ(scaled.run.status, 0) << scaled.run.err;
  EXPECT_EQ(scaled.run.out,
            "wrote " + scaled.output + ": 1 brush from 1 mesh, 0 skins of 1 file\n");
  EXPECT_THAT(BoundsOf(ParseBrushes(scaled.map)).Size(), Near({0.1, 0.1, 0.1}));

  const Export kept({Fixture("tall_box.obj")});
  ASSERT_EQ(kept.run.status, 0) << kept.run.err;
  EXPECT_THAT(kept.run.out, Not(HasSubstr("map compiler"))) << kept.run.out;
}

TEST(CliExport, TheNotConvexQuestionGetsTheAnswerTheUserChose) {
  // Yes asks again for the next concave mesh; no silences it for the export.
  // The summary tells the answers; -v shows the questions too.
  const struct {
    std::vector<std::string> options;
    size_t questions;
    const char* told;
  } cases[] = {{{}, 2, "answered yes to 2 NOT CONVEX questions)"},
               {{"--no-convex-warnings"}, 1, "answered no to 1 NOT CONVEX question)"},
               {{"-v"}, 2, "faces aligned to their texture coordinates)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.told);
    const Export e({Example("concave_block.obj"), Example("concave_block.obj")}, c.options);
    ASSERT_EQ(e.run.status, 0) << e.run.err;
    const bool verbose = c.options == std::vector<std::string>{"-v"};
    EXPECT_EQ(CountOf(e.run.err, "Radiant .map Exporter: Mesh 'concave_block' is NOT CONVEX"),
              verbose ? c.questions : 0u)
        << e.run.err;
    if (!verbose) {
      EXPECT_THAT(e.run.out, HasSubstr(c.told));
    }
    // Either way each triangle becomes a thin brush inside the block: a
    // winding turned the wrong way would put them outside it.
    const std::vector<MapBrush> brushes = ParseBrushes(e.map);
    EXPECT_EQ(brushes.size(), 40u);
    ExpectOutward(brushes);
    EXPECT_THAT(BoundsOf(brushes).Size(), Near({128, 128, 64}));
  }
}

TEST(CliExport, FaceBrushesNameTheMeshsTextureAsRadiantDoes) {
  const struct {
    const char* fixture;
    const char* texture;
    const char* warning;  // null: none expected
  } cases[] = {
      // Only the loaded image's folder holds "textures/": "crate" alone would not do.
      {"textures/tarnwick/notch_beside_texture.obj", "tarnwick/crate", nullptr},
      {"textures/tarnwick/notch_texture_case.obj", "tarnwick/crate", nullptr},
      // No image: the name comes from the material's texture path.
      {"notch_missing_texture.obj", "tarnwick/missing",
       "texture 'textures/tarnwick/missing.png' not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    const Export e({Fixture(c.fixture)});
    ASSERT_EQ(e.run.status, 0) << e.run.err;
    const std::vector<MapBrush> brushes = ParseBrushes(e.map);
    ASSERT_EQ(brushes.size(), 20u);
    for (const MapBrush& brush : brushes) {
      for (const auto& plane : brush.planes) EXPECT_EQ(plane.texture, c.texture);
    }
    if (c.warning != nullptr) {
      EXPECT_THAT(e.run.err, HasSubstr(c.warning));
    } else {
      EXPECT_THAT(e.run.err, Not(HasSubstr("tarnwick: warning")));
    }
  }
}

TEST(CliExport, RealModelsOfEachFormatExport) {
  const struct {
    const char* model;
    const char* summary;
    bool closedConvex;  // one brush that must face outward
  } cases[] = {
      {"OBJ/box.obj", "1 brush from 1 mesh, 0 skins of 1 file", true},
      // A zero-area triangle would give planes of one point repeated.
      {"OBJ/spider.obj",
       "1312 brushes from 19 meshes, 0 skins of 1 file (56 faces too thin to carry a plane left "
       "out; 187 faces aligned to their texture coordinates; 1005 faces given the nearest "
       "standard alignment, their texture coordinates being sheared or mirrored "
       "(--brush-primitives holds them exactly); 120 faces without usable texture coordinates "
       "given the plain alignment; answered yes to 19 NOT CONVEX questions)",
       false},
      // Its points and lines left out.
      {"OBJ/testmixed.obj", "1 brush from 1 mesh, 0 skins of 1 file", true},
      {"glTF2/BoxTextured-glTF/BoxTextured.gltf",
       "1 brush from 1 mesh, 0 skins of 1 file (6 faces aligned to their texture coordinates)",
       true},
      {"glTF2/BoxTextured-glTF-Binary/BoxTextured.glb",
       "1 brush from 1 mesh, 0 skins of 1 file (6 faces aligned to their texture coordinates)",
       true},
      {"FBX/box.fbx", "1 brush from 1 mesh, 0 skins of 1 file", true},
      {"FBX/animation_with_skeleton.fbx",
       "2112 brushes from 0 meshes, 1 skin of 1 file (answered yes to 1 NOT CONVEX question)",
       false},
      {"PLY/cube.ply", "1 brush from 1 mesh, 0 skins of 1 file", true},
      {"PLY/cube_binary.ply", "1 brush from 1 mesh, 0 skins of 1 file", true},
      // Models in metres: most of their face brushes are too small for the
      // map compiler, and the summary says so.
      {"STL/Wuson.stl",
       "3732 brushes from 1 mesh, 0 skins of 1 file (the map compiler drops 2357 of 3732 brushes "
       "as too small, their edges under a tenth of a unit: --scale 8 keeps them all; 1 mesh "
       "parted into 2 shells; answered yes to 2 NOT CONVEX questions)",
       false},
      {"Collada/duck.dae",
       "4212 brushes from 1 mesh, 0 skins of 1 file (the map compiler drops 2829 of 4212 brushes "
       "as too small, their edges under a tenth of a unit: --scale 16 keeps them all; 1790 faces "
       "aligned to their texture coordinates; 2422 faces given the nearest standard alignment, "
       "their texture coordinates being sheared or mirrored (--brush-primitives holds them "
       "exactly); answered yes to 1 NOT CONVEX question)",
       false},
      {"3DS/cube_with_diffuse_texture.3DS",
       "1 brush from 1 mesh, 0 skins of 1 file (8 faces aligned to their texture coordinates)",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    const Export e({Model(c.model)});
    ASSERT_EQ(e.run.status, 0) << e.run.err;
    // Behind a line for each mesh that is not one convex brush.
    EXPECT_THAT(e.run.out, EndsWith("wrote " + e.output + ": " + c.summary + "\n"));
    EXPECT_THAT(e.map, StartsWith(kMapStart));
    const std::vector<MapBrush> brushes = ParseBrushes(e.map);
    if (c.closedConvex) {
      EXPECT_EQ(brushes.size(), 1u);
      ExpectOutward(brushes);
    }
  }
}

TEST(CliExport, AnUnreadableInputExitsOneNamingItAndWritesNothing) {
  const TempDir dir;
  const std::string missing = dir / "missing.obj";
  const struct {
    std::string input;
    std::string message;
  } cases[] = {
      {missing, "cannot read '" + missing + "': No such file or directory"},
      {dir.Path().string(), "cannot read '" + dir.Path().string() + "': Is a directory"},
      {Model("invalid/empty.obj"),
       "'" + Model("invalid/empty.obj") + "': assimp could not read it: "},
      {Model("invalid/malformed.obj"),
       "'" + Model("invalid/malformed.obj") + "': assimp could not read it: "},
      {Model("invalid/empty.ply"),
       "'" + Model("invalid/empty.ply") + "': assimp could not read it: "},
      {Model("invalid/empty.3ds"),
       "'" + Model("invalid/empty.3ds") + "': assimp could not read it: "},
      {Model("glTF2/RecursiveNodes/RecursiveNodes.gltf"),
       "'" + Model("glTF2/RecursiveNodes/RecursiveNodes.gltf") + "': assimp could not read it: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // A good file first: one bad input stops the whole export.
    const Export e({Example("convex_box.obj"), c.input});
    EXPECT_EQ(e.run.status, 1);
    EXPECT_THAT(e.run.err, StartsWith("tarnwick: " + c.message));
    EXPECT_EQ(CountOf(e.run.err, "tarnwick:"), 1u) << e.run.err;
    EXPECT_EQ(e.run.out, "");
    EXPECT_FALSE(fs::exists(e.output));
  }
}

TEST(CliExport, AFileOfOnlyLinesIsReadButGivesNothing) {
  const Export e({Model("OBJ/testline.obj")});
  EXPECT_EQ(e.run.status, 0) << e.run.err;
  EXPECT_EQ(e.run.out, "wrote " + e.output +
                           ": 0 brushes from 0 meshes, 0 skins of 1 file (no mesh of triangles "
                           "in the input)\n");
  EXPECT_THAT(e.run.err, HasSubstr("tarnwick: warning: '" + Model("OBJ/testline.obj") +
                                   "': no triangles in it"));
  EXPECT_THAT(ParseBrushes(e.map), IsEmpty());
}

TEST(CliExport, AnUnwritableOutputExitsOneNamingItAndWhy) {
  const TempDir dir;
  const std::string plain = dir / "plain.txt";
  { std::ofstream(plain) << "a file, not a folder\n"; }
  const struct {
    std::string output;
    const char* reason;
  } cases[] = {
      {dir / "missing/out.map", "No such file or directory"},
      {plain + "/out.map", "Not a directory"},
      {dir.Path().string(), "Is a directory"},
      {"/dev/full", "No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const RunResult run = RunTarnwick({"export", Example("convex_box.obj"), "-o", c.output});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err,
                HasSubstr("tarnwick: cannot write '" + c.output + "': " + c.reason + "\n"));
    EXPECT_EQ(run.out, "");
  }
}

TEST(CliExport, MessageBoxesGoToStderrAsCaptionAndTextByVerbosity) {
  // The text goes out as it is, its own line breaks included; -q leaves
  // only errors, and no summary.
  const char* greeting = "Radiant .map Exporter: This plugin is currently under development.\n";
  const char* question =
      "Radiant .map Exporter: Mesh 'concave_block' is NOT CONVEX !\n\nExporting each face as a "
      "brush";
  const Export normal({Example("concave_block.obj")});
  ASSERT_EQ(normal.run.status, 0) << normal.run.err;
  EXPECT_EQ(CountOf(normal.run.err, greeting), 1u) << normal.run.err;
  EXPECT_THAT(normal.run.err, Not(HasSubstr(question)));
  const Export verbose({Example("concave_block.obj")}, {"-v"});
  EXPECT_THAT(verbose.run.err, HasSubstr(question));
  const Export quiet({Example("concave_block.obj")}, {"-q"});
  ASSERT_EQ(quiet.run.status, 0) << quiet.run.err;
  EXPECT_EQ(quiet.run.err, "");
  EXPECT_EQ(quiet.run.out, "");
  EXPECT_EQ(ParseBrushes(quiet.map).size(), 20u);
  const RunResult both =
      RunTarnwick({"export", Example("concave_block.obj"), "-o", "x.map", "-q", "-v"});
  EXPECT_EQ(both.status, 2);
}

TEST(CliProgress, ATerminalShowsOneUpdatingLineOfWhatIsDoneAndPipesShowNone) {
  const TempDir dir;
  const std::string map = dir / "out.map";
  const std::string room = (ExamplesDir() / "room.map").string();
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> lines;  // each shown in place, after a "\r"
  } cases[] = {
      {{"export", Fixture("tall_box_instances.gltf"), "-o", map},
       {"writing " + map + ": mesh 1 of 3", "writing " + map + ": mesh 3 of 3"}},
      {{"import", room, "-o", dir / "room.obj", "--no-shaders"}, {"reading " + room}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    cli_test::RunOptions onTerminal;
    onTerminal.stderrTerminal = true;
    // A run shorter than a second shows no line unless asked to sooner.
    const RunResult quick = RunTarnwick(c.args, onTerminal);
    ASSERT_EQ(quick.status, 0) << quick.err;
    EXPECT_THAT(quick.err, Not(HasSubstr("\r" + c.lines.front())));
    onTerminal.env = {"TARNWICK_PROGRESS_AFTER=0"};
    const RunResult terminal = RunTarnwick(c.args, onTerminal);
    ASSERT_EQ(terminal.status, 0) << terminal.err;
    for (const std::string& line : c.lines) {
      EXPECT_THAT(terminal.err, HasSubstr("\r" + line + "\033[K"));
    }
    // The line is wiped at the end, leaving the terminal clean.
    const size_t last = terminal.err.rfind(c.lines.back());
    ASSERT_NE(last, std::string::npos);
    EXPECT_THAT(terminal.err.substr(last), HasSubstr("\r\033[K"));

    const RunResult piped = RunTarnwick(c.args);
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_THAT(piped.err, Not(HasSubstr("\r")));
  }
}

}  // namespace
