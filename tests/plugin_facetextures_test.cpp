// Meshes exported with face textures, read back as the importer reads them:
// the texels its projection gives at a written plane's points are the mesh's
// (standard alignments and brush primitives alike), faces without a usable
// mapping keep their lines, each face's texture name, the counts a host
// reads, the positions kept when asked, today's bytes with the modes off, and
// a round trip through the plugin alone. Also the alignment math on its own.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "alignment.h"
#include "brush.h"
#include "map_text.h"
#include "planeline.h"
#include "plugin_test.h"
#include "scene_builders.h"
#include "shaders.h"
#include "texmap.h"

namespace {

constexpr double TexelEpsilon = 0.01;  // what an alignment must hold, in texels
constexpr int Plain = 64;              // a texture without an image counts as 64 x 64
constexpr double Pi = 3.14159265358979323846;

const std::string MappedGame = std::string(TARNWICK_FIXTURES) + "/texmap/game/";
const std::string WallImage = MappedGame + "textures/mapped/wall_128x32.tga";

using Texel = std::array<double, 2>;
// A face's texels as a function of the point: the tests' affine mappings.
using Mapping = std::function<Texel(const cpoint3&)>;

std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> out;
  for (size_t start = 0; start < bytes.size();) {
    const size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) break;
    out.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

// Each brush block's plane lines, whichever form the block has.
std::vector<std::vector<std::string>> BrushPlanes(const std::string& bytes) {
  std::vector<std::vector<std::string>> out;
  const std::vector<std::string> lines = Lines(bytes);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("// brush ", 0) != 0) continue;
    out.emplace_back();
    while (++i < lines.size() && lines[i] != "}") {
      if (lines[i].rfind("(", 0) == 0) out.back().push_back(lines[i]);
    }
  }
  return out;
}

// A plane line as the importer reads it.
struct ReadLine {
  cpoint3 points[3];
  TextureProjection projection;
  char texture[TextureSize];
};

ReadLine Read(const std::string& line) {
  ReadLine r{};
  float v[9];
  EXPECT_EQ(MatchPlaneLine(line.c_str(), v), 9) << line;
  for (int k = 0; k < 3; ++k) r.points[k] = cpoint3(v[3 * k], v[3 * k + 1], v[3 * k + 2]);
  PlaneTextureName(line.c_str(), r.texture);
  PlaneTextureProjection(line.c_str(), r.projection, r.texture);
  return r;
}

// Where the importer puts p on the line's plane, in texels of a width x height image.
Texel ReadTexel(const ReadLine& r, const cpoint3& p, int width, int height) {
  double normal[3];
  TextureNormal(r.points, normal);
  const TexturePoint t = ProjectTexture(r.projection, normal, p, width, height);
  return {t.u * width, t.v * height};
}

// True when the two texels agree within TexelEpsilon, whole images aside.
bool SameTexel(const Texel& a, const Texel& b, int width, int height) {
  return std::fabs(TexelDifference(a[0], b[0], width)) <= TexelEpsilon &&
         std::fabs(TexelDifference(a[1], b[1], height)) <= TexelEpsilon;
}

std::string Show(const Texel& t) {
  return "(" + std::to_string(t[0]) + ", " + std::to_string(t[1]) + ")";
}

double Coordinate(const cpoint3& p, int axis) {
  return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

// The texels that a face's mapping, extended unchanged along its normal,
// gives p: its corners' texels interpolated at p's projection on its plane.
Texel ExtendedTexel(const cpoint3 corner[3], const Texel texel[3], const cpoint3& p) {
  auto from0 = [&](const cpoint3& q) {
    return std::array<double, 3>{double(q.x) - corner[0].x, double(q.y) - corner[0].y,
                                 double(q.z) - corner[0].z};
  };
  auto dot = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  };
  // The projection's barycentric coordinates through the Gram matrix of the
  // two edges: the part of p off the plane drops out.
  const std::array<double, 3> e1 = from0(corner[1]), e2 = from0(corner[2]), d = from0(p);
  const double g11 = dot(e1, e1), g12 = dot(e1, e2), g22 = dot(e2, e2);
  const double b1 = dot(d, e1), b2 = dot(d, e2), det = g11 * g22 - g12 * g12;
  const double l1 = (g22 * b1 - g12 * b2) / det, l2 = (g11 * b2 - g12 * b1) / det;
  Texel t;
  for (size_t r = 0; r < 2; ++r) {
    t[r] = texel[0][r] + l1 * (texel[1][r] - texel[0][r]) + l2 * (texel[2][r] - texel[0][r]);
  }
  return t;
}

