// Hostile and broken input through the plugin's own entry points: every case
// ends with the result the importer or exporter owes it, with no window left
// open and nothing left in the imported mesh list. (The sanitizer builds turn
// an overflow or a read past a buffer in any of them into a failure.)
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <random>
#include <string>

#include "map_text.h"
#include "plugin_test.h"
#include "progress.h"
#include "scene_builders.h"
#include "shaders.h"

namespace {

// Runs the plugin's importer, shader loader and exporter on damaged text and unusable paths, and
// compares result codes, message texts and what is left behind. Import cases share one route:
// ImportBytes writes its text to a temporary file, and ImportPath imports that from an emptied
// scene, checks for leftover windows and list entries, and returns an Outcome for the test to
// compare. The shader and export tests call their entry points directly. Scene, window records,
// shader table and game path are global state, so each must be reset or restored around its use.
class BadInput : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    ShaderTable.count = 0;
  }

  // Imports the bytes as a file; the closing report, or "" when none.
  struct Outcome {
    // 1 when brush markers were found, even if no mesh came of them; 0 when there were none; -1
    // when the path could not be read as a file.
    int result;
    std::string report;
    int meshes;
  };
  Outcome ImportBytes(const std::string& bytes) {
    std::string path = TempPath("bad.map");
    WriteText(path, bytes);
    return ImportPath(path);
  }
  Outcome ImportPath(const std::string& path) {
    // The resets come before the import because the node count and the recorded boxes are read
    // back as this import's own. The answer must also be queued first, since Import asks its
    // question while it runs.
    core::ClearScene();
    ResetWindows();
    Answer({IDNO});
    int result = mapimp.Import(path.c_str());
    auto boxes = win32::MessageBoxes();
    // Two boxes open an import before any report, so with two or fewer there is no closing text to
    // return.
    std::string report = boxes.size() > 2 ? boxes.back().text : "";
    EXPECT_EQ(ImportProgressWindow, nullptr);
    EXPECT_TRUE(win32::OpenWindows().empty());
    EXPECT_EQ(ImportedMeshList.count, 0);
    return {result, report, Interface::NumNodes()};
  }
};

std::string Brushes(int n) { return std::to_string(n) + " brushes."; }

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

const std::string NoBrushes = ".map file contains no brushes !";

}  // namespace

TEST_F(BadInput, ImportOfBrokenFiles) {
  std::mt19937 rng(3);
  // The fixed seed gives the same bytes on each run. The marker put in at offset 5000 brings its
  // own line end in front, so it starts a line whatever byte precedes it; its plane has no texture
  // fields.
  std::string garbage(100000, '\0');
  for (char& c : garbage) c = char(rng() & 0xFF);
  garbage.insert(5000, "\n// brush 0\n{\n( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) \n");

  const std::string box = BoxPlaneLines(0, 8, "");
  // All three points have x = 8, so a thousand copies are still one plane and enclose no volume:
  // the brush is counted but gives no mesh.
  const std::string plane = "( 8 1 0 ) ( 8 0 0 ) ( 8 0 1 ) t 0 0 0 1 1 0 0 0\n";
  std::string manyMarkers;
  for (int i = 0; i < 6000; ++i) manyMarkers += "// brush\n{\n" + box + "}\n";

  struct Case {
    const char* what;
    std::string bytes;
    int result;
    std::string report;  // the end of the closing box's text
    // Lines are read in pieces of 2047 characters. After 2047 x's the marker opens the next piece
    // and counts; after 2046 its first slash ends the first piece, and the rest is no marker. In
    // the cut plane line, 29 characters of points and 2030 spaces make 2059, so the second set of
    // points falls into the next piece. Texts with NUL bytes are built with explicit lengths, 23
    // and 3, because a plain literal would end at the first NUL.
    int meshes;
  } cases[] = {
      {"empty file", "", 0, NoBrushes, 0},
      {"binary garbage with a broken brush", garbage, 1, Brushes(1), 0},
      {"one line of 10 MB", std::string(10 << 20, 'x'), 0, NoBrushes, 0},
      {"a marker after 2047 characters is a line of its own",
       std::string(2047, 'x') + "// brush 0\n{\n" + box + "}\n", 1, Brushes(1), 1},
      {"a marker after 2046 characters is not",
       std::string(2046, 'x') + "// brush 0\n{\n" + box + "}\n", 0, NoBrushes, 0},
      {"a plane line cut at 2047 characters",
       "// brush 0\n{\n" + box + "( 8 1 0 ) ( 8 0 0 ) ( 8 0 1 )" + std::string(2030, ' ') +
           "( 1 2 3 ) ( 4 5 6 ) ( 7 8 9 ) t\n}\n",
       1, Brushes(1), 1},
      {"lines of 2048 and 2049 characters around a brush",
       std::string(2048, 'y') + "\n" + std::string(2049, 'z') + "\n// brush 0\n{\n" + box + "}\n",
       1, Brushes(1), 1},
      {"carriage returns alone end no line", "// brush 0\r{\r" + box + "}\r", 1, Brushes(1), 0},
      {"mixed line ends", "// brush 0\r\n{\n" + box.substr(0, 40) + "\r\n" + box + "}\r\n", 1,
       Brushes(1), 1},
      {"NUL bytes cut lines short",
       std::string("// brush 0\0 trailing\n{\n", 23) + box + std::string("}\0\n", 3), 1,
       Brushes(1), 1},
      {"coordinates that are not numbers",
       "// brush 0\n{\n" + box + "( nan 0 0 ) ( inf 1 0 ) ( 0 0 -inf ) t 0 0 0 1 1 0 0 0\n}\n", 1,
       Brushes(1), 0},
      {"coordinates of 1e38",
       "// brush 0\n{\n( 1e38 1 0 ) ( 1e38 0 0 ) ( 1e38 0 1 ) t 0 0 0 1 1 0 0 0\n" + box + "}\n",
       1, Brushes(1), 1},
      {"three collinear points",
       "// brush 0\n{\n" + box + "( 0 0 0 ) ( 1 1 1 ) ( 2 2 2 ) t 0 0 0 1 1 0 0 0\n}\n", 1,
       Brushes(1), 0},
      {"a brush of 1000 planes", "// brush 0\n{\n" + Repeat(plane, 1000) + "}\n", 1, Brushes(1),
       0},
      {"6000 markers", manyMarkers, 1, Brushes(5001), 51},
      {"the file ends inside a brush", "// brush 0\n{\n" + box, 1, Brushes(1), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome o = ImportBytes(c.bytes);
    EXPECT_EQ(o.result, c.result);
    // The size test has to come first: with a report shorter than the expected ending, the
    // unsigned subtraction would wrap and compare would throw.
    EXPECT_TRUE(o.report.size() >= c.report.size() &&
                o.report.compare(o.report.size() - c.report.size(), c.report.size(), c.report) ==
                    0)
        << o.report;
    EXPECT_EQ(o.meshes, c.meshes);
  }
}

TEST_F(BadInput, ImportOfWhatIsNoFile) {
  std::string dir = TempPath("a-folder");
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
  for (const std::string& path : {TempPath("absent.map"), dir}) {
    SCOPED_TRACE(path);
    Outcome o = ImportPath(path);
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.report, "") << "no box after the two opening ones";
    // The importer gives up before it creates its progress window, for a folder as for an absent
    // file.
    EXPECT_EQ(win32::WindowsCreated(), 0);
  }
}

