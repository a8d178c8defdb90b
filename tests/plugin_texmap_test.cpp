// Texture mapping of imported faces: the projection of points against values
// worked out by hand, the reading of plane lines' projections, and imports
// with mapping switched on: coordinates per corner, one material per
// texture, images found as the game finds them, welding and merging.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "brush.h"
#include "map_text.h"
#include "plugin_test.h"
#include "shaders.h"
#include "texmap.h"

// Found by argument-dependent lookup, so at the type's own namespace.
std::ostream& operator<<(std::ostream& out, const TexturePoint& t) {
  return out << "(" << t.u << ", " << t.v << ")";
}

namespace {

constexpr double UvEpsilon = 1e-9;    // the projection is computed in double
constexpr float MeshEpsilon = 1e-5f;  // the host keeps coordinates in float

const std::string MappedGame = std::string(TARNWICK_FIXTURES) + "/texmap/game/";

TextureProjection Standard(float xoff, float yoff, float rotation, float xscale, float yscale) {
  TextureProjection t{};
  t.offset[0] = xoff;
  t.offset[1] = yoff;
  t.rotation = rotation;
  t.scale[0] = xscale;
  t.scale[1] = yscale;
  return t;
}

TextureProjection Primitive(float a, float b, float c, float d, float e, float f) {
  TextureProjection t{};
  t.primitive = 1;
  const float m[2][3] = {{a, b, c}, {d, e, f}};
  std::memcpy(t.matrix, m, sizeof m);
  return t;
}

struct ProjectionCase {
  const char* what;
  TextureProjection projection;
  double normal[3];
  cpoint3 p;
  int width, height;
  TexturePoint expected;  // worked out by hand, image top left
};

const double R = std::sqrt(0.5);

const ProjectionCase kProjectionCases[] = {
    // s = 128 / 0.5 + 16 = 272, t = 64 / 0.5 + 32 = 160, over 256.
    {"worked example: +Z, rotation 90",
     Standard(16, 32, 90, 0.5f, 0.5f),
     {0, 0, 1},
     {64, 128, 0},
     256,
     256,
     {1.0625, 0.625}},
    // s = 64 / 0.5 + 16 = 144, t = -128 / 0.5 + 32 = -224.
    {"worked example unrotated",
     Standard(16, 32, 0, 0.5f, 0.5f),
     {0, 0, 1},
     {64, 128, 0},
     256,
     256,
     {0.5625, -0.875}},
    // -Z shares +Z's axes: u = x, v = -y.
    {"-Z", Standard(0, 0, 0, 1, 1), {0, 0, -1}, {10, 20, 30}, 64, 64, {10.0 / 64, -20.0 / 64}},
    // +X and -X: u = y, v = -z.
    {"+X", Standard(0, 0, 0, 1, 1), {1, 0, 0}, {10, 20, 30}, 64, 64, {20.0 / 64, -30.0 / 64}},
    {"-X", Standard(0, 0, 0, 1, 1), {-1, 0, 0}, {10, 20, 30}, 64, 64, {20.0 / 64, -30.0 / 64}},
    // +Y and -Y: u = x, v = -z.
    {"+Y", Standard(0, 0, 0, 1, 1), {0, 1, 0}, {10, 20, 30}, 64, 64, {10.0 / 64, -30.0 / 64}},
    {"-Y", Standard(0, 0, 0, 1, 1), {0, -1, 0}, {10, 20, 30}, 64, 64, {10.0 / 64, -30.0 / 64}},
    // The 45-degree normal between +X and +Y takes +X, the earlier: u = y.
    {"normal at 45 degrees",
     Standard(0, 0, 0, 1, 1),
     {R, R, 0},
     {8, 16, 32},
     64,
     64,
     {16.0 / 64, -32.0 / 64}},
    // u turns to (c, s, 0), v to (s, -c, 0): at (64, 64) s = 64 sqrt 2, t = 0.
    {"rotation 45", Standard(0, 0, 45, 1, 1), {0, 0, 1}, {64, 64, 0}, 64, 64, {std::sqrt(2.0), 0}},
    // u = (-1, 0, 0), v = (0, 1, 0).
    {"rotation 180", Standard(0, 0, 180, 1, 1), {0, 0, 1}, {16, 8, 0}, 64, 64, {-0.25, 0.125}},
    // s = 32 / -2 = -16: a negative scale flips.
    {"negative scale", Standard(0, 0, 0, -2, 0.5f), {0, 0, 1}, {32, 16, 0}, 64, 64, {-0.25, -0.5}},
    {"zero scales count as 1",
     Standard(0, 0, 0, 0, 0),
     {0, 0, 1},
     {32, 16, 0},
     64,
     64,
     {0.5, -0.25}},
    // s = 64 + 8 over 128, t = 16 + 4 over 32.
    {"non-square image",
     Standard(8, 4, 0, 1, 1),
     {1, 0, 0},
     {0, 64, -16},
     128,
     32,
     {0.5625, 0.625}},
    // +Z: Radiant's axes are X = (0, 1, 0), Y = (1, 0, 0): x = 128, y = 64.
    {"brush primitive, +Z",
     Primitive(1.0f / 128, 0, 0.5f, 0, 1.0f / 64, 0.25f),
     {0, 0, 1},
     {64, 128, 0},
     256,
     256,
     {1.5, 1.25}},
    // +X: X = (0, 1, 0), Y = (0, 0, -1): x = 32, y = -16. The image size plays no part.
    {"a scale that overflows gives (0, 0)",
     Standard(0, 0, 0, 1e-40f, 1),
     {0, 0, 1},
     {64, 0, 0},
     64,
     64,
     {0, 0}},
    {"brush primitive, +X",
     Primitive(1.0f / 32, 0, 0, 0, 1.0f / 16, 0),
     {1, 0, 0},
     {0, 32, 16},
     64,
     64,
     {1, -1}},
};

TEST(TextureProjection, FacesAgainstHandWorkedValues) {
  for (const ProjectionCase& c : kProjectionCases) {
    SCOPED_TRACE(c.what);
    const TexturePoint t = ProjectTexture(c.projection, c.normal, c.p, c.width, c.height);
    EXPECT_NEAR(t.u, c.expected.u, UvEpsilon) << t;
    EXPECT_NEAR(t.v, c.expected.v, UvEpsilon) << t;
  }
}

TEST(TextureProjection, AxisPairFromPlanePointsInDouble) {
  struct Case {
    const char* what;
    cpoint3 points[3];
    int pair;  // 0 +Z, 1 -Z, 2 +X, 3 -X, 4 +Y, 5 -Y
  } cases[] = {
      {"+X beats +Y at 45 degrees", {{0, 0, 0}, {64, -64, 0}, {0, 0, 64}}, 2},
      {"+Z beats +X at 45 degrees", {{0, 0, 0}, {0, 64, 0}, {64, 0, -64}}, 0},
      {"-Z beats +Y at 45 degrees", {{0, 0, 0}, {64, 0, 0}, {0, 64, 64}}, 1},
      {"steep -Y", {{0, 0, 0}, {0, 0, 64}, {64, -1, 0}}, 5},
      // A float step off 45 degrees (a corner at 132.597427 where the plane
      // meets x + y = 362 at 132.597382): still +X, as the compiler has it.
      {"+X a float step past 45 degrees toward +Y",
       {{106, 256, 288}, {132.597427f, 229.402618f, 288}, {132.597427f, 229.402618f, 320}},
       2},
      // Clearly past the margin, +Y takes over.
      {"+Y a tenth of a degree past 45", {{0, 0, 0}, {64, -63.8f, 0}, {0, 0, 64}}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    double n[3];
    TextureNormal(c.points, n);
    EXPECT_EQ(TextureAxisPair(n), c.pair) << n[0] << " " << n[1] << " " << n[2];
  }
}

TEST(TextureProjection, ReadFromPlaneLines) {
  struct Case {
    const char* what;
    const char* line;
    TextureProjection expected;
    const char* texture;  // as the face ends up named
  } cases[] = {
      {"standard line", "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) a/wall 16 -32.5 90 0.5 2 0 4 0\n",
       Standard(16, -32.5f, 90, 0.5f, 2), "a/wall"},
      {"numbers missing count as 0", "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) a/wall 8\n",
       Standard(8, 0, 0, 0, 0), "a/wall"},
      {"brush primitive",
       "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) ( ( 0.03125 0 -0.5 ) ( 0 0.015625 1e-2 ) ) "
       "base_floor/concrete 134217728 0 0\n",
       Primitive(0.03125f, 0, -0.5f, 0, 0.015625f, 0.01f), "base_floor/concrete"},
      {"an infinite number is no number", "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) a/wall inf 4\n",
       Standard(0, 0, 0, 0, 0), "a/wall"},
      {"broken matrix: no projection, name as read", "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) ( ( 1 2 ) x\n",
       TextureProjection{}, "("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    char texture[TextureSize];
    PlaneTextureName(c.line, texture);
    TextureProjection t;
    PlaneTextureProjection(c.line, t, texture);
    EXPECT_STREQ(texture, c.texture);
    EXPECT_EQ(t.primitive, c.expected.primitive);
    for (int k = 0; k < 2; ++k) {
      EXPECT_FLOAT_EQ(t.offset[k], c.expected.offset[k]);
      EXPECT_FLOAT_EQ(t.scale[k], c.expected.scale[k]);
      for (int j = 0; j < 3; ++j) EXPECT_FLOAT_EQ(t.matrix[k][j], c.expected.matrix[k][j]);
    }
    EXPECT_FLOAT_EQ(t.rotation, c.expected.rotation);
  }
}

// Each number of a plane line's projection is what from_chars reads of it,
// to the bit: whole numbers, which are read without it, included.
TEST(TextureProjection, NumbersAreReadAsFromCharsReadsThem) {
  const char* const tokens[] = {"0",        "-0",       "+7",       "+-7", "1234567",
                                "-9999999", "16777217", "12345678", "007", "1.5",
                                "-0.25",    "1e3",      "12abc",    "-"};
  for (const char* token : tokens) {
    SCOPED_TRACE(token);
    const std::string line = std::string("( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) a/wall ") + token + " 9\n";
    TextureProjection t;
    char texture[MappedNameSize];
    PlaneTextureProjection(line.c_str(), t, texture);
    const char* text = token[0] == '+' ? token + 1 : token;
    float expected = 0;
    const auto [stop, error] = std::from_chars(text, text + std::strlen(text), expected);
    if (error != std::errc() || stop == text) {
      EXPECT_EQ(t.offset[0], 0.0f);  // no number: it and the rest stay 0
      EXPECT_EQ(t.offset[1], 0.0f);
      continue;
    }
    std::uint32_t got = 0, want = 0;
    std::memcpy(&got, &t.offset[0], sizeof got);
    std::memcpy(&want, &expected, sizeof want);
    EXPECT_EQ(got, want) << t.offset[0] << " " << expected;
    // After a number cut short ("12abc") the next field finds no number.
    EXPECT_EQ(t.offset[1], *stop == '\0' ? 9.0f : 0.0f);
  }
}

TEST(TextureProjection, OnlyKnownModesAreTaken) {
  EXPECT_EQ(LibSetTextureMapping(3), 0);
  EXPECT_EQ(TextureMapping, TextureMappingOff);
  EXPECT_EQ(LibSetTextureMapping(TextureMappingNoImages), 1);
  EXPECT_EQ(TextureMapping, TextureMappingNoImages);
  EXPECT_EQ(LibSetTextureMapping(TextureMappingOff), 1);
}

// What a host gets back: per corner, where it lies on its face's image.
class MappedImport : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    std::memcpy(savedBase_, GameBasePath, sizeof savedBase_);
    ASSERT_EQ(LibSetGameDirectory(MappedGame.c_str()), 1);
    ShaderTable.count = 0;
    LoadShaders();
    ResetWindows();
  }
  void TearDown() override {
    LibSetTextureMapping(TextureMappingOff);
    std::memcpy(GameBasePath, savedBase_, sizeof savedBase_);
    ShaderTable.count = 0;
    PluginTest::TearDown();
  }

  int Import(const std::string& brushes, int mode = TextureMappingOn) {
    EXPECT_EQ(LibSetTextureMapping(mode), 1);
    const std::string path = TempPath("in.map");
    WriteText(path, "{\n\"classname\" \"worldspawn\"\n" + brushes + "}\n");
    Answer({IDNO});
    return mapimp.Import(path.c_str());
  }

  int Boxes(const std::string& caption) const {
    int n = 0;
    for (const auto& b : win32::MessageBoxes()) n += b.caption == caption ? 1 : 0;
    return n;
  }

  cmesh* MeshAt(int i) const { return static_cast<cmesh*>(Interface::GetNodeAt(i)); }

 private:
  char savedBase_[ShaderTextSize];
};

// A box face's point in texels by hand: the axis whose coordinate is the same
// at all three corners is the face's; +-Z give (x, -y), +-X (y, -z), +-Y
// (x, -z). False for a face on no axis.
bool BoxTexel(const cpoint3 corner[3], const cpoint3& p, double& s, double& t) {
  auto same = [&](float cpoint3::*axis) {
    return corner[0].*axis == corner[1].*axis && corner[1].*axis == corner[2].*axis;
  };
  if (same(&cpoint3::z)) {
    s = p.x, t = -p.y;
  } else if (same(&cpoint3::x)) {
    s = p.y, t = -p.z;
  } else if (same(&cpoint3::y)) {
    s = p.x, t = -p.z;
  } else {
    return false;
  }
  return true;
}

struct ImageSize {
  int width, height;
};

// Checks every axis-aligned triangle of mesh: its material is its texture's,
// and each corner's texture vertex is where the hand rule puts it, with
// offsets 8 and 4 and scales 1, counted up from the image's bottom. Returns
// the triangles checked.
int CheckCorners(cmesh* mesh, const std::map<std::string, ImageSize>& sizes) {
  int checked = 0;
  for (int f = 0; f < mesh->numFaces; ++f) {
    const cface face = mesh->GetFace(f);
    const cmaterial* material = mesh->GetMaterialSlot(face.material);
    if (material == nullptr) {
      ADD_FAILURE() << "face " << f << " has no material";
      continue;
    }
    const auto size = sizes.find(const_cast<cmaterial*>(material)->GetName());
    if (size == sizes.end()) {
      ADD_FAILURE() << "face " << f << ": unexpected material";
      continue;
    }
    cpoint3 corner[3];
    for (int k = 0; k < 3; ++k) corner[k] = mesh->GetVertPoint(face.v[k]);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(face.tv[k], face.v[k]);
      double s = 0, t = 0;
      if (!BoxTexel(corner, corner[k], s, t)) break;
      const cpoint3 uv = mesh->GetTVert(face.tv[k]);
      EXPECT_NEAR(uv.x, (s + 8) / size->second.width, MeshEpsilon) << "face " << f;
      EXPECT_NEAR(uv.y, 1 - (t + 4) / size->second.height, MeshEpsilon) << "face " << f;
      if (k == 2) ++checked;
    }
  }
  return checked;
}