cmaterial* SceneMaterial(const std::string& name, const std::string& image = "") {
  cmaterial* m = CreateNewMaterial();
  m->SetName(name.c_str());
  if (!image.empty()) {
    cimage img;
    EXPECT_NE(img.Load(image.c_str()), 0) << image;
    m->SetImage(img, 0);
  }
  Interface::AddToScene(m, 0);
  return m;
}

const double Nan = std::numeric_limits<double>::quiet_NaN();

// One face of the table: its corners and texture coordinates, the latter from
// a mapping or none at all.
struct FaceCase {
  const char* what;
  std::array<cpoint3, 3> corners;
  Mapping mapping;  // null: the face names no texture vertices
  bool wall;        // its material holds the 128 x 32 image
  int standard;     // the kind the standard form gives it
  bool primitive;   // whether brush primitives hold it (else kept)
};

const double C30 = std::cos(Pi / 6), S30 = std::sin(Pi / 6);
const std::array<cpoint3, 3> Flat = {cpoint3(0, 0, 0), cpoint3(64, 0, 0), cpoint3(0, 32, 0)};
const float Tipped = 1.0f + 0x1p-23f;  // written as 1.000000

const FaceCase kFaces[] = {
    {"axis-aligned", Flat,
     [](const cpoint3& p) {
       return Texel{p.x, -p.y};
     },
     false, FaceTextureExact, true},
    {"rotated 30 degrees", Flat,
     [](const cpoint3& p) {
       return Texel{C30 * p.x + S30 * p.y, S30 * p.x - C30 * p.y};
     },
     false, FaceTextureExact, true},
    {"scaled", Flat,
     [](const cpoint3& p) {
       return Texel{4.0 * p.x, -0.25 * p.y};
     },
     false, FaceTextureExact, true},
    {"offset beyond the image", Flat,
     [](const cpoint3& p) {
       return Texel{p.x + 1000.25, -p.y - 77.5};
     },
     false, FaceTextureExact, true},
    {"slanted, on a non-square image",
     {cpoint3(0, 0, 10), cpoint3(30, 0, 0), cpoint3(0, 15, 0)},
     [](const cpoint3& p) {
       return Texel{2.0 * p.x + p.y + 5, p.x - 2.0 * p.y};
     },
     true,
     FaceTextureExact,
     true},
    // Rounded to six decimals the face lies at exactly 45 degrees and takes
    // the -X axes, which its float corners would not.
    {"at 45 degrees as written",
     {cpoint3(Tipped, 0, 0), cpoint3(0, 1, 0), cpoint3(0, 1, 64)},
     [](const cpoint3& p) {
       return Texel{8.0 * p.y + 3, -8.0 * p.z};
     },
     false,
     FaceTextureExact,
     true},
    {"mirrored", Flat,
     [](const cpoint3& p) {
       return Texel{-p.x, -p.y};
     },
     false, FaceTextureExact, true},
    {"sheared", Flat,
     [](const cpoint3& p) {
       return Texel{p.x + 0.5 * p.y, -p.y};
     },
     false, FaceTextureNearest, true},
    {"stretched along a turned axis", Flat,
     [](const cpoint3& p) {
       return Texel{2 * C30 * p.x - 0.5 * S30 * p.y, 2 * S30 * p.x + 0.5 * C30 * p.y};
     },
     false, FaceTextureNearest, true},
    {"texels in one line", Flat,
     [](const cpoint3& p) {
       return Texel{p.x + p.y, p.x + p.y};
     },
     false, FaceTextureKept, false},
    {"coordinates not finite", Flat,
     [](const cpoint3& p) {
       return Texel{p.x == 64 ? Nan : p.x, -p.y};
     },
     false, FaceTextureKept, false},
    {"no texture coordinates", Flat, nullptr, false, FaceTextureKept, false},
    {"corners in one line",
     {cpoint3(0, 0, 0), cpoint3(32, 0, 0), cpoint3(64, 0, 0)},
     [](const cpoint3& p) {
       return Texel{p.x, p.y};
     },
     false,
     FaceTextureKept,
     false},
};

class FaceTextureTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    std::memcpy(savedBase_, GameBasePath, sizeof savedBase_);
  }
  void TearDown() override {
    std::memcpy(GameBasePath, savedBase_, sizeof savedBase_);
    ShaderTable.count = 0;
    LibSetFaceTextures(FaceTexturesOff);
    LibSetKeepPosition(0);
    LibSetConvexBrushTextures(0);
    LibSetTextureMapping(TextureMappingOff);
    PluginTest::TearDown();
  }

  std::string ExportBytes() {
    const std::string path = TempPath("out.map");
    std::remove(path.c_str());
    EXPECT_EQ(mapexp.Export(path.c_str()), 1);
    return ReadFileBytes(path);
  }

  // The case's face, then a tetrahedron well away whose faces name no texture
  // vertices, one of them turned inside out: five planes of a mesh that is not
  // convex, so one prism per face, the case's first.
  cmesh* AddCase(const FaceCase& c) {
    cmesh* mesh = CreateNewMesh();
    for (const cpoint3& p : c.corners) mesh->AddVert(p);
    const cpoint3 far[4] = {cpoint3(500, 300, 700), cpoint3(510, 300, 700), cpoint3(500, 310, 700),
                            cpoint3(500, 300, 710)};
    for (const cpoint3& p : far) mesh->AddVert(p);
    const int width = c.wall ? 128 : Plain, height = c.wall ? 32 : Plain;
    if (c.mapping) {
      for (int k = 0; k < 3; ++k) {
        const Texel t = c.mapping(c.corners[size_t(k)]);
        mesh->SetTVert(k, cpoint3(float(t[0] / width), float(1 - t[1] / height), 0));
      }
    }
    const Tri faces[] = {{0, 1, 2}, {3, 4, 5}, {3, 4, 6}, {3, 6, 5}, {4, 5, 6}};
    for (size_t f = 0; f < 5; ++f) {
      cface face{};
      for (int k = 0; k < 3; ++k) {
        face.v[k] = faces[f][size_t(k)];
        face.tv[k] = f == 0 && c.mapping ? face.v[k] : -1;
      }
      mesh->AddFace(face);
    }
    mesh->SetNodeName(c.what);
    mesh->SetMaterialSlot(0, SceneMaterial("tarnwick/case", c.wall ? WallImage : ""));
    Interface::AddToScene(mesh, 0);
    return mesh;
  }

  // The texels of the mesh's corner k as the export reads them.
  static Texel MeshTexel(cmesh* mesh, int k, int width, int height) {
    const cpoint3 t = mesh->GetTVert(k);
    return {double(t.x) * width, (1.0 - double(t.y)) * height};
  }

 private:
  char savedBase_[ShaderTextSize];
};

