// The scenes and maps that the Linux and the Windows builds of the plugin must
// turn into the same bytes: each build runs these cases through the plugin's
// entry points and writes what came out into a folder, and the Linux side
// compares the two folders file by file.
#pragma once

#include <string>
#include <vector>

#include "core.h"

namespace identity {

// The plugin objects as a host receives them from LibClassDesc.
struct PluginObjects {
  cexportplugin* exporter = nullptr;
  cimportplugin* importer = nullptr;
  int (*setTextureMapping)(int) = nullptr;  // LibSetTextureMapping
};

// The files that WriteOutputs writes, in order: the .map files exported from
// a convex and a concave scene, and the meshes that importing each of them,
// and one real map, gave; then the real map imported with texture mapping
// (every texture as 64 x 64), its texture vertices and material ids too.
std::vector<std::string> OutputNames();

// The real map of the cases, below the shared real data folder.
std::string RealMapName();

// Runs every case on an emptied scene and writes its output into folder
// (which must exist; paths are joined with '/'). realMap is the path of the
// real map as the plugin should open it. Every yes/no question is to be
// answered Yes. An empty string when all went well, otherwise what failed.
std::string WriteOutputs(const PluginObjects& plugin, const std::string& folder,
                         const std::string& realMap);

// Every node of the scene, vertex for vertex and face for face, each float as
// the hexadecimal of its bits, so that equal text means equal meshes.
std::string SceneDump();
// The same with each mesh's texture vertices, and each face's texture vertex
// indices and the name of the material its id names.
std::string MappedSceneDump();

}  // namespace identity