TEST_F(MappedImport, EveryCornerCarriesItsFacesCoordinatesAndWeldsOnlyWhereTheyAgree) {
  ASSERT_EQ(Import("// brush 0\n{\n" + BoxPlaneLines(0, 32, "mapped/wall", "8 4 0 1 1") + "}\n"),
            1);
  ASSERT_EQ(Interface::NumNodes(), 1);
  cmesh* mesh = MeshAt(0);
  EXPECT_EQ(CheckCorners(mesh, {{"mapped/wall", {128, 32}}}), 12);
  // Of the 24 face corners, those at one point with the same coordinates
  // weld, worked out corner by corner: 1 + 2 + 3 + 2 + 2 + 3 + 2 + 1.
  EXPECT_EQ(mesh->numVerts, 16);
  EXPECT_EQ(Boxes("Loaded Face Texture"), 6);
}

TEST_F(MappedImport, LargeFacesAreMappedToo) {
  const std::string bevelled = "{\n" + BoxPlaneLines(0, 32, "mapped/wall", "8 4 0 1 1") +
                               "( 24 32 0 ) ( 32 24 0 ) ( 32 24 1 ) mapped/wall 8 4 0 1 1\n" +
                               "( 20 32 32 ) ( 32 32 20 ) ( 32 20 32 ) mapped/wall 8 4 0 1 1\n}\n";
  ASSERT_EQ(Import("// brush 0\n" + bevelled), 1);
  cmesh* mesh = MeshAt(0);
  // The top face lost two corners to the bevels: five points or more, triangulated.
  EXPECT_GT(CheckCorners(mesh, {{"mapped/wall", {128, 32}}}), 12);
  EXPECT_EQ(Interface::NumMaterials(), 1);
}

