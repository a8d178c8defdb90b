// The importer under Windows: its boxes, a Radiant file with entities,
// patches and CR LF lines, and the game's shader scripts found with the real
// FindFirstFileA while the import's window stands empty.
#include <string>

#include "host_test.h"
#include "map_text.h"
#include "scene_builders.h"

namespace {

// Most of these tests write or pick a .map file, queue the answer to the importer's yes/no
// question, import, and compare the recorded boxes with the meshes left in the scene. Answering No
// skips the shader loading; the game folder test answers Yes and first builds a small folder of
// scripts and textures for it. Answers must be queued before Import is called, since the boxes
// come up while it runs. MeshAt casts without a check, so it is meant for scenes holding meshes
// only.
class ImportTest : public HostTest {
 protected:
  cmesh* MeshAt(int i) const { return static_cast<cmesh*>(Interface::GetNodeAt(i)); }
};

// Wraps brush text in a single worldspawn entity, the smallest map these tests import.
std::string World(const std::string& brushes) {
  return "{\n\"classname\" \"worldspawn\"\n" + brushes + "}\n";
}

}  // namespace

TEST_F(ImportTest, GreetsAsksAndReports) {
  const std::string path = TempPath("in.map");
  WriteText(path, World(BoxBrush(0, -8, 8, "") + BoxBrush(1, 16, 32, "")));
  Answer({IDNO});
  EXPECT_EQ(Importer()->Import(path.c_str()), 1);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, "This plugin is currently under development.\nUSE WITH CARE !");
  EXPECT_EQ(boxes[0].type, 0x30u);
  EXPECT_EQ(boxes[1].text, "Reset materials and load shaders/textures from Mohaa ?");
  EXPECT_EQ(boxes[1].type, 4u);
  EXPECT_EQ(boxes[1].answer, IDNO);
  EXPECT_EQ(boxes[2].text, ".map file contains 2 brushes.");
  EXPECT_EQ(boxes[2].type, 0x40u);
  for (const auto& b : boxes) EXPECT_EQ(b.caption, "Radiant .map Importer");
  EXPECT_EQ(Interface::NumNodes(), 2);
  EXPECT_EQ(LeftOverProgressWindow(), nullptr);
}

TEST_F(ImportTest, RadiantFileWithEntitiesPatchesAndCrLf) {
  Answer({IDNO});
  ASSERT_EQ(
      Importer()->Import(Source("tests/fixtures/import/radiant_entities_patches_crlf.map").c_str()),
      1);
  EXPECT_EQ(Boxes().back().text, ".map file contains 4 brushes.");
  // The reported number and the number of meshes differ here, four against two, so each is checked
  // on its own.
  ASSERT_EQ(Interface::NumNodes(), 2);
  for (int n = 0; n < 2; ++n) {
    EXPECT_EQ(MeshAt(n)->numVerts, 8);
    EXPECT_EQ(MeshAt(n)->numFaces, 12);
  }
}

TEST_F(ImportTest, MeshesAreMergedInGroupsOfAHundredAboveFiveHundred) {
  struct Case {
    int brushes;
    int objects;
    // With 550 brushes, five groups of 100 and one of 50 make 6 objects, and the last has 12 * 50
    // = 600 faces. Exactly 500 is not yet above the limit, so every brush keeps its own mesh of 12
    // faces.
    int lastGroup;
  } const cases[] = {{500, 500, 1}, {550, 6, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.brushes);
    core::ClearScene();
    // Small boxes side by side, all well inside the importer's base square.
    std::string brushes;
    // Brush i runs from 10i to 10i + 4, which leaves gaps of 6; the last of 550 ends at 5494.
    for (int i = 0; i < c.brushes; ++i)
      brushes += BoxBrush(i, float(i) * 10, float(i) * 10 + 4, "");
    const std::string path = TempPath("in.map");
    WriteText(path, World(brushes));
    Answer({IDNO});
    ASSERT_EQ(Importer()->Import(path.c_str()), 1);
    ASSERT_EQ(Interface::NumNodes(), c.objects);
    EXPECT_EQ(MeshAt(c.objects - 1)->numFaces, 12 * c.lastGroup);
  }
}

