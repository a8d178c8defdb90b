// The whole map read beside the plugin: entities and their keys, brush
// blocks and patches, and what cannot be read, told with its line.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "map_model.h"
#include "map_prep.h"

namespace {

using namespace tarnwick::mapprep;

// The callers look at the model after the text and the lines are gone, so nothing it holds may
// point into either of them.
MapModel Read(const std::string& text) {
  const auto lines = SplitLines(text);
  return ReadMapModel(lines, Outline(lines));
}

// As a plain char pointer this can't be added to a string literal, so one side of the first + has
// to be made a std::string.
const char* kBrush =
    "{\n"
    "( 0 0 64 ) ( 64 0 64 ) ( 0 64 64 ) base/floor 0 0 0 0.5 0.5 0 0 0\n"
    "( 0 0 0 ) ( 0 64 0 ) ( 64 0 0 ) base/floor 0 0 0 0.5 0.5 0 0 0\n"
    "}\n";

// Counts and rows are pasted in as given, so a test can make them disagree. The counts are the
// block's fifth line and the first row its seventh; `rows` brings its own line ends.
std::string Patch(const std::string& counts, const std::string& rows) {
  return "{\npatchDef2\n{\nbase/pipe\n" + counts + "\n(\n" + rows + ")\n}\n}\n";
}

const std::string kRows =
    "( ( 0 0 0 0 0 ) ( 0 32 0 0 0.5 ) ( 0 64 0 0 1 ) )\n"
    "( ( 32 0 16 0.5 0 ) ( 32 32 16 0.5 0.5 ) ( 32 64 16 0.5 1 ) )\n"
    "( ( 64 0 0 1 0 ) ( 64 32 0 1 0.5 ) ( 64 64 0 1 1 ) )\n";

TEST(MapModel, EntitiesWithTheirKeysBrushesAndPatches) {
  const MapModel m =
      Read("{\n\"classname\" \"worldspawn\"\n\"message\" \"a test\"\n" + std::string(kBrush) +
           Patch("( 3 3 0 0 0 )", kRows) + "}\n" +
           "{\n\"classname\" \"func_door\"\n\"targetname\" \"door1\"\n" + kBrush + kBrush + "}\n" +
           "{\n\"classname\" \"light\"\n\"origin\" \"8 16 32\"\n}\n");
  EXPECT_TRUE(m.problems.empty()) << m.problems.front();
  ASSERT_EQ(m.entities.size(), 3u);
  EXPECT_EQ(m.entities[0].ClassName(), "worldspawn");
  EXPECT_EQ(m.entities[0].brushes.size(), 1u);
  ASSERT_EQ(m.entities[0].patches.size(), 1u);
  const PatchBlock& p = m.entities[0].patches[0];
  EXPECT_EQ(p.texture, "base/pipe");
  EXPECT_EQ(p.rows, 3);
  EXPECT_EQ(p.columns, 3);
  ASSERT_EQ(p.points.size(), 9u);
  EXPECT_EQ(p.points[4], (std::array<double, 5>{32, 32, 16, 0.5, 0.5}));
  EXPECT_TRUE(p.fault.empty());
  EXPECT_EQ(m.entities[1].ClassName(), "func_door");
  EXPECT_EQ(*m.entities[1].Value("targetname"), "door1");
  // These are positions among the entity's own blocks and start at 0 again for each entity.
  EXPECT_EQ(m.entities[1].brushes, (std::vector<size_t>{0, 1}));
  EXPECT_EQ(m.entities[2].ClassName(), "light");
  EXPECT_TRUE(m.entities[2].brushes.empty());
  EXPECT_EQ(*m.entities[2].Value("origin"), "8 16 32");
  EXPECT_EQ(m.entities[2].line, 33u);
}

TEST(MapModel, WhatCannotBeReadIsToldWithItsLineAndTheRestIsRead) {
  const struct {
    const char* what;
    std::string text;
    std::string problem;
  } cases[] = {
      {"a grid cut short", "{\n" + Patch("( 3 3 0 0 0 )", "( ( 0 0 0 0 0 ) ( 1 0 0 0 0 ) )\n"),
       "line 8: point 3 of row 1 is not ( x y z s t )"},
      {"counts that lie", "{\n" + Patch("( 5 3 0 0 0 )", kRows), "line 11: row 4 of 5 is missing"},
      {"counts not whole", "{\n" + Patch("( 2.5 3 0 0 0 )", kRows),
       "line 6: the patch's counts are not whole numbers"},
      {"a key without a value", "{\n\"classname\" \"worldspawn\"\n\"angle\"\n",
       "line 3: a key without a value, or not \"key\" \"value\""},
      {"an entity left open", "{\n\"classname\" \"worldspawn\"\n",
       "line 1: the entity is not closed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The texts never close their entity, so the brush added here still falls inside it.
    const MapModel m = Read(c.text + std::string(kBrush));
    ASSERT_FALSE(m.problems.empty());
    EXPECT_EQ(m.problems.back(), c.problem);
    // The brush after the fault is still read.
    ASSERT_FALSE(m.entities.empty());
    EXPECT_EQ(m.entities[0].brushes.size(), 1u);
  }
}

TEST(MapModel, AnEntitysBrushesAsTheWorld) {
  const std::string text = "{\n\"classname\" \"worldspawn\"\n}\n{\n\"classname\" \"func_group\"\n" +
                           std::string(kBrush) + kBrush + "}\n";
  const auto lines = SplitLines(text);
  const MapOutline outline = Outline(lines);
  // The source has no brush comments, and its brushes belong to the second entity. Reading the
  // result back shows them as the world's, with comments numbered from 0.
  const std::string world = AsWorld(lines, outline.entities[1].brushes);
  const auto worldLines = SplitLines(world);
  const MapOutline again = Outline(worldLines);
  ASSERT_EQ(again.entities.size(), 1u);
  EXPECT_EQ(again.WorldBrushCount(), 2);
  EXPECT_FALSE(NeedsBrushComments(world, again));
  EXPECT_NE(world.find("// brush 1\n{\n( 0 0 64 )"), std::string::npos);
}

}  // namespace