TEST_F(MappedImport, OneMaterialPerTextureEachImageFoundAsTheGameFindsIt) {
  ASSERT_EQ(
      Import(BoxBrush(0, 0, 32, "mapped/wall") + BoxBrush(1, 64, 96, "MAPPED/Wall") +
             BoxBrush(2, 128, 160, "mapped/renamed") + BoxBrush(3, 192, 224, "mapped/unscripted") +
             BoxBrush(4, 256, 288, "mapped/noimage")),
      1);
  // The name that a texture is first met by names its material.
  struct Expected {
    const char* name;
    int width, height;  // 0: no image
  } expected[] = {
      {"mapped/wall", 128, 32},
      {"mapped/renamed", 16, 8},      // the script's .tga ships as .jpg
      {"mapped/unscripted", 32, 64},  // no shader: textures/NAME.png
      {"mapped/noimage", 0, 0},
  };
  ASSERT_EQ(Interface::NumMaterials(), 4);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(expected[i].name);
    cmaterial* m = Interface::GetMaterialAt(i);
    EXPECT_STREQ(m->GetName(), expected[i].name);
    EXPECT_EQ(m->IsValidImage(0), expected[i].width > 0 ? 1 : 0);
    if (expected[i].width > 0) {
      EXPECT_EQ(m->GetImage(0)->Width(), expected[i].width);
      EXPECT_EQ(m->GetImage(0)->Height(), expected[i].height);
    }
  }
  const int brushMaterial[] = {0, 0, 1, 2, 3};
  ASSERT_EQ(Interface::NumNodes(), 5);
  for (int b = 0; b < 5; ++b) {
    cmesh* mesh = MeshAt(b);
    for (int f = 0; f < mesh->numFaces; ++f) {
      EXPECT_EQ(mesh->GetMaterialSlot(mesh->GetFace(f).material),
                Interface::GetMaterialAt(brushMaterial[b]))
          << "brush " << b << " face " << f;
    }
  }
  // The messages are the plugin's as ever: per face, by the shader table.
  EXPECT_EQ(Boxes("Loaded Face Texture"), 18);
  EXPECT_EQ(Boxes("COULD NOT Find Face Texture"), 6);
  EXPECT_EQ(Boxes("COULD NOT Load Face Texture"), 6);
}

