// The whole map put together on the way back: the plugin's brush blocks
// taken from its file, the map written in Radiant's layout against exact
// text, read back whole by the map model, and keys the format cannot hold
// made readable and counted.
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "map_assembly.h"
#include "map_model.h"
#include "map_prep.h"

namespace {

using namespace tarnwick::mapprep;

// Lines end in a bare LF, the last one too, which is also how BrushBlocksOf and PatchText give
// their blocks. AssembleMap ends its lines in CR LF, so exact map text has to be spelled out anew
// rather than built from this string.
const std::string kBrush =
    "{\n"
    "( 0 0 64 ) ( 64 0 64 ) ( 0 64 64 ) base/floor 0 0 0 0.5 0.5 0 0 0\n"
    "( 0 0 0 ) ( 0 64 0 ) ( 64 0 0 ) base/floor 0 0 0 0.5 0.5 0 0 0\n"
    "}\n";

// A brushDef block has two pairs of braces. A reader that took the first closing brace for the end
// of the block would lose the last line, and the comparison in the read-back test would fail.
const std::string kBrushDef =
    "{\n"
    "brushDef\n"
    "{\n"
    "( 0 0 64 ) ( 64 0 64 ) ( 0 64 64 ) ( ( 0.0078125 0 0 ) ( 0 0.0078125 0 ) ) base/floor 0 0 0\n"
    "( 0 0 0 ) ( 0 64 0 ) ( 64 0 0 ) ( ( 0.0078125 0 0 ) ( 0 0.0078125 0 ) ) base/floor 0 0 0\n"
    "}\n"
    "}\n";

// A 3 x 3 patch; `bend` raises its middle point.
PatchBlock Patch(double bend = 16, int rowSteps = 0, int columnSteps = 0) {
  PatchBlock p;
  p.texture = "base/pipe";
  p.rows = 3;
  p.columns = 3;
  p.rowSteps = rowSteps;
  p.columnSteps = columnSteps;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      // Points go row by row, so row r, column c is points[r * 3 + c]. The first and fourth
      // numbers follow the column, the second and fifth the row: points[1] is (32, 0, 0, 0.5, 0)
      // and the middle one, points[4], is (32, 32, bend, 0.5, 0.5).
      p.points.push_back({c * 32.0, r * 32.0, r == 1 && c == 1 ? bend : 0.0, c / 2.0, r / 2.0});
    }
  }
  return p;
}

// One block's lines as BrushBlocksOf gives them.
std::string BlockText(const std::vector<std::string_view>& lines, const BrushBlock& block) {
  std::string text;
  // The line at `close` holds the closing brace and belongs to the block, hence <=.
  for (size_t i = block.open; i <= block.close; ++i) {
    // The views still carry their line ends, CR LF in an assembled map. Both characters go and a
    // single LF is put back, so the result can be compared with a block that was given in LF
    // lines.
    std::string_view l = lines[i];
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.remove_suffix(1);
    text.append(l.data(), l.size());
    text += '\n';
  }
  return text;
}

TEST(MapAssembly, ThePluginsBrushBlocksWithoutTheirComments) {
  const std::string plugin =
      "{\r\n\"classname\" \"worldspawn\"\r\n// brush 0\r\n{\r\n"
      "( 0 0 64 ) ( 64 0 64 ) ( 0 64 64 ) notexture 0 0 0.00 1 1 0 0 0\r\n}\r\n"
      "// brush 1\r\n{\r\nbrushDef\r\n{\r\n( 0 0 0 ) ( 0 64 0 ) ( 64 0 0 ) "
      "( ( 0.0078125 0 0 ) ( 0 0.0078125 0 ) ) notexture 0 0 0\r\n}\r\n}\r\n}\r\n";
  // The entity's braces, its key and the brush comments are gone, and CR LF has become LF. The
  // texture name and the numbers stay as written: 0.00 is not shortened to 0.
  EXPECT_EQ(BrushBlocksOf(plugin),
            (std::vector<std::string>{
                "{\n( 0 0 64 ) ( 64 0 64 ) ( 0 64 64 ) notexture 0 0 0.00 1 1 0 0 0\n}\n",
                "{\nbrushDef\n{\n( 0 0 0 ) ( 0 64 0 ) ( 64 0 0 ) ( ( 0.0078125 0 0 ) ( 0 0.0078125 "
                "0 ) ) notexture 0 0 0\n}\n}\n"}));
  EXPECT_TRUE(BrushBlocksOf("").empty());
  // A write cut short inside a brushDef leaves that block open: it is left out.
  const std::string cut = plugin.substr(0, plugin.find("notexture 0 0 0\r\n}\r\n") + 20);
  // The text searched for is 20 characters long and first matches in the second brush, as the
  // first has 0.00 in that place. The cut therefore keeps the inner closing brace with its line
  // end and drops the outer one, so only the first brush is complete.
  EXPECT_EQ(BrushBlocksOf(cut).size(), 1u);
}