// The first face's prism read back: in the standard form its face and the
// face's copy give the mesh's texels at their points and the sides along the
// edges they stand on; as brush primitives every plane gives the face's
// mapping, extended along its normal, at its points. A face without a usable
// mapping keeps its lines as they were without face textures.
TEST_F(FaceTextureTest, WrittenPlanesGiveTheMeshsTexelsThroughTheImportersProjection) {
  for (int mode : {FaceTexturesStandard, FaceTexturesPrimitive}) {
    for (const FaceCase& c : kFaces) {
      SCOPED_TRACE(std::string(c.what) +
                   (mode == FaceTexturesStandard ? ", standard" : ", primitive"));
      const int width = c.wall ? 128 : Plain, height = c.wall ? 32 : Plain;

      // Where the corners are given: rounded to "%f", they must be as designed.
      ASSERT_EQ(LibSetKeepPosition(1), 1);
      core::ClearScene();
      ASSERT_EQ(LibSetFaceTextures(FaceTexturesOff), 1);
      AddCase(c);
      const std::vector<std::string> today = BrushPlanes(ExportBytes()).at(0);

      core::ClearScene();
      ASSERT_EQ(LibSetFaceTextures(mode), 1);
      cmesh* mesh = AddCase(c);
      const std::vector<std::vector<std::string>> brushes = BrushPlanes(ExportBytes());
      ASSERT_EQ(brushes.size(), 5u);
      const std::vector<std::string>& prism = brushes[0];
      ASSERT_EQ(prism.size(), 5u);

      const int kind = mode == FaceTexturesPrimitive
                           ? (c.primitive ? FaceTexturePrimitive : FaceTextureKept)
                           : c.standard;
      for (int k = 0; k < FaceTextureKinds; ++k) {
        const int expected = (k == kind ? 1 : 0) + (k == FaceTextureKept ? 4 : 0);
        EXPECT_EQ(LibFaceTextureCount(k), expected) << "kind " << k;
      }
      if (kind == FaceTextureKept) {
        if (mode == FaceTexturesStandard) {
          EXPECT_EQ(prism, today);
        }
        continue;
      }
      if (kind == FaceTextureNearest) continue;

      const cpoint3 corner[3] = {mesh->GetVertPoint(0), mesh->GetVertPoint(1),
                                 mesh->GetVertPoint(2)};
      const Texel texel[3] = {MeshTexel(mesh, 0, width, height), MeshTexel(mesh, 1, width, height),
                              MeshTexel(mesh, 2, width, height)};
      auto wanted = [&](const cpoint3& p) { return ExtendedTexel(corner, texel, p); };

      for (size_t plane = 0; plane < 5; ++plane) {
        const ReadLine line = Read(prism[plane]);
        EXPECT_STREQ(line.texture, c.wall ? "mapped/wall_128x32" : "tarnwick/case");
        std::vector<cpoint3> points(line.points, line.points + 3);
        if (mode == FaceTexturesStandard && plane >= 2) {
          // A side is held along its edge only: the face's corners on it.
          const size_t e = plane - 2;
          points = {corner[e], corner[(e + 1) % 3]};
        }
        for (const cpoint3& p : points) {
          const Texel got = ReadTexel(line, p, width, height);
          EXPECT_TRUE(SameTexel(got, wanted(p), width, height))
              << "plane " << plane << " at " << p << ": " << Show(got) << " for " << Show(wanted(p))
              << "\n"
              << prism[plane];
        }
      }
    }
  }
}

// A writer's exact text: a standard alignment's five numbers in their
// shortest form, and brush primitive blocks, skins' and kept faces' as well,
// with the placeholder's one texel per unit.
TEST_F(FaceTextureTest, LinesAreWrittenInTheirExactText) {
  ASSERT_EQ(LibSetKeepPosition(1), 1);
  ASSERT_EQ(LibSetFaceTextures(FaceTexturesStandard), 1);
  // S = x + 16, T = -2 y + 32 on a +Z face: rotation 0, scales 1 and 0.5.
  const FaceCase c = {"known",
                      Flat,
                      [](const cpoint3& p) {
                        return Texel{p.x + 16, 32 - 2.0 * p.y}; },
                      false,
                      FaceTextureExact,
                      true};
  AddCase(c);
  EXPECT_EQ(BrushPlanes(ExportBytes()).at(0).at(0),
            "( 0.000000 0.000000 0.000000 ) ( 64.000000 0.000000 0.000000 ) ( 0.000000 "
            "32.000000 0.000000 ) tarnwick/case 16 32 0 1 0.5 0 0 0");

  // A box whose texture vertices all lie at one point keeps today's
  // placeholder lines, and as brush primitives a skin's brush is one too:
  // today's file with each brush a brushDef block.
  const std::string today = ReadFileBytes(TARNWICK_FIXTURES "/export/box_inward_normals.map");
  ASSERT_FALSE(today.empty());
  const std::string placeholder = " notexture 0 0 0.00 1 1 0 0 0";
  std::string expected;
  bool inBrush = false;
  for (const std::string& line : Lines(today)) {
    if (line.rfind("// brush ", 0) == 0) {
      inBrush = true;
      expected += line + "\r\n";
    } else if (inBrush && line == "{") {
      expected += "{\r\nbrushDef\r\n{\r\n";
    } else if (inBrush && line == "}") {
      expected += "}\r\n}\r\n";
      inBrush = false;
    } else if (inBrush) {
      ASSERT_EQ(line.substr(line.size() - placeholder.size()), placeholder);
      expected += line.substr(0, line.size() - placeholder.size()) +
                  " ( ( 0.015625 0 0 ) ( 0 0.015625 0 ) ) notexture 0 0 0\r\n";
    } else {
      expected += line + "\r\n";
    }
  }
  ASSERT_EQ(LibSetKeepPosition(0), 1);
  ASSERT_EQ(LibSetFaceTextures(FaceTexturesPrimitive), 1);
  for (bool skin : {false, true}) {
    SCOPED_TRACE(skin ? "skin" : "mesh");
    core::ClearScene();
    // Where the fixture's recentred box lies: a skin is not moved.
    const Solid box = Box({-32, -32, -32}, {32, 32, 32});
    skin ? (void)AddSkin(box, "crate") : (void)AddMesh(box, "crate");
    const std::string bytes = ExportBytes();
    EXPECT_EQ(bytes, expected) << FirstDifference(expected, bytes);
    EXPECT_EQ(LibFaceTextureCount(FaceTextureKept), skin ? 0 : 6);
  }
}

