// A map's facts from its text: what the plugin cannot read and why, what the
// map compiler drops, the entities, patches and textures counted, the bounds
// of the brushes' corners, and the textures held against a game folder.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "inspect.h"

namespace {

using tarnwick::inspect::Box;
using tarnwick::inspect::LineNote;
using tarnwick::inspect::MapFacts;
using tarnwick::inspect::ReadMapFacts;
using ::testing::ElementsAre;
using ::testing::FieldsAre;
using ::testing::IsEmpty;

// The corners come out of cuts in doubles.
constexpr double kCornerEpsilon = 1e-9;

std::filesystem::path Fixtures() {
  return std::filesystem::path(TARNWICK_FIXTURES) / "inspect";
}

std::string ReadFixture(const std::string& name) {
  std::ifstream in(Fixtures() / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

MapFacts FactsOf(const std::string& name) {
  const std::string text = ReadFixture(name);
  EXPECT_FALSE(text.empty()) << name;
  return ReadMapFacts(text);
}

void ExpectBox(const std::optional<Box>& box, const std::array<double, 3>& min,
               const std::array<double, 3>& max) {
  ASSERT_TRUE(box.has_value());
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(box->min[i], min[i], kCornerEpsilon) << "axis " << i;
    EXPECT_NEAR(box->max[i], max[i], kCornerEpsilon) << "axis " << i;
  }
}

TEST(InspectMapFacts, TellsEachReasonThePluginCannotReadABrush) {
  const MapFacts f = FactsOf("plugin_unreadable.map");
  EXPECT_THAT(f.pluginCannotRead,
              ElementsAre(FieldsAre(17u, "3 plane lines, fewer than 4"),
                          FieldsAre(23u, "cannot read the plane line at line 26"),
                          FieldsAre(31u, "no \"// brush\" comment before it"),
                          FieldsAre(40u, "20 plane lines or more, it abandons a brush at its 20th"),
                          FieldsAre(63u, "its \"{\" does not begin its line")));
  // Of them the compiler, which reads plane lines anywhere on the line and
  // merges repeated planes, drops only the one of three planes.
  EXPECT_THAT(f.compilerDrops, ElementsAre(FieldsAre(17u, "out of bounds, past +-65536")));
  EXPECT_EQ(f.worldBrushes, 6);
  // The brushes it keeps, the box at 0 to the one at 640.
  ExpectBox(f.bounds, {0, 0, 0}, {704, 64, 64});
}

TEST(InspectMapFacts, AWorldWithoutAnyBrushCommentIsReadOnceTheCommandAddsThem) {
  std::istringstream in(ReadFixture("entities_and_patches.map"));
  std::string text;
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("// brush")) text += line + "\n";
  }
  const MapFacts f = ReadMapFacts(text);
  EXPECT_EQ(f.worldBrushes, 1);
  EXPECT_THAT(f.pluginCannotRead, IsEmpty());
}

TEST(InspectMapFacts, ANeedleTheCompilerDropsHasNoSolidForThePluginEither) {
  const MapFacts f = FactsOf("needle_sliver.map");
  EXPECT_THAT(f.compilerDrops,
              ElementsAre(FieldsAre(15u, "too small, every edge under a tenth of a unit")));
  EXPECT_THAT(f.pluginCannotRead, ElementsAre(FieldsAre(15u, "no solid of four faces, too small")));
  ExpectBox(f.bounds, {0, 0, 0}, {64, 64, 64});
}

TEST(InspectMapFacts, CountsEntitiesByClassAndTexturesByFaceAndPatch) {
  const MapFacts f = FactsOf("entities_and_patches.map");
  EXPECT_EQ(f.entities, 6);
  EXPECT_EQ(f.worldBrushes, 1);
  EXPECT_EQ(f.entityBrushes, 1);
  EXPECT_EQ(f.entitiesWithBrushes, 1);  // the func_group of a patch alone has none
  EXPECT_EQ(f.patches, 3);
  EXPECT_THAT(f.pointClasses,
              ElementsAre(FieldsAre("light", 2), FieldsAre("info_player_start", 1)));
  EXPECT_THAT(f.brushClasses, ElementsAre(FieldsAre("func_group", 2)));
  EXPECT_THAT(f.textures, ElementsAre(FieldsAre("inspect/wall", 6, 1, false, false),
                                      FieldsAre("inspect/trim", 6, 0, false, false),
                                      FieldsAre("inspect/curve", 0, 2, false, false)));
  EXPECT_THAT(f.problems, IsEmpty());
  // A patch's control point reaches above the world's box, another below.
  ExpectBox(f.bounds, {-64, 0, -32}, {64, 64, 200});
}

TEST(InspectMapFacts, BoundsComeFromABrushsCornersNotItsPlanePoints) {
  const MapFacts f = FactsOf("far_plane_points.map");
  ExpectBox(f.bounds, {0, 0, 0}, {64, 64, 64});
  // A brush primitive names its texture after its matrix.
  EXPECT_THAT(f.textures, ElementsAre(FieldsAre("inspect/primitive", 6, 0, false, false)));
  EXPECT_THAT(f.pluginCannotRead, IsEmpty());
}

struct TextureCase {
  std::string name;
  bool noShader, noImage;
};

TEST(InspectMapFacts, TexturesHeldAgainstAGameFolder) {
  const auto check = [](bool shaders, const std::vector<TextureCase>& expected) {
    MapFacts f = FactsOf("textures_in_game.map");
    CheckTextures(tarnwick::inspect::ReadGameFolder((Fixtures() / "game").string(), shaders), f);
    EXPECT_EQ(f.shadersChecked, shaders);
    EXPECT_TRUE(f.imagesChecked);
    ASSERT_EQ(f.textures.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(expected[i].name + (shaders ? " with shaders" : " without shaders"));
      EXPECT_EQ(f.textures[i].name, expected[i].name);
      EXPECT_EQ(f.textures[i].noShader, expected[i].noShader);
      EXPECT_EQ(f.textures[i].noImage, expected[i].noImage);
    }
  };
  // In the map's order of use: the two faces of the missing one first.
  check(true, {{"inspect/missing", true, true},
               {"inspect/shaded", false, false},               // its editor image
               {"inspect/stage_only", false, false},           // its stage's .tga, as a .jpg
               {"inspect/shader_without_image", false, true},  // its image is nowhere
               {"inspect/unshaded", true, false}});            // textures/NAME.png
  // Without the scripts only an image of the texture's own name counts.
  check(false, {{"inspect/missing", false, true},
                {"inspect/shaded", false, true},
                {"inspect/stage_only", false, true},
                {"inspect/shader_without_image", false, true},
                {"inspect/unshaded", false, false}});
}

TEST(InspectMapFacts, AGameFolderMatchesNamesInAnyCaseWithOrWithoutTexturesPrefix) {
  const auto game = tarnwick::inspect::GameFolderOf(
      {"textures/Base/Metal\n{\n\tqer_editorImage textures/base/metal_ed.tga\n}\n"},
      {"Textures/Base/METAL_ED.JPG"}, true);
  MapFacts f;
  f.textures = {{"base/metal", 1, 0, false, false}, {"textures/BASE/metal", 1, 0, false, false}};
  CheckTextures(game, f);
  for (const auto& t : f.textures) {
    EXPECT_FALSE(t.noShader) << t.name;
    EXPECT_FALSE(t.noImage) << t.name;
  }
}

TEST(InspectMapFacts, ANoFolderGameDirIsRefused) {
  EXPECT_THROW(tarnwick::inspect::ReadGameFolder((Fixtures() / "no_such_folder").string(), true),
               std::runtime_error);
}

}  // namespace
