// The host's preparation of map text before the plugin reads it: the blocks
// it finds, the comments it adds as Radiant writes them, and the parts it
// cuts a big world into. Texts in, exact texts out.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "map_prep.h"
#include "real_data.h"

namespace {

namespace fs = std::filesystem;
namespace mp = tarnwick::mapprep;
using ::testing::ElementsAre;

const std::string kPlane = "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) t/x 0 0 0 0.5 0.5 0 0 0\n";

// A map as editors of the NetRadiant family write it: no comments at all.
const std::string kBare = "{\n\"classname\" \"worldspawn\"\n{\n" + kPlane + "}\n{\n" + kPlane +
                          "}\n}\n{\n\"classname\" \"func_group\"\n{\n" + kPlane + "}\n}\n";

// The same map as Radiant writes it.
const std::string kCommented =
    "// entity 0\n{\n\"classname\" \"worldspawn\"\n// brush 0\n{\n" + kPlane +
    "}\n// brush 1\n{\n" + kPlane +
    "}\n}\n// entity 1\n{\n\"classname\" \"func_group\"\n// brush 0\n{\n" + kPlane + "}\n}\n";

mp::MapOutline OutlineOf(const std::string& text) {
  return mp::Outline(mp::SplitLines(text));
}

std::string Commented(const std::string& text) {
  const std::vector<std::string_view> lines = mp::SplitLines(text);
  return mp::WithRadiantComments(lines, mp::Outline(lines));
}

TEST(MapPrep, SplitLinesKeepsEachLineEnd) {
  EXPECT_THAT(mp::SplitLines("a\r\nb\n\nc"), ElementsAre("a\r\n", "b\n", "\n", "c"));
  EXPECT_THAT(mp::SplitLines(""), ElementsAre());
}

TEST(MapPrep, OutlineFindsEntitiesBrushesAndTheirComments) {
  const mp::MapOutline outline = OutlineOf(kCommented);
  ASSERT_EQ(outline.entities.size(), 2u);
  EXPECT_EQ(outline.WorldBrushCount(), 2);
  EXPECT_EQ(outline.BrushCount(), 3);
  const mp::EntityBlock& world = outline.entities[0];
  EXPECT_EQ(world.comment, 0u);
  EXPECT_EQ(world.open, 1u);
  EXPECT_EQ(world.close, 11u);
  ASSERT_EQ(world.brushes.size(), 2u);
  EXPECT_EQ(world.brushes[1].marker, 7u);
  EXPECT_EQ(world.brushes[1].open, 8u);
  EXPECT_EQ(world.brushes[1].close, 10u);
  EXPECT_EQ(outline.entities[1].comment, 12u);
}

TEST(MapPrep, OutlineCountsPatchesAndNestedBlocksAsOneBrushEach) {
  // A patch nests its own braces; an indented brace is still a brace.
  const std::string text =
      "{\n// brush 0\n {\n  patchDef2\n  {\n  ( 1 2 3 )\n  }\n }\n// brush 1\n{\n" + kPlane +
      "}\n}\n";
  const mp::MapOutline outline = OutlineOf(text);
  ASSERT_EQ(outline.entities.size(), 1u);
  EXPECT_EQ(outline.WorldBrushCount(), 2);
  EXPECT_EQ(outline.entities[0].brushes[0].close, 7u);
  EXPECT_EQ(outline.entities[0].close, 12u);
}

TEST(MapPrep, ABlockTheFileLeavesOpenEndsWithIt) {
  const mp::MapOutline outline = OutlineOf("{\n{\n" + kPlane);
  ASSERT_EQ(outline.WorldBrushCount(), 1);
  EXPECT_EQ(outline.entities[0].brushes[0].close, 2u);
  EXPECT_EQ(outline.entities[0].close, mp::kNoLine);
}

// The counter sees a text a piece at a time: wherever the pieces are cut,
// it counts the brush blocks Outline finds.
TEST(MapPrep, TheBrushCounterCountsWhatOutlineFindsWhereverThePiecesAreCut) {
  struct CountCase {
    const char* what;
    std::string text;
    int brushes;
  };
  const CountCase cases[] = {
      {"a map without comments", kBare, 3},
      {"the same map with them", kCommented, 3},
      {"a patch's own braces", "{\n// brush 0\n {\n  patchDef2\n  {\n  ( 1 2 3 )\n  }\n }\n}\n", 1},
      {"a block left open, no last line end", "{\n{\n" + kPlane + "{", 1},
      {"CR LF, tabs, a stray closing brace", "}\r\n{\r\n {\t\r\n}\r\n}\r\n{\r\n{\r\n}", 2},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(OutlineOf(c.text).BrushCount(), c.brushes);
    for (size_t cut = 1; cut <= c.text.size(); ++cut) {
      mp::BrushBlockCounter counter;
      for (size_t at = 0; at < c.text.size(); at += cut) {
        counter.Add(std::string_view(c.text).substr(at, cut));
      }
      // Patches sit in brush blocks but are counted apart.
      EXPECT_EQ(counter.Count() + counter.Patches(), c.brushes) << "pieces of " << cut;
      EXPECT_EQ(counter.Patches(), c.text.find("patchDef") != std::string::npos ? 1 : 0);
    }
  }
}

TEST(MapPrep, TheBrushCounterAgreesWithOutlineOnTheRealMaps) {
  const fs::path maps = real_data::Root() / "maps";
  TARNWICK_NEEDS_REAL_DATA(maps);
  int files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(maps)) {
    if (entry.path().extension() != ".map") continue;
    SCOPED_TRACE(entry.path().string());
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    mp::BrushBlockCounter counter;
    for (size_t at = 0; at < text.size(); at += 4093) {
      counter.Add(std::string_view(text).substr(at, 4093));
    }
    EXPECT_EQ(counter.Count() + counter.Patches(), OutlineOf(text).BrushCount());
    ++files;
  }
  EXPECT_GT(files, 0) << "no .map file in " << maps;
}

