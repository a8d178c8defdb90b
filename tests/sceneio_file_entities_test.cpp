// Reading back what our import writes beside the meshes: each face's own
// material, the entities and patch grids of a glTF's node extras, the
// entities an OBJ's object names carry, and whether the file is ours.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core_host.h"
#include "mesh_reader.h"

namespace {

namespace fs = std::filesystem;
using tarnwick::FileNodeOrigin;
using tarnwick::MeshFileReport;

// Builds small glTF, GLB and OBJ files as strings, writes them into a temporary folder, imports
// them with AddMeshFileToScene and checks the returned report against the scene nodes it points
// to. The glTF tests share the 64 bytes of SquareBuffer, whose offsets and bounds are repeated by
// hand in the JSON, so the two must change together. Report entries hold pointers to scene nodes,
// so each report is checked before the scene is next cleared. Extras that cannot be read are
// expected to cost a node its entity or patch, never its mesh.
constexpr double kEpsilon = 1e-6;

// Four corners of a square and two triangles of it, each in a primitive of
// its own: 48 bytes of positions, then two index triples padded to 8 bytes.
std::string SquareBuffer() {
  // The accessor's "min" and "max" in the JSON, [0,0,0] and [64,64,0], are the bounds of these
  // corners and must follow them.
  const float corners[12] = {0, 0, 0, 64, 0, 0, 64, 64, 0, 0, 64, 0};
  // The fourth and eighth values are padding: the triples start at bytes 48 and 48 + 4 * 2 = 56,
  // and accessors with a count of 3 stop before the padding.
  const std::uint16_t indices[8] = {0, 1, 2, 0, 0, 2, 3, 0};
  // 12 * 4 + 8 * 2 = 64 bytes, the "byteLength" that the JSON gives its buffer.
  std::string bytes(sizeof corners + sizeof indices, '\0');
  std::memcpy(bytes.data(), corners, sizeof corners);
  std::memcpy(bytes.data() + sizeof corners, indices, sizeof indices);
  return bytes;
}

// Point i is [i * 16, 0, 8, 0.5, i], so no two points are equal and a reader that changed their
// order would show. Grid(9) fills a 3 by 3 patch and ends in [128,0,8,0.5,8]; Grid(8) is one point
// short of it.
std::string Grid(int points) {
  std::string text = "[";
  for (int i = 0; i < points; ++i) {
    // JSON allows no comma after the last element, so each point but the first brings its own in
    // front.
    text += std::string(i > 0 ? "," : "") + "[" + std::to_string(i * 16) + ",0,8,0.5," +
            std::to_string(i) + "]";
  }
  return text + "]";
}

// A level as the import writes it, with four nodes whose extras cannot be
// read: a world holding a brush of two materials, a patch and a broken
// patch; a turned point entity at the map's (-608, 2048, -976), which glTF's
// +Y up holds as (-608, -976, -2048); three broken nodes at the top; a
// patch that is an entity of its own.
std::string LevelJson(bool ours, const std::string& bufferUri) {
  const std::string patch = R"({"texture":"base/curve","rows":3,"columns":3,"rowSteps":2,)"
                            R"("columnSteps":4,"tolerance":0.5,"points":)" +
                            Grid(9) + "}";
  // The steps and the tolerance are left out here as well, yet the problem the test expects is the
  // number of points alone.
  const std::string shortPatch =
      R"({"texture":"base/curve","rows":3,"columns":3,"points":)" + Grid(8) + "}";
  // Nodes, meshes, materials and accessors refer to each other by their place in the arrays, so a
  // node put in the middle shifts every later number in "children". Node 0 is the root, 1 the
  // world with 2 to 4 below it, 5 the point entity, 6 to 8 the broken ones and 9 the door. With an
  // empty bufferUri the buffer has no "uri", which in a .glb means the binary chunk.
  return std::string(R"({"asset":{"version":"2.0")") +
         (ours ? R"(,"extras":{"writtenBy":"tarnwick"})" : "") + R"(},"scene":0,)" +
         R"("scenes":[{"nodes":[0]}],"nodes":[)" + R"({"name":"level","children":[1,5,6,7,8,9]},)" +
         R"({"name":"worldspawn","children":[2,3,4],)" +
         R"("extras":{"message":"hi","classname":"worldspawn"}},)" +
         R"({"name":"brush_0","mesh":0},)" +
         R"({"name":"worldspawn_0_patch_0","mesh":1,"extras":{"patch":)" + patch + "}}," +
         R"({"name":"worldspawn_0_patch_1","mesh":1,"extras":{"patch":)" + shortPatch + "}}," +
         R"({"name":"info_player_start","matrix":[0,0,1,0,0,1,0,0,-1,0,0,0,-608,-976,-2048,1],)" +
         R"("extras":{"classname":"info_player_start","angle":90,"origin":"-608 2048 -976"}},)" +
         R"({"name":"empty_classname","mesh":1,"extras":{"classname":""}},)" +
         R"({"name":"no_classname","mesh":1,"extras":{"targetname":"t1"}},)" +
         R"({"name":"list_value","mesh":1,"extras":{"classname":"light","light":[300]}},)" +
         R"({"name":"door_patch","mesh":1,"extras":{"classname":"func_door","patch":)" + patch +
         "}}]," +
         R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1,"material":0},)" +
         R"({"attributes":{"POSITION":0},"indices":2,"material":1}]},)" +
         R"({"primitives":[{"attributes":{"POSITION":0},"indices":1,"material":1}]}],)" +
         R"("materials":[{"name":"common/caulk"},{"name":"base/wall"}],)" +
         R"("accessors":[{"bufferView":0,"componentType":5126,"count":4,"type":"VEC3",)" +
         R"("min":[0,0,0],"max":[64,64,0]},)" +
         R"({"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"},)" +
         R"({"bufferView":2,"componentType":5123,"count":3,"type":"SCALAR"}],)" +
         R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":48},)" +
         R"({"buffer":0,"byteOffset":48,"byteLength":6},)" +
         R"({"buffer":0,"byteOffset":56,"byteLength":6}],)" + R"("buffers":[{"byteLength":64)" +
         (bufferUri.empty() ? "" : R"(,"uri":")" + bufferUri + "\"") + "}]}";
}