TEST_F(MappedImport, ALaterImportKeepsTheMaterialsOfAnEarlierOne) {
  // As a host does that reads a large map in parts, into one scene.
  ASSERT_EQ(Import(BoxBrush(0, 0, 32, "mapped/wall")), 1);
  ASSERT_EQ(Import(BoxBrush(0, 64, 96, "mapped/wall") + BoxBrush(1, 128, 160, "mapped/renamed")),
            1);
  ASSERT_EQ(Interface::NumMaterials(), 2);
  EXPECT_STREQ(Interface::GetMaterialAt(0)->GetName(), "mapped/wall");
  ASSERT_EQ(Interface::NumNodes(), 3);
  for (int n = 0; n < 2; ++n) {
    EXPECT_EQ(MeshAt(n)->GetMaterialSlot(MeshAt(n)->GetFace(0).material),
              Interface::GetMaterialAt(0));
  }
}

TEST_F(MappedImport, WithoutImagesEveryTextureCountsAs64) {
  ASSERT_EQ(Import("// brush 0\n{\n" + BoxPlaneLines(0, 32, "mapped/wall", "8 4 0 1 1") + "}\n",
                   TextureMappingNoImages),
            1);
  ASSERT_EQ(Interface::NumMaterials(), 1);
  EXPECT_EQ(Interface::GetMaterialAt(0)->NumImages(), 0);
  EXPECT_EQ(CheckCorners(MeshAt(0), {{"mapped/wall", {64, 64}}}), 12);
}