TEST_F(FaceTextureTest, EachFaceTakesTheNameOfItsOwnMaterial) {
  // A copy of the wall's image outside any textures folder.
  const std::string loose = TempPath("loose.tga");
  WriteText(loose, ReadFileBytes(WallImage));
  struct Case {
    const char* what;
    std::string slot;  // the face's slot material's name, "" for none
    std::string slotImage;
    std::string node;  // the node's material, "" for none
    std::string textureText;
    std::string name;
  } cases[] = {
      {"image below a textures folder", "ignored", WallImage, "", "", "mapped/wall_128x32"},
      {"material named after the map's texture", "acc_dm5/wood01", "", "", "", "acc_dm5/wood01"},
      {"image elsewhere", "acc_dm5/wood02", loose, "", "", "acc_dm5/wood02"},
      {"the node's material without a slot", "", "", "node/material", "", "node/material"},
      {"no material: the mesh's texture", "", "", "", "models/textures/stone/floor", "stone/floor"},
      {"blanks, quotes and parentheses", "a b\t\"c(d)e", "", "", "", "a_b__c_d_e"},
      {"an empty name", "-", "", "", "", "notexture"},
      {"a long name", std::string(300, 'w'), "", "", "", std::string(255, 'w')},
  };
  ASSERT_EQ(LibSetFaceTextures(FaceTexturesStandard), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    core::ClearScene();
    cmesh* mesh = AddCase(kFaces[0]);
    mesh->SetMaterialSlot(0, nullptr);
    if (!c.slot.empty()) {
      mesh->SetMaterialSlot(0, SceneMaterial(c.slot == "-" ? "" : c.slot, c.slotImage));
    }
    if (!c.node.empty()) mesh->SetMaterial(SceneMaterial(c.node));
    mesh->SetTextureText(c.textureText.c_str());
    const ReadLine line = Read(BrushPlanes(ExportBytes()).at(0).at(0));
    EXPECT_EQ(std::string(line.texture), c.name);
  }
}

