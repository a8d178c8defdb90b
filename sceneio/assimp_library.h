// The part of scene I/O that needs assimp, reading every mesh format and
// writing glTF, built as a library of its own (libtarnwick_assimp.so, beside
// the program) and loaded on first use. Linked into the command, assimp and
// the libraries it pulls in cost every run about 3 ms of loading and
// relocation before main, while importing a map to OBJ, PLY or STL uses none
// of it.
#pragma once

#include <string>
#include <vector>

#include "mesh_reader.h"
#include "written_scene.h"

namespace tarnwick {

struct AssimpLibrary {
  // AddMeshFileToScene (mesh_reader.h).
  MeshFileReport (*addMeshFile)(const std::string& path, const MeshReadOptions& options);
  // Writes scene to path through assimp's exporter of that id (as
  // WriteSceneFile does), staging every file it writes.
  void (*writeScene)(const std::string& path, const char* assimpId, bool yUp,
                     const WrittenScene& scene, const std::vector<std::string>& inputs);
};

constexpr const char* kAssimpLibraryFile = "libtarnwick_assimp.so";

// The library's functions, loaded from beside the running program on the
// first call. Throws a CommandError when the library cannot be loaded.
const AssimpLibrary& TheAssimpLibrary();

// In the library itself: the two functions behind the table.
MeshFileReport AddMeshFileWithAssimp(const std::string& path, const MeshReadOptions& options);
void WriteSceneWithAssimp(const std::string& path, const char* assimpId, bool yUp,
                          const WrittenScene& scene, const std::vector<std::string>& inputs);

}  // namespace tarnwick

// The library's one exported entry point.
extern "C" const tarnwick::AssimpLibrary* TarnwickAssimpLibrary();