TEST(MapAssembly, WritesRadiantsLayoutWithCrLfLines) {
  AssembledEntity world{{{"classname", "worldspawn"}, {"message", "a test"}}, {kBrush}, {}};
  PatchBlock patch = Patch(16);
  // These change the fourth number of the first row's second point and the fifth of its third,
  // giving ( 32 0 0 0.1 0 ) and ( 64 0 0 1 -18.5 ) below: a fraction and a negative number, each
  // in its shortest form.
  patch.points[1][3] = 0.1;
  patch.points[2][4] = -18.5;
  AssembledEntity group{{{"classname", "func_group"}}, {}, {patch}};
  const AssembledMap map = AssembleMap({world, group});
  // Brush numbers start again at 0 in the second entity, and its patch takes one just as a brush
  // does.
  EXPECT_EQ(map.text,
            "// entity 0\r\n{\r\n\"classname\" \"worldspawn\"\r\n\"message\" \"a test\"\r\n"
            "// brush 0\r\n{\r\n"
            "( 0 0 64 ) ( 64 0 64 ) ( 0 64 64 ) base/floor 0 0 0 0.5 0.5 0 0 0\r\n"
            "( 0 0 0 ) ( 0 64 0 ) ( 64 0 0 ) base/floor 0 0 0 0.5 0.5 0 0 0\r\n"
            "}\r\n}\r\n"
            "// entity 1\r\n{\r\n\"classname\" \"func_group\"\r\n"
            "// brush 0\r\n{\r\npatchDef2\r\n{\r\nbase/pipe\r\n( 3 3 0 0 0 )\r\n(\r\n"
            "( ( 0 0 0 0 0 ) ( 32 0 0 0.1 0 ) ( 64 0 0 1 -18.5 ) )\r\n"
            "( ( 0 32 0 0 0.5 ) ( 32 32 16 0.5 0.5 ) ( 64 32 0 1 0.5 ) )\r\n"
            "( ( 0 64 0 0 1 ) ( 32 64 0 0.5 1 ) ( 64 64 0 1 1 ) )\r\n"
            ")\r\n}\r\n}\r\n}\r\n");
  EXPECT_EQ(map.keysMended, 0);
  EXPECT_EQ(map.keysDropped, 0);
  // A patchDef3 gives its steps down a column, then along a row.
  const std::string def3 = PatchText(Patch(16, 4, 2));
  // The text is cut after the counts line, just before the grid opens. With rowSteps 4 and
  // columnSteps 2 the line reads 3 3 2 4, so the two steps differ and a swap would show.
  EXPECT_EQ(def3.substr(0, def3.find(")\n(") + 1), "{\npatchDef3\n{\nbase/pipe\n( 3 3 2 4 0 0 0 )");
}

