// The way back from a mesh file to a whole map: the entities a file carries
// each exported in a plugin run of their own; the patches whose meshes are
// still what their grids make written back as patches; the point entities
// with their keys; and the whole assembled in Radiant's layout.
#pragma once

#include <array>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "file_entities.h"
#include "map_model.h"

namespace tarnwick {

struct WholeExportCounts {
  int brushEntities = 0;  // entities besides the world that kept a mesh
  int pointEntities = 0;
  int patches = 0;        // written back as patches
  int editedPatches = 0;  // whose meshes no longer match their grids: brushes
  int gridless = 0;       // patch meshes without a grid (OBJ): brushes
  int keysMended = 0;     // keys or values made readable
  int keysDropped = 0;    // keys without a name
};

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