TEST_F(ImportTest, ShaderScriptsAndTexturesFromTheGameFolder) {
  const std::string game = TempPath("game/");
  // Parents come before children because CreateDirectoryA makes one level at a time. Its result is
  // ignored, so folders left by an earlier run do no harm.
  for (const std::string& folder : {game, game + "scripts", game + "textures", game + "textures/a"})
    CreateDirectoryA(folder.c_str(), nullptr);
  // A one-pixel TGA.
  const unsigned char tga[] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 9, 9, 9};
  // The length is passed explicitly because the image starts with a zero byte, which would end a C
  // string at once.
  WriteText(game + "textures/a/stone.tga",
            std::string(reinterpret_cast<const char*>(tga), sizeof tga));
  WriteText(game + "scripts/a.shader",
            "textures/a/stone\n{\n\tqer_editorimage textures/a/stone.tga\n}\n"
            "textures/a/missing\n{\n\tqer_editorimage textures/a/missing.tga\n}\n");
  // Lacks the .shader extension, so it must not add to the one script counted below.
  WriteText(game + "scripts/notes.txt", "textures/a/other\n{\n}\n");
  ASSERT_EQ(Plugin().setGameDirectory(game.c_str()), 1);

  const std::string path = TempPath("in.map");
  // One brush for each outcome: a texture that loads despite its upper case name, one whose script
  // entry points to an absent image, and one that no script mentions.
  WriteText(path, World(BoxBrush(0, 0, 8, "A/STONE") + BoxBrush(1, 8, 16, "a/missing") +
                        BoxBrush(2, 16, 24, "nowhere")));
  Answer({IDYES});
  EXPECT_EQ(Importer()->Import(path.c_str()), 1);
  // The folder setting outlives the test, so it is set again here. The import above is checked
  // with EXPECT so that a failure still reaches this line.
  Plugin().setGameDirectory("c:/games/mohaa/main/");

  const auto shaders = BoxesCaptioned("Load Textures/Shaders");
  ASSERT_EQ(shaders.size(), 1u);
  EXPECT_EQ(shaders[0].text, "Processed 1 shaders\nLoaded 2 textures/shaders");
  EXPECT_EQ(shaders[0].type, 0x40u);

  struct Case {
    const char* caption;
    const char* text;
    unsigned type;
  } const cases[] = {{"Loaded Face Texture", "textures/a/stone", 0x40u},
                     {"COULD NOT Load Face Texture", "textures/a/missing", 0x30u},
                     {"COULD NOT Find Face Texture", "nowhere", 0x30u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    const auto boxes = BoxesCaptioned(c.caption);
    ASSERT_EQ(boxes.size(), 6u) << "one box per small face";
    for (const auto& b : boxes) {
      EXPECT_EQ(b.text, c.text);
      EXPECT_EQ(b.type, c.type);
      // The import's window stands while the brushes are read, and nothing
      // is written into it.
      ASSERT_TRUE(b.progress.open);
      EXPECT_EQ(b.progress.instance, Plugin().module);
      EXPECT_FALSE(b.progress.meshIndexRead);
      EXPECT_FALSE(b.progress.meshCountRead);
      for (const auto& control : b.progress.controls) {
        if (control.className == "Edit") {
          EXPECT_EQ(control.text, "") << control.id;
        }
      }
    }
  }
  // Only the six faces of the first brush found their image; the other twelve add no material.
  EXPECT_EQ(Interface::NumMaterials(), 6) << "a material for each loaded face";
  EXPECT_EQ(Interface::NumNodes(), 3);
  EXPECT_EQ(LeftOverProgressWindow(), nullptr);
}

// The smaller real maps: every small textured face of a map brings a box, and
// under Wine each box takes some 30 ms, so the larger maps (thousands of
// boxes) are left to the Linux tests and to the identity cases.
TEST_F(ImportTest, SmallRealMapsReportTheirWorldBrushes) {
  constexpr DWORD LargestMapBytes = 64 * 1024;
  const std::string maps = TARNWICK_SOURCE_DIR "/../shared/realdata/maps/";
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(winhost::WinePath(maps + "*.map").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE) << maps;
  int count = 0;
  do {
    // A nonzero high half means 4 GiB or more, whatever the low half says. In a do-while loop,
    // continue still evaluates the condition, so the search moves on to the next file.
    if (found.nFileSizeHigh != 0 || found.nFileSizeLow > LargestMapBytes) continue;
    SCOPED_TRACE(found.cFileName);
    ++count;
    core::ClearScene();
    winhost::Boxes().Reset();
    const std::string path = winhost::WinePath(maps + found.cFileName);
    const int expected = WorldBrushes(path);
    ASSERT_GT(expected, 0);
    Answer({IDNO});
    EXPECT_EQ(Importer()->Import(path.c_str()), 1);
    EXPECT_EQ(Boxes().back().text, ".map file contains " + std::to_string(expected) + " brushes.");
    EXPECT_GT(Interface::NumNodes(), 0);
    // A brush need not end up as a mesh of its own, so its count is only an upper limit.
    EXPECT_LE(Interface::NumNodes(), expected);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  // Keeps the test from passing when the size limit filters out nearly everything.
  EXPECT_GE(count, 5);
}
