// The map-against-map comparison the round-trip tests stand on: its
// projections against worked numbers, its brush shapes, and what it finds
// when a map comes back changed in one way at a time.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "map_compare.h"
#include "real_data.h"

namespace {

using namespace tarnwick::testing;

// Builds small maps as text, reads them with ReadMapForComparison and checks the geometry, the
// texels and the outcome of CompareMaps. Box and Patch write single shapes, and Pieces joins them
// into a whole map whose parts a test can replace before Text puts them together. The main test
// holds one original against a table of changed copies and checks all the counts and the first
// message of each. Since messages quote line numbers, the number and order of the lines these
// helpers write is part of what the tests rely on. This tolerance is for comparing computed
// doubles with worked numbers.
constexpr double kExact = 1e-9;

// A box's six plane lines, each face's points in Radiant's order (the
// normal along (p3 - p1) x (p2 - p1) points out).
std::string Box(const Vec3& lo, const Vec3& hi, const std::string& texture = "base/floor",
                const std::string& projection = "0 0 0 0.5 0.5") {
  // The stream prints six significant digits, enough to give the whole-number coordinates used
  // here exactly.
  const auto p = [](double x, double y, double z) {
    std::ostringstream s;
    s << "( " << x << " " << y << " " << z << " ) ";
    return s.str();
  };
  const std::string tail = texture + " " + projection + " 0 0 0\n";
  const double x0 = lo[0], y0 = lo[1], z0 = lo[2], x1 = hi[0], y1 = hi[1], z1 = hi[2];
  // For +Z, p3 - p1 runs along +x and p2 - p1 along +y, and x cross y is +z, so the normal points
  // out. The text takes eight lines, the brace and then the faces in this order, so the +X face is
  // three lines below the brace; the line numbers expected further down count on that.
  return "{\n" + p(x0, y0, z1) + p(x0, y1, z1) + p(x1, y0, z1) + tail +  // +Z
         p(x0, y0, z0) + p(x1, y0, z0) + p(x0, y1, z0) + tail +          // -Z
         p(x1, y0, z0) + p(x1, y0, z1) + p(x1, y1, z0) + tail +          // +X
         p(x0, y0, z0) + p(x0, y1, z0) + p(x0, y0, z1) + tail +          // -X
         p(x0, y1, z0) + p(x1, y1, z0) + p(x0, y1, z1) + tail +          // +Y
         p(x0, y0, z0) + p(x0, y0, z1) + p(x1, y0, z0) + tail + "}\n";   // -Y
}

// Three cubes of side 64 that do not touch: B lies 64 units from A along x, and C 64 units above
// A. A and B share their y and z planes, so only the planes across x tell them apart.
const Vec3 kA0{0, 0, 0}, kA1{64, 64, 64};
const Vec3 kB0{128, 0, 0}, kB1{192, 64, 64};
const Vec3 kC0{0, 0, 128}, kC1{64, 64, 192};

// Box A with its lines in another order and other points on its planes.
const char* kBoxAOtherPoints =
    "{\n"
    "( 64 64 0 ) ( 32 64 64 ) ( 0 64 0 ) base/floor 0 0 0 0.5 0.5 0 0 0\n"
    "( -5 0 3 ) ( -5 0 43 ) ( 95 0 3 ) base/floor 0 0 0 0.5 0.5 0 0 0\n"
    "( 10 20 64 ) ( 30 50 64 ) ( 50 20 64 ) base/floor 0 0 0 0.5 0.5 0 0 0\n"
    "( 0 100 -50 ) ( 0 120 -50 ) ( 0 100 30 ) base/floor 0 0 0 0.5 0.5 0 0 0\n"
    "( 64 -10 -10 ) ( 64 -10 90 ) ( 64 70 -10 ) base/floor 0 0 0 0.5 0.5 0 0 0\n"
    "( 5 5 0 ) ( 25 5 0 ) ( 5 45 0 ) base/floor 0 0 0 0.5 0.5 0 0 0\n"
    "}\n";

// Box A as brushDef, each matrix giving the texels of "16 8 0 1 1" on a
// 64 x 64 texture: the face's own axes (brush_primit.c's ComputeAxisBase)
// turned onto the standard ones, offsets over the size.
const char* kBoxABrushDef =
    "{\nbrushDef\n{\n"
    "( 0 0 64 ) ( 0 64 64 ) ( 64 0 64 ) ( ( 0 0.015625 0.25 ) ( -0.015625 0 0.125 ) ) base/floor 0 "
    "0 0\n"
    "( 0 0 0 ) ( 64 0 0 ) ( 0 64 0 ) ( ( 0 -0.015625 0.25 ) ( -0.015625 0 0.125 ) ) base/floor 0 0 "
    "0\n"
    "( 64 0 0 ) ( 64 0 64 ) ( 64 64 0 ) ( ( 0.015625 0 0.25 ) ( 0 0.015625 0.125 ) ) base/floor 0 "
    "0 "
    "0\n"
    "( 0 0 0 ) ( 0 64 0 ) ( 0 0 64 ) ( ( -0.015625 0 0.25 ) ( 0 0.015625 0.125 ) ) base/floor 0 0 "
    "0\n"
    "( 0 64 0 ) ( 64 64 0 ) ( 0 64 64 ) ( ( -0.015625 0 0.25 ) ( 0 0.015625 0.125 ) ) base/floor 0 "
    "0 0\n"
    "( 0 0 0 ) ( 0 0 64 ) ( 64 0 0 ) ( ( 0.015625 0 0.25 ) ( 0 0.015625 0.125 ) ) base/floor 0 0 "
    "0\n"
    "}\n}\n";

// A 3 by 3 patch with each control point written as x y z s t. Only the first row can vary; it
// must hold three points and end in a newline to keep the grid whole.
std::string Patch(const std::string& firstRow) {
  return "{\npatchDef2\n{\nbase/pipe\n( 3 3 0 0 0 )\n(\n" + firstRow +
         "( ( 32 0 16 0.5 0 ) ( 32 32 16 0.5 0.5 ) ( 32 64 16 0.5 1 ) )\n"
         "( ( 64 0 0 1 0 ) ( 64 32 0 1 0.5 ) ( 64 64 0 1 1 ) )\n)\n}\n}\n";
}
const std::string kPatchRow = "( ( 0 0 0 0 0 ) ( 0 32 0 0 0.5 ) ( 0 64 0 0 1 ) )\n";

// An open wedge of three planes: it encloses nothing.
const char* kOpenBrush =
    "{\n"
    "( 0 0 64 ) ( 0 64 64 ) ( 64 0 64 ) base/floor 0 0 0 0.5 0.5 0 0 0\n"
    "( 0 0 0 ) ( 64 0 0 ) ( 0 64 0 ) base/floor 0 0 0 0.5 0.5 0 0 0\n"
    "( 64 0 0 ) ( 64 0 64 ) ( 64 64 0 ) base/floor 0 0 0 0.5 0.5 0 0 0\n"
    "}\n";

// The original's world holds an open brush, which no case expects back.
struct Pieces {
  // Four brushes are written in the original, counting C in the group, but only A, B and C have
  // faces. That is where the 3 brushes and 18 faces in the expected counts come from.
  std::string world = kOpenBrush + Box(kA0, kA1) + Box(kB0, kB1) + Patch(kPatchRow);
  std::string group = Box(kC0, kC1);
  std::string light = "\"origin\" \"32 32 100\"\n\"light\" \"300\"\n\"angle\" \"90\"\n";
  std::string start = "\"origin\" \"0 0 24\"\n\"angles\" \"0 180 0\"\n";

