// The facts as text and as JSON, each held against its exact text: a map
// with something of every kind to tell, a map with nothing, and a mesh file
// of every outcome an object can have.
#include <string>

#include <gtest/gtest.h>

#include "inspect.h"

namespace {

using namespace tarnwick::inspect;

// The counts are set by hand and need not agree with each other: the headline prints entities as
// given, 9, while the entities line adds up the class counts.
MapFacts MapOfEveryKind() {
  MapFacts f;
  f.entities = 9;
  // Past 999, so the thousands comma shows; with the 3 entity brushes the headline total becomes
  // 1,203.
  f.worldBrushes = 1200;
  f.entityBrushes = 3;
  f.entitiesWithBrushes = 2;
  f.patches = 1;
  // Seven classes, one more than the text lists: the first six are named and the last becomes "1
  // more". The total still counts it, 3 + 6 = 9 point entities.
  f.pointClasses = {{"light", 3}, {"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}, {"e", 1}, {"f", 1}};
  f.brushClasses = {{"func_group", 2}};
  // The last two fields are noShader and noImage. With these flags two textures lack a shader and
  // one of them also lacks an image, so the two lists on the game folder line differ.
  f.textures = {{"base/wall", 4000, 1, false, false},
                {"base/floor", 1, 0, true, false},
                {"base/gone", 2, 0, true, true}};
  f.shadersChecked = f.imagesChecked = true;
  f.pluginCannotRead = {{12, "3 plane lines, fewer than 4"}};
  // Two entries here against one above exercise both "2 brushes" and "1 brush", and the "; "
  // between reasons.
  f.compilerDrops = {{12, "out of bounds, past +-65536"}, {40, "too small"}};
  f.problems = {"line 3: a key without a value, or not \"key\" \"value\""};
  // 16.0004 must print as 16, both as a corner and as a size, while 0.5 and 32.25 keep their
  // decimals and give a height of 31.75.
  f.bounds = Box{{-8, 0, 0.5}, {8, 16.0004, 32.25}};
  return f;
}

TEST(InspectWriters, MapText) {
  EXPECT_EQ(
      MapText("m.map", MapOfEveryKind()),
      "m.map: Radiant map, 1,203 brushes (1,200 world, 3 in 2 entities), 1 patch, 9 entities\n"
      "  entities: 9 point (light 3, a 1, b 1, c 1, d 1, e 1, 1 more), "
      "2 with brushes or patches (func_group 2)\n"
      "  textures: 3 named (base/wall 4,000 faces and 1 patch, base/floor 1 face, "
      "base/gone 2 faces)\n"
      "  game folder: 2 without shader (base/floor, base/gone), 1 without image (base/gone)\n"
      "  plugin cannot read: 1 brush (line 12: 3 plane lines, fewer than 4)\n"
      "  map compiler drops: 2 brushes (line 12: out of bounds, past +-65536; "
      "line 40: too small)\n"
      "  problems: line 3: a key without a value, or not \"key\" \"value\"\n"
      "  bounds: (-8 0 0.5) to (8 16 32.25), 16 x 16 x 31.75, "
      "of the kept brushes' corners and the patches' points\n");
  // The one entity is the world itself. With neither check flag set and no problems, those two
  // lines vanish, whereas the plugin and compiler lines stay and say "none".
  MapFacts empty;
  empty.entities = 1;
  EXPECT_EQ(MapText("e.map", empty),
            "e.map: Radiant map, 0 brushes, 0 patches, 1 entity\n"
            "  entities: only the world\n"
            "  textures: none\n"
            "  plugin cannot read: none\n"
            "  map compiler drops: none\n"
            "  bounds: none, no brush the compiler keeps and no patch\n");
}

// The comparison is on the dumped string, so key order and number form count as well as the
// values.
TEST(InspectWriters, MapJson) {
  MapFacts f;
  f.entities = 2;
  f.worldBrushes = 1;
  f.pointClasses = {{"light", 1}};
  f.textures = {{"base/wall", 6, 0, false, true}};
  // Only images were checked, so the texture gets an "image" key, the inverse of noImage, and no
  // "shader" key at all.
  f.imagesChecked = true;
  f.compilerDrops = {{5, "too small"}};
  // 0.0004 rounds to 0.0 in the JSON too.
  f.bounds = Box{{0, 0, 0}, {64, 64, 0.0004}};
  EXPECT_EQ(MapJson("m.map", f).dump(),
            R"({"file":"m.map","kind":"map","entities":2,)"
            R"("brushes":{"world":1,"inEntities":0,"entitiesWithBrushes":0},"patches":0,)"
            R"("pointEntities":[{"classname":"light","count":1}],"brushEntities":[],)"
            R"("textures":[{"name":"base/wall","faces":6,"patches":0,"image":false}],)"
            R"("pluginCannotRead":[],"compilerDrops":[{"line":5,"why":"too small"}],)"
            R"("problems":[],"bounds":{"min":[0.0,0.0,0.0],"max":[64.0,64.0,0.0]}})");
}

// The triangles add up to 12 + 1200 + 40 + 34 + 2 + 0 + 16 = 1,304, the headline's total.
MeshFacts MeshOfEveryOutcome() {
  MeshFacts f;
  // For outcomes that carry no plane, prism or piece counts and no reason.
  const auto one = [](Outcome o) { return Foresight{o, 0, 0, 0, {}}; };
  // Each object holds one entry per shell, so "rooms" with three is told as parted. A concave
  // shell with 0 pieces, as in "knot", gives its reason instead of a piece count.
  f.objects = {
      {"box", false, 12, "", {{Outcome::kConvexBrush, 6, 0, 0, {}}}},
      {"steps", false, 1200, "tex/steps", {{Outcome::kConcave, 0, 1200, 3, {}}}},
      {"knot", false, 40, "", {{Outcome::kConcave, 0, 40, 0, "it holds a hollow"}}},
      {"rooms",
       false,
       34,
       "",
       {{Outcome::kConvexBrush, 6, 0, 0, {}},
        {Outcome::kConvexBrush, 8, 0, 0, {}},
        {Outcome::kOpen, 0, 10, 0, {}}}},
      {"cape", true, 2, "", {one(Outcome::kFewPlanes)}},
      {"none", false, 0, "", {one(Outcome::kNoFaces)}},
      {"curve", false, 16, "", {one(Outcome::kPatch)}},
  };
  // An empty path reads "no image" in the text and becomes null in the JSON.
  f.materials = {{"steps", "tex/steps.png"}, {"plain", ""}};
  f.bounds = Box{{0, 0, 0}, {0.05, 0.05, 0.025}};
  f.medianEdge = 0.025;
  f.scaleAdvice = "the model is small";
  f.warnings = {"'x.obj': texture 'a.png' not found; the material has no image"};
  return f;
}

// The export line sums over shells: 1 + 2 convex brushes and 1,200 + 40 + 10 face prisms make
// 1,253. The pieces of --split-concave are mentioned but not counted, and the two objects left out
// are "cape" and "none".
TEST(InspectWriters, MeshText) {
  EXPECT_EQ(MeshText("x.obj", MeshOfEveryOutcome()),
            "x.obj: mesh file, 7 objects (6 meshes, 1 skin), 1,304 triangles, 2 materials\n"
            "  box: mesh, 12 triangles: 1 convex brush of 6 planes\n"
            "  steps: mesh, 1,200 triangles, texture tex/steps: concave, 1,200 face prisms "
            "(--split-concave: 3 convex pieces)\n"
            "  knot: mesh, 40 triangles: concave, 40 face prisms "
            "(--split-concave cannot cut it: it holds a hollow)\n"
            "  rooms: mesh, 34 triangles: parted into 3 shells: 2 convex brushes, "
            "1 open (10 face prisms)\n"
            "  cape: skin, 2 triangles: left out, fewer than 5 planes\n"
            "  none: mesh, 0 triangles: left out, no faces\n"
            "  curve: mesh, 16 triangles: a patch, written back as one\n"
            "  export: 1,253 brushes (3 convex, 1,250 face prisms), 1 patch, "
            "2 objects left out\n"
            "  materials: steps (tex/steps.png), plain (no image)\n"
            "  bounds: (0 0 0) to (0.05 0.05 0.025), 0.05 x 0.05 x 0.025\n"
            "  median edge: 0.025\n"
            "  warning: the model is small\n"
            "  warning: 'x.obj': texture 'a.png' not found; the material has no image\n");
}

// Bounds left unset must come out as null, not as a box of zeros, and an empty texture stays an
// empty string.
TEST(InspectWriters, MeshJson) {
  MeshFacts f;
  f.objects = {{"block", false, 20, "", {{Outcome::kConcave, 0, 20, 2, {}}}}};
  f.materials = {{"plain", ""}};
  f.medianEdge = 64;
  EXPECT_EQ(MeshJson("b.obj", f).dump(),
            R"({"file":"b.obj","kind":"mesh","writtenByTarnwick":false,)"
            R"("objects":[{"name":"block","type":"mesh","triangles":20,"texture":"",)"
            R"("export":[{"outcome":"concave","facePrisms":20,"splitPieces":2}]}],)"
            R"("materials":[{"name":"plain","image":null}],"bounds":null,"medianEdge":64.0,)"
            R"("leastPlanes":5,"scaleAdvice":"","warnings":[]})");
}

}  // namespace
