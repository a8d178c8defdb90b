// The way back from a mesh file to a whole map: a mesh of many closed shells
// (brushes the import merged, a modeller's joined objects) parted into a
// mesh per shell; the entities a file carries each exported in a plugin run
// of their own; the patches whose meshes are still what their grids make
// written back as patches; the point entities with their keys; and the
// whole assembled in Radiant's layout.
#pragma once

#include <array>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "file_entities.h"
#include "map_model.h"

namespace tarnwick {

struct ShellCounts {
  int meshesParted = 0;  // meshes of more than one shell
  int shells = 0;        // the meshes they became, the open rest of each included
  int fitted = 0;        // convex shells fitted to the plugin's float test
};

// Replaces each mesh of the scene that holds several closed shells by a mesh
// per closed shell (the faces of no closed shell kept together as one more
// mesh), each keeping its faces' materials and texture coordinates and its
// place among the origins. A convex shell that the plugin's single-precision
// test would turn down (a map's slanted faces read back in floats) is
// fitted to it, as convex pieces are, its corners keeping their texture
// coordinates. The plugin's frame (ForeseeKeptPositions) must be set.
// `imported`: the file is one the import wrote, whose brushes' corners meet
// only within its float steps and its merged corners.
ShellCounts PartSceneShells(std::vector<FileNodeOrigin>& origins, bool imported);

struct WholeExportCounts {
  int brushEntities = 0;  // entities besides the world that kept a mesh
  int pointEntities = 0;
  int patches = 0;        // written back as patches
  int editedPatches = 0;  // whose meshes no longer match their grids: brushes
  int gridless = 0;       // patch meshes without a grid (OBJ): brushes
  int keysMended = 0;     // keys or values made readable
  int keysDropped = 0;    // keys without a name
};

// Moves every mesh of the scene by -by, as the plugin's export moves them
// by the scene's centre: a whole map's entities, exported one at a time,
// must all be moved by the one centre.
void MoveScene(const std::array<float, 3>& by);

// The patches of the file whose meshes are still what their grids make, each
// with its entity (into the file's entities, -1 for none), their meshes
// taken out of the scene; the others stay meshes and become brushes. The
// grids, which are the file's, are scaled by the run's `scale` and moved by
// -`shift`, as the meshes were read and then moved.
struct PatchesBack {
  std::vector<std::pair<int, mapprep::PatchBlock>> blocks;
  int edited = 0;    // whose meshes no longer match their grids
  int gridless = 0;  // patch meshes the file carries no grid for (OBJ)
};
PatchesBack TakeBackPatches(const std::vector<FileNodeOrigin>& origins,
                            const std::array<float, 3>& shift, double scale);

// Exports the scene as it stands (the plugin keeping positions) into the
// file at the path; throws a CommandError when it fails.
using SceneExport = std::function<void(const std::string& path)>;

// Writes the scene as the whole map of the file's entities into `path`: the
// meshes of each entity (the world's, and those of no entity) in an export
// of their own, with the patches taken back. The entities' origins (placed
// and scaled as the meshes were read) are moved by -`shift` as the meshes
// were. The scene keeps its nodes.
WholeExportCounts ExportWholeMap(const std::vector<FileEntity>& entities,
                                 const std::vector<FileNodeOrigin>& origins,
                                 const PatchesBack& patches, const std::array<float, 3>& shift,
                                 const SceneExport& run, const std::string& path);

}  // namespace tarnwick