TEST_F(FaceTextureTest, KeepPositionWritesTheMeshesWhereTheyAre) {
  const Solid box = Box({100, 200, 300}, {164, 232, 340});
  cmesh* mesh = AddMesh(box, "crate");
  ASSERT_EQ(LibSetKeepPosition(2), 0);  // refused, nothing changed
  ASSERT_EQ(LibSetKeepPosition(1), 1);
  const std::vector<std::vector<std::string>> kept = BrushPlanes(ExportBytes());
  EXPECT_EQ(SceneCentre, cpoint3(132, 216, 320));  // still measured
  for (size_t v = 0; v < box.verts.size(); ++v) EXPECT_EQ(mesh->GetVertPoint(int(v)), box.verts[v]);
  ASSERT_EQ(kept.size(), 1u);
  for (const std::string& line : kept[0]) {
    const ReadLine r = Read(line);
    for (const cpoint3& p : r.points) {
      EXPECT_TRUE(p.x == 100 || p.x == 164) << line;
      EXPECT_TRUE(p.y == 200 || p.y == 232) << line;
      EXPECT_TRUE(p.z == 300 || p.z == 340) << line;
    }
  }
  ASSERT_EQ(LibSetKeepPosition(0), 1);
  ExportBytes();
  EXPECT_EQ(mesh->GetVertPoint(0), box.verts[0] - cpoint3(132, 216, 320));
}

// With the modes never asked for, or switched off again, the file is today's
// byte for byte (the exact texts of today are the export tests' fixtures).
TEST_F(FaceTextureTest, ModesOffGiveTodaysBytesAndOnlyKnownValuesAreTaken) {
  auto exportScene = [&] {
    core::ClearScene();
    cmesh* l = AddMesh(LBlock(16), "L");
    l->SetTextureText("textures/tarnwick/crate");
    for (int v = 0; v < l->numVerts; ++v) {
      const cpoint3 p = l->GetVertPoint(v);
      l->SetTVert(v, cpoint3(p.x / 64, p.y / 32 - p.z / 16, 0));
    }
    l->SetMaterialSlot(0, SceneMaterial("tarnwick/slot"));
    AddMesh(Box({0, 0, 0}, {8, 8, 8}), "box");
    AddSkin(Box({20, 0, 0}, {28, 8, 8}), "skin");
    return ExportBytes();
  };
  const std::string before = exportScene();
  for (int k = 0; k < FaceTextureKinds; ++k) EXPECT_EQ(LibFaceTextureCount(k), 0);

  ASSERT_EQ(LibSetFaceTextures(FaceTexturesPrimitive), 1);
  EXPECT_EQ(LibSetFaceTextures(3), 0);  // refused: the mode stands
  EXPECT_EQ(LibSetFaceTextures(-1), 0);
  ASSERT_EQ(LibSetKeepPosition(1), 1);
  const std::string on = exportScene();
  EXPECT_NE(on.find("brushDef"), std::string::npos);
  EXPECT_GT(LibFaceTextureCount(FaceTexturePrimitive), 0);
  EXPECT_EQ(LibFaceTextureCount(FaceTextureKinds), -1);
  EXPECT_EQ(LibFaceTextureCount(-1), -1);

  ASSERT_EQ(LibSetFaceTextures(FaceTexturesOff), 1);
  ASSERT_EQ(LibSetKeepPosition(0), 1);
  const std::string after = exportScene();
  EXPECT_EQ(after, before) << FirstDifference(before, after);
  for (int k = 0; k < FaceTextureKinds; ++k) EXPECT_EQ(LibFaceTextureCount(k), 0) << k;
}

