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

  // Many files at once: import of several maps (or into a folder), export
  // --each; one output per input in the folder `output`, `jobs` at a time
  // (0: as many as the machine has processors), each in a process of its own.
  bool batch = false;
  bool each = false;   // export --each
  std::string format;  // import into a folder: the extension of the outputs
  int jobs = 0;

  // The picture: of the file (preview) or of what import and export wrote
  // (--preview PATH), from `view` ("" the three-quarter view) at width x height.
  std::string preview;
  std::string view;
  int width = 1280, height = 720;

  bool json = false;  // info: for scripts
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
// Draws a map or a mesh file into a PNG picture.
int RunPreview(const CommandLine& line);
// Tells what each map or mesh file holds.
int RunInfo(const CommandLine& line);
// Runs import or export once for each input, each in a process of its own,
// writing into the folder line.output; the exit status is 1 when any failed.
int RunBatch(const CommandLine& line, const std::vector<std::string>& args);

}  // namespace tarnwick
