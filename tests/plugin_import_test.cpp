// The importer end to end: the driver's scan and report, the brush reader's
// rules, mesh assembly with its orientation and texture messages, and the
// commit of the meshes to the scene.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "brush.h"
#include "map_text.h"
#include "plugin_test.h"
#include "progress.h"
#include "scene_builders.h"
#include "shaders.h"

namespace {

class ImportTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    ShaderTable.count = 0;
  }

  // Imports text as a .map file, answering No to the reload question.
  int Import(const std::string& text) {
    std::string path = TempPath("in.map");
    WriteText(path, text);
    Answer({IDNO});
    return mapimp.Import(path.c_str());
  }

  // The closing box's text.
  std::string Report() const {
    auto boxes = win32::MessageBoxes();
    return boxes.empty() ? "" : boxes.back().text;
  }

  std::vector<win32::MessageBoxCall> BoxesCaptioned(const std::string& caption) const {
    std::vector<win32::MessageBoxCall> out;
    for (const auto& b : win32::MessageBoxes()) {
      if (b.caption == caption) out.push_back(b);
    }
    return out;
  }

  cmesh* MeshAt(int i) const { return static_cast<cmesh*>(Interface::GetNodeAt(i)); }
};

std::string World(const std::string& brushes) {
  return "{\n\"classname\" \"worldspawn\"\n" + brushes + "}\n";
}

// The first n lines of text.
std::string FirstLines(const std::string& text, int n) {
  size_t end = 0;
  for (int i = 0; i < n; ++i) end = text.find('\n', end) + 1;
  return text.substr(0, end);
}

std::string Lines(int n, const std::string& line) {
  std::string s;
  for (int i = 0; i < n; ++i) s += line;
  return s;
}

}  // namespace

TEST_F(ImportTest, GreetsAsksAndReports) {
  EXPECT_EQ(Import(World(BoxBrush(0, -8, 8, "") + BoxBrush(1, 16, 32, ""))), 1);
  auto boxes = win32::MessageBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, "This plugin is currently under development.\nUSE WITH CARE !");
  EXPECT_EQ(boxes[0].type, 0x30u);
  EXPECT_EQ(boxes[1].text, "Reset materials and load shaders/textures from Mohaa ?");
  EXPECT_EQ(boxes[1].type, 4u);
  EXPECT_EQ(boxes[2].text, ".map file contains 2 brushes.");
  EXPECT_EQ(boxes[2].type, 0x40u);
  for (const auto& b : boxes) EXPECT_EQ(b.caption, "Radiant .map Importer");
  EXPECT_EQ(Interface::NumNodes(), 2);
  EXPECT_EQ(ImportProgressWindow, nullptr);
  EXPECT_TRUE(win32::OpenWindows().empty());
  EXPECT_EQ(win32::WindowsCreated(), 1);
  EXPECT_EQ(ImportedMeshList.count, 0);
  EXPECT_EQ(ImportedMeshList.data, nullptr);
}

TEST_F(ImportTest, UnreadableFileGivesMinusOneAfterTheTwoBoxes) {
  Answer({IDNO});
  EXPECT_EQ(mapimp.Import("/nonexistent-dir/x.map"), -1);
  EXPECT_EQ(win32::MessageBoxes().size(), 2u);
  EXPECT_EQ(win32::WindowsCreated(), 0);
}

