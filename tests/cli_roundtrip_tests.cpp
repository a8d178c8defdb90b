// The way back: a real map imported to glTF or OBJ and exported again comes
// back brush for brush (the same planes, in an entity of the same class), face
// for face (the same texture and texels at every corner, up to whole tiles),
// and through glTF with every patch and point entity; a textured model from
// elsewhere keeps its texture coordinates through a map.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli_harness.h"
#include "map_compare.h"
#include "real_data.h"

namespace {

namespace fs = std::filesystem;
using cli_test::Fixture;
using cli_test::ReadFile;
using cli_test::ReadMeshFile;
using cli_test::RunTarnwick;
using cli_test::TempDir;
using ::testing::HasSubstr;

struct Trip {
  std::string format;  // the mesh file's extension
  bool whole;          // patches and point entities come back too
  friend void PrintTo(const Trip& trip, std::ostream* os) { *os << trip.format; }
};

class CliRoundTrip : public ::testing::TestWithParam<Trip> {};

TEST_P(CliRoundTrip, EveryRealMapComesBackBrushForBrush) {
  const fs::path maps = real_data::Root() / "maps";
  TARNWICK_NEEDS_REAL_DATA(maps);
  const Trip trip = GetParam();
  TempDir dir;
  int compared = 0;
  tarnwick::testing::MapComparison total;
  for (const fs::directory_entry& entry : fs::directory_iterator(maps)) {
    if (entry.path().extension() != ".map") continue;
    const std::string name = entry.path().stem().string();
    SCOPED_TRACE(name + " through " + trip.format);
    const std::string mesh = dir / (name + "." + trip.format);
    const std::string back = dir / (name + "_back.map");
    const auto in = RunTarnwick({"import", entry.path().string(), "-o", mesh, "--no-shaders"});
    ASSERT_EQ(in.status, 0) << in.err;
    const auto out = RunTarnwick({"export", mesh, "-o", back, "--no-convex-warnings"});
    ASSERT_EQ(out.status, 0) << out.err;
    EXPECT_THAT(out.out, HasSubstr("in place, as the import wrote it"));

    const auto original = tarnwick::testing::ReadMapForComparison(ReadFile(entry.path()));
    const auto returned = tarnwick::testing::ReadMapForComparison(ReadFile(back));
    EXPECT_THAT(returned.problems, ::testing::IsEmpty());
    const auto c = tarnwick::testing::CompareMaps(original, returned);
    std::string why;
    for (const std::string& m : c.mismatches) why += m + "\n";
    EXPECT_EQ(c.brushesOtherClass, 0) << why;
    EXPECT_EQ(c.brushesMoreThanOnce, 0) << why;
    EXPECT_EQ(c.facesSameTexture, c.faces) << why;
    if (trip.whole) {
      EXPECT_EQ(c.patchesMatched, c.patches) << why;
      EXPECT_EQ(c.pointEntitiesMatched, c.pointEntities) << why;
    }
    total.brushes += c.brushes;
    total.brushesOnce += c.brushesOnce;
    total.faces += c.faces;
    total.facesSameTexture += c.facesSameTexture;
    total.facesSameTexels += c.facesSameTexels;
    ++compared;
  }
  // What does not come back yet, over all the maps (4 of 1,952 brushes, 32
  // of 11,790 faces' texels): thin spikes and a thin wedge whose short
  // faces the import's floats tilt past the planes' tolerance, a sliver of a
  // map made to test degenerate faces, and faces far from the origin whose
  // texels the floats shift by a few hundredths.
  EXPECT_GE(total.brushesOnce, 0.997 * total.brushes);
  EXPECT_GE(total.facesSameTexels, 0.997 * total.faces);
  EXPECT_GE(compared, 10);
}

INSTANTIATE_TEST_SUITE_P(Formats, CliRoundTrip,
                         ::testing::Values(Trip{"gltf", true}, Trip{"glb", true},
                                           Trip{"obj", false}),
                         [](const ::testing::TestParamInfo<Trip>& param) {
                           return param.param.format;
                         });

// The texels of a uv as the import writes them: v counts up from the image's
// bottom.
std::array<double, 2> Wrapped(const std::array<double, 2>& uv) {
  return {uv[0] - std::floor(uv[0]), uv[1] - std::floor(uv[1])};
}

TEST(CliRoundTripModel, PlanarTextureCoordinatesSurviveAMap) {
  // A box whose every face has a mapping of its own, turned, scaled and
  // offset: each is one standard alignment, so the map holds it.
  TempDir dir;
  const std::string map = dir / "box.map";
  const std::string back = dir / "box.obj";
  const auto out = RunTarnwick({"export", Fixture("planar_uv_box.obj"), "-o", map});
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_THAT(out.out, HasSubstr("6 faces aligned to their texture coordinates"));
  const auto in = RunTarnwick({"import", map, "-o", back, "--no-shaders"});
  ASSERT_EQ(in.status, 0) << in.err;

  // Every corner of the model, by its place, with the texels it had; the
  // export centred the box, so places are compared about the centre.
  const auto before = ReadMeshFile(Fixture("planar_uv_box.obj"));
  const auto after = ReadMeshFile(back);
  ASSERT_TRUE(before.error.empty() && after.error.empty()) << before.error << after.error;
  const auto corners = [](const cli_test::MeshFile& file) {
    std::vector<std::pair<cli_test::Vec3, std::array<double, 2>>> all;
    cli_test::Vec3 lo{1e9, 1e9, 1e9}, hi{-1e9, -1e9, -1e9};
    for (const auto& object : file.objects) {
      for (const auto& p : object.points) {
        for (int k = 0; k < 3; ++k) {
          lo[k] = std::min(lo[k], p[k]);
          hi[k] = std::max(hi[k], p[k]);
        }
      }
    }
    for (const auto& object : file.objects) {
      for (size_t i = 0; i < object.points.size(); ++i) {
        cli_test::Vec3 p = object.points[i];
        for (int k = 0; k < 3; ++k) p[k] -= (lo[k] + hi[k]) / 2;
        all.push_back({p, Wrapped(object.uvs.at(i))});
      }
    }
    return all;
  };
  const auto was = corners(before);
  const auto now = corners(after);
  // Each face's corner is matched with the corner at its place whose normal
  // faces the same way: a place is shared by three faces.
  constexpr double kPlace = 1e-3, kTexel = 0.01 / 64;
  int matched = 0;
  for (const auto& [p, uv] : was) {
    bool found = false;
    for (const auto& [q, uv2] : now) {
      if (std::fabs(p[0] - q[0]) > kPlace || std::fabs(p[1] - q[1]) > kPlace ||
          std::fabs(p[2] - q[2]) > kPlace) {
        continue;
      }
      const double du = std::fabs(uv[0] - uv2[0]), dv = std::fabs(uv[1] - uv2[1]);
      if (std::min(du, 1 - du) < kTexel && std::min(dv, 1 - dv) < kTexel) found = true;
    }
    matched += found ? 1 : 0;
  }
  EXPECT_EQ(matched, static_cast<int>(was.size()));
}

// The map imported to a glTF at `mesh`, and that file's JSON, for a test to
// change as a modeller would; discarded when the import failed.
nlohmann::json ImportedAsGltf(const fs::path& map, const std::string& mesh) {
  if (RunTarnwick({"import", map.string(), "-o", mesh, "--no-shaders"}).status != 0) {
    return nlohmann::json::value_t::discarded;
  }
  return nlohmann::json::parse(ReadFile(mesh), nullptr, false);
}

// Extras a modeller has broken (a patch's grid cut short, a point entity's
// classname taken away) make those nodes plain: the run succeeds, says how
// many, and the map holds what the rest carries.
TEST(CliRoundTripModel, ExtrasThatAreNoEntityOrPatchAreReadAsPlainNodes) {
  const fs::path map = real_data::Root() / "maps" / "patch_seam.map";
  TARNWICK_NEEDS_REAL_DATA(map.parent_path());
  TempDir dir;
  const std::string mesh = dir / "seam.gltf";
  nlohmann::json gltf = ImportedAsGltf(map, mesh);
  ASSERT_FALSE(gltf.is_discarded());
  int patchesBroken = 0, pointsBroken = 0;
  for (nlohmann::json& node : gltf.at("nodes")) {
    if (!node.contains("extras")) continue;
    nlohmann::json& extras = node["extras"];
    if (extras.contains("patch") && patchesBroken == 0) {
      extras["patch"]["points"].erase(0);  // 8 points for a grid of 3 by 3
      ++patchesBroken;
    } else if (extras.value("classname", "") == "light" && pointsBroken == 0) {
      extras.erase("classname");
      ++pointsBroken;
    }
  }
  ASSERT_EQ(patchesBroken + pointsBroken, 2);
  std::ofstream(mesh, std::ios::binary | std::ios::trunc) << gltf.dump();

  const std::string back = dir / "back.map";
  const auto out = RunTarnwick({"export", mesh, "-o", back, "--no-convex-warnings"});
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_THAT(out.out, HasSubstr("2 nodes whose extras are no entity or patch read as plain "
                                 "meshes"));
  const auto returned = tarnwick::testing::ReadMapForComparison(ReadFile(back));
  EXPECT_THAT(returned.problems, ::testing::IsEmpty());
  EXPECT_EQ(returned.patches.size(), 1u);
  EXPECT_EQ(returned.pointEntities.size(), 1u);
  // The patch that lost its grid comes back as the brushes of its mesh.
  const auto c = tarnwick::testing::CompareMaps(
      tarnwick::testing::ReadMapForComparison(ReadFile(map)), returned);
  EXPECT_EQ(c.brushesOnce, c.brushes);
  EXPECT_GT(c.brushesExtra, 0);
}

// A glTF from a modeller, whose nodes carry entity keys but which the import
// did not write, comes back as those entities, centred as any other model:
// every brush, patch and point entity moved by the one centre of the scene.
TEST(CliRoundTripModel, EntitiesOfAnotherGltfComeBackCentredTogether) {
  const fs::path map = real_data::Root() / "maps" / "patch_seam.map";
  TARNWICK_NEEDS_REAL_DATA(map.parent_path());
  TempDir dir;
  const std::string mesh = dir / "seam.gltf";
  nlohmann::json gltf = ImportedAsGltf(map, mesh);
  ASSERT_FALSE(gltf.is_discarded());
  ASSERT_TRUE(gltf.at("asset").contains("extras"));
  gltf["asset"].erase("extras");
  std::ofstream(mesh, std::ios::binary | std::ios::trunc) << gltf.dump();

  const std::string back = dir / "back.map";
  const auto out = RunTarnwick({"export", mesh, "-o", back, "--no-convex-warnings"});
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_THAT(out.out, ::testing::Not(HasSubstr("in place")));
  EXPECT_THAT(out.out, HasSubstr("2 patches and 2 point entities besides the world"));
  const auto original = tarnwick::testing::ReadMapForComparison(ReadFile(map));
  const auto returned = tarnwick::testing::ReadMapForComparison(ReadFile(back));
  ASSERT_EQ(returned.brushes.size(), original.brushes.size());
  ASSERT_EQ(returned.patches.size(), original.patches.size());
  ASSERT_EQ(returned.pointEntities.size(), original.pointEntities.size());
  // The brushes' box is centred; a patch's first control point and a point
  // entity's origin moved by what moved the box.
  cli_test::Vec3 lo{1e9, 1e9, 1e9}, hi{-1e9, -1e9, -1e9}, was{1e9, 1e9, 1e9};
  for (const auto& brush : returned.brushes) {
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], brush.min[k]);
      hi[k] = std::max(hi[k], brush.max[k]);
    }
  }
  for (const auto& brush : original.brushes) {
    for (int k = 0; k < 3; ++k) was[k] = std::min(was[k], brush.min[k]);
  }
  constexpr double kPlace = 0.01;
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(lo[k], -hi[k], kPlace) << "axis " << k;
  const auto& p0 = original.patches.front().block.points.front();
  const auto& p1 = returned.patches.front().block.points.front();
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(p1[k] - p0[k], lo[k] - was[k], kPlace) << "axis " << k;
  }
  const auto originOf = [](const tarnwick::testing::ParsedMap& m, const std::string& classname) {
    cli_test::Vec3 at{};
    for (const size_t e : m.pointEntities) {
      if (m.entities[e].classname != classname) continue;
      for (const auto& key : m.entities[e].keys) {
        if (key.key == "origin") std::istringstream(key.value) >> at[0] >> at[1] >> at[2];
      }
    }
    return at;
  };
  const cli_test::Vec3 light0 = originOf(original, "light"), light1 = originOf(returned, "light");
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(light1[k] - light0[k], lo[k] - was[k], kPlace) << "axis " << k;
  }
}

}  // namespace
