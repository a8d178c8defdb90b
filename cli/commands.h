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
  bool verbose = false;
};

// Lists the plugin library's classes.
int RunPlugins(const CommandLine& line);
// Exports the input meshes into one .map file.
int RunExport(const CommandLine& line);
// Exports each bundled sample mesh to out/<name>.map.
int RunSamples(const CommandLine& line);

}  // namespace tarnwick