// Copies the value's bytes as they lie in memory. A .glb wants them little-endian, so this relies
// on a little-endian host.
void Put(std::string& out, std::uint32_t v) {
  out.append(reinterpret_cast<const char*>(&v), 4);
}

// A .glb: its JSON chunk, then its binary chunk, each padded to 4 bytes.
std::string Glb(std::string json, std::string bin) {
  while (json.size() % 4 != 0) json += ' ';
  while (bin.size() % 4 != 0) bin += '\0';
  std::string out = "glTF";
  Put(out, 2);
  // The whole length counts the 12-byte file header and an 8-byte header for each of the two
  // chunks. It is taken after the padding loops, because chunk lengths include the padding.
  Put(out, static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
  Put(out, static_cast<std::uint32_t>(json.size()));
  out += "JSON" + json;
  Put(out, static_cast<std::uint32_t>(bin.size()));
  // The chunk type is four bytes, "BIN" and a zero. The zero is added as a string of its own
  // because a literal appended as a C string would end before it.
  return out + "BIN" + std::string(1, '\0') + bin;
}

// Gives each test an empty scene and a folder of its own, so that neither nodes nor files of one
// test reach another.
class FileEntities : public testing::Test {
 protected:
  void SetUp() override {
    core::ClearScene();
    char pattern[] = "/tmp/tarnwick-entities-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array and
    // is read only afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    core::ClearScene();
    fs::remove_all(dir_);
  }

  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = (dir_ / name).string();
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before the importer opens it.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Returns the first node with the name, so names must be unique within a report. A missing name
  // fails the test without stopping it, and the caller goes on with an empty entry.
  static const FileNodeOrigin& Named(const MeshFileReport& report, const std::string& name) {
    for (const FileNodeOrigin& node : report.nodes) {
      if (node.node->GetNodeName() == name) return node;
    }
    // Static, because the function returns a reference that must outlive the call.
    static const FileNodeOrigin none;
    ADD_FAILURE() << "no scene node " << name;
    return none;
  }

  fs::path dir_;
};

TEST_F(FileEntities, GltfNodeExtrasGiveEntitiesPatchesAndFaceMaterials) {
  // Both .gltf files name this file by a relative "uri", so it must lie beside them before they
  // are read; the .glb carries the same bytes inside.
  Write("level.bin", SquareBuffer());
  const struct {
    const char* name;
    std::string bytes;
    bool ours;
    double scale;
  } files[] = {
      {"level.gltf", LevelJson(true, "level.bin"), true, 1},
      {"level.glb", Glb(LevelJson(true, ""), SquareBuffer()), true, 1},
      // A modeller may give any glTF entity keys: they count there too.
      {"theirs.gltf", LevelJson(false, "level.bin"), false, 2},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    // The files hold nodes of the same names, so each pass starts from an empty scene.
    core::ClearScene();
    tarnwick::MeshReadOptions options;
    options.scale = file.scale;
    const MeshFileReport report =
        tarnwick::AddMeshFileToScene(Write(file.name, file.bytes), options);
    EXPECT_EQ(report.writtenByTarnwick, file.ours);

    // Only the nodes with a readable "classname" count: worldspawn, info_player_start and
    // door_patch, in the order of the file's nodes. The size is asserted first because the lines
    // below index the list.
    ASSERT_EQ(report.entities.size(), 3u);
    const tarnwick::FileEntity& world = report.entities[0];
    const tarnwick::FileEntity& start = report.entities[1];
    EXPECT_EQ(world.node, "worldspawn");
    EXPECT_EQ(world.keys, (decltype(world.keys){{"classname", "worldspawn"}, {"message", "hi"}}));
    // The world has no mesh on its own node but has mesh nodes below it, which is enough to make
    // it no point entity.
    EXPECT_FALSE(world.point);
    // The number 90 in the JSON comes back as the text "90". The "origin" key keeps its text even
    // in the pass with scale 2; only start.origin below is scaled.
    EXPECT_EQ(start.keys, (decltype(start.keys){{"classname", "info_player_start"},
                                                {"angle", "90"},
                                                {"origin", "-608 2048 -976"}}));
    EXPECT_TRUE(start.point);
    // The file's matrix ends in (-608, -976, -2048). Turned back to +Z up, (x, y, z) becomes (x,
    // -z, y), which gives these numbers; scale 2 makes them (-1216, 4096, -1952).
    const double expected[3] = {-608, 2048, -976};
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(start.origin[size_t(i)], file.scale * expected[i], kEpsilon);

    // Every mesh node: the world's belong to it, whatever their extras; the
    // broken ones at the top to no entity.
    ASSERT_EQ(report.nodes.size(), 7u);
    // The seven are the three below worldspawn, the three broken ones and door_patch. The root,
    // worldspawn and info_player_start have no mesh and so are not listed.
    const FileNodeOrigin& brush = Named(report, "brush_0");
    EXPECT_EQ(brush.entity, 0);
    EXPECT_FALSE(brush.patch.has_value());
    const FileNodeOrigin& curve = Named(report, "worldspawn_0_patch_0");
    EXPECT_EQ(curve.entity, 0);
    ASSERT_TRUE(curve.patch.has_value());
    EXPECT_EQ(curve.patch->texture, "base/curve");
    EXPECT_EQ(curve.patch->rows, 3);
    EXPECT_EQ(curve.patch->columns, 3);
    EXPECT_EQ(curve.patch->rowSteps, 2);
    EXPECT_EQ(curve.patch->columnSteps, 4);
    EXPECT_DOUBLE_EQ(curve.patch->tolerance, 0.5);
    ASSERT_EQ(curve.patch->points.size(), 9u);
    // The last of the nine points, from i = 8: 8 * 16 = 128 first and 8 last, so all five numbers
    // must have kept their places.
    EXPECT_EQ(curve.patch->points[8], (std::array<double, 5>{128, 0, 8, 0.5, 8}));
    // A patch that cannot be read loses its grid but not its owner, which comes from the parent
    // node.
    EXPECT_EQ(Named(report, "worldspawn_0_patch_1").entity, 0);
    EXPECT_FALSE(Named(report, "worldspawn_0_patch_1").patch.has_value());
    // An entity of -1 means none; 0 would be the world, the first in report.entities.
    for (const char* plain : {"empty_classname", "no_classname", "list_value"}) {
      EXPECT_EQ(Named(report, plain).entity, -1) << plain;
    }
    // Keys and a grid on one node: the keys its entity, the grid its patch.
    EXPECT_EQ(report.entities[2].keys, (decltype(start.keys){{"classname", "func_door"}}));
    // Here the mesh hangs on the entity's own node, and that too makes it no point entity.
    EXPECT_FALSE(report.entities[2].point);
    EXPECT_EQ(Named(report, "door_patch").entity, 2);
    EXPECT_TRUE(Named(report, "door_patch").patch.has_value());

    EXPECT_EQ(report.unreadableExtras, 4);
    // In the order of the file's nodes, since the loop below compares place by place.
    const char* told[] = {
        "node 'worldspawn_0_patch_1': its patch of 3 by 3 has 8 points, not 9",
        "node 'empty_classname': its \"classname\" is empty",
        "node 'no_classname': its extras have keys but no \"classname\"",
        "node 'list_value': its key \"light\" is neither text nor a number",
    };
    ASSERT_EQ(report.extrasProblems.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(report.extrasProblems[i], std::string(told[i]) + "; read as a plain mesh");
    }

    // The brush's two primitives: a slot each, named as the file's materials.
    auto* mesh = static_cast<cmesh*>(brush.node);
    ASSERT_EQ(mesh->GetNodeType(), NodeTypeMesh);
    // Two primitives of one triangle each become one mesh of two faces; which primitive a face
    // came from survives only in its material number.
    ASSERT_EQ(mesh->numFaces, 2);
    EXPECT_EQ(mesh->GetFace(0).material, 0);
    EXPECT_EQ(mesh->GetFace(1).material, 1);
    ASSERT_NE(mesh->GetMaterialSlot(0), nullptr);
    ASSERT_NE(mesh->GetMaterialSlot(1), nullptr);
    EXPECT_STREQ(mesh->GetMaterialSlot(0)->GetName(), "common/caulk");
    EXPECT_STREQ(mesh->GetMaterialSlot(1)->GetName(), "base/wall");
    EXPECT_EQ(mesh->GetMaterial(), nullptr) << "untextured, as the node's own material always was";
  }
}

// Each case breaks one rule of a patch and expects its exact message. The first two and the last
// have no points at all, so they also show that shape and texture are judged before the points are
// counted. The third has all nine points, so that the null is the only thing wrong; "point 5"
// counts from 1.
TEST_F(FileEntities, GridsOfTheWrongShapeOrNumbersAreReadAsPlainMeshes) {
  Write("level.bin", SquareBuffer());
  const struct {
    const char* patch;
    const char* told;
  } cases[] = {
      {R"({"texture":"t","rows":4,"columns":3,"points":[]})",
       "its patch of 4 by 3 is not odd by odd and at least 3 by 3"},
      {R"({"texture":"t","rows":1,"columns":3,"points":[]})",
       "its patch of 1 by 3 is not odd by odd and at least 3 by 3"},
      {R"({"texture":"t","rows":3,"columns":3,"points":[[0,0,0,0,0],[0,0,0,0,0],[0,0,0,0,0],)"
       R"([0,0,0,0,0],[0,0,null,0,0],[0,0,0,0,0],[0,0,0,0,0],[0,0,0,0,0],[0,0,0,0,0]]})",
       "its patch's point 5 is not five finite numbers"},
      {R"({"rows":3,"columns":3,"points":[]})", "its patch has no texture"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.patch);
    core::ClearScene();
    // No "writtenBy" stands in the asset, so a patch is read, and its problems told, whoever wrote
    // the file.
    const std::string json =
        std::string(R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)") +
        R"("nodes":[{"name":"curve","mesh":0,"extras":{"patch":)" + c.patch + "}}]," +
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],)" +
        R"("accessors":[{"bufferView":0,"componentType":5126,"count":4,"type":"VEC3",)" +
        R"("min":[0,0,0],"max":[64,64,0]},)" +
        R"({"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}],)" +
        R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":48},)" +
        R"({"buffer":0,"byteOffset":48,"byteLength":6}],)" +
        R"("buffers":[{"byteLength":64,"uri":"level.bin"}]})";
    // Each pass writes over the same curve.gltf, which opening the stream empties first.
    const MeshFileReport report = tarnwick::AddMeshFileToScene(Write("curve.gltf", json));
    ASSERT_EQ(report.nodes.size(), 1u);
    EXPECT_FALSE(report.nodes[0].patch.has_value());
    EXPECT_EQ(report.unreadableExtras, 1);
    ASSERT_EQ(report.extrasProblems.size(), 1u);
    EXPECT_EQ(report.extrasProblems[0],
              "node 'curve': " + std::string(c.told) + "; read as a plain mesh");
  }
}