TEST(MapPrep, CommentsAreAddedAsRadiantWritesThem) {
  EXPECT_EQ(Commented(kBare), kCommented);
  // A map that has them all already is left as it is.
  EXPECT_EQ(Commented(kCommented), kCommented);
}

TEST(MapPrep, AddedCommentsEndAsTheirBraceLineDoes) {
  const std::string crlf = "{\r\n\"classname\" \"worldspawn\"\r\n{\r\n}\r\n}\r\n";
  EXPECT_EQ(Commented(crlf),
            "// entity 0\r\n{\r\n\"classname\" \"worldspawn\"\r\n// brush 0\r\n{\r\n}\r\n}\r\n");
}

TEST(MapPrep, OnlyAMapWithoutAnyBrushCommentNeedsThem) {
  const struct {
    const char* what;
    std::string text;
    bool needs;
  } cases[] = {
      {"no comments", kBare, true},
      {"Radiant's comments", kCommented, false},
      {"one brush comment, in capitals", "{\n// BRUSH 0\n{\n}\n{\n}\n}\n", false},
      // The plugin cuts lines of 2,047 characters, so a comment inside a
      // long line may still be a marker to it.
      {"a comment inside a long line", "{\n" + std::string(2047, 'x') + "// brush\n{\n}\n}\n",
       false},
      {"no brush in the world", "{\n\"classname\" \"worldspawn\"\n}\n", false},
      {"nothing", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(mp::NeedsBrushComments(c.text, OutlineOf(c.text)), c.needs);
  }
}

TEST(MapPrep, TheMarkerTestIsThePluginsFirstEightCharacters) {
  EXPECT_TRUE(mp::IsBrushMarker("// brush 12\n"));
  EXPECT_TRUE(mp::IsBrushMarker("// Brush"));
  EXPECT_FALSE(mp::IsBrushMarker(" // brush 0\n"));
  EXPECT_FALSE(mp::IsBrushMarker("//brush 0\n"));
  EXPECT_FALSE(mp::IsBrushMarker("// brus"));
}

std::string Brush(int n) {
  return "// brush " + std::to_string(n) + "\n{\n" + kPlane + "}\n";
}

TEST(MapPrep, TheWorldIsCutIntoPartsOfTheNextBrushesInOrder) {
  const std::string head = "// entity 0\n{\n\"classname\" \"worldspawn\"\n";
  const std::string text = head + Brush(0) + Brush(1) + "\n" + Brush(2) + Brush(3) + Brush(4) +
                           "}\n// entity 1\n{\n\"classname\" \"func_group\"\n" + Brush(0) + "}\n";
  const std::vector<std::string_view> lines = mp::SplitLines(text);
  const std::vector<std::string> parts = mp::WorldParts(lines, mp::Outline(lines), 2);
  // The lines between two brushes go with the later one; later entities,
  // which the plugin does not read, with none.
  EXPECT_THAT(parts,
              ElementsAre(head + Brush(0) + Brush(1) + "}\n",
                          head + "\n" + Brush(2) + Brush(3) + "}\n", head + Brush(4) + "}\n"));
  EXPECT_THAT(
      mp::WorldParts(lines, mp::Outline(lines), 5),
      ElementsAre(head + Brush(0) + Brush(1) + "\n" + Brush(2) + Brush(3) + Brush(4) + "}\n"));
}

TEST(MapPrep, AWorldWithoutBrushesHasNoParts) {
  const std::vector<std::string_view> lines =
      mp::SplitLines("{\n\"classname\" \"worldspawn\"\n}\n");
  EXPECT_THAT(mp::WorldParts(lines, mp::Outline(lines), mp::kPluginBrushesPerRun), ElementsAre());
}

}  // namespace