TEST_F(MappedImport, TheTableFindsEachNameAgainWhateverTheCaseOfItsLetters) {
  ClearMappedTextures();
  constexpr int kNames = 300;  // enough to share index slots' neighbourhoods
  std::vector<const MappedTexture*> first;
  for (int i = 0; i < kNames; ++i) {
    first.push_back(MapTexture(("set/name" + std::to_string(i)).c_str(), 0));
    ASSERT_NE(first.back(), nullptr);
  }
  for (int i = kNames - 1; i >= 0; --i) {
    EXPECT_EQ(MapTexture(("SET/Name" + std::to_string(i)).c_str(), 0), first[i]) << i;
  }
  EXPECT_EQ(MappedTextures.count, kNames);
  EXPECT_STREQ(first[7]->name, "set/name7");

  ClearMappedTextures();
  EXPECT_EQ(MappedTextures.count, 0);
  const MappedTexture* again = MapTexture("SET/NAME7", 0);
  ASSERT_NE(again, nullptr);
  EXPECT_STREQ(again->name, "SET/NAME7");  // a new entry, named as now written
  EXPECT_EQ(MappedTextures.count, 1);
}

TEST_F(MappedImport, MergedGroupsKeepEachFacesMaterialAndCoordinates) {
  std::string brushes;
  for (int i = 0; i < 501; ++i) {
    const float lo = static_cast<float>((i % 100) * 40);  // within the base squares
    brushes += "// brush " + std::to_string(i) + "\n{\n" +
               BoxPlaneLines(lo, lo + 32, i % 2 ? "mapped/renamed" : "mapped/wall", "8 4 0 1 1") +
               "}\n";
  }
  ASSERT_EQ(Import(brushes), 1);
  ASSERT_EQ(Interface::NumNodes(), 6);
  EXPECT_EQ(Interface::NumMaterials(), 2);
  const std::map<std::string, ImageSize> sizes = {{"mapped/wall", {128, 32}},
                                                  {"mapped/renamed", {16, 8}}};
  int checked = 0;
  for (int n = 0; n < 6; ++n) checked += CheckCorners(MeshAt(n), sizes);
  EXPECT_EQ(checked, 501 * 12);
}

