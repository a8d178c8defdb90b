// Writing the host's scene to a mesh file, as the modeller's own exporters
// do: one object per mesh or skin node, wound counter-clockwise as the files
// expect, with the host's vertex normals, and every scene material with its
// image as the diffuse texture. Formats that fix their up axis get the map's
// +Z-up frame turned to theirs. The plain formats (OBJ, PLY, STL) are written
// by our own writers (plain_writers.h), glTF through assimp's exporter.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "written_scene.h"

namespace tarnwick {

struct OutputFormat {
  const char* extension;  // lower case, with the dot
  const char* assimpId;   // the id assimp's exporter knows the format by; null: ours writes it
  bool yUp;               // the format is +Y up by definition
};

// The format that the file name's extension (in any letter case) picks, or
// null when there is none for it.
const OutputFormat* OutputFormatOf(const std::string& path);
// ".obj, .gltf, ..." for messages and the help.
std::string OutputExtensions();

struct WrittenCounts {
  int objects = 0;
  int materials = 0;  // the scene's own, not the stand-in for meshes without one
};

// Writes every node of the scene that has faces, and every material, to path.
// A node without a name is called unnamedPrefix followed by its number among
// the objects written. A material's image is named by its path relative to
// path's folder, so that the file and the images can move together; an
// image path that cannot be made relative stays absolute. Every file is
// written beside its target under a temporary name and renamed into place
// only when all were written: a failure leaves what was there as it was.
// Throws a CommandError naming the file when it cannot be written, and a
// usage error when a file to write is one of inputs.
// The map's entities, for the formats that keep them (glTF): which entity
// each node belongs to, and the extras of a node's own.
struct SceneEntities {
  std::vector<WrittenEntity> entities;
  std::map<const cnode*, int> entityOf;
  std::map<const cnode*, std::string> extras;  // JSON objects
  // Materials that no face written shows are left out (their faces were).
  bool onlyUsedMaterials = false;
};

WrittenCounts WriteSceneFile(const std::string& path, const OutputFormat& format,
                             std::string_view unnamedPrefix, const std::vector<std::string>& inputs,
                             const SceneEntities* entities = nullptr);

}  // namespace tarnwick
