// The exporter end to end on small scenes: the driver's file and recentring,
// the loops' choices and question, the brush forms and their numbering, the
// texture names, and the failures a user can meet.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "brushwriter.h"
#include "convex.h"
#include "plugin_test.h"
#include "progress.h"
#include "resource.h"
#include "scene_builders.h"

namespace {

// Splits at CR LF, and a final CR LF adds no empty line. A remainder without one is kept but
// tagged, so a lone LF or a cut file shows up in comparisons: "a\r\nb" gives "a" and "b<no CR
// LF>".
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      out.push_back(bytes.substr(start) + "<no CR LF>");
      break;
    }
    out.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

// One brush block of a written file: its marker number and plane lines.
struct Brush {
  int number;
  std::vector<std::string> planes;
};

// Relies on the block layout of marker line, "{", plane lines, "}". It suits only brushes whose
// lines between the braces are all planes.
std::vector<Brush> Brushes(const std::string& bytes) {
  std::vector<Brush> out;
  std::vector<std::string> lines = Lines(bytes);
  for (size_t i = 0; i < lines.size(); ++i) {
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // prefix test.
    if (lines[i].rfind("// brush ", 0) != 0) continue;
    // The marker prefix is 9 characters long, so the number starts at index 9.
    Brush b{std::stoi(lines[i].substr(9)), {}};
    // Moves the outer loop's own index: two lines on, past the marker and the opening brace, then
    // up to the closing brace. A block that is never closed ends with the file.
    for (i += 2; i < lines.size() && lines[i] != "}"; ++i) b.planes.push_back(lines[i]);
    out.push_back(b);
  }
  return out;
}

// The points of a plane line, as numbers.
std::vector<float> Numbers(const std::string& planeLine) {
  std::vector<float> out;
  std::istringstream in(planeLine);
  std::string word;
  // Stops after nine numbers, three points of three coordinates. The texture name that follows
  // must not reach std::stof, which throws on a word that is no number.
  while (in >> word && out.size() < 9) {
    if (word != "(" && word != ")") out.push_back(std::stof(word));
  }
  return out;
}

// Writes a one-pixel uncompressed TGA.
void WriteTga(const std::string& path) {
  unsigned char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0};
  unsigned char pixel[3] = {10, 20, 30};
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(header), sizeof header);
  out.write(reinterpret_cast<const char*>(pixel), sizeof pixel);
}

class ExportTest : public PluginTest {
 protected:
  // Hands back the exporter's result, 1 for success and -1 for failure, so that the failure tests
  // can check it themselves.
  int Export(const std::string& path) { return mapexp.Export(path.c_str()); }

  // Exports the scene to a fresh file and returns its bytes.
  std::string ExportBytes(int expectedResult = 1) {
    // An older file is removed first, so an export that writes nothing cannot pass with the bytes
    // of an earlier one. The result is checked with EXPECT because GoogleTest's ASSERT macros
    // cannot be used in a function that returns a value.
    std::string path = TempPath("out.map");
    std::remove(path.c_str());
    EXPECT_EQ(Export(path), expectedResult);
    return ReadFileBytes(path);
  }
};

}  // namespace

TEST_F(ExportTest, EmptySceneLeavesAnEmptyFile) {
  std::string path = TempPath("empty.map");
  { std::ofstream(path) << "old contents"; }
  // Success even with nothing to write, and the old contents must be gone: the file is emptied,
  // not left alone.
  EXPECT_EQ(Export(path), 1);
  EXPECT_EQ(ReadFileBytes(path), "");
  EXPECT_EQ(SceneCentre, cpoint3(0, 0, 0));
  core::ViewCalls views = core::GetViewCalls();
  EXPECT_EQ(views.focusCount, 1);
  EXPECT_EQ(views.lastFocusWhat, 4);
  EXPECT_EQ(views.lastFocusHow, 0);

  auto boxes = win32::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Radiant .map Exporter");
  EXPECT_EQ(boxes[0].type, 0x30u);
  EXPECT_EQ(boxes[0].owner, nullptr);
  EXPECT_EQ(boxes[0].text,
            "This plugin is currently under development.\nIt might screw up if you try to export "
            "any meshes/skins that are concave.\nIt will try to export concave mehshes/skins as 1 "
            "brush per face, which is not good ;)\nUSE WITH CARE !");
}

