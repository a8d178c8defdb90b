// The plugins, export, import and sample commands; see commands.h.
#include "commands.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include <sys/stat.h>

#include "command_error.h"
#include "core_host.h"
#include "dialogs.h"
#include "mesh_reader.h"
#include "mesh_writer.h"
#include "model_size.h"
#include "plugin_host.h"
#include "staged_files.h"
#include "win32_host.h"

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
  const std::string why = WhyNotReplaceable(output);
  if (!why.empty()) return why;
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

// Whether the output can be written at all, asked before the inputs are
// read so that a long run is not wasted on a missing folder.
void CheckWritable(const std::string& output) {
  const std::string why = WhyNotWritten(output, 0);
  if (!why.empty()) throw Failure("cannot write " + Quoted(output) + ": " + why);
}

// Reads every input into a fresh scene and has the plugin write it to output.
SceneCounts ExportFiles(const PluginLibrary& library, HostDialogs& dialogs,
                        const std::vector<std::string>& inputs, const std::string& output,
                        bool verbose) {
  if (const std::string* input = InputAt(output, inputs)) throw OverInput(output, *input);
  cexportplugin& exporter = library.Exporter();
  CheckWritable(output);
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
  if (const std::string advice = SmallModelAdvice(MedianEdgeLength()); !advice.empty()) {
    Print(stderr, "tarnwick: warning: " + advice + "\n");
  }

  // The plugin writes the file it is given, and reopens it to leave it empty
  // when no brush was written: it gets the temporary file, so that a failed
  // export leaves whatever output held before.
  StagedFiles staged;
  const std::string written = staged.Stage(output);
  if (written.empty()) throw Failure("cannot write " + Quoted(output) + ": " + Reason(errno));
  errno = 0;
  const int result = exporter.Export(written.c_str());
  const int exportError = errno;
  dialogs.EndProgress();
  core::ClearScene();
  if (result != 1) {
    const std::string why = WhyNotWritten(output, exportError);
    throw Failure("cannot write " + Quoted(output) + (why.empty() ? "" : ": " + why));
  }
  staged.Commit(output);
  return counts;
}

std::string Summary(const std::string& output, const SceneCounts& counts, const std::string& from) {
  return "wrote " + output + ": " + Counted(counts.meshes, "mesh", "meshes") + ", " +
         Counted(counts.skins, "skin", "skins") + " from " + from + "\n";
}

// What one import reads and writes.
struct ImportJob {
  std::string map;
  std::string output;
  const OutputFormat* format = nullptr;
  const std::string* gameDir = nullptr;  // null: the plugin's own default
  bool noShaders = false;
};

struct ImportCounts {
  int meshes = 0;              // brushes that became meshes, merged or not
  std::optional<int> brushes;  // what the plugin's closing box reported
  WrittenCounts written;
};

// Empties the scene when an import ends, however it ends.
struct SceneClearer {
  SceneClearer() = default;
  SceneClearer(const SceneClearer&) = delete;
  SceneClearer& operator=(const SceneClearer&) = delete;
  ~SceneClearer() { core::ClearScene(); }
};

void UseGameDirectory(const PluginLibrary& library, const std::string& folder, bool noShaders) {
  if (library.SetGameDirectory(folder) == 0) {
    throw UsageError(folder.empty() ? std::string("the game folder of --game-dir is empty")
                                    : "the game folder " + Quoted(folder) +
                                          " is too long: the plugin takes at most 259 "
                                          "characters, its trailing slash included");
  }
  // The plugin would only find no shader scripts there; say why instead.
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) {
    throw Failure("cannot use the game folder " + Quoted(folder) + ": " + Reason(errno));
  }
  if (!S_ISDIR(info.st_mode)) {
    throw Failure("cannot use the game folder " + Quoted(folder) + ": " + Reason(ENOTDIR));
  }
  if (noShaders) return;
  // The plugin only counts the scripts it found; say why it found none.
  const std::string scripts = (fs::path(folder) / "scripts").string();
  const int why = stat(scripts.c_str(), &info) != 0 ? errno : S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
  if (why != 0) {
    Print(stderr,
          "tarnwick: warning: no shader scripts in " + Quoted(scripts) + ": " + Reason(why) + "\n");
  }
}

// The plugin only says that it could not open the map; ask the system why.
std::string WhyNotReadable(const std::string& path) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return Reason(errno != 0 ? errno : EIO);
  std::fclose(file);
  return "the plugin could not open it";
}