// A textured box written as one brush in the standard form and imported with
// texture mapping gives every corner its coordinates back: each plane takes
// the first face in it, here sharing its quad's mapping.
TEST_F(FaceTextureTest, RoundTripThroughThePluginGivesTheCoordinatesBack) {
  const int width = 128, height = 32;
  // Per box face (quad): a turn and two scales of its own plane's two axes.
  struct QuadMapping {
    double turn, gainS, gainT, offsetS, offsetT;
  };
  const QuadMapping quads[6] = {{0, 1, 1, 0, 0},          {30, 2, 2, 8, 4},
                                {-45, 0.5, 4, 100, 3},    {90, 1, -1, 0, 0},
                                {12.5, -3, 0.25, 7, 900}, {180, 1.5, 1.5, 0.5, 0.25}};
  auto mapping = [&](int quad, const cpoint3& p) {
    // The axis the quad does not span, from the box's quad order -x, +x, -y, +y, -z, +z.
    const int axis = quad / 2;
    const double x = Coordinate(p, (axis + 1) % 3), y = Coordinate(p, (axis + 2) % 3);
    const QuadMapping& m = quads[quad];
    const double c = std::cos(m.turn * Pi / 180), s = std::sin(m.turn * Pi / 180);
    return Texel{m.gainS * (c * x + s * y) + m.offsetS, m.gainT * (-s * x + c * y) + m.offsetT};
  };

  cmesh* mesh = AddMesh(SplitVertices(Box({-40, -24, -8}, {24, 40, 56})), "box");
  mesh->SetMaterialSlot(0, SceneMaterial("ignored", WallImage));
  for (int f = 0; f < mesh->numFaces; ++f) {
    for (int k = 0; k < 3; ++k) {
      const int v = mesh->GetFace(f).v[k];
      const Texel t = mapping(f / 2, mesh->GetVertPoint(v));
      mesh->SetTVert(v, cpoint3(float(t[0] / width), float(1 - t[1] / height), 0));
    }
  }
  ASSERT_EQ(LibSetFaceTextures(FaceTexturesStandard), 1);
  const std::string path = TempPath("box.map");
  ASSERT_EQ(mapexp.Export(path.c_str()), 1);
  EXPECT_EQ(LibFaceTextureCount(FaceTextureExact), 6);
  // The export centred the box: the mappings are of the box where it was.
  const cpoint3 centre = SceneCentre;
  ASSERT_EQ(centre, cpoint3(-8, 8, 24));

  // Read back alone, as a host that imports the map.
  core::ClearScene();
  ASSERT_EQ(LibSetGameDirectory(MappedGame.c_str()), 1);
  ShaderTable.count = 0;
  ASSERT_EQ(LibSetTextureMapping(TextureMappingOn), 1);
  Answer({IDNO});
  ASSERT_EQ(mapimp.Import(path.c_str()), 1);
  ASSERT_EQ(Interface::NumNodes(), 1);
  cmesh* back = static_cast<cmesh*>(Interface::GetNodeAt(0));
  ASSERT_EQ(back->numFaces, 12);
  const float lo[3] = {-32, -32, -32}, hi[3] = {32, 32, 32};
  int corners = 0;
  for (int f = 0; f < back->numFaces; ++f) {
    const cface face = back->GetFace(f);
    const cpoint3 p0 = back->GetVertPoint(face.v[0]);
    const cpoint3 p1 = back->GetVertPoint(face.v[1]);
    const cpoint3 p2 = back->GetVertPoint(face.v[2]);
    // The quad the triangle lies on: the axis whose coordinate its corners share.
    int quad = -1;
    for (int axis = 0; axis < 3 && quad < 0; ++axis) {
      const double a0 = Coordinate(p0, axis);
      if (a0 != Coordinate(p1, axis) || a0 != Coordinate(p2, axis)) continue;
      EXPECT_TRUE(a0 == lo[axis] || a0 == hi[axis]);
      quad = 2 * axis + (a0 == hi[axis] ? 1 : 0);
    }
    ASSERT_GE(quad, 0) << "face " << f;
    for (int k = 0; k < 3; ++k) {
      const cpoint3 p = back->GetVertPoint(face.v[k]) + centre;
      const cpoint3 uv = back->GetTVert(face.tv[k]);
      const Texel got = {double(uv.x) * width, (1.0 - double(uv.y)) * height};
      EXPECT_TRUE(SameTexel(got, mapping(quad, p), width, height))
          << "quad " << quad << " at " << p << ": " << Show(got) << " for "
          << Show(mapping(quad, p));
      ++corners;
    }
  }
  EXPECT_EQ(corners, 36);
}

// The alignment math alone.

// The standard projection's texel changes per unit of the two projected
// coordinates for an alignment on the +Z axes (u = +X, v = -Y).
std::array<double, 4> Rows(double rotation, double scaleS, double scaleT) {
  const double c = std::cos(rotation * Pi / 180), s = std::sin(rotation * Pi / 180);
  return {c / scaleS, s / scaleS, s / scaleT, -c / scaleT};
}