// The tetrahedra have four planes, the triangle one and the new mesh none. Each is passed over
// without a question and without using up a number, so BrushCounter stays at -1.
TEST_F(ExportTest, ObjectsWithFewerThanFivePlanesAreLeftOut) {
  AddMesh(Tetrahedron(), "tetra");
  AddMesh({{cpoint3(0, 0, 0), cpoint3(1, 0, 0), cpoint3(0, 1, 0)}, {{0, 1, 2}}}, "triangle");
  AddSkin(Tetrahedron(), "tetra skin");
  cmesh* none = CreateNewMesh();
  Interface::AddToScene(none, 0);
  EXPECT_EQ(ExportBytes(), "");
  EXPECT_TRUE(Questions().empty());
  EXPECT_EQ(BrushCounter, -1);
}

// The box has 12 triangles in 6 planes; two triangles of one side share a plane and give one line.
TEST_F(ExportTest, ConvexBoxIsOneBrushOfSixPlaceholderLines) {
  AddMesh(Box({0, 0, 0}, {64, 64, 64}), "crate");
  std::string bytes = ExportBytes();
  std::string expected = ReadFileBytes(TARNWICK_FIXTURES "/export/box_inward_normals.map");
  // Without this check a missing or empty fixture could match an export that wrote nothing.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(bytes, expected) << FirstDifference(expected, bytes);
  EXPECT_TRUE(Questions().empty());
}

// The last argument of Box turns the winding outward. The exporter counts a solid as convex when
// its faces wind inward, so the same box now gives 12 brushes, one per triangle, and a question.
TEST_F(ExportTest, NonConvexObjectsAreWrittenFaceByFaceAfterTheQuestion) {
  AddMesh(Box({0, 0, 0}, {64, 64, 64}, false), "inside out");
  std::string bytes = ExportBytes();
  std::string expected = ReadFileBytes(TARNWICK_FIXTURES "/export/box_outward_normals.map");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(bytes, expected) << FirstDifference(expected, bytes);
  EXPECT_EQ(Questions(), std::vector<std::string>{
                             "Mesh 'inside out' is NOT CONVEX !\n\nExporting each face as a brush "
                             "- very wasteful\n\nContinue to see these warnings ?"});
  auto boxes = win32::MessageBoxes();
  // The opening warning is the first box of an export, so the question is the last one here.
  EXPECT_EQ(boxes.back().type, 0x44u);
  EXPECT_EQ(boxes.back().caption, "Radiant .map Exporter");
}