// The brush count of the plugin's closing box, ".map file contains N brushes.".
std::optional<int> BrushesSaid() {
  const std::vector<win32::MessageBoxCall> boxes = win32::MessageBoxes();
  if (boxes.empty() || boxes.back().caption != "Radiant .map Importer") return std::nullopt;
  constexpr std::string_view kPrefix = ".map file contains ";
  const std::string& text = boxes.back().text;
  if (!text.starts_with(kPrefix)) return std::nullopt;
  int count = 0;
  const char* first = text.data() + kPrefix.size();
  const auto [end, error] = std::from_chars(first, text.data() + text.size(), count);
  if (error != std::errc() || end == first) return std::nullopt;
  return count;
}

ImportCounts ImportMap(const PluginLibrary& library, HostDialogs& dialogs, const ImportJob& job) {
  if (SameFile(job.output, job.map)) throw OverInput(job.output, job.map);
  cimportplugin& importer = library.Importer();
  CheckWritable(job.output);
  std::error_code error;
  if (fs::is_directory(job.map, error)) {
    // The plugin would open a folder and find no brushes in it.
    throw Failure("cannot read " + Quoted(job.map) + ": " + Reason(EISDIR));
  }
  if (job.gameDir != nullptr) UseGameDirectory(library, *job.gameDir, job.noShaders);

  const SceneClearer clearer;
  core::ClearScene();
  dialogs.TakeFaceTextures();
  const int result = importer.Import(job.map.c_str());
  dialogs.EndProgress();
  const FaceTextureTally faces = dialogs.TakeFaceTextures();
  if (!faces.Empty()) Print(stderr, "tarnwick: " + faces.Summary() + "\n");
  if (result < 0) throw Failure("cannot read " + Quoted(job.map) + ": " + WhyNotReadable(job.map));
  if (result == 0) throw Failure(Quoted(job.map) + " holds no brushes");

  ImportCounts counts;
  // The plugin merges meshes above 500 brushes; the host knows how many
  // went into each.
  for (int i = 0; i < Interface::NumNodes(); ++i) {
    cnode* node = Interface::GetNodeAt(i);
    if (node->GetNodeType() == NodeTypeMesh) counts.meshes += static_cast<cmesh*>(node)->Parts();
  }
  counts.brushes = BrushesSaid();
  const std::optional<int> brushes = counts.brushes;
  if (counts.meshes == 0) {
    // The plugin drops brushes it cannot make a solid of; most formats
    // cannot be written without a mesh.
    const std::string which =
        brushes ? "none of its " + Counted(*brushes, "brush", "brushes") : "none of its brushes";
    throw Failure(Quoted(job.map) + ": " + which + " made a mesh, so there is nothing to write");
  }
  // Each mesh is the brush of its number only when no brush was dropped and
  // none merged (the plugin merges them in groups above 500): then the
  // counts agree.
  const bool oneEach = brushes.has_value() && *brushes == Interface::NumNodes();
  counts.written = WriteSceneFile(job.output, *job.format, oneEach ? "brush_" : "mesh_", {job.map});
  return counts;
}

std::string ImportSummary(const ImportJob& job, const ImportCounts& counts) {
  return "wrote " + job.output + ": " + Counted(counts.written.objects, "object", "objects") +
         ", " + Counted(counts.written.materials, "material", "materials") + " from " + job.map +
         " (" +
         (counts.brushes ? std::to_string(counts.meshes) + " of its " +
                               Counted(*counts.brushes, "brush", "brushes")
                         : Counted(counts.meshes, "brush", "brushes")) +
         (counts.meshes == 1 ? " became a mesh)\n" : " became meshes)\n");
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

int RunImport(const CommandLine& line) {
  HostDialogs dialogs(DialogAnswers{false, line.noShaders, line.verbose});
  const PluginLibrary library(PluginPath(line));
  ImportJob job;
  job.map = line.inputs.front();
  job.output = line.output;
  job.format = OutputFormatOf(line.output);
  if (job.format == nullptr) throw UsageError("no output format for " + Quoted(line.output));
  job.gameDir = line.gameDirGiven ? &line.gameDir : nullptr;
  job.noShaders = line.noShaders;
  Print(stdout, ImportSummary(job, ImportMap(library, dialogs, job)));
  return 0;
}

int RunSamples(const CommandLine& line) {
  const fs::path examples = FindExamples();
  HostDialogs dialogs(DialogAnswers{line.noConvexWarnings, false, line.verbose});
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

  // The room's shaders and images lie in the sample game folder beside it.
  const std::string gameDir = (examples / "game").string();
  ImportJob room;
  room.map = (examples / "room.map").string();
  room.output = (fs::path("out") / "room.obj").string();
  room.format = OutputFormatOf(room.output);
  room.gameDir = &gameDir;
  try {
    Print(stdout, ImportSummary(room, ImportMap(library, dialogs, room)));
  } catch (const CommandError& failure) {
    Print(stderr, std::string("tarnwick: ") + failure.what() + "\n");
    status = failure.Status();
  }
  return status;
}

}  // namespace tarnwick