double Distance(const std::array<double, 4>& a, const std::array<double, 4>& b) {
  double sum = 0;
  for (size_t i = 0; i < 4; ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  return sum;
}

const double PlusX[3] = {1, 0, 0}, MinusY[3] = {0, -1, 0};

TEST(Alignment, TheNearestStandardAlignmentIsNearerThanItsNeighbours) {
  // A shear: S = x + 0.5 y, T = -y, at three points of a +Z face.
  const double points[3][3] = {{0, 0, 0}, {64, 0, 0}, {0, 32, 0}};
  const double texels[3][2] = {{0, 0}, {64, 0}, {16, -32}};
  const std::array<double, 4> mapping = {1, 0.5, 0, -1};
  StandardAlignment a;
  ASSERT_TRUE(AlignOnPoints(PlusX, MinusY, points, texels, Plain, Plain, a));
  const double best = Distance(mapping, Rows(a.rotation, a.scale[0], a.scale[1]));
  EXPECT_GT(best, 0.01);  // no exact one exists
  const double neighbours[][3] = {{-0.5, 1, 1}, {0.5, 1, 1},  {0, 0.99, 1},
                                  {0, 1.01, 1}, {0, 1, 0.99}, {0, 1, 1.01}};
  for (const auto& n : neighbours) {
    EXPECT_GT(Distance(mapping, Rows(a.rotation + n[0], a.scale[0] * n[1], a.scale[1] * n[2])),
              best)
        << n[0] << " " << n[1] << " " << n[2];
  }
}

// A side's alignment against a scan of every turn that holds the edge: none
// changes less along across.
TEST(Alignment, ASideChangesLeastAcrossOfTheAlignmentsThatHoldItsEdge) {
  struct Case {
    const char* what;
    double texels[2][2];
    double across[3];
  } cases[] = {
      {"both texels change along the edge", {{0, 0}, {40, -24}}, {0.6, 0.8, 0}},
      {"across nearly along the edge", {{3, 1}, {-20, 50}}, {0.99, 0.14, 0}},
      {"across at right angles", {{0, 0}, {10, 30}}, {0, 1, 0}},
      {"t does not change along the edge", {{5, 7}, {69, 7}}, {0.3, 0.95, 0}},
  };
  // The edge runs along x on a +Z plane.
  const double edge[2][3] = {{10, 20, 0}, {74, 20, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StandardAlignment a;
    ASSERT_TRUE(AlignOnSide(PlusX, MinusY, edge, c.texels, c.across, Plain, Plain, a));
    const std::array<double, 4> rows = Rows(a.rotation, a.scale[0], a.scale[1]);
    const double ex = edge[1][0] - edge[0][0], ey = edge[1][1] - edge[0][1];
    const double nx = c.across[0], ny = c.across[1];
    // Exact along the edge, once the offsets are in.
    EXPECT_NEAR(rows[0] * ex + rows[1] * ey, c.texels[1][0] - c.texels[0][0], 1e-3);
    EXPECT_NEAR(rows[2] * ex + rows[3] * ey, c.texels[1][1] - c.texels[0][1], 1e-3);
    const double gS = rows[0] * nx + rows[1] * ny, gT = rows[2] * nx + rows[3] * ny;
    const double change = gS * gS + gT * gT;
    double least = std::numeric_limits<double>::infinity();
    for (int step = 1; step < 36000; ++step) {
      const double r = (step * 0.01 - 180) * Pi / 180;
      const double c1 = std::cos(r), s1 = std::sin(r);
      // Gains that hold the edge under turn r; a turn that cannot is passed over.
      const double alongS = c1 * ex + s1 * ey, alongT = -s1 * ex + c1 * ey;
      const double dS = c.texels[1][0] - c.texels[0][0], dT = c.texels[1][1] - c.texels[0][1];
      if ((dS != 0 && std::fabs(alongS) < 1e-9) || (dT != 0 && std::fabs(alongT) < 1e-9)) continue;
      const double k1 = dS == 0 ? 0 : dS / alongS, k2 = dT == 0 ? 0 : dT / alongT;
      const double mS = k1 * (c1 * nx + s1 * ny), mT = k2 * (-s1 * nx + c1 * ny);
      least = std::min(least, mS * mS + mT * mT);
    }
    EXPECT_LE(change, least * (1 + 1e-6) + 1e-9);
  }
}

}  // namespace