TEST_F(BadInput, ImportOfAnUnreadableFile) {
  // Permission bits do not stop root from reading, so the import would succeed there.
  if (geteuid() == 0) GTEST_SKIP() << "an unreadable file is readable to root";
  std::string locked = TempPath("locked.map");
  WriteText(locked, BoxBrush(0, 0, 8));
  ASSERT_EQ(std::system(("chmod 000 '" + locked + "'").c_str()), 0);
  EXPECT_EQ(ImportPath(locked).result, -1);
}

TEST_F(BadInput, ShaderFolderThatIsAFileOrMissing) {
  char saved[ShaderTextSize];
  // Kept so that the last line can put the path back: LibSetGameDirectory changes a global that
  // outlives this test.
  std::memcpy(saved, GameBasePath, sizeof saved);
  std::string game = TempPath("game/");
  ASSERT_EQ(std::system(("mkdir -p '" + game + "'").c_str()), 0);
  // A plain file takes the name where the loader looks for its folder.
  WriteText(game + "scripts", "not a folder");
  for (const std::string& base : {game, TempPath("no-game/")}) {
    SCOPED_TRACE(base);
    // A folder that does not exist is accepted too; it shows up later as zero shaders, not as an
    // error here.
    ASSERT_EQ(LibSetGameDirectory(base.c_str()), 1);
    ResetWindows();
    LoadShaders();
    auto boxes = win32::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Processed 0 shaders\nLoaded 0 textures/shaders");
  }
  // A path too long or empty is refused with 0 and leaves the last accepted one, no-game/, in
  // place.
  EXPECT_EQ(LibSetGameDirectory(std::string(300, 'd').c_str()), 0);
  EXPECT_EQ(LibSetGameDirectory(""), 0);
  EXPECT_EQ(std::string(GameBasePath), TempPath("no-game/"));
  std::memcpy(GameBasePath, saved, sizeof saved);
}

TEST_F(BadInput, ExportToPlacesThatCannotBeWritten) {
  std::string folder = TempPath("folder");
  ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
  // The paths fail at different stages: most cannot be opened for writing, while /dev/full opens
  // and then refuses the data, so the exporter has to notice failed writes as well as a failed
  // open.
  for (const std::string& path :
       {std::string("/nonexistent-dir/x.map"), std::string("/etc/passwd/x.map"),
        std::string("/proc/x.map"), folder, std::string("/dev/full")}) {
    SCOPED_TRACE(path);
    core::ClearScene();
    ResetWindows();
    AddMesh(Box({0, 0, 0}, {8, 8, 8}));
    EXPECT_EQ(mapexp.Export(path.c_str()), -1);
    EXPECT_EQ(ExportProgressWindow, nullptr);
    EXPECT_TRUE(win32::OpenWindows().empty());
  }
}

TEST_F(BadInput, ExportOfMeshesTheHostRefusedFacesOf) {
  // Faces naming vertices that do not exist never reach the mesh; the rest
  // of the mesh exports as usual.
  core::SetAssertPrinting(false);
  cmesh* mesh = MakeMesh(Box({0, 0, 0}, {8, 8, 8}).verts, Box({0, 0, 0}, {8, 8, 8}).faces);
  cface stray{};
  stray.v[0] = 0;
  // One index past the box's vertices and one below zero, so both ends of the range are tried.
  stray.v[1] = 99;
  stray.v[2] = -1;
  EXPECT_EQ(mesh->AddFace(stray), -1);
  Interface::AddToScene(mesh, 0);
  std::string path = TempPath("out.map");
  EXPECT_EQ(mapexp.Export(path.c_str()), 1);
  std::string bytes = ReadFileBytes(path);
  EXPECT_NE(bytes.find("// brush 0\r\n"), std::string::npos);
  // The refused face must not add a second brush: the box alone gives brush 0.
  EXPECT_EQ(bytes.find("// brush 1\r\n"), std::string::npos);
  core::SetAssertPrinting(true);
}
