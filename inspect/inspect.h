// What a Radiant .map file or a mesh file holds, told before it is converted.
// A map's facts come from its text alone: entities, brushes, patches and
// textures, the brushes the plugin cannot read and those the map compiler
// drops, and its size; a game folder adds which textures lack a shader or an
// image. A mesh file's facts come from the host scene AddMeshFileToScene
// read it into: its objects, materials and size, and what an export makes of
// each object. Both are written as text and as JSON.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "mesh_reader.h"

namespace tarnwick::inspect {

struct Box {
  std::array<double, 3> min{}, max{};
};

struct Tally {
  std::string name;
  int count = 0;
};

struct LineNote {
  size_t line = 0;  // from 1: a brush's "{"
  std::string why;
};

struct TextureUse {
  std::string name;  // as the map first spells it
  int faces = 0, patches = 0;
  bool noShader = false, noImage = false;  // once checked against a game folder
};

struct MapFacts {
  int entities = 0;  // the world included
  int worldBrushes = 0, entityBrushes = 0, entitiesWithBrushes = 0, patches = 0;
  // The entities but the world: those of no block, and those with brushes or patches.
  std::vector<Tally> pointClasses, brushClasses;  // most first
  std::vector<TextureUse> textures;               // most used first
  std::vector<LineNote> pluginCannotRead, compilerDrops;
  std::vector<std::string> problems;  // of the text, "line N: why"
  // Of the corners of the brushes the compiler keeps and the patches' control points.
  std::optional<Box> bounds;
  bool shadersChecked = false, imagesChecked = false;
};

MapFacts ReadMapFacts(std::string_view text);

// What a game folder offers a map's textures: its shaders (by
// mapprep::TextureKey) with the image each names ("" for none), and its
// image files, as paths inside it in lower case.
struct GameFolder {
  bool shadersRead = false;
  std::map<std::string, std::string> shaderImages;
  std::set<std::string> images;
};
GameFolder GameFolderOf(const std::vector<std::string>& scripts,
                        const std::vector<std::string>& imagePaths, bool shaders);
// The folder's scripts/*.shader (unless `shaders` is false) and its images;
// throws a CommandError when it is no folder.
GameFolder ReadGameFolder(const std::string& dir, bool shaders);
void CheckTextures(const GameFolder& game, MapFacts& facts);

// What the export makes of one object, or of one shell of it that the
// export parts it into.
enum class Outcome { kConvexBrush, kConcave, kOpen, kFewPlanes, kNoFaces, kPatch };
struct Foresight {
  Outcome outcome = Outcome::kNoFaces;
  size_t planes = 0;        // of the convex brush
  int facePrisms = 0;       // concave or open: one brush per triangle
  int splitPieces = 0;      // concave: the convex pieces --split-concave cuts
  std::string splitWhyNot;  // concave: why it cannot be cut, when it cannot
};

struct ObjectFacts {
  std::string name;
  bool skin = false;
  int triangles = 0;
  std::string texture;  // the name a map would give it, if any
  std::vector<Foresight> parts;
};

struct MeshFacts {
  std::vector<ObjectFacts> objects;
  std::vector<std::pair<std::string, std::string>> materials;  // name, image path or ""
  std::optional<Box> bounds;
  std::optional<double> medianEdge;
  std::string scaleAdvice;
  std::vector<std::string> warnings;
  bool writtenByTarnwick = false;
  size_t leastPlanes = 5;  // a brush's, as the export takes the file
};

// The scene after AddMeshFileToScene gave `report`; the scene is changed as
// the export's preparation changes it (its shells parted).
MeshFacts MeshFactsOfScene(const MeshFileReport& report);

std::string MapText(std::string_view file, const MapFacts& facts);
std::string MeshText(std::string_view file, const MeshFacts& facts);
nlohmann::ordered_json MapJson(std::string_view file, const MapFacts& facts);
nlohmann::ordered_json MeshJson(std::string_view file, const MeshFacts& facts);

}  // namespace tarnwick::inspect