  // Entities are written in a fixed order with the world first. An empty func_group would hold no
  // brush and no patch, which makes it a point entity by ParsedMap's rule, and it would then upset
  // the point entity counts.
  std::string Text() const {
    // A func_group without brushes is left out, as editors leave it.
    return "// entity 0\n{\n\"classname\" \"worldspawn\"\n" + world + "}\n" +
           (group.empty() ? "" : "{\n\"classname\" \"func_group\"\n" + group + "}\n") +
           "{\n\"classname\" \"light\"\n" + light + "}\n" +
           "{\n\"classname\" \"info_player_start\"\n" + start + "}\n";
  }
};

// Flattens the fifteen counts so that one check compares them all and a failure prints them side
// by side. The order must stay that of the column comment in the case table, as the expected lists
// have no names to catch a swap.
std::vector<int> Counts(const MapComparison& c) {
  return {c.brushes,        c.brushesOnce,          c.brushesMoreThanOnce,
          c.brushesMissing, c.brushesOtherClass,    c.brushesExtra,
          c.faces,          c.facesSameTexture,     c.facesSameTexels,
          c.patches,        c.patchesMatched,       c.patchesExtra,
          c.pointEntities,  c.pointEntitiesMatched, c.pointEntitiesExtra};
}

TEST(MapCompareProjection, StandardMatchesTheWorkedExample) {
  // +Z face, offset 16 32, scale 0.5 0.5, P = (64, 128, 0).
  struct Case {
    double rotation, s, t;
  };
  // Without rotation s is 64 / 0.5 + 16 = 144 and t is -128 / 0.5 + 32 = -224, since t runs
  // against y on this face. At 90 degrees the axes trade places: s is 128 / 0.5 + 16 = 272 and t
  // is 64 / 0.5 + 32 = 160.
  for (const Case& c : {Case{90, 272, 160}, Case{0, 144, -224}}) {
    const std::array<double, 2> st =
        StandardTexels({0, 0, 1}, {16, 32, c.rotation, 0.5, 0.5}, {64, 128, 0});
    EXPECT_NEAR(st[0], c.s, kExact) << c.rotation;
    EXPECT_NEAR(st[1], c.t, kExact) << c.rotation;
  }
  // A scale of 0 counts as 1.
  const std::array<double, 2> st = StandardTexels({0, 0, 1}, {0, 0, 0, 0, 0}, {64, 128, 0});
  EXPECT_NEAR(st[0], 64, kExact);
  EXPECT_NEAR(st[1], -128, kExact);
}

TEST(MapCompareGeometry, BoxFacesPointOutAndCloseTheBox) {
  const ParsedMap map =
      ReadMapForComparison("{\n\"classname\" \"worldspawn\"\n" + Box(kA0, kA1) + "}\n");
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  ASSERT_TRUE(map.problems.empty()) << map.problems.front();
  ASSERT_EQ(map.brushes.size(), 1u);
  const Brush& box = map.brushes[0];
  ASSERT_TRUE(box.HasFaces());
  EXPECT_EQ(box.FaceCount(), 6);
  EXPECT_EQ(box.min, kA0);
  EXPECT_EQ(box.max, kA1);
  // Box writes its +Z face first, so face 0 is the top, at z = 64.
  const Plane& top = box.faces[0].plane;
  EXPECT_EQ(top.normal, (Vec3{0, 0, 1}));
  EXPECT_NEAR(top.offset, 64, kExact);
  for (const Face& f : box.faces) EXPECT_EQ(f.polygon.size(), 4u) << "face line " << f.line;
}

TEST(MapCompareGeometry, BrushesThatEncloseNothingHaveNoFaces) {
  // The box with each face's points in the other order: every plane faces
  // in, and each one's polygon lies outside the others.
  std::string inverted;
  std::istringstream lines(Box(kA0, kA1));
  for (std::string line; std::getline(lines, line);) {
    // The braces have no points to swap and are copied as they are.
    if (line.front() != '(') {
      inverted += line + "\n";
      continue;
    }
    // Each position is where a piece begins: the second point, the third point, and the texture
    // after them. Every piece keeps its trailing space, so the points can be joined again as
    // third, second, first. Swapping the first and third points reverses the cross product and so
    // turns the normal round.
    const size_t second = line.find(") (") + 2, third = line.find(") (", second) + 2;
    const size_t end = line.find(") ", third) + 2;
    inverted += line.substr(third, end - third) + line.substr(second, third - second) +
                line.substr(0, second) + line.substr(end) + "\n";
  }
  // The box with a face back to back with its top: a slab of no thickness.
  const std::string backToBack =
      Box(kA0, kA1).insert(2, "( 0 0 64 ) ( 64 0 64 ) ( 0 64 64 ) base/floor 0 0 0 1 1\n");
  for (const std::string& brush : {inverted, std::string(kOpenBrush), backToBack}) {
    const ParsedMap map = ReadMapForComparison("{\n\"classname\" \"worldspawn\"\n" + brush + "}\n");
    // The reader still lists such a brush, so it is HasFaces and not the length of the list that
    // tells whether it should come back.
    ASSERT_EQ(map.brushes.size(), 1u);
    EXPECT_FALSE(map.brushes[0].HasFaces()) << brush;
  }
}

TEST(MapCompare, BrushDefGivesTheTexelsOfItsStandardLine) {
  const ParsedMap standard = ReadMapForComparison(
      "{\n\"classname\" \"worldspawn\"\n" + Box(kA0, kA1, "base/floor", "16 8 0 1 1") + "}\n");
  const ParsedMap primitive = ReadMapForComparison(
      std::string("{\n\"classname\" \"worldspawn\"\n") + kBoxABrushDef + "}\n");
  ASSERT_TRUE(primitive.problems.empty()) << primitive.problems.front();
  ASSERT_EQ(primitive.brushes.size(), 1u);
  const Brush& a = standard.brushes[0];
  const Brush& b = primitive.brushes[0];
  ASSERT_EQ(b.faces.size(), 6u);
  // Both texts list the faces in the same order, so index i is the same side in each. The corners
  // come from the standard brush alone, which leaves no need for the two polygons to start at the
  // same corner.
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_TRUE(b.faces[i].brushPrimitive);
    for (const Vec3& corner : a.faces[i].polygon) {
      const auto s = StandardTexels(a.faces[i].plane.normal, a.faces[i].standard, corner);
      // The matrices hold 1/64 per unit, so times a size of 64 they give one texel per unit, and
      // their offsets 0.25 and 0.125 become 16 and 8.
      const auto p = PrimitiveTexels(b.faces[i].plane.normal, b.faces[i].matrix, corner, {64, 64});
      // This is stricter than CompareMaps, which forgives whole tiles: a shift of 64 texels would
      // pass there but fails here.
      EXPECT_NEAR(s[0], p[0], kExact) << "face " << i;
      EXPECT_NEAR(s[1], p[1], kExact) << "face " << i;
    }
  }
  const MapComparison c = CompareMaps(standard, primitive);
  EXPECT_TRUE(c.AllMatched()) << (c.mismatches.empty() ? "" : c.mismatches.front());
}