TEST(MapAssembly, ReadsBackAsTheSameEntitiesBrushesAndPatches) {
  // A third has no finite decimal form, and the first point mixes very small, very large and long
  // numbers. Writing with a fixed count of decimals would turn -1e-9 into zero or round the third,
  // and the exact comparison of points would fail.
  PatchBlock awkward = Patch(1.0 / 3);
  awkward.points[0] = {0.1, -1e-9, 123456789.125, 1e20, -0.0078125};
  const struct {
    const char* what;
    std::vector<AssembledEntity> entities;
    // The keys read back, where they differ from those given.
    std::vector<std::vector<KeyValue>> keysRead;
  } cases[] = {
      {"the world alone", {{{{"classname", "worldspawn"}}, {kBrush, kBrush}, {}}}, {}},
      {"a group with a brush and a patch",
       {{{{"classname", "worldspawn"}}, {kBrush}, {}},
        {{{"classname", "func_group"}}, {kBrush}, {Patch()}}},
       {}},
      {"point entities",
       {{{{"classname", "worldspawn"}}, {}, {}},
        {{{"classname", "light"}, {"origin", "8 16 32"}, {"light", "300"}}, {}, {}},
        {{{"classname", "info_player_deathmatch"}, {"angle", "90"}}, {}, {}}},
       {}},
      {"a patchDef3", {{{{"classname", "worldspawn"}}, {}, {Patch(16, 4, 2), Patch(8, 0, 8)}}}, {}},
      {"numbers that need every digit", {{{{"classname", "worldspawn"}}, {}, {awkward}}}, {}},
      {"brushDef blocks", {{{{"classname", "worldspawn"}}, {kBrushDef, kBrushDef}, {}}}, {}},
      {"a key with a quote",
       {{{{"classname", "worldspawn"}, {"message", "the \"cistern\""}}, {kBrush}, {}}},
       {{{"classname", "worldspawn"}, {"message", "the 'cistern'"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const AssembledMap map = AssembleMap(c.entities);
    // The lines are string_views, which own no text, so `map` has to stay alive for as long as
    // they are used in this loop.
    const auto lines = SplitLines(map.text);
    for (const std::string_view line : lines) ASSERT_TRUE(line.ends_with("\r\n")) << line;
    const MapOutline outline = Outline(lines);
    const MapModel model = ReadMapModel(lines, outline);
    // The message after << is evaluated only when the check fails, which means front() is never
    // called on an empty list.
    EXPECT_TRUE(model.problems.empty()) << model.problems.front();
    // Sizes are asserted before anything is indexed by them. A failed ASSERT leaves the whole
    // test, so the cases after it don't run either.
    ASSERT_EQ(model.entities.size(), c.entities.size());
    for (size_t e = 0; e < c.entities.size(); ++e) {
      SCOPED_TRACE("entity " + std::to_string(e));
      const AssembledEntity& given = c.entities[e];
      const EntityModel& read = model.entities[e];
      const EntityBlock& block = outline.entities[e];
      EXPECT_EQ(lines[block.comment], "// entity " + std::to_string(e) + "\r\n");
      // An entity without an entry in keysRead must give back its keys unchanged. Only the quote
      // case has one, since its double quotes come back as single ones.
      const std::vector<KeyValue>& keys = e < c.keysRead.size() ? c.keysRead[e] : given.keys;
      ASSERT_EQ(read.keys.size(), keys.size());
      for (size_t k = 0; k < keys.size(); ++k) {
        EXPECT_EQ(read.keys[k].key, keys[k].key);
        EXPECT_EQ(read.keys[k].value, keys[k].value);
      }
      // Brushes, then patches, numbered from 0 within the entity.
      ASSERT_EQ(block.brushes.size(), given.brushBlocks.size() + given.patches.size());
      for (size_t k = 0; k < block.brushes.size(); ++k) {
        EXPECT_EQ(lines[block.brushes[k].marker], "// brush " + std::to_string(k) + "\r\n");
      }
      ASSERT_EQ(read.brushes.size(), given.brushBlocks.size());
      for (size_t k = 0; k < read.brushes.size(); ++k) {
        // read.brushes holds indices into block.brushes, which lists brushes and patches together.
        // For the group with one of each, block.brushes has two entries and read.brushes only
        // index 0.
        EXPECT_EQ(BlockText(lines, block.brushes[read.brushes[k]]), given.brushBlocks[k]);
      }
      ASSERT_EQ(read.patches.size(), given.patches.size());
      for (size_t k = 0; k < read.patches.size(); ++k) {
        const PatchBlock &got = read.patches[k], &want = given.patches[k];
        EXPECT_EQ(got.texture, want.texture);
        EXPECT_EQ(got.rows, want.rows);
        EXPECT_EQ(got.columns, want.columns);
        EXPECT_EQ(got.rowSteps, want.rowSteps);
        EXPECT_EQ(got.columnSteps, want.columnSteps);
        EXPECT_EQ(got.points, want.points);  // bit for bit
      }
    }
  }
}

TEST(MapAssembly, KeysTheFormatCannotHoldAreMadeReadableAndCounted) {
  const std::string longValue(2000, 'v');
  // 29 letters and a two-byte character, which a cut at 30 bytes would split.
  const std::string accented = std::string(29, 'k') + "\xC3\xA9";
  const struct {
    const char* what;
    KeyValue given;
    std::string line;  // as written; empty when the key is left out
  } cases[] = {
      {"quotes", {"note", "say \"hi\""}, "\"note\" \"say 'hi'\""},
      {"line ends", {"message", "one\r\ntwo\nthree"}, "\"message\" \"one  two three\""},
      {"a key too long", {std::string(40, 'k'), "1"}, "\"" + std::string(30, 'k') + "\" \"1\""},
      {"a value too long",
       {"message", longValue},
       "\"message\" \"" + std::string(1022, 'v') + "\""},
      {"a character at the cut", {accented, "1"}, "\"" + std::string(29, 'k') + "\" \"1\""},
      {"no key", {"", "value"}, ""},
  };
  // Each case adds one key to a world that already has a good classname, so a count of 1 can come
  // only from the added key. CR and LF each become a space, which is why \r\n leaves two.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const AssembledMap map = AssembleMap({{{{"classname", "worldspawn"}, c.given}, {}, {}}});
    const std::string head = "// entity 0\r\n{\r\n\"classname\" \"worldspawn\"\r\n";
    // A key that is left out leaves no empty line: the closing brace follows the classname
    // directly.
    EXPECT_EQ(map.text, head + (c.line.empty() ? "" : c.line + "\r\n") + "}\r\n");
    // A key counts as mended or as dropped, not as both.
    EXPECT_EQ(map.keysMended, c.line.empty() ? 0 : 1);
    EXPECT_EQ(map.keysDropped, c.line.empty() ? 1 : 0);
  }
}

}  // namespace