TEST_F(ExportTest, OnlyClosedConvexObjectsBecomeOneBrush) {
  // The planes of an open mesh enclose nothing: its one brush would be no
  // solid, so it is written face by face after the question.
  struct Case {
    const char* what;
    Solid solid;
    // One brush per face when the question is asked: 24 for the open cap, 10 for the box that lost
    // 2 of its 12 triangles. Otherwise 1. The split box shows that closedness cannot rest on faces
    // sharing vertex indices.
    size_t brushes;
    bool asked;
  } cases[] = {
      {"open convex cap", Cap(false), 24, true},
      {"the same cap closed", Cap(true), 1, false},
      {"closed box with split vertices", SplitVertices(Box({0, 0, 0}, {64, 64, 64})), 1, false},
      {"box missing one side", WithoutFaces(Box({0, 0, 0}, {64, 64, 64}), {10, 11}), 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both are reset in each round: objects left in the scene would add brushes, and earlier
    // questions would be counted again.
    core::ClearScene();
    ResetWindows();
    AddMesh(c.solid, "object");
    EXPECT_EQ(Brushes(ExportBytes()).size(), c.brushes);
    EXPECT_EQ(Questions().size(), c.asked ? 1u : 0u);
  }
}

// Five planes are the face, its moved copy and three sides. The question comes once for the
// object, however many faces it has.
TEST_F(ExportTest, LBlockGivesOnePrismPerFace) {
  Solid l = LBlock(32);
  AddMesh(l, "L");
  std::vector<Brush> brushes = Brushes(ExportBytes());
  ASSERT_EQ(brushes.size(), l.faces.size());
  for (const Brush& b : brushes) EXPECT_EQ(b.planes.size(), 5u);
  EXPECT_EQ(Questions().size(), 1u);
}

TEST_F(ExportTest, FacePrismStandsOnTheFaceAlongItsNormal) {
  // One triangle's prism, checked plane by plane: the face, its copy moved by
  // twice the unit normal with points reversed, then the three sides.
  Solid s = Box({0, 0, 0}, {4, 4, 4}, false);
  AddMesh(s, "m");
  std::vector<Brush> brushes = Brushes(ExportBytes());
  ASSERT_FALSE(brushes.empty());
  // Face 0 of the recentred box: (-2,-2,-2) (-2,-2,2) (-2,2,2), wound outward
  // here, so its normal is (-1, 0, 0) and the copy lies at x = -4.
  const std::vector<std::vector<float>> expected = {
      {-2, -2, -2, -2, -2, 2, -2, 2, 2},   {-4, -2, -2, -4, 2, 2, -4, -2, 2},
      {-2, -2, -2, -4, -2, -2, -4, -2, 2}, {-2, -2, 2, -4, -2, 2, -4, 2, 2},
      {-2, 2, 2, -4, 2, 2, -4, -2, -2},
  };
  ASSERT_EQ(brushes[0].planes.size(), 5u);
  // With face corners a, b, c and copies a', b', c', the second line lists a', c', b', and the
  // side on edge a-b lists a, a', b'; the other sides go on round the face. Exact comparison works
  // because the coordinates are small whole numbers.
  for (size_t p = 0; p < 5; ++p) EXPECT_EQ(Numbers(brushes[0].planes[p]), expected[p]) << p;
}

// Both objects count for the centre: x runs from 0 to 12, so the centre is 6. Only the mesh is
// shifted by it, from 0..2 to -6..-4, while the skin stays at 10..12.
TEST_F(ExportTest, RecentringMovesMeshesButMeasuresSkinsOnly) {
  cmesh* mesh = AddMesh(Box({0, 0, 0}, {2, 1, 1}), "mesh");
  cskin* skin = AddSkin(Box({10, 0, 0}, {12, 1, 1}), "skin");
  std::vector<Brush> brushes = Brushes(ExportBytes());

  EXPECT_EQ(SceneCentre, cpoint3(6, 0.5f, 0.5f));
  for (int v = 0; v < mesh->numVerts; ++v) {
    float x = mesh->GetVertPoint(v).x;
    EXPECT_TRUE(x == -6 || x == -4) << x;
  }
  for (int v = 0; v < skin->numVerts; ++v) {
    float x = skin->GetVertPoint(v).x;
    EXPECT_TRUE(x == 10 || x == 12) << x;
  }
  // The skin's brush is written where the skin stands.
  ASSERT_EQ(brushes.size(), 2u);
  // Skins are written after the meshes, so index 1 is the skin. Entries 0, 3 and 6 of the nine
  // numbers are the x coordinates.
  for (const std::string& line : brushes[1].planes) {
    std::vector<float> n = Numbers(line);
    for (int k = 0; k < 9; k += 3) EXPECT_TRUE(n[size_t(k)] == 10 || n[size_t(k)] == 12) << line;
  }
}

// The centre is 4 on each axis, so corners at 2 and 6 move to -2 and 2, in the scene as well as in
// the file.
TEST_F(ExportTest, SingleMeshSpanningTwoToSixEndsUpAroundTheOrigin) {
  cmesh* mesh = AddMesh(Box({2, 2, 2}, {6, 6, 6}));
  std::vector<Brush> brushes = Brushes(ExportBytes());
  for (int v = 0; v < mesh->numVerts; ++v) {
    cpoint3 p = mesh->GetVertPoint(v);
    EXPECT_TRUE(std::fabs(p.x) == 2 && std::fabs(p.y) == 2 && std::fabs(p.z) == 2) << p;
  }
  ASSERT_EQ(brushes.size(), 1u);
  for (const std::string& line : brushes[0].planes) {
    for (float n : Numbers(line)) EXPECT_EQ(std::fabs(n), 2.0f) << line;
  }
}

// The first export shifts the box by its centre (1.5, 3.5, 6) and leaves it there. The second
// measures a centre of zero and moves nothing.
TEST_F(ExportTest, ExportingTwiceMeasuresTheMovedMeshes) {
  cmesh* mesh = AddMesh(Box({1, 3, 5}, {2, 4, 7}));
  std::string first = ExportBytes();
  std::vector<cpoint3> moved;
  for (int v = 0; v < mesh->numVerts; ++v) moved.push_back(mesh->GetVertPoint(v));
  std::string second = ExportBytes();
  EXPECT_EQ(SceneCentre, cpoint3(0, 0, 0));
  for (int v = 0; v < mesh->numVerts; ++v) EXPECT_EQ(mesh->GetVertPoint(v), moved[size_t(v)]);
  // Equal bytes also mean equal markers, so brush numbering has to start afresh with each export.
  EXPECT_EQ(first, second);
}

// The file must be opened before the scene is touched: the mesh keeps its corner at (2, 2, 2) and
// no view is refocused. The progress window is created before the failure and has to be closed on
// this path too. The user sees no error box; the result -1 is the only report.
TEST_F(ExportTest, UnwritablePathFailsAndLeavesNoWindowNorChange) {
  cmesh* mesh = AddMesh(Box({2, 2, 2}, {6, 6, 6}));
  EXPECT_EQ(Export("/nonexistent-dir/out.map"), -1);
  EXPECT_EQ(ExportProgressWindow, nullptr);
  EXPECT_TRUE(win32::OpenWindows().empty());
  EXPECT_EQ(win32::WindowsCreated(), 1);
  EXPECT_EQ(mesh->GetVertPoint(0), cpoint3(2, 2, 2));
  EXPECT_EQ(core::GetViewCalls().focusCount, 0);
  EXPECT_EQ(win32::MessageBoxes().size(), 1u) << "only the opening warning";
}

// On Linux this device opens normally but refuses written data for lack of space. With output this
// small the error may appear only when buffers are flushed or the file is closed, so the exporter
// has to notice failures that late.
TEST_F(ExportTest, FullDiskIsAFailureAndStillClosesTheWindow) {
  AddMesh(Box({0, 0, 0}, {1, 1, 1}));
  EXPECT_EQ(Export("/dev/full"), -1);
  EXPECT_EQ(ExportProgressWindow, nullptr);
  EXPECT_TRUE(win32::OpenWindows().empty());
}

// One flag serves meshes and skins alike: No at the first mesh also silences the skin.
TEST_F(ExportTest, NoSilencesTheQuestionForLaterMeshesAndSkinsOfThisExportOnly) {
  AddMesh(LBlock(), "first");
  AddMesh(LBlock(), "second");
  AddSkin(LBlock(), "skin");
  Answer({IDNO});
  ExportBytes();
  ASSERT_EQ(Questions().size(), 1u);
  EXPECT_NE(Questions()[0].find("Mesh 'first'"), std::string::npos);
  // The flag is still 0 once the export is over, yet the export below has to ask again, so its
  // value must not carry over into the next run.
  EXPECT_EQ(ShowConvexWarnings, 0);

  ResetWindows();
  Answer({IDYES, IDYES, IDYES});
  ExportBytes();
  std::vector<std::string> asked = Questions();
  ASSERT_EQ(asked.size(), 3u) << "the next export asks again, Yes changes nothing";
  EXPECT_NE(asked[2].find("Skin 'skin' is NOT CONVEX !"), std::string::npos);
}

// All meshes come before all skins, whatever order they were added in: the mesh box is 0, the
// inverted mesh 1 to 12, the skin box 13 and the inverted skin 14 to 25.
TEST_F(ExportTest, BrushesAreNumberedAcrossMeshesSkinsAndForms) {
  AddSkin(Box({0, 0, 0}, {1, 1, 1}), "skin box");                // one brush, written after meshes
  AddMesh(Box({0, 0, 0}, {1, 1, 1}), "box");                     // one brush
  AddMesh(Box({0, 0, 0}, {1, 1, 1}, false), "inside out");       // twelve
  AddSkin(Box({0, 0, 0}, {1, 1, 1}, false), "skin inside out");  // twelve
  std::vector<Brush> brushes = Brushes(ExportBytes());
  ASSERT_EQ(brushes.size(), 26u);
  for (size_t i = 0; i < brushes.size(); ++i) EXPECT_EQ(brushes[i].number, int(i));
  // The counter holds the last number given out, not how many there are: 26 brushes leave it at
  // 25, just as -1 means none yet.
  EXPECT_EQ(BrushCounter, 25);
  EXPECT_EQ(brushes[0].planes.size(), 6u);   // the mesh box
  EXPECT_EQ(brushes[13].planes.size(), 6u);  // the skin box, first of the skins
}

// Item 1009 gets the total of 3 once, then 1008 counts up with each node. The two tetrahedra are
// left out of the file but still counted, so the progress reaches the total.
TEST_F(ExportTest, ProgressCountersCountEveryNode) {
  AddSkin(Tetrahedron(), "a");
  AddMesh(Box({0, 0, 0}, {1, 1, 1}), "b");
  AddSkin(Tetrahedron(), "c");
  ExportBytes();
  ASSERT_EQ(win32::WindowsCreated(), 1);
  EXPECT_TRUE(win32::OpenWindows().empty());

  std::vector<std::string> calls = win32::Calls();
  std::vector<std::string> counters;
  for (const std::string& c : calls) {
    if (c.rfind("SetDlgItem", 0) == 0) counters.push_back(c);
  }
  EXPECT_EQ(counters, (std::vector<std::string>{
                          "SetDlgItemInt 1009 3 unsigned", "SetDlgItemInt 1008 1 unsigned",
                          "SetDlgItemInt 1008 2 unsigned", "SetDlgItemInt 1008 3 unsigned"}));
  // The window opens before, and closes after, everything else.
  auto at = [&](const std::string& name) {
    // The position of the first matching call in the log; comparing two positions compares the
    // order of the calls.
    return std::find(calls.begin(), calls.end(), name) - calls.begin();
  };
  EXPECT_LT(at("CreateDialogParamA 103"), at("ShowWindow 5"));
  EXPECT_LT(at("ShowWindow 5"), at("UpdateWindow"));
  // Ending the dialog and destroying its window are the last two calls, in this order, with no
  // window call after them.
  EXPECT_EQ(calls[calls.size() - 2], "EndDialog 1");
  EXPECT_EQ(calls.back(), "DestroyWindow");
}

// One message is queued before each export, and what is left afterwards tells whether the exporter
// ran its message loop. Only the mesh that is passed over drains the queue.
TEST_F(ExportTest, MessagesArePumpedOnlyAfterLeftOutMeshes) {
  struct Case {
    const char* what;
    Solid solid;
    bool skin;
    int left;
  } cases[] = {
      {"left-out mesh", Tetrahedron(), false, 0},
      {"written mesh", Box({0, 0, 0}, {1, 1, 1}), false, 1},
      {"left-out skin", Tetrahedron(), true, 1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    core::ClearScene();
    // The second case leaves its message queued; without this reset the third would count 2
    // instead of 1.
    ResetWindows();
    // The two helpers return different pointer types, so both arms are cast to void to give the
    // conditional a single type.
    c.skin ? (void)AddSkin(c.solid) : (void)AddMesh(c.solid);
    win32::PostMessageStub(nullptr, 0x0400, 0, 0);
    ExportBytes();
    EXPECT_EQ(win32::QueuedMessages(), c.left);
  }
}

// The 20 triangles of an icosahedron, each split in four three times, make 20 * 64 = 1280. The
// last 280 planes are dropped without a question or a failure.
TEST_F(ExportTest, OnlyTheFirstThousandPlanesAreGathered) {
  // A sphere of 1280 faces, each in a plane of its own: convex, so it becomes
  // one brush of the planes of its first 1000 faces.
  Solid sphere = Icosphere(3);
  ASSERT_EQ(sphere.faces.size(), 1280u);
  AddMesh(sphere, "sphere");
  std::vector<Brush> brushes = Brushes(ExportBytes());
  EXPECT_TRUE(Questions().empty());
  ASSERT_EQ(brushes.size(), 1u);
  EXPECT_EQ(brushes[0].planes.size(), 1000u);
}

// An image that loaded wins over the texture text, and its extension is dropped: the wall file
// gives "general/wall". Otherwise the text is used, and a text without a "textures/" part gives
// "notexture". The search is case-sensitive and takes the first match only.
TEST_F(ExportTest, TextureNameComesAfterTheFirstTexturesFolder) {
  // The temporary path must not contain "textures/" itself, because the name starts after the
  // first such part of the image's path.
  std::string dir = TempPath("game");
  std::string folder = dir + "/main/textures/general";
  ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
  WriteTga(folder + "/wall.tga");

  struct Case {
    const char* what;
    std::string textureText;
    std::string image;  // "" for no material, "-" for a material without image
    std::string name;
  } cases[] = {
      {"material image", "ignored/textures/x", folder + "/wall.tga", "general/wall"},
      {"texture text", "models/textures/stone/floor", "", "stone/floor"},
      {"only the first counts", "a/textures/b/textures/c", "", "b/textures/c"},
      {"capital T is not it", "a/Textures/b", "", "notexture"},
      {"no such part", "plain", "", "notexture"},
      {"no texture text", "", "", "notexture"},
      {"material without image", "x/textures/wood", "-", "wood"},
      {"image that did not load", "x/textures/wood", folder + "/missing.tga", "wood"},
      {"name with a blank", "textures/a b", "", "a b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    core::ClearScene();
    // This mesh is never added to the scene, so ClearScene does not reach it and the test deletes
    // it at the end of the round.
    cmesh* mesh = MakeMesh({cpoint3(0, 0, 0), cpoint3(1, 0, 0), cpoint3(0, 1, 0)}, {{0, 1, 2}});
    mesh->SetTextureText(c.textureText.c_str());
    if (!c.image.empty()) {
      cmaterial* m = CreateNewMaterial();
      Interface::AddToScene(m, 0);
      if (c.image != "-") {
        cimage img;
        // The result is not checked because one case names a file that does not exist; the
        // exporter then has to fall back to the texture text.
        img.Load(c.image.c_str());
        m->SetImage(img, 0);
      }
      mesh->SetMaterial(m);
    }
    // One more than the longest name, for the terminating null.
    char name[TextureNameMax + 1];
    MeshTextureName(mesh, name);
    EXPECT_EQ(std::string(name), c.name);
    delete mesh;
  }
}

// Both texts are far longer than what is kept of them: 5000 characters of mesh name in the
// question, 3000 of texture name in the plane line.
TEST_F(ExportTest, LongTextsAreCutNeverOverflow) {
  std::string longName(5000, 'n');
  std::string longText = "textures/" + std::string(3000, 't');
  Solid l = LBlock();
  cmesh* mesh = AddMesh(l, longName);
  mesh->SetTextureText(longText.c_str());
  std::vector<Brush> brushes = Brushes(ExportBytes());
  ASSERT_FALSE(brushes.empty());
  // The texture name keeps its first 255 characters.
  std::string plane = brushes[0].planes[0];
  // The numbers after the name prove that only the name was cut and the rest of the line was still
  // written.
  EXPECT_NE(plane.find(" " + std::string(255, 't') + " 0 0 0.00 "), std::string::npos);
  EXPECT_EQ(plane.find(std::string(256, 't')), std::string::npos);
  ASSERT_EQ(Questions().size(), 1u);
  // The name alone overfills the question, so the text ends inside it and the sentences after it
  // are lost.
  EXPECT_EQ(Questions()[0].size(), 2047u);
  EXPECT_EQ(Questions()[0].rfind("Mesh 'nnnn", 0), 0u);
}

// The first scale is the change of the texture x along the face's first edge, the second the
// change of the texture y along its second edge. All five planes of a prism repeat the values of
// their face.
TEST_F(ExportTest, MeshFaceBrushesCarryTextureAndScales) {
  Solid l = LBlock();
  cmesh* mesh = AddMesh(l, "L");
  mesh->SetTextureText("textures/tarnwick/crate");
  for (int v = 0; v < mesh->numVerts; ++v) {
    cpoint3 p = mesh->GetVertPoint(v);
    // Each texture vertex is stored under its vertex's own index, which is why the expected values
    // can be looked up with the face's vertex indices.
    mesh->SetTVert(v, cpoint3(p.x * 0.5f, p.y * 0.25f - p.z, 0));
  }
  std::vector<Brush> brushes = Brushes(ExportBytes());
  ASSERT_EQ(brushes.size(), l.faces.size());
  for (size_t f = 0; f < l.faces.size(); ++f) {
    const Tri& t = l.faces[f];
    cpoint3 t0 = mesh->GetTVert(t[0]), t1 = mesh->GetTVert(t[1]), t2 = mesh->GetTVert(t[2]);
    // Built after the export without harm: recentring moves the vertices, not the texture
    // vertices. A first edge running 2 units along x gives a first scale of 1.000000.
    char tail[128];
    std::snprintf(tail, sizeof tail, " tarnwick/crate 0 0 0.00 %f %f 0 0 0", double(t1.x - t0.x),
                  double(t2.y - t1.y));
    for (const std::string& line : brushes[f].planes) {
      EXPECT_EQ(line.substr(line.size() - std::strlen(tail)), tail) << "face " << f;
    }
  }
}

// A host that cuts meshes into convex pieces asks for their texture; without
// the request the brush is the placeholder one, byte for byte.
TEST_F(ExportTest, ConvexBrushesTakeTheMeshTextureOnlyWhenAsked) {
  const std::string placeholder = ReadFileBytes(TARNWICK_FIXTURES "/export/box_inward_normals.map");
  ASSERT_FALSE(placeholder.empty());
  AddMesh(Box({0, 0, 0}, {64, 64, 64}), "crate")->SetTextureText("textures/tarnwick/crate");
  const std::string alone = ExportBytes();
  EXPECT_EQ(alone, placeholder) << FirstDifference(placeholder, alone);

  // The scene is rebuilt for each export because exporting moves the mesh. The added skin
  // stretches the bounds to x = 110 and shifts the centre, so these files are compared with one
  // another and not with the fixture.
  auto exportCrate = [&] {
    core::ClearScene();
    AddMesh(Box({0, 0, 0}, {64, 64, 64}), "crate")->SetTextureText("textures/tarnwick/crate");
    AddSkin(Box({100, 0, 0}, {110, 10, 10}), "skin")->SetTextureText("textures/never/used");
    return ExportBytes();
  };
  const std::string before = exportCrate();
  const std::vector<Brush> plain = Brushes(before);
  ASSERT_EQ(plain.size(), 2u);

  ASSERT_EQ(LibSetConvexBrushTextures(1), 1);
  const std::vector<Brush> textured = Brushes(exportCrate());
  EXPECT_EQ(LibSetConvexBrushTextures(2), 0);  // refused: the request stands
  const std::vector<Brush> still = Brushes(exportCrate());
  // Switched off before the fatal checks below, which could otherwise end the test with the
  // request still on.
  ASSERT_EQ(LibSetConvexBrushTextures(0), 1);
  const std::string after = exportCrate();

  EXPECT_EQ(after, before);
  ASSERT_EQ(textured.size(), 2u);
  ASSERT_EQ(textured[0].planes.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    const std::string& line = plain[0].planes[i];
    const std::string name = " notexture ";
    const size_t at = line.find(name);
    ASSERT_NE(at, std::string::npos);
    // Only the name is replaced; offsets, rotation and scales stay those of the placeholder,
    // unlike in the face-by-face form.
    const std::string expected =
        line.substr(0, at) + " tarnwick/crate " + line.substr(at + name.size());
    EXPECT_EQ(textured[0].planes[i], expected);
    EXPECT_EQ(still[0].planes[i], expected);
  }
  // Skins have no texture name to take.
  EXPECT_EQ(textured[1].planes, plain[1].planes);
}

// The texture text set on the skin must not appear in the file. The placeholder ending is 29
// characters long, which is the length cut from each line.
TEST_F(ExportTest, SkinFaceBrushesArePlaceholders) {
  cskin* skin = AddSkin(Box({0, 0, 0}, {1, 1, 1}, false), "skin");
  skin->SetTextureText("textures/never/used");
  std::vector<Brush> brushes = Brushes(ExportBytes());
  ASSERT_EQ(brushes.size(), 12u);
  for (const Brush& b : brushes) {
    ASSERT_EQ(b.planes.size(), 5u);
    for (const std::string& line : b.planes) {
      EXPECT_EQ(line.substr(line.size() - 29), " notexture 0 0 0.00 1 1 0 0 0");
    }
  }
}

// Two equal corners leave the face without a normal of its own. It still gets a complete block, so
// there remains one brush per face; brushes follow face order, which makes the last one the added
// face.
TEST_F(ExportTest, DegenerateFacesStillGiveFivePlaneBrushes) {
  // A concave mesh with a face whose corners coincide.
  Solid l = LBlock();
  l.faces.push_back({0, 0, 1});
  AddMesh(l, "L");
  std::vector<Brush> brushes = Brushes(ExportBytes());
  ASSERT_EQ(brushes.size(), l.faces.size());
  EXPECT_EQ(brushes.back().planes.size(), 5u);
}