TEST(MapCompare, FindsEachWayAMapComesBackChanged) {
  const Pieces original;
  const ParsedMap o = ReadMapForComparison(original.Text());
  ASSERT_TRUE(o.problems.empty()) << o.problems.front();
  struct Case {
    const char* what;
    Pieces back;
    // brushes once twice+ missing otherclass extra | faces sametex sametexels |
    // patches matched extra | points matched extra
    std::vector<int> counts;
    const char* mismatch;  // in the first mismatch; "" when all matched
  };
  // Hands the change its own copy of the original, so no case sees what another one did.
  const auto with = [&](auto change) {
    Pieces p = original;
    change(p);
    return p;
  };
  // Faces are counted only for brushes that came back, so losing box B lowers all three face
  // counts from 18 to 12. Box B coming back twice moves it from the once column to the twice
  // column and is not counted as extra.
  const Case cases[] = {
      {"the same map", original, {3, 3, 0, 0, 0, 0, 18, 18, 18, 1, 1, 0, 2, 2, 0}, ""},
      {"box A with other points on its planes, lines in another order",
       with([](Pieces& p) { p.world = kBoxAOtherPoints + Box(kB0, kB1) + Patch(kPatchRow); }),
       {3, 3, 0, 0, 0, 0, 18, 18, 18, 1, 1, 0, 2, 2, 0},
       ""},
      {"box A's texture one whole tile further (64 texels at scale 0.5)",
       with([](Pieces& p) {
         // On a 64 x 64 texture an offset of 64 -64 is one whole tile along each axis. It looks
         // the same on the face, so the texels must still match.
         p.world =
             Box(kA0, kA1, "base/floor", "64 -64 0 0.5 0.5") + Box(kB0, kB1) + Patch(kPatchRow);
       }),
       {3, 3, 0, 0, 0, 0, 18, 18, 18, 1, 1, 0, 2, 2, 0},
       ""},
      {"box A's texture half a texel further",
       with([](Pieces& p) {
         // Half a texel is no whole tile, so the six faces of box A fail and 12 of 18 keep their
         // texels. The brush still counts as back once, because brushes are matched by their
         // planes.
         p.world =
             Box(kA0, kA1, "base/floor", "0.5 0 0 0.5 0.5") + Box(kB0, kB1) + Patch(kPatchRow);
       }),
       {3, 3, 0, 0, 0, 0, 18, 18, 12, 1, 1, 0, 2, 2, 0},
       "off by ( 0.5 0 ) beyond whole tiles of 64 x 64"},
      {"box A in another texture",
       with([](Pieces& p) {
         // Only the texture column drops. Both names have the default size of 64 x 64 here, so the
         // texels at the corners stay equal.
         p.world = Box(kA0, kA1, "base/wall") + Box(kB0, kB1) + Patch(kPatchRow);
       }),
       {3, 3, 0, 0, 0, 0, 18, 12, 18, 1, 1, 0, 2, 2, 0},
       "texture \"base/floor\" came back as \"base/wall\""},
      {"box B missing",
       with([](Pieces& p) { p.world = Box(kA0, kA1) + Patch(kPatchRow); }),
       {3, 2, 0, 1, 0, 0, 12, 12, 12, 1, 1, 0, 2, 2, 0},
       "did not come back: no back brush is near it"},
      {"box B twice",
       with([](Pieces& p) { p.world += Box(kB0, kB1); }),
       {3, 2, 1, 0, 0, 0, 18, 18, 18, 1, 1, 0, 2, 2, 0},
       "came back 2 times"},
      {"an extra box",
       with([](Pieces& p) {
         p.world += Box({256, 0, 0}, {320, 64, 64});
       }),
       {3, 3, 0, 0, 0, 1, 18, 18, 18, 1, 1, 0, 2, 2, 0},
       "matches no original brush"},
      {"box C in the world, not its func_group",
       with([](Pieces& p) {
         // The group has to be appended before it is emptied, or box C would be lost instead of
         // moved. It then matches by its planes and counts as back once, as well as under the
         // other class.
         p.world += p.group;
         p.group = "";
       }),
       {3, 3, 0, 0, 1, 0, 18, 18, 18, 1, 1, 0, 2, 2, 0},
       "came back in a worldspawn"},
      {"the light's key changed",
       with([](Pieces& p) {
         // One changed key counts twice: the original light finds no match, and the light that
         // came back is left over as extra.
         p.light = "\"origin\" \"32 32 100\"\n\"light\" \"200\"\n\"angle\" \"90\"\n";
       }),
       {3, 3, 0, 0, 0, 0, 18, 18, 18, 1, 1, 0, 2, 1, 1},
       "key \"light\" \"300\" came back as \"200\""},
      {"the light's keys reordered, its origin and angle within their tolerances",
       with([](Pieces& p) {
         p.light = "\"angle\" \"90.004\"\n\"light\" \"300\"\n\"origin\" \"32.005 31.995 100\"\n";
         // Angles are compared round the circle: 360 is the same as 0, and -180 the same as 180.
         p.start = "\"origin\" \"0 0 24\"\n\"angles\" \"360 -180 0\"\n";
       }),
       {3, 3, 0, 0, 0, 0, 18, 18, 18, 1, 1, 0, 2, 2, 0},
       ""},
      {"a patch's control point moved",
       with([](Pieces& p) {
         // Only the second point of the first row moves, from y = 32 to 32.5. The message counts
         // rows and points from 1, and the changed patch is both unmatched and extra.
         p.world = Box(kA0, kA1) + Box(kB0, kB1) +
                   Patch("( ( 0 0 0 0 0 ) ( 0 32.5 0 0 0.5 ) ( 0 64 0 0 1 ) )\n");
       }),
       {3, 3, 0, 0, 0, 0, 18, 18, 18, 1, 0, 1, 2, 2, 0},
       "point 2 of row 1 ( 0 32 0 0 0.5 ) vs ( 0 32.5 0 0 0.5 )"},
      {"without the brush that encloses nothing",
       with([](Pieces& p) { p.world = Box(kA0, kA1) + Box(kB0, kB1) + Patch(kPatchRow); }),
       {3, 3, 0, 0, 0, 0, 18, 18, 18, 1, 1, 0, 2, 2, 0},
       ""},
  };
  for (const Case& c : cases) {
    const ParsedMap back = ReadMapForComparison(c.back.Text());
    const MapComparison result = CompareMaps(o, back);
    EXPECT_EQ(Counts(result), c.counts) << c.what;
    EXPECT_EQ(result.AllMatched(), std::string(c.mismatch).empty()) << c.what;
    if (std::string(c.mismatch).empty()) {
      EXPECT_TRUE(result.mismatches.empty()) << c.what << ": " << result.mismatches.front();
    } else {
      // This has to be an ASSERT because front() is read next, though a failure also ends the
      // cases that follow.
      ASSERT_FALSE(result.mismatches.empty()) << c.what;
      EXPECT_NE(result.mismatches.front().find(c.mismatch), std::string::npos)
          << c.what << ": " << result.mismatches.front();
    }
  }
}

