// Reading mesh files with assimp into the host's scene, as the modeller's own
// importers do: one mesh node (a skin node when bones weigh on it) per node
// and mesh instance, placed where the file places it, turned into the map's
// +Z-up frame and the host's clockwise winding, with its diffuse texture.
#pragma once

#include <string>
#include <vector>

namespace tarnwick {

struct SceneCounts {
  int meshes = 0;
  int skins = 0;
  int materials = 0;

  SceneCounts& operator+=(const SceneCounts& other) {
    meshes += other.meshes;
    skins += other.skins;
    materials += other.materials;
    return *this;
  }
};

// What reading one file did, for the command to tell the user.
struct MeshFileReport {
  SceneCounts counts;
  std::vector<std::string> warnings;  // something was left out, the export goes on
  std::vector<std::string> details;   // what was read, for -v
};

// Adds every triangle mesh of the file to the scene. Throws a CommandError
// naming the file when it cannot be read or assimp cannot make sense of it.
MeshFileReport AddMeshFileToScene(const std::string& path);

}  // namespace tarnwick
