// Reading mesh files with assimp into the host's scene, as the modeller's own
// importers do: one mesh node (a skin node when bones weigh on any of its
// meshes) per file node, holding the faces of all that node's meshes in order
// with the first one's material, each face in the material slot of its own
// file material, placed where the file places it, scaled as asked, turned into
// the map's +Z-up frame and the host's clockwise winding. Faces no editor
// could read are left out and counted; a vertex that is no finite point
// refuses the file. What the file says of a map's entities and patches comes
// with it (file_entities.h).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "file_entities.h"

namespace tarnwick {

struct SceneCounts {
  int meshes = 0;
  int skins = 0;
  int materials = 0;
  int degenerateFaces = 0;  // left out: too thin to carry a plane
  int emptyNodes = 0;       // meshes and skins left without a face by that

  SceneCounts& operator+=(const SceneCounts& other) {
    meshes += other.meshes;
    skins += other.skins;
    materials += other.materials;
    degenerateFaces += other.degenerateFaces;
    emptyNodes += other.emptyNodes;
    return *this;
  }
};

// A face left out as too thin at the run's scale that a larger scale would
// keep: its corners as placed, and the least factor of that scale at which
// it carries a plane.
struct ThinFace {
  std::array<std::array<float, 3>, 3> corners;
  double carriesAt = 1;
};

struct MeshReadOptions {
  double scale = 1.0;  // applied to the placed points, after the file's own units
};

// What reading one file did, for the command to tell the user.
struct MeshFileReport {
  SceneCounts counts;
  std::vector<std::string> warnings;  // something was left out, the export goes on
  std::vector<std::string> details;   // what was read, for -v
  // Every file the reading opened: the mesh file, its companions that assimp
  // read (an OBJ's MTL, a glTF's .bin) and the texture images loaded.
  std::vector<std::string> filesRead;
  std::vector<ThinFace> thinFaces;  // of the faces left out, those some scale keeps

  // A glTF whose asset our import marked, an OBJ whose first line is ours.
  bool writtenByTarnwick = false;
  // The entities of a glTF's node extras, in the file's order (each node
  // before its children); those an OBJ of ours names, in the map's order.
  std::vector<FileEntity> entities;
  std::vector<FileNodeOrigin> nodes;  // every scene node the file made, in the scene's order
  // Nodes whose extras could not be read, read as plain meshes (as
  // belonging to their parents' entity), and the first of them in words.
  int unreadableExtras = 0;
  std::vector<std::string> extrasProblems;
};

// Adds every triangle mesh of the file to the scene. Throws a CommandError
// naming the file when it cannot be read, assimp cannot make sense of it, or
// a mesh has a vertex that is no finite point (naming the mesh too).
MeshFileReport AddMeshFileToScene(const std::string& path, const MeshReadOptions& options = {});

}  // namespace tarnwick