TEST(MapCompare, TellsLinesOfBothMaps) {
  Pieces original;
  // The comment line before box B makes that line, and not the brace below it, the line reported
  // for the brush.
  original.world = kOpenBrush + Box(kA0, kA1) + "// brush 2\n" + Box(kB0, kB1) + Patch(kPatchRow);
  Pieces back;
  back.world = Box(kA0, kA1) + Box({136, 0, 0}, {200, 64, 64}) + Patch(kPatchRow);
  const MapComparison c =
      CompareMaps(ReadMapForComparison(original.Text()), ReadMapForComparison(back.Text()));
  // Box B is its "// brush" line 17 in the original, its +X face line 21;
  // the box moved 8 units along x is line 12 in the back map, +X line 15.
  EXPECT_EQ(c.mismatches, (std::vector<std::string>{
                              "original brush line 17 (worldspawn, 6 faces) did not come back: "
                              "the nearest, back brush line 12 (worldspawn, 6 faces), lacks the "
                              "plane ( 1 0 0 ) 192 of face line 21, has the plane ( 1 0 0 ) 200 "
                              "of its face line 15 that the original lacks",
                              "back brush line 12 (worldspawn, 6 faces) matches no original brush",
                          }));
  // The open wedge is not counted: of A, B and C two come back and one is missing, the moved box
  // is extra, and 12 faces are compared.
  const std::string row = ComparisonRow("x.map", c);
  EXPECT_EQ(row,
            "x.map                             3          2          0          1          0"
            "          1         12         12         12          1          1          0"
            "          2          2          0");
  // Equal lengths keep the header's columns lined up with those of the row.
  EXPECT_EQ(ComparisonHeader().size(), row.size());
}

TEST(MapCompare, RealMapsEqualThemselves) {
  const std::filesystem::path dir = real_data::Root() / "maps";
  TARNWICK_NEEDS_REAL_DATA(dir);
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".map") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const ParsedMap map = ReadMapForComparison(text.str());
    // Both sides are the same parsed map, so any mismatch comes from the comparison itself.
    const MapComparison c = CompareMaps(map, map);
    EXPECT_TRUE(c.AllMatched()) << entry.path() << ": "
                                << (c.mismatches.empty() ? "" : c.mismatches.front());
    // A map from which nothing was read would also equal itself, so this keeps the check above
    // from passing on nothing.
    EXPECT_GT(c.brushes + c.patches, 0) << entry.path();
  }
}

}  // namespace
