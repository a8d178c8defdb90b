// End-to-end tests of "tarnwick export --split-concave": concave meshes
// become one convex brush per piece with the mesh's texture, the summary
// tells how many brushes each became, meshes that cannot be cut keep their
// face brushes and say why, and the brushes import back to the mesh's volume.
#include <algorithm>
#include <cmath>
#include <array>
#include <fstream>
#include <iomanip>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli_harness.h"
#include "decompose_shapes.h"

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
using cli_test::Vec3;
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

// Whether the point lies inside every plane of the brush, or within the
// rounding of its six-decimal points.
bool Holds(const MapBrush& brush, const Vec3& q) {
  for (const auto& plane : brush.planes) {
    const auto& [a, b, c] = plane.points;
    const Vec3 u = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const Vec3 w = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const Vec3 n = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                    u[0] * w[1] - u[1] * w[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length == 0) continue;
    const double d = (n[0] * (q[0] - a[0]) + n[1] * (q[1] - a[1]) + n[2] * (q[2] - a[2])) / length;
    if (d > 1e-3) return false;
  }
  return true;
}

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
// Turned L-blocks 4,800 units from the scene's centre, where the plugin's
// single-precision test turns down the plain fans of their pieces.
TEST(CliSplitConcave, TurnedBlocksFarFromTheCentreStayOneBrushEach) {
  const Split split({(FixturesDir() / "far_l_blocks.obj").string()}, true);
  ASSERT_EQ(split.run.status, 0) << split.run.err;
  EXPECT_THAT(split.run.out,
              HasSubstr("hexagon_ends: concave, 2 convex brushes instead of 20 face brushes\n"));
  EXPECT_THAT(split.run.out,
              HasSubstr("quad_sides: concave, 2 convex brushes instead of 28 face brushes\n"));
  EXPECT_THAT(split.run.err, Not(HasSubstr("NOT CONVEX")));
  ASSERT_EQ(split.brushes.size(), 2u + 2u + 1u);  // and the box
  for (const MapBrush& brush : split.brushes) {
    EXPECT_LE(brush.planes.size(), 19u);
    EXPECT_EQ(InwardPlane(brush), "");
  }
  const Split plain({(FixturesDir() / "far_l_blocks.obj").string()}, false);
  EXPECT_EQ(plain.brushes.size(), 20u + 28u + 1u);
}

// A turned column of 24 sides is convex, and the plugin takes it whole
// however its triangles round (fitted first, which brings its 90 plane lines
// down to 83); cut, its turned faces would give a sliver of a piece a face.
// So it stays the one brush and says why.
TEST(CliSplitConcave, AConvexMeshWhosePiecesWouldBeManyStaysOneBrush) {
  const Split split({(FixturesDir() / "turned_column_24_sides.obj").string()}, true);
  ASSERT_EQ(split.run.status, 0) << split.run.err;
  EXPECT_THAT(split.run.out,
              HasSubstr("column: convex, 1 brush of 83 planes, not split: its pieces would give "
                        "more than 10 brushes\n"));
  EXPECT_EQ(split.brushes.size(), 1u);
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

// Shapes built from boxes, turned by arbitrary angles and many times larger
// than the decomposition's own tests, so that the plugin's single-precision
// test would turn down most plain pieces: each box still becomes one brush,
// and the brushes fill the shape with nothing outside it.
TEST(CliSplitConcave, TurnedShapesBecomeOneBrushPerBox) {
  const struct {
    shapes::Blocks shape;
    double scale;
    shapes::Turn turn;
  } cases[] = {
      {shapes::Stairs(10), 8, {{17, 29, 41}, {300, -200, 100}}},
      {shapes::RoomWithDoorway(), 24, {{133, 71, 250}, {0, 0, 0}}},
      {shapes::Frame(), 30, {{45, 45, 0}, {-2000, 1000, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape.name);
    shapes::TriMesh mesh = c.shape.Mesh();
    for (float& f : mesh.positions) f = static_cast<float>(f * c.scale);
    mesh = shapes::Turned(mesh, c.turn);
    TempDir dir;
    const std::string input = dir / "shape.obj";
    {
      std::ofstream obj(input);
      obj << std::setprecision(9) << "o shape\n";
      for (size_t i = 0; i < mesh.positions.size(); i += 3) {
        obj << "v " << mesh.positions[i] << " " << mesh.positions[i + 1] << " "
            << mesh.positions[i + 2] << "\n";
      }
      for (size_t i = 0; i < mesh.triangles.size(); i += 3) {
        obj << "f " << mesh.triangles[i] + 1 << " " << mesh.triangles[i + 1] + 1 << " "
            << mesh.triangles[i + 2] + 1 << "\n";
      }
    }
    const Split split({input}, true);
    ASSERT_EQ(split.run.status, 0) << split.run.err;
    EXPECT_THAT(split.run.out,
                HasSubstr("shape: concave, " + std::to_string(c.shape.boxes) + " convex brushes"));
    ASSERT_EQ(split.brushes.size(), static_cast<size_t>(c.shape.boxes));
    for (const MapBrush& brush : split.brushes) {
      EXPECT_GE(brush.planes.size(), 5u);
      EXPECT_LE(brush.planes.size(), 19u);
      EXPECT_EQ(InwardPlane(brush), "");
    }

    // The export moves the scene to the middle of its box.
    std::array<float, 3> lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (size_t i = 0; i < mesh.positions.size(); ++i) {
      lo[i % 3] = std::min(lo[i % 3], mesh.positions[i]);
      hi[i % 3] = std::max(hi[i % 3], mesh.positions[i]);
    }
    // Each grid cell's middle, and one beyond each side: in one brush when
    // the cell is filled, in none when it is not.
    auto middles = [](const std::vector<double>& walls) {
      std::vector<double> at = {walls.front() - 4};
      for (size_t i = 0; i + 1 < walls.size(); ++i) at.push_back((walls[i] + walls[i + 1]) / 2);
      at.push_back(walls.back() + 4);
      return at;
    };
    int wrong = 0;
    for (double x : middles(c.shape.xs)) {
      for (double y : middles(c.shape.ys)) {
        for (double z : middles(c.shape.zs)) {
          const shapes::P3 world = c.turn.Apply({x * c.scale, y * c.scale, z * c.scale});
          const Vec3 at = {world.x - (hi[0] - lo[0]) * 0.5 - lo[0],
                           world.y - (hi[1] - lo[1]) * 0.5 - lo[1],
                           world.z - (hi[2] - lo[2]) * 0.5 - lo[2]};
          size_t holding = 0;
          for (const MapBrush& brush : split.brushes) holding += Holds(brush, at) ? 1 : 0;
          const size_t expected = c.shape.Inside({x, y, z}) ? 1 : 0;
          if (holding != expected && ++wrong <= 5) {
            ADD_FAILURE() << "(" << x << ", " << y << ", " << z << ") lies in " << holding
                          << " brushes, not " << expected;
          }
        }
      }
    }
  }
}

}  // namespace