// Our OBJ names each object for its entity: "classname_N_k", or
// "classname_N_patch_k" for a patch; the world's brushes are named
// otherwise. Only a file whose first line is ours is read so.
TEST_F(FileEntities, ObjObjectNamesOfOursGiveEntitiesInTheMapsOrder) {
  Write("level.mtl", "newmtl common/caulk\nKd 1 1 1\n\nnewmtl base/wall\nKd 1 1 1\n");
  // The door stands before the world's patch on purpose: the order of entities expected below is
  // not the order of the objects here.
  const std::string body =
      "mtllib level.mtl\n"
      "v 0 0 0\nv 64 0 0\nv 64 64 0\nv 0 64 0\n"
      "o func_door_3_0\nusemtl common/caulk\nf 1 2 3\nusemtl base/wall\nf 1 3 4\n"
      "o worldspawn_0_patch_1\nusemtl base/wall\nf 1 2 3\n"
      "o brush_2\nusemtl base/wall\nf 1 3 4\n";
  {
    const MeshFileReport report =
        tarnwick::AddMeshFileToScene(Write("level.obj", "# written by tarnwick\n\n" + body));
    EXPECT_TRUE(report.writtenByTarnwick);
    // Three objects make two entities, because brush_2 names none of its own and joins the world.
    ASSERT_EQ(report.entities.size(), 2u);
    EXPECT_EQ(report.entities[0].mapNumber, 0);
    EXPECT_EQ(report.entities[0].keys,
              (decltype(report.entities[0].keys){{"classname", "worldspawn"}}));
    // The map's number 3 is kept apart from the place in the list, which is 1. FileNodeOrigin's
    // entity is that place, as the door's below shows.
    EXPECT_EQ(report.entities[1].mapNumber, 3);
    EXPECT_EQ(report.entities[1].keys,
              (decltype(report.entities[1].keys){{"classname", "func_door"}}));
    ASSERT_EQ(report.nodes.size(), 3u);
    const FileNodeOrigin& door = Named(report, "func_door_3_0");
    EXPECT_EQ(door.entity, 1);
    EXPECT_FALSE(door.patchWithoutGrid);
    const FileNodeOrigin& patch = Named(report, "worldspawn_0_patch_1");
    EXPECT_EQ(patch.entity, 0);
    // An OBJ's object name can say that the mesh was a patch but brings no grid, hence the flag
    // without a patch.
    EXPECT_TRUE(patch.patchWithoutGrid);
    EXPECT_FALSE(patch.patch.has_value());
    EXPECT_EQ(Named(report, "brush_2").entity, 0);

    // The door's two usemtl groups: a slot each.
    auto* mesh = static_cast<cmesh*>(door.node);
    ASSERT_EQ(mesh->numFaces, 2);
    EXPECT_EQ(mesh->GetFace(0).material, 0);
    EXPECT_EQ(mesh->GetFace(1).material, 1);
    ASSERT_NE(mesh->GetMaterialSlot(1), nullptr);
    EXPECT_STREQ(mesh->GetMaterialSlot(1)->GetName(), "base/wall");
  }
  core::ClearScene();
  {
    // The same objects under another first line: the meshes are still read, but their names mean
    // nothing.
    const MeshFileReport report =
        tarnwick::AddMeshFileToScene(Write("theirs.obj", "# made by hand\n\n" + body));
    EXPECT_FALSE(report.writtenByTarnwick);
    EXPECT_TRUE(report.entities.empty());
    ASSERT_EQ(report.nodes.size(), 3u);
    for (const FileNodeOrigin& node : report.nodes) {
      EXPECT_EQ(node.entity, -1);
      EXPECT_FALSE(node.patchWithoutGrid);
    }
  }
}

// Without an object of entity 0, the world's brushes belong to no entity.
TEST_F(FileEntities, ObjWithoutTheWorldsObjectsLeavesItsBrushesToNone) {
  const MeshFileReport report =
      tarnwick::AddMeshFileToScene(Write("door.obj",
                                         "# written by tarnwick\nv 0 0 0\nv 64 0 0\nv 64 64 0\n"
                                         "o func_door_3_0\nf 1 2 3\no brush_2\nf 1 3 2\n"));
  ASSERT_EQ(report.entities.size(), 1u);
  // The door is entity 3 in the map but the first in the list, so its entity is 0. That is why
  // brush_2 must give -1: a fixed 0 would hand the world's brush to the door.
  EXPECT_EQ(Named(report, "func_door_3_0").entity, 0);
  EXPECT_EQ(Named(report, "brush_2").entity, -1);
}

}  // namespace