TEST_F(ImportTest, ScanCountsMarkersAndStops) {
  std::string six;
  for (int i = 0; i < 6000; ++i) six += "// brush " + std::to_string(i) + "\n{\n}\n";
  struct Case {
    const char* what;
    std::string text;
    int result;
    std::string report;
  } cases[] = {
      {"no marker", "{\n\"classname\" \"worldspawn\"\n}\n", 0, ".map file contains no brushes !"},
      {"empty file", "", 0, ".map file contains no brushes !"},
      {"capital marker counts", "// BRUSH 0\n{\n}\n", 1, ".map file contains 1 brushes."},
      {"indented or unspaced markers do not", " // brush 0\n//brush 1\n", 0,
       ".map file contains no brushes !"},
      {"numbers do not matter", "// brush 7\n{\n}\n// brush 7\n{\n}\n// brush\n{\n}\n", 1,
       ".map file contains 3 brushes."},
      {"every brush rejected still counts", "// brush 0\n\n// brush 1\n{\n}\n", 1,
       ".map file contains 2 brushes."},
      {"6000 markers: 5001 read", six, 1, ".map file contains 5001 brushes."},
      {"editor files begin with an entity comment",
       "// entity 0\n{\n\"classname\" \"worldspawn\"\n" + BoxBrush(0, 0, 8) + BoxBrush(1, 8, 16) +
           "}\n// entity 1\n{\n\"classname\" \"func_group\"\n" + BoxBrush(0, 16, 24) + "}\n",
       1, ".map file contains 2 brushes."},
      {"the exporter's own files read whole",
       World(BoxBrush(0, 0, 8) + BoxBrush(1, 8, 16) + BoxBrush(2, 16, 24)), 1,
       ".map file contains 3 brushes."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    core::ClearScene();
    ResetWindows();
    EXPECT_EQ(Import(c.text), c.result);
    EXPECT_EQ(Report(), c.report);
    EXPECT_EQ(ImportProgressWindow, nullptr);
  }
}

TEST_F(ImportTest, ReaderRules) {
  const std::string box = BoxPlaneLines(0, 8);
  const std::string plane = "( 8 1 0 ) ( 8 0 0 ) ( 8 0 1 ) t 0 0 0 1 1 0 0 0\n";
  struct Case {
    const char* what;
    std::string block;  // what follows the marker line
    int meshes;
  } cases[] = {
      {"a box", "{\n" + box + "}\n", 1},
      {"empty lines inside are skipped", "{\n\n" + box + "\n}\n", 1},
      {"an empty line after the marker fails", "\n{\n" + box + "}\n", 0},
      {"other lines are passed over", "{\n// comment\n\"key\" \"value\"\n" + box + "}\n", 1},
      {"an indented closing line does not close", "{\n" + box + " }\n}\n", 1},
      {"three planes are too few", "{\n" + FirstLines(box, 3) + "}\n", 0},
      {"four planes are enough for an open solid", "{\n" + FirstLines(box, 4) + "}\n", 1},
      {"collinear points make the brush fail",
       "{\n" + box + "( 0 0 0 ) ( 1 1 1 ) ( 2 2 2 ) t 0 0 0 1 1 0 0 0\n}\n", 0},
      {"nineteen planes are read whole", "{\n" + box + Lines(13, plane) + "}\n", 1},
      {"twenty planes are too many", "{\n" + box + Lines(14, plane) + "}\n", 0},
      {"the file ends inside the block", "{\n" + box, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    core::ClearScene();
    ResetWindows();
    EXPECT_EQ(Import("// brush 0\n" + c.block), 1);
    EXPECT_EQ(Interface::NumNodes(), c.meshes);
  }
}

TEST_F(ImportTest, AnAbandonedBlockIsSkippedByTheScan) {
  // Twenty plane lines: the rest of the block is passed over line by line and
  // the next brush reads as usual.
  const std::string plane = "( 8 1 0 ) ( 8 0 0 ) ( 8 0 1 ) t 0 0 0 1 1 0 0 0\n";
  EXPECT_EQ(Import("// brush 0\n{\n" + Lines(25, plane) + "}\n" + BoxBrush(1, 0, 8)), 1);
  EXPECT_EQ(Report(), ".map file contains 2 brushes.");
  EXPECT_EQ(Interface::NumNodes(), 1);
}

TEST(PlaneTextureName, WordAfterTheThirdParenthesis) {
  struct Case {
    const char* line;
    const char* name;
  } cases[] = {
      {"( 1 2 3 ) ( 4 5 6 ) ( 7 8 9 ) general/wall 0 0 0 1 1\n", "general/wall"},
      {"( 1 2 3 ) ( 4 5 6 ) ( 7 8 9 )  two/blanks 0 0\n", ""},
      {"( 1 2 3 ) ( 4 5 6 ) ( 7 8 9 ) a\tb 0 0\n", "a\tb"},
      {"( 1 2 3 ) ( 4 5 6 ) ( 7 8 9 ) last\n", "last\n"},
      {"( 1 2 3 ) ( 4 5 6 ) ( 7 8 9 ", ""},
      {"( 1 2 3 ) ( 4 5 6 ) ( 7 8 9 )", ""},
      {"( 1 2 3 ) ( 4 5 6 ) 7 8 9 x", ""},
      {"( 1 2 3 ) ( 4 5 6 ) ( 7 8 9 ) a)b 0", "a)b"},
  };
  for (const Case& c : cases) {
    char name[TextureSize];
    PlaneTextureName(c.line, name);
    EXPECT_STREQ(name, c.name) << c.line;
  }
  std::string longName(300, 'n');
  char name[TextureSize];
  PlaneTextureName(("( 1 2 3 ) ( 4 5 6 ) ( 7 8 9 ) " + longName + " 0").c_str(), name);
  EXPECT_EQ(std::string(name), std::string(259, 'n'));
}

TEST_F(ImportTest, TrianglesFaceAwayFromTheBrushCentre) {
  // A box, and a brush with a cut corner whose bevel has five points or more
  // next to faces of three and four.
  std::string bevelled = "{\n" + BoxPlaneLines(0, 32) +
                         "( 24 32 0 ) ( 32 24 0 ) ( 32 24 1 ) t 0 0 0 1 1 0 0 0\n" +
                         "( 20 32 32 ) ( 32 32 20 ) ( 32 20 32 ) t 0 0 0 1 1 0 0 0\n}\n";
  ASSERT_EQ(Import(World(BoxBrush(0, -8, 8) + "// brush 1\n" + bevelled)), 1);
  ASSERT_EQ(Interface::NumNodes(), 2);
  for (int n = 0; n < 2; ++n) {
    cmesh* mesh = MeshAt(n);
    cpoint3 lo = mesh->GetVertPoint(0), hi = lo;
    for (int v = 1; v < mesh->numVerts; ++v) {
      cpoint3 p = mesh->GetVertPoint(v);
      lo = cpoint3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
      hi = cpoint3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    cpoint3 centre = (lo + hi) / 2;
    for (int f = 0; f < mesh->numFaces; ++f) {
      cface face = mesh->GetFace(f);
      cpoint3 a = mesh->GetVertPoint(face.v[0]), b = mesh->GetVertPoint(face.v[1]),
              c = mesh->GetVertPoint(face.v[2]);
      cpoint3 normal = CrossProd(a - b, c - b);
      cpoint3 out = (a + b + c) / 3 - centre;
      EXPECT_GT(normal.x * out.x + normal.y * out.y + normal.z * out.z, 0) << "mesh " << n;
      EXPECT_EQ(face.info, 2);
      EXPECT_EQ(face.flags, 56);
      EXPECT_EQ(face.tv[0], -1);
    }
  }
  // The box: 6 quads, 12 triangles, welded to 8 corners.
  EXPECT_EQ(MeshAt(0)->numFaces, 12);
  EXPECT_EQ(MeshAt(0)->numVerts, 8);
}

TEST_F(ImportTest, TextureMessagesForSmallFaces) {
  std::string game = TempPath("game/");
  ASSERT_EQ(std::system(("mkdir -p '" + game + "scripts' '" + game + "textures/a'").c_str()), 0);
  {
    // A one-pixel TGA.
    const unsigned char tga[] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 9, 9, 9};
    WriteText(game + "textures/a/stone.tga", std::string(reinterpret_cast<const char*>(tga),
                                                         sizeof tga));
  }
  WriteText(game + "scripts/a.shader",
            "textures/a/stone\n{\n\tqer_editorimage textures/a/stone.tga\n}\n"
            "textures/a/missing\n{\n\tqer_editorimage textures/a/missing.tga\n}\n");
  char saved[ShaderTextSize];
  std::memcpy(saved, GameBasePath, sizeof saved);
  std::snprintf(GameBasePath, sizeof GameBasePath, "%s", game.c_str());

  std::string text = World(BoxBrush(0, 0, 8, "A/STONE") + BoxBrush(1, 8, 16, "a/missing") +
                           BoxBrush(2, 16, 24, "nowhere") + BoxBrush(3, 24, 32, ""));
  std::string path = TempPath("in.map");
  WriteText(path, text);
  Answer({IDYES});
  EXPECT_EQ(mapimp.Import(path.c_str()), 1);
  std::memcpy(GameBasePath, saved, sizeof saved);

  auto loaded = BoxesCaptioned("Loaded Face Texture");
  auto failed = BoxesCaptioned("COULD NOT Load Face Texture");
  auto missing = BoxesCaptioned("COULD NOT Find Face Texture");
  ASSERT_EQ(loaded.size(), 6u) << "one box per face, the shader's own name";
  EXPECT_EQ(loaded[0].text, "textures/a/stone");
  EXPECT_EQ(loaded[0].type, 0x40u);
  ASSERT_EQ(failed.size(), 6u);
  EXPECT_EQ(failed[0].text, "textures/a/missing");
  EXPECT_EQ(failed[0].type, 0x30u);
  ASSERT_EQ(missing.size(), 6u);
  EXPECT_EQ(missing[0].text, "nowhere");
  EXPECT_EQ(missing[0].type, 0x30u);
  // Each successful load makes a material: the image is loaded anew each time.
  EXPECT_EQ(Interface::NumMaterials(), 6);
  EXPECT_EQ(Interface::NumNodes(), 4);
}

TEST_F(ImportTest, MaterialFromImageFillsUnusedMaterialsFirst) {
  std::string image = TempPath("one.tga");
  const unsigned char tga[] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 1, 2, 3};
  WriteText(image, std::string(reinterpret_cast<const char*>(tga), sizeof tga));

  EXPECT_FALSE(MaterialFromImage(TempPath("absent.tga").c_str()));
  EXPECT_EQ(Interface::NumMaterials(), 0);

  EXPECT_TRUE(MaterialFromImage(image.c_str()));
  EXPECT_TRUE(MaterialFromImage(image.c_str()));
  EXPECT_EQ(Interface::NumMaterials(), 2) << "no material unused: each call adds one";

  // A scene with an unused material: it is overwritten, none added.
  core::ClearScene();
  cmaterial* used = CreateNewMaterial();
  used->SetName("used");
  cmaterial* spare = CreateNewMaterial();
  spare->SetName("spare");
  Interface::AddToScene(used, 0);
  Interface::AddToScene(spare, 0);
  cmesh* mesh = AddMesh(Box({0, 0, 0}, {1, 1, 1}));
  mesh->SetMaterial(used);
  EXPECT_TRUE(MaterialFromImage(image.c_str()));
  EXPECT_EQ(Interface::NumMaterials(), 2);
  EXPECT_EQ(Interface::GetMaterialAt(1)->IsValidImage(0) != 0, true);
  EXPECT_EQ(Interface::GetMaterialAt(0)->IsValidImage(0) != 0, false);
}

TEST_F(ImportTest, TriangulatedFacesKeepTheirOwnVertices) {
  // A hexagonal prism: two six-point caps around four-point sides.
  std::string block = "{\n";
  const int sides = 6;
  for (int k = 0; k < sides; ++k) {
    double a = 2 * M_PI * (k + 0.5) / sides;
    float nx = float(std::cos(a)), ny = float(std::sin(a));
    // A plane at distance 16 with outward normal (nx, ny, 0).
    float px = 16 * nx, py = 16 * ny;
    char line[256];
    std::snprintf(line, sizeof line, "( %f %f 0 ) ( %f %f 0 ) ( %f %f 1 ) t 0 0 0 1 1 0 0 0\n",
                  double(px - ny), double(py + nx), double(px), double(py), double(px),
                  double(py));
    block += line;
  }
  block += "( 1 0 8 ) ( 0 0 8 ) ( 0 1 8 ) t 0 0 0 1 1 0 0 0\n";
  block += "( 0 1 -8 ) ( 0 0 -8 ) ( 1 0 -8 ) t 0 0 0 1 1 0 0 0\n}\n";
  ASSERT_EQ(Import("// brush 0\n" + block), 1);
  ASSERT_EQ(Interface::NumNodes(), 1);
  cmesh* mesh = MeshAt(0);
  EXPECT_EQ(mesh->numFaces, 6 * 2 + 2 * 4);
  for (int f = 0; f < mesh->numFaces; ++f) {
    cface face = mesh->GetFace(f);
    cpoint3 a = mesh->GetVertPoint(face.v[0]), b = mesh->GetVertPoint(face.v[1]),
            c = mesh->GetVertPoint(face.v[2]);
    // Every triangle lies on the prism's surface: a cap (z = +-8) or a side.
    bool cap = a.z == b.z && b.z == c.z && std::fabs(a.z) == 8;
    cpoint3 normal = CrossProd(a - b, c - b);
    cpoint3 out = (a + b + c) / 3;
    if (cap) out = cpoint3(0, 0, a.z);
    EXPECT_GT(normal.x * out.x + normal.y * out.y + normal.z * out.z, 0) << f;
  }
}

TEST_F(ImportTest, MeshesAreMergedInGroupsOfAHundredAboveFiveHundred) {
  struct Case {
    int meshes;
    int objects;
    int lastGroup;
  } cases[] = {{500, 500, 1}, {501, 6, 1}, {550, 6, 50}, {1000, 10, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meshes);
    core::ClearScene();
    for (int i = 0; i < c.meshes; ++i) {
      cmesh* m = MakeMesh(Box({float(i), 0, 0}, {float(i) + 0.5f, 1, 1}).verts,
                          Box({0, 0, 0}, {1, 1, 1}).faces);
      ImportedMeshList.Append(m);
    }
    CommitImportedMeshes();
    EXPECT_EQ(Interface::NumNodes(), c.objects);
    EXPECT_EQ(MeshAt(c.objects - 1)->numFaces, 12 * c.lastGroup);
    EXPECT_EQ(ImportedMeshList.data, nullptr);
    EXPECT_EQ(ImportedMeshList.count, 0);
    EXPECT_EQ(ImportedMeshList.capacity, 0);
  }
}

TEST_F(ImportTest, MeshListGrowsFromSixteenToThirtyTwoInOrder) {
  std::vector<cmesh*> made;
  for (int i = 0; i < 17; ++i) {
    made.push_back(CreateNewMesh());
    ImportedMeshList.Append(made.back());
    if (i == 15) {
      EXPECT_EQ(ImportedMeshList.capacity, 16);
    }
  }
  EXPECT_EQ(ImportedMeshList.capacity, 32);
  for (int i = 0; i < 17; ++i) EXPECT_EQ(ImportedMeshList[i], made[size_t(i)]);
  CommitImportedMeshes();
  EXPECT_EQ(Interface::NumNodes(), 17);
}

TEST_F(ImportTest, ExportThenImportGivesTheSameBoxes) {
  AddMesh(Box({0, 0, 0}, {64, 32, 16}), "a");
  AddMesh(Box({100, 0, 0}, {110, 10, 10}), "b");
  std::string path = TempPath("round.map");
  ASSERT_EQ(mapexp.Export(path.c_str()), 1);
  std::vector<std::pair<cpoint3, cpoint3>> exported;
  for (int n = 0; n < 2; ++n) {
    cmesh* m = MeshAt(n);
    exported.push_back({m->GetVertPoint(0), m->GetVertPoint(7)});
  }
  core::ClearScene();
  ResetWindows();
  Answer({IDNO});
  ASSERT_EQ(mapimp.Import(path.c_str()), 1);
  ASSERT_EQ(Interface::NumNodes(), 2);
  for (int n = 0; n < 2; ++n) {
    cmesh* m = MeshAt(n);
    EXPECT_EQ(m->numVerts, 8);
    EXPECT_EQ(m->numFaces, 12);
    cpoint3 lo = m->GetVertPoint(0), hi = lo;
    for (int v = 0; v < m->numVerts; ++v) {
      cpoint3 p = m->GetVertPoint(v);
      lo = cpoint3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
      hi = cpoint3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    EXPECT_EQ(lo, exported[size_t(n)].first);
    EXPECT_EQ(hi, exported[size_t(n)].second);
  }
}

TEST_F(ImportTest, ExportThenImportOpensTwoSeparateWindows) {
  AddMesh(Box({0, 0, 0}, {8, 8, 8}));
  std::string path = TempPath("twice.map");
  ASSERT_EQ(mapexp.Export(path.c_str()), 1);
  Answer({IDNO});
  ASSERT_EQ(mapimp.Import(path.c_str()), 1);
  EXPECT_EQ(win32::WindowsCreated(), 2);
  EXPECT_TRUE(win32::OpenWindows().empty());
  EXPECT_EQ(ExportProgressWindow, nullptr);
  EXPECT_EQ(ImportProgressWindow, nullptr);
}

TEST_F(ImportTest, RadiantFileWithEntitiesPatchesAndCrLf) {
  // The world's four brushes: a box, a patch (no planes: rejected), a brush
  // of 21 plane lines (abandoned), another box; the scan stops at entity 1.
  Answer({IDNO});
  ASSERT_EQ(mapimp.Import(TARNWICK_FIXTURES "/import/radiant_entities_patches_crlf.map"), 1);
  EXPECT_EQ(Report(), ".map file contains 4 brushes.");
  ASSERT_EQ(Interface::NumNodes(), 2);
  for (int n = 0; n < 2; ++n) {
    EXPECT_EQ(MeshAt(n)->numVerts, 8);
    EXPECT_EQ(MeshAt(n)->numFaces, 12);
  }
  EXPECT_EQ(MeshAt(1)->GetVertPoint(0).x >= 100, true);
}
