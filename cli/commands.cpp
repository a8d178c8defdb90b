// The plugins, export and sample commands; see commands.h.
#include "commands.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "command_error.h"
#include "core_host.h"
#include "dialogs.h"
#include "mesh_reader.h"
#include "plugin_host.h"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

void Print(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

std::string Counted(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string PluginPath(const CommandLine& line) {
  return line.plugin.empty() ? DefaultPluginPath() : line.plugin;
}

std::string Reason(int error) {
  return std::generic_category().message(error);
}

// Export only says that it failed. Find out why if the file system can tell:
// the folder, the file itself, or the error the plugin's last write left.
std::string WhyNotWritten(const std::string& output, int exportError) {
  fs::path folder = fs::path(output).parent_path();
  if (folder.empty()) folder = ".";
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) return Reason(errno);
  if (!S_ISDIR(info.st_mode)) return Reason(ENOTDIR);
  if (stat(output.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return Reason(EISDIR);
    if (access(output.c_str(), W_OK) != 0) return Reason(errno);
  } else if (access(folder.c_str(), W_OK | X_OK) != 0) {
    return Reason(errno);
  }
  switch (exportError) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EIO:
    case EROFS:
      return Reason(exportError);
    default:
      return "";
  }
}

// Reads every input into a fresh scene and has the plugin write it to output.
SceneCounts ExportFiles(const PluginLibrary& library, HostDialogs& dialogs,
                        const std::vector<std::string>& inputs, const std::string& output,
                        bool verbose) {
  cexportplugin& exporter = library.Exporter();
  core::ClearScene();
  SceneCounts counts;
  for (const std::string& input : inputs) {
    const MeshFileReport report = AddMeshFileToScene(input);
    if (verbose) {
      for (const std::string& detail : report.details) Print(stderr, "tarnwick: " + detail + "\n");
    }
    for (const std::string& warning : report.warnings) {
      Print(stderr, "tarnwick: warning: " + warning + "\n");
    }
    counts += report.counts;
  }

  errno = 0;
  const int result = exporter.Export(output.c_str());
  const int exportError = errno;
  dialogs.EndProgress();
  core::ClearScene();
  if (result != 1) {
    const std::string why = WhyNotWritten(output, exportError);
    throw Failure("cannot write " + Quoted(output) + (why.empty() ? "" : ": " + why));
  }
  return counts;
}

std::string Summary(const std::string& output, const SceneCounts& counts, const std::string& from) {
  return "wrote " + output + ": " + Counted(counts.meshes, "mesh", "meshes") + ", " +
         Counted(counts.skins, "skin", "skins") + " from " + from + "\n";
}

constexpr const char* kSamples[] = {"convex_box", "concave_block", "textured_steps"};

// ./examples when run from the repository (as the launcher does), else the
// samples of the source tree the program was built from.
fs::path FindExamples() {
  const fs::path candidates[] = {"examples", fs::path(TARNWICK_SOURCE_DIR) / "examples"};
  for (const fs::path& folder : candidates) {
    std::error_code error;
    if (fs::is_regular_file(folder / (std::string(kSamples[0]) + ".obj"), error)) return folder;
  }
  throw Failure("cannot find the bundled samples in " + Quoted(candidates[0].string()) + " or " +
                Quoted(candidates[1].string()));
}

}  // namespace

int RunPlugins(const CommandLine& line) {
  HostDialogs dialogs(DialogAnswers{});
  const PluginLibrary library(PluginPath(line));
  std::string text = "library: " + library.Path() + "\n";
  text += "version: " + std::to_string(library.Version()) + "\n";
  const std::vector<PluginClass> classes = library.Classes();
  text += "classes: " + std::to_string(classes.size()) + "\n";
  for (const PluginClass& entry : classes) {
    text += "  " + std::to_string(entry.index) + "  " + PluginTypeWord(entry.type) + " (" +
            std::to_string(entry.type) + ")  " + Quoted(entry.name) + "  extensions:";
    for (const std::string& extension : entry.extensions) text += " " + extension;
    if (entry.extensions.empty()) text += " none";
    text += "\n";
  }
  Print(stdout, text);
  return 0;
}

int RunExport(const CommandLine& line) {
  HostDialogs dialogs(DialogAnswers{line.noConvexWarnings});
  const PluginLibrary library(PluginPath(line));
  const SceneCounts counts = ExportFiles(library, dialogs, line.inputs, line.output, line.verbose);
  Print(stdout, Summary(line.output, counts,
                        Counted(static_cast<int>(line.inputs.size()), "file", "files")));
  return 0;
}

int RunSamples(const CommandLine& line) {
  const fs::path examples = FindExamples();
  HostDialogs dialogs(DialogAnswers{line.noConvexWarnings});
  const PluginLibrary library(PluginPath(line));
  std::error_code error;
  fs::create_directories("out", error);
  if (error) throw Failure("cannot create " + Quoted("out") + ": " + error.message());

  int status = 0;
  for (const char* name : kSamples) {
    const std::string input = (examples / (std::string(name) + ".obj")).string();
    const std::string output = (fs::path("out") / (std::string(name) + ".map")).string();
    // One sample failing is reported and the others still run.
    try {
      const SceneCounts counts = ExportFiles(library, dialogs, {input}, output, line.verbose);
      Print(stdout, Summary(output, counts, input));
    } catch (const CommandError& failure) {
      Print(stderr, std::string("tarnwick: ") + failure.what() + "\n");
      status = failure.Status();
    }
  }
  return status;
}

}  // namespace tarnwick