TEST_F(MappedImport, BrushPrimitivesTakeTheirMatrixAndTheirName) {
  // A brushDef box: 1 / 32 texels per unit on every face, shifted by half an image.
  const char* matrix = "( ( 0.03125 0 0.5 ) ( 0 0.03125 0 ) ) mapped/wall 0 0 0\n";
  const std::string lines[] = {
      "( 32 1 0 ) ( 32 0 0 ) ( 32 0 1 ) ", "( 0 0 1 ) ( 0 0 0 ) ( 0 1 0 ) ",
      "( 0 32 1 ) ( 0 32 0 ) ( 1 32 0 ) ", "( 1 0 0 ) ( 0 0 0 ) ( 0 0 1 ) ",
      "( 1 0 32 ) ( 0 0 32 ) ( 0 1 32 ) ", "( 0 1 0 ) ( 0 0 0 ) ( 1 0 0 ) ",
  };
  std::string block = "// brush 0\n{\nbrushDef\n{\n";
  for (const std::string& line : lines) block += line + matrix;
  ASSERT_EQ(Import(block + "}\n}\n"), 1);
  ASSERT_EQ(Interface::NumMaterials(), 1);
  EXPECT_STREQ(Interface::GetMaterialAt(0)->GetName(), "mapped/wall");
  // On the top face Radiant's axes are X = (0, 1, 0), Y = (1, 0, 0): a corner
  // (x, y, 32) lies at U = y / 32 + 0.5, V = x / 32.
  cmesh* mesh = MeshAt(0);
  int top = 0;
  for (int f = 0; f < mesh->numFaces; ++f) {
    const cface face = mesh->GetFace(f);
    for (int k = 0; k < 3; ++k) {
      const cpoint3 p = mesh->GetVertPoint(face.v[k]);
      if (mesh->GetVertPoint(face.v[(k + 1) % 3]).z != 32 ||
          mesh->GetVertPoint(face.v[(k + 2) % 3]).z != 32 || p.z != 32)
        break;
      const cpoint3 uv = mesh->GetTVert(face.tv[k]);
      EXPECT_NEAR(uv.x, p.y / 32 + 0.5, MeshEpsilon);
      EXPECT_NEAR(uv.y, 1 - p.x / 32, MeshEpsilon);
      if (k == 2) ++top;
    }
  }
  EXPECT_EQ(top, 2);
}

TEST_F(MappedImport, OffGivesThePlainResult) {
  ASSERT_EQ(Import(BoxBrush(0, 0, 32, "mapped/wall"), TextureMappingOff), 1);
  cmesh* mesh = MeshAt(0);
  EXPECT_EQ(mesh->numVerts, 8);
  EXPECT_EQ(mesh->NumMaterialSlots(), 0);
  for (int f = 0; f < mesh->numFaces; ++f) {
    EXPECT_EQ(mesh->GetFace(f).tv[0], -1);
    EXPECT_EQ(mesh->GetFace(f).material, 0);
  }
  // One material per textured face, as the plugin always made them.
  EXPECT_EQ(Interface::NumMaterials(), 6);
}

}  // namespace
