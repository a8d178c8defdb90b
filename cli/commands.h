// The commands of tarnwick, each given the parsed command line and returning
// the exit status; failures a user can cause are thrown as CommandErrors.
#pragma once

#include <string>
#include <vector>

namespace tarnwick {

struct CommandLine {
  std::string command;  // empty: export the bundled samples
  std::vector<std::string> inputs;
  std::string output;
  std::string plugin;  // empty: the library beside the program
  bool noConvexWarnings = false;
  bool splitConcave = false;  // export: concave meshes cut into convex brushes
  bool verbose = false;
  bool quiet = false;  // -q: errors only
  // import: the game folder of the shader scripts and images, when given.
  bool gameDirGiven = false;
  std::string gameDir;
  bool noShaders = false;  // import: answer no to reloading the shaders
  // export: the meshes' points are multiplied by it before the plugin sees
  // them; import: the meshes the plugin made, before they are written.
  double scale = 1.0;
  // What the memory cap was set to, for the message when it runs out; 0: none.
  unsigned long long memoryCap = 0;
  // import: the plugin's plain result, without texture coordinates.
  bool noTextureMapping = false;
  // import: the farthest a patch's triangles may lie from its surface.
  double patchTolerance = 1.0;
  // import: faces the game never draws (nodraw shaders, tool textures) left out.
  bool drawnOnly = false;
  // export: the meshes written where the files place them, not centred (a
  // file the import wrote always is).
  bool keepPosition = false;
  // export: every brush a brush primitive, whose texture matrix holds any
  // mapping of a face's texture coordinates.
  bool brushPrimitives = false;
  // export: today's plane lines, without each face's texture and alignment.
  bool noFaceTextures = false;
};

// Lists the plugin library's classes.
int RunPlugins(const CommandLine& line);
// Exports the input meshes into one .map file.
int RunExport(const CommandLine& line);
// Imports the brushes of one .map file and writes them as a mesh file.
int RunImport(const CommandLine& line);
// Exports each bundled sample mesh to out/<name>.map and imports the bundled
// room to out/room.obj.
int RunSamples(const CommandLine& line);

}  // namespace tarnwick
