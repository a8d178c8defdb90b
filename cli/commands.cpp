// The plugins, export, import and sample commands; see commands.h.
#include "commands.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "command_error.h"
#include "core_host.h"
#include "dialogs.h"
#include "map_prep.h"
#include "shader_scripts.h"
#include "written_map.h"
#include "mesh_reader.h"
#include "mesh_writer.h"
#include "model_size.h"
#include "plugin_host.h"
#include "scene_prep.h"
#include "whole_export.h"
#include "whole_map.h"
#include "staged_files.h"
#include "temporaries.h"
#include "win32_host.h"
#include "render.h"
#include "scene_picture.h"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

void Print(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

// -q: only failures reach the terminal. Set by each command as it starts.
bool Quiet = false;
// A run's summaries (stdout) and its notes and warnings (stderr).
void Say(std::string_view text) {
  if (!Quiet) Print(stdout, text);
}
void Note(std::string_view text) {
  if (!Quiet) Print(stderr, text);
}

std::string Counted(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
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

// "2 GiB" for the message of a run that hit the memory cap.
std::string Bytes(unsigned long long bytes) {
  constexpr unsigned long long kMiB = 1ull << 20;
  if (bytes % (kMiB << 10) == 0) return std::to_string(bytes / (kMiB << 10)) + " GiB";
  if (bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

CommandError OutOfMemory(const std::string& doing, const std::string& file,
                         unsigned long long cap) {
  return Failure("ran out of memory " + doing + " " + Quoted(file) +
                 (cap == 0 ? std::string()
                           : " (the run may use " + Bytes(cap) + "; --max-memory changes that)"));
}

// The whole of a regular file, mapped read-only, or nothing when it cannot be
// read. A pipe or a device is never read: what it held is gone, or would
// never end. Mapped rather than copied: the pages come from the page cache
// many at a time, where a copy faulted in fresh memory page by page, and the
// import reads the file only for its outline.
class MappedFile {
 public:
  static std::optional<MappedFile> Open(const std::string& path) {
    // Not blocking: a FIFO opened to be read would wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<MappedFile> mapped;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
      const auto size = static_cast<size_t>(info.st_size);
      void* data = size == 0 ? nullptr : ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
      if (data != MAP_FAILED) mapped.emplace(static_cast<const char*>(data), size);
    }
    ::close(fd);
    return mapped;
  }
  MappedFile(const char* data, size_t size) : data_(data), size_(size) {}
  MappedFile(MappedFile&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  MappedFile& operator=(MappedFile&&) = delete;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile() {
    if (data_ != nullptr) ::munmap(const_cast<char*>(data_), size_);
  }

  std::string_view Text() const { return {data_ == nullptr ? "" : data_, size_}; }

 private:
  const char* data_;
  size_t size_;
};

// What an export wrote, for its summary.
struct ExportCounts {
  SceneCounts scene;
  std::optional<int> brushes;  // unknown when written to a pipe or a device
  unsigned long long bytes = 0;
  // The map compiler's view of what was written, when it could be read back.
  std::optional<mapcheck::WrittenMapReport> compiler;
  int degenerateLeftOut = 0;  // face brushes the compiler would drop whatever the scale
  double scale = 1.0;         // the run's --scale
  bool inPlace = false;       // written where the files place the meshes
  bool ours = false;          // every input one the import wrote
  ShellCounts shells;
  // Faces aligned exactly, to the nearest standard alignment, as brush
  // primitives, and kept as they were (no texture coordinates to follow).
  std::array<int, 4> faceTextures{};
  std::optional<WholeExportCounts> whole;  // when the files carried entities
  bool fromObj = false;                    // an input is an OBJ
  int extrasUnread = 0;                    // nodes whose extras were read as none
  std::vector<std::string> unshown;        // questions answered, repeats not shown
};

// The plugin's export modes for one export, switched off again however it
// ends, so that the library is left as a host that never asked finds it.
class ExportModes {
 public:
  ExportModes(const PluginLibrary& library, bool convexTextures, int faceTextures, bool keep,
              bool solidShells)
      : library_(library) {
    library_.SetConvexBrushTextures(convexTextures);
    if (faceTextures != 0) library_.SetFaceTextures(faceTextures);
    if (keep) library_.SetKeepPosition(true);
    if (solidShells) library_.SetSolidShells(true);
  }
  ~ExportModes() {
    try {
      library_.SetConvexBrushTextures(false);
      library_.SetFaceTextures(0);
      library_.SetKeepPosition(false);
      library_.SetSolidShells(false);
    } catch (...) {
      // Turning off a mode the library lacks changes nothing.
    }
  }
  ExportModes(const ExportModes&) = delete;
  ExportModes& operator=(const ExportModes&) = delete;

 private:
  const PluginLibrary& library_;
};

// The brush blocks and bytes of the map the plugin wrote, read a megabyte at
// a time: an export's map can be far larger than the scene it came from.
// Left unknown when the file cannot be read; a pipe or a device is never
// read, as what it held is gone or would never end.
void CountWrittenMap(const std::string& path, ExportCounts& counts) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return;
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  mapprep::BrushBlockCounter brushes;
  mapcheck::WrittenMapCheck compiler;
  std::vector<char> piece(1 << 20);
  unsigned long long bytes = 0;
  while (in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    const auto got = static_cast<size_t>(in.gcount());
    brushes.Add(std::string_view(piece.data(), got));
    compiler.Add(std::string_view(piece.data(), got));
    bytes += got;
  }
  if (in.bad()) return;
  counts.brushes = brushes.Count();
  counts.bytes = bytes;
  counts.compiler = compiler.Finish();
}

// Editors and the map compiler slow to a crawl or give up beyond these.
constexpr unsigned long long kLargeMapBytes = 100'000'000;
constexpr int kLargeMapBrushes = 100'000;

// Reads every input into a fresh scene and has the plugin write it to output.
ExportCounts ExportFiles(const PluginLibrary& library, HostDialogs& dialogs,
                         const std::vector<std::string>& inputs, const std::string& output,
                         const CommandLine& line) {
  if (const std::string* input = InputAt(output, inputs)) throw OverInput(output, *input);
  cexportplugin& exporter = library.Exporter();
  CheckWritable(output);
  core::ClearScene();
  ExportCounts counts;
  MeshReadOptions options;
  options.scale = line.scale;
  std::vector<ThinFace> thin;  // left out, but a larger scale brings them in
  // What the files carry of a map's entities, numbered across the inputs.
  std::vector<FileEntity> fileEntities;
  std::vector<FileNodeOrigin> origins;
  counts.ours = !inputs.empty();
  for (const std::string& input : inputs) {
    MeshFileReport report;
    try {
      dialogs.SetActivity("reading " + input);
      report = AddMeshFileToScene(input, options);
    } catch (const std::bad_alloc&) {
      core::ClearScene();
      throw OutOfMemory("reading", input, line.memoryCap);
    }
    // A companion that reading the file opened is an input as much as the file.
    if (const std::string* read = InputAt(output, report.filesRead)) {
      core::ClearScene();
      throw UsageError("refusing to write " + Quoted(output) +
                       (*read == output ? std::string() : " over " + Quoted(*read)) +
                       ", which reading " + Quoted(input) + " takes");
    }
    if (line.verbose) {
      for (const std::string& detail : report.details) Note("tarnwick: " + detail + "\n");
    }
    for (const std::string& warning : report.warnings) {
      Note("tarnwick: warning: " + warning + "\n");
    }
    counts.scene += report.counts;
    thin.insert(thin.end(), report.thinFaces.begin(), report.thinFaces.end());
    counts.ours = counts.ours && report.writtenByTarnwick;
    counts.fromObj = counts.fromObj || Lower(fs::path(input).extension().string()) == ".obj";
    counts.extrasUnread += report.unreadableExtras;
    const int first = static_cast<int>(fileEntities.size());
    fileEntities.insert(fileEntities.end(), report.entities.begin(), report.entities.end());
    for (FileNodeOrigin origin : report.nodes) {
      if (origin.entity >= 0) origin.entity += first;
      origins.push_back(std::move(origin));
    }
  }
  counts.scale = line.scale;
  counts.inPlace = line.keepPosition || counts.ours;

  // A whole map's entities are exported one at a time, each by the plugin
  // keeping positions: the command moves the scene by its centre first when
  // the file is not to stay in place, as the plugin would.
  const bool whole = !fileEntities.empty();
  std::array<float, 3> shift{};
  if (whole && !counts.inPlace) {
    ForeseeKeptPositions(false);
    shift = SceneCentre();
    MoveScene(shift);
  }
  const bool keep = counts.inPlace || whole;
  ForeseeKeptPositions(keep);
  // The import's solids carry the float noise of its arithmetic: the plugin
  // is told to take faces that near a plane for it. A plugin without the
  // mode gets the shells as any model's.
  const bool solidShells = counts.ours && library.HasSolidShells();
  ForeseeSolidShells(solidShells);
  // A file of many closed shells in one mesh gives a brush per shell.
  counts.shells = PartSceneShells(origins, counts.ours);
  PatchesBack patches;
  if (whole) patches = TakeBackPatches(origins, shift, line.scale);

  const std::vector<std::string> concave = SplitConcaveMeshes(line.splitConcave);
  counts.degenerateLeftOut = LeaveOutDegenerateFaceBrushes();
  const std::array<float, 3> centre = SceneCentre();

  // The plugin writes the file it is given, and reopens it to leave it empty
  // when no brush was written: it gets the temporary file, so that a failed
  // export leaves whatever output held before.
  StagedFiles staged;
  const std::string written = staged.Stage(output);
  if (written.empty()) throw Failure("cannot write " + Quoted(output) + ": " + Reason(errno));
  const int faceMode = line.noFaceTextures ? 0 : line.brushPrimitives ? 2 : 1;
  {
    // The pieces keep the mesh's texture.
    const ExportModes modes(library, line.splitConcave, faceMode, keep, solidShells);
    const auto exportScene = [&](const std::string& path) {
      errno = 0;
      int result = 0;
      try {
        dialogs.SetActivity("writing " + output);
        result = exporter.Export(path.c_str());
      } catch (const std::bad_alloc&) {
        dialogs.EndProgress();
        core::ClearScene();
        throw OutOfMemory("writing", output, line.memoryCap);
      }
      const int exportError = errno;
      dialogs.EndProgress();
      if (faceMode != 0) {
        for (int kind = 0; kind < 4; ++kind) {
          counts.faceTextures[static_cast<size_t>(kind)] += library.FaceTextureCount(kind);
        }
      }
      if (result != 1) {
        core::ClearScene();
        const std::string why = WhyNotWritten(output, exportError);
        throw Failure("cannot write " + Quoted(output) + (why.empty() ? "" : ": " + why));
      }
    };
    if (whole) {
      dialogs.ShowEachBoxOnce();
      counts.whole = ExportWholeMap(fileEntities, origins, patches, shift, exportScene, written);
    } else {
      exportScene(written);
    }
  }
  core::ClearScene();
  // The plugin says only that it succeeded: the file tells what it holds.
  CountWrittenMap(written, counts);
  if (counts.compiler && counts.compiler->keepingScale > 1) {
    counts.compiler->keepingScale =
        ScaleKeepingThinFaces(counts.compiler->keepingScale, thin, centre);
  }
  if (counts.compiler && counts.compiler->stops > 0) {
    const mapcheck::WrittenMapReport& r = *counts.compiler;
    throw Failure("not writing " + Quoted(output) + ": brush " + std::to_string(r.firstStop) +
                  (r.stops > 1 ? " and " + Counted(r.stops - 1, "other", "others") : "") +
                  " would stop the map compiler: " + r.firstStopWhy);
  }
  // A map of nothing the compiler keeps is written empty, as one of no brush
  // is, and the summary says why.
  if (counts.compiler && counts.compiler->brushes > 0 && counts.compiler->read == 0) {
    if (std::FILE* emptied = std::fopen(written.c_str(), "wb")) std::fclose(emptied);
  }
  staged.Commit(output);
  for (const std::string& note : concave) Say(note + "\n");
  counts.unshown = dialogs.TakeUnshownNotes();
  return counts;
}

// Why an export holds no brush: every object the plugin got had too few
// planes, or lost all its faces as too thin.
std::string EmptyReason(const SceneCounts& counts) {
  const int objects = counts.meshes + counts.skins;
  if (objects == 0) return "no mesh of triangles in the input";
  const char* one = counts.skins == 0 ? "mesh" : "mesh or skin";
  const char* many = counts.skins == 0 ? "meshes" : "meshes and skins";
  std::string reason;
  if (objects > counts.emptyNodes) {
    reason = Counted(objects - counts.emptyNodes, one, many) + " with fewer than five planes";
  }
  if (counts.emptyNodes > 0) {
    reason +=
        (reason.empty() ? "" : ", ") + Counted(counts.emptyNodes, one, many) + " with no face left";
  }
  return reason + ", left out";
}

// "64", "0.5": a scale as the user would type it.
std::string ScaleText(double scale) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", scale);
  return text;
}

// What the map compiler will drop of the map, and the --scale that keeps it.
void CompilerNotes(const ExportCounts& counts, std::vector<std::string>& notes) {
  if (counts.degenerateLeftOut > 0) {
    notes.push_back(Counted(counts.degenerateLeftOut, "face brush", "face brushes") +
                    " that the map compiler would drop as degenerate left out");
  }
  if (!counts.compiler) return;
  const mapcheck::WrittenMapReport& r = *counts.compiler;
  if (r.tooSmall > 0) {
    std::string note = "the map compiler drops " + std::to_string(r.tooSmall) + " of " +
                       Counted(r.brushes, "brush", "brushes") +
                       " as too small, their edges under a tenth of a unit";
    note += r.keepingScale > 0
                ? ": --scale " + ScaleText(counts.scale * r.keepingScale) + " keeps them all"
                : ": no --scale keeps them all";
    if (r.read == 0) note += ", so none was written";
    notes.push_back(note);
  }
  if (r.otherwiseDropped > 0) {
    notes.push_back("the map compiler drops " + std::to_string(r.otherwiseDropped) + " of " +
                    Counted(r.brushes, "brush", "brushes") + " as degenerate");
  }
}

// What came back of the files' shells, textures, entities and patches, and
// what the files could not carry.
void RoundTripNotes(const ExportCounts& counts, std::vector<std::string>& notes) {
  if (counts.ours) notes.push_back("in place, as the import wrote it");
  if (counts.shells.meshesParted > 0) {
    notes.push_back(Counted(counts.shells.meshesParted, "mesh", "meshes") + " parted into " +
                    Counted(counts.shells.shells, "shell", "shells"));
  }
  const auto& [exact, nearest, primitive, kept] = counts.faceTextures;
  if (exact + primitive > 0) {
    notes.push_back(Counted(exact + primitive, "face", "faces") +
                    " aligned to their texture coordinates" +
                    (primitive > 0 ? std::string(" as brush primitives") : std::string()));
  }
  if (nearest > 0) {
    notes.push_back(Counted(nearest, "face", "faces") +
                    " given the nearest standard alignment, their texture coordinates being "
                    "sheared or mirrored (--brush-primitives holds them exactly)");
  }
  // Only worth a word beside faces that had coordinates to follow: a model
  // without any has nothing to lose.
  if (kept > 0 && exact + nearest + primitive > 0) {
    notes.push_back(Counted(kept, "face", "faces") +
                    " without usable texture coordinates given the plain alignment");
  }
  if (counts.whole) {
    const WholeExportCounts& w = *counts.whole;
    notes.push_back(Counted(w.brushEntities, "brush entity", "brush entities") + ", " +
                    Counted(w.patches, "patch", "patches") + " and " +
                    Counted(w.pointEntities, "point entity", "point entities") +
                    " besides the world");
    if (w.editedPatches > 0) {
      notes.push_back(Counted(w.editedPatches, "patch", "patches") +
                      " whose meshes no longer match their grids written as brushes");
    }
    if (w.gridless > 0) {
      notes.push_back(Counted(w.gridless, "patch", "patches") +
                      " written as brushes, OBJ carrying no control grid (glTF does)");
    }
    if (w.keysMended > 0) {
      notes.push_back(Counted(w.keysMended, "key", "keys") +
                      " made readable (quotes, line ends or lengths a map cannot hold)");
    }
    if (w.keysDropped > 0)
      notes.push_back(Counted(w.keysDropped, "key", "keys") + " without a name left out");
    if (counts.fromObj && counts.ours) {
      notes.push_back("OBJ carries no point entities and no keys but the classnames");
    }
  }
  if (counts.extrasUnread > 0) {
    notes.push_back(Counted(counts.extrasUnread, "node", "nodes") +
                    " whose extras are no entity or patch read as plain meshes");
  }
}

std::string Summary(const std::string& output, const ExportCounts& counts,
                    const std::string& from) {
  const SceneCounts& scene = counts.scene;
  const bool emptied =
      counts.compiler && counts.compiler->brushes > 0 && counts.compiler->read == 0;
  std::vector<std::string> notes;
  if (counts.brushes == 0) notes.push_back(EmptyReason(scene));
  if (scene.degenerateFaces > 0) {
    notes.push_back(Counted(scene.degenerateFaces, "face", "faces") +
                    " too thin to carry a plane left out");
  }
  CompilerNotes(counts, notes);
  RoundTripNotes(counts, notes);
  notes.insert(notes.end(), counts.unshown.begin(), counts.unshown.end());
  std::string text = "wrote " + output + ": " +
                     (emptied          ? std::string("0 brushes from ")
                      : counts.brushes ? Counted(*counts.brushes, "brush", "brushes") + " from "
                                       : std::string()) +
                     Counted(scene.meshes, "mesh", "meshes") + ", " +
                     Counted(scene.skins, "skin", "skins") + " of " + from;
  for (size_t i = 0; i < notes.size(); ++i) text += (i == 0 ? " (" : "; ") + notes[i];
  return text + (notes.empty() ? "\n" : ")\n");
}

// A map that passes one of the map compiler's limits is written, but the
// compile would stop: say which, by how much, and what may help.
void WarnOfCompilerLimits(const std::string& output, const ExportCounts& counts, bool split) {
  if (!counts.compiler) return;
  for (const mapcheck::MapTally::Limit& limit : counts.compiler->limits) {
    const std::string what = limit.what.empty() ? std::string() : " " + limit.what;
    std::string passes;
    if (limit.figure <= limit.most) {
      passes = "may pass the map compiler's " + limit.name +
               ", where the compile would stop: the command foresees " +
               std::to_string(limit.figure) + what +
               ", and the compiler's own splits of faces have made up to " +
               ScaleText(limit.growth) + " times as many, past its " + std::to_string(limit.most);
    } else {
      // The compiler stops at the first figure past a table's size, so the
      // figure may be no more than that.
      passes = "passes the map compiler's " + limit.name + ": it needs " +
               (limit.figure == limit.most + 1 ? "more than " + std::to_string(limit.most) + what
                                               : std::to_string(limit.figure) + what +
                                                     ", more than " + std::to_string(limit.most)) +
               ", and the compile would stop there";
    }
    if (!limit.remedy.empty()) passes += "; compiling with " + limit.remedy + ", passes it";
    if (!split) passes += "; --split-concave, which writes fewer brushes, may bring it under";
    Note("tarnwick: warning: " + Quoted(output) + " " + passes + "\n");
  }
}

// A map this big is written, but the user should know what awaits them.
void WarnIfLarge(const std::string& output, const ExportCounts& counts) {
  if (!counts.brushes) return;
  if (counts.bytes <= kLargeMapBytes && *counts.brushes <= kLargeMapBrushes) return;
  Note("tarnwick: warning: " + Quoted(output) + " holds " +
       Counted(*counts.brushes, "brush", "brushes") + " in " +
       std::to_string(counts.bytes / 1'000'000) +
       " MB: editors and the map compiler slow down or give up above 100 MB or "
       "100000 brushes\n");
}

// What one import reads and writes.
struct ImportJob {
  std::string map;
  std::string output;
  const OutputFormat* format = nullptr;
  const std::string* gameDir = nullptr;  // null: the plugin's own default
  bool noShaders = false;
  double scale = 1.0;
  unsigned long long memoryCap = 0;
  bool noTextureMapping = false;
  double patchTolerance = 1.0;
  bool drawnOnly = false;
  bool verbose = false;  // the map's entities listed
  // The picture of what was read, when asked for; with writeMesh false
  // (preview) it is all that is written, and output is the picture.
  std::string picture;
  bool writeMesh = true;
  const CommandLine* pictureLine = nullptr;  // its view and size
};

// What a picture's summary tells.
struct PictureCounts {
  std::string path;
  int width = 0, height = 0;
  std::string view;
  size_t triangles = 0, markers = 0;
};

// Draws the host's scene, each node as its role says, into a PNG at path,
// staged and renamed as every output is.
PictureCounts WritePicture(const std::string& path, const CommandLine& line,
                           const std::map<const cnode*, picture::NodeRole>& roles,
                           const std::vector<picture::PointMarker>& points) {
  const picture::HostPicture drawn = picture::PictureOfHostScene(roles, points);
  render::RenderOptions options;
  options.view = line.view.empty()
                     ? render::View::ThreeQuarter
                     : render::ViewNamed(line.view).value_or(render::View::ThreeQuarter);
  options.width = line.width;
  options.height = line.height;
  const render::RenderResult result = render::Render(drawn.scene, options);
  if (!result.error.empty()) throw Failure("cannot draw " + Quoted(path) + ": " + result.error);
  const std::vector<std::uint8_t> png = render::EncodePng(result.image);
  if (png.empty()) throw Failure("cannot draw " + Quoted(path) + ": the PNG could not be made");
  StagedFiles staged;
  std::FILE* file = staged.Open(path, "wb");
  if (file == nullptr) throw Failure("cannot write " + Quoted(path) + ": " + Reason(errno));
  const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  if (std::fclose(file) != 0 || !written) {
    throw Failure("cannot write " + Quoted(path) + ": " + Reason(errno));
  }
  staged.Commit(path);
  return {path,
          line.width,
          line.height,
          line.view.empty() ? "three-quarter" : line.view,
          drawn.scene.triangles.size(),
          drawn.scene.markers.size()};
}

std::string PictureSummary(const PictureCounts& c) {
  return "drew " + c.path + ": " + std::to_string(c.width) + " x " + std::to_string(c.height) +
         ", " + c.view + " view (" +
         Counted(static_cast<int>(c.triangles), "triangle", "triangles") +
         (c.markers > 0
              ? ", " + Counted(static_cast<int>(c.markers), "point entity", "point entities")
              : std::string()) +
         ")\n";
}

// The roles of an imported map's nodes: their entities' classnames, and
// which are patches.
std::map<const cnode*, picture::NodeRole> RolesOf(const SceneEntities& entities) {
  std::map<const cnode*, picture::NodeRole> roles;
  for (int i = 0; i < Interface::NumNodes(); ++i) {
    const cnode* node = Interface::GetNodeAt(i);
    picture::NodeRole role;
    const auto entity = entities.entityOf.find(node);
    if (entity != entities.entityOf.end() && entity->second >= 0 &&
        static_cast<size_t>(entity->second) < entities.entities.size()) {
      for (const auto& [key, value] : entities.entities[static_cast<size_t>(entity->second)].keys) {
        if (key == "classname") role.classname = value;
      }
    }
    // A patch carries its grid where the format keeps it, and its name says
    // so in any format.
    const std::string name = const_cast<cnode*>(node)->GetNodeName();
    role.patch = entities.extras.count(node) > 0 || name.find("_patch_") != std::string::npos;
    roles.emplace(node, std::move(role));
  }
  return roles;
}

std::vector<picture::PointMarker> PointsOf(const SceneEntities& entities) {
  std::vector<picture::PointMarker> points;
  for (const WrittenEntity& e : entities.entities) {
    if (!e.point) continue;
    picture::PointMarker m;
    m.origin = e.origin;
    for (const auto& [key, value] : e.keys) {
      if (key == "classname") m.classname = value;
    }
    points.push_back(std::move(m));
  }
  return points;
}

struct ImportCounts {
  int meshes = 0;  // brushes that became meshes, merged or not
  // The world's brush blocks as the host counted them in the file, else
  // what the plugin's closing boxes reported.
  std::optional<int> brushes;
  int otherBrushes = 0;                  // brush blocks of later entities
  WholeMapCounts rest;                   // what the other entities and the patches gave
  std::optional<UndrawnCounts> undrawn;  // with --drawn-only
  std::vector<std::string> problems;     // of the map's text, each with its line
  WrittenCounts written;
  std::vector<std::string> unshown;  // questions answered, repeats not shown
  std::optional<PictureCounts> picture;
};

// The plugin's own game folder when none is given.
constexpr const char* kPluginGameDir = "c:/games/mohaa/main/";

// What the plugin is handed for one map: the file itself, or temporary maps
// the host made of it, in the order to read them.
struct PreparedMap {
  std::string text;  // the map as the host read it, comments added when it had none
  std::vector<std::unique_ptr<TemporaryFile>> temporaries;
  std::vector<std::string> runs;
  std::optional<int> worldBrushes;  // unknown when the host could not read the file
  int otherBrushes = 0;
};

// Gives the plugin a map it reads whole: Radiant's brush comments added when
// the world's brushes lack them, the world cut into parts when it holds more
// brushes than one run reads. Each step is told in one line.
PreparedMap PrepareMap(const std::string& map) {
  PreparedMap prepared;
  std::optional<MappedFile> mapped = MappedFile::Open(map);
  if (!mapped) {
    prepared.runs.push_back(map);  // the plugin's failure to open it is reported
    return prepared;
  }
  std::vector<std::string_view> lines = mapprep::SplitLines(mapped->Text());
  mapprep::MapOutline outline = mapprep::Outline(lines);
  std::string commented;
  if (mapprep::NeedsBrushComments(mapped->Text(), outline)) {
    commented = mapprep::WithRadiantComments(lines, outline);
    mapped.reset();
    lines = mapprep::SplitLines(commented);
    outline = mapprep::Outline(lines);
    Note("tarnwick: " + Quoted(map) +
         " has no '// brush' comments, without which the plugin finds no brush: "
         "it reads a copy with them added as Radiant writes them\n");
  }
  prepared.text = commented.empty() ? std::string(mapped->Text()) : commented;
  const int world = outline.WorldBrushCount();
  prepared.worldBrushes = world;
  prepared.otherBrushes = outline.BrushCount() - world;
  const std::string label = fs::path(map).stem().string().substr(0, 40);
  if (world > mapprep::kPluginBrushesPerRun) {
    const std::vector<std::string> parts =
        mapprep::WorldParts(lines, outline, mapprep::kPluginBrushesPerRun);
    Note("tarnwick: " + Quoted(map) + " has " + std::to_string(world) +
         " world brushes, more than the plugin reads at once (" +
         std::to_string(mapprep::kPluginBrushesPerRun) + "): it reads them in " +
         std::to_string(parts.size()) + " runs, into one scene\n");
    for (size_t i = 0; i < parts.size(); ++i) {
      prepared.temporaries.push_back(std::make_unique<TemporaryFile>(
          label + "-part" + std::to_string(i + 1) + ".map", parts[i]));
      prepared.runs.push_back(prepared.temporaries.back()->Path());
    }
  } else if (prepared.otherBrushes > 0 && world > 0) {
    // The plugin follows brush comments past the world's end when no
    // entity comment stops it: it gets the world alone, as the other
    // entities are read each in a run of their own.
    const std::vector<std::string> parts =
        mapprep::WorldParts(lines, outline, mapprep::kPluginBrushesPerRun);
    prepared.temporaries.push_back(
        std::make_unique<TemporaryFile>(label + "-world.map", parts.front()));
    prepared.runs.push_back(prepared.temporaries.back()->Path());
  } else if (!commented.empty()) {
    prepared.temporaries.push_back(std::make_unique<TemporaryFile>(label + ".map", commented));
    prepared.runs.push_back(prepared.temporaries.back()->Path());
  } else {
    prepared.runs.push_back(map);
  }
  return prepared;
}

// The plugin's shader box says how many scripts it read; with none at its own
// default folder the user most likely has the game elsewhere.
void TellOfDefaultGameDir(const HostDialogs& dialogs) {
  if (!dialogs.ShaderBoxText().starts_with("Processed 0 shaders")) return;
  Note(std::string("tarnwick: no shader scripts found in the plugin's default game "
                   "folder ") +
       Quoted(std::string(kPluginGameDir) + "scripts/") +
       ": give the game's folder with --game-dir DIR (or --no-shaders)\n");
}

// The files an import reads besides the map, which its outputs must not
// overwrite: the shader scripts and the images the materials came from.
std::vector<std::string> ImportInputs(const ImportJob& job) {
  std::vector<std::string> inputs = {job.map};
  if (!job.noShaders) {
    const fs::path scripts =
        fs::path(job.gameDir != nullptr ? *job.gameDir : kPluginGameDir) / "scripts";
    std::error_code error;
    for (fs::directory_iterator it(scripts, error), end; !error && it != end; it.increment(error)) {
      if (Lower(it->path().extension().string()) == ".shader") {
        inputs.push_back(it->path().string());
      }
    }
  }
  for (int i = 0; i < Interface::NumMaterials(); ++i) {
    cmaterial* material = Interface::GetMaterialAt(i);
    for (int slot = 0; slot < material->NumImages(); ++slot) {
      if (!material->IsValidImage(slot)) continue;
      const char* path = material->GetImage(slot)->FullPath();
      if (path != nullptr && *path != '\0') inputs.emplace_back(path);
    }
  }
  return inputs;
}

// The import's scale, applied to the meshes the plugin made.
void ScaleScene(double scale) {
  if (scale == 1.0) return;
  const float factor = static_cast<float>(scale);
  for (int i = 0; i < Interface::NumNodes(); ++i) {
    cnode* node = Interface::GetNodeAt(i);
    if (node->GetNodeType() != NodeTypeMesh) continue;
    cmesh* mesh = static_cast<cmesh*>(node);
    for (int v = 0; v < mesh->numVerts; ++v) {
      const cpoint3 p = mesh->GetVertPoint(v);
      mesh->SetVert(v, cpoint3(p.x * factor, p.y * factor, p.z * factor));
    }
  }
}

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
    Note("tarnwick: warning: no shader scripts in " + Quoted(scripts) + ": " + Reason(why) + "\n");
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
  const std::optional<win32::MessageBoxCall> last = win32::LastMessageBox();
  if (!last || last->caption != "Radiant .map Importer") return std::nullopt;
  constexpr std::string_view kPrefix = ".map file contains ";
  const std::string& text = last->text;
  if (!text.starts_with(kPrefix)) return std::nullopt;
  int count = 0;
  const char* first = text.data() + kPrefix.size();
  const auto [end, error] = std::from_chars(first, text.data() + text.size(), count);
  if (error != std::errc() || end == first) return std::nullopt;
  return count;
}

// The textures the game never draws: its tools, and with a game folder
// every shader of its scripts that says so.
std::set<std::string> UndrawnTextures(const ImportJob& job) {
  std::set<std::string> undrawn = mapprep::ToolTexturesNeverDrawn();
  if (job.gameDir == nullptr) return undrawn;
  std::error_code error;
  const fs::path scripts = fs::path(*job.gameDir) / "scripts";
  for (fs::directory_iterator it(scripts, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() != ".shader") continue;
    std::ifstream in(it->path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::set<std::string> found = mapprep::NoDrawShaders(text);
    undrawn.insert(found.begin(), found.end());
  }
  return undrawn;
}

ImportCounts ImportMap(const PluginLibrary& library, HostDialogs& dialogs, const ImportJob& job) {
  // A map is read in a plugin run for each part of its world and each entity.
  dialogs.ShowEachBoxOnce();
  if (SameFile(job.output, job.map)) throw OverInput(job.output, job.map);
  cimportplugin& importer = library.Importer();
  CheckWritable(job.output);
  if (!job.picture.empty() && job.writeMesh) {
    if (SameFile(job.picture, job.map)) throw OverInput(job.picture, job.map);
    CheckWritable(job.picture);
  }
  std::error_code error;
  if (fs::is_directory(job.map, error)) {
    // The plugin would open a folder and find no brushes in it.
    throw Failure("cannot read " + Quoted(job.map) + ": " + Reason(EISDIR));
  }
  if (job.gameDir != nullptr) UseGameDirectory(library, *job.gameDir, job.noShaders);
  // Without the game's shaders no image is loaded at all, not even one the
  // game would find by the texture's name alone.
  library.SetTextureMapping(job.noTextureMapping ? TextureMappingOff
                            : job.noShaders      ? TextureMappingNoImages
                                                 : TextureMappingOn);

  const SceneClearer clearer;
  core::ClearScene();
  dialogs.TakeFaceTextures();
  ImportCounts counts;
  try {
    const PreparedMap prepared = PrepareMap(job.map);
    std::optional<int> said = 0;
    for (size_t run = 0; run < prepared.runs.size(); ++run) {
      // The shader table the first run loaded serves the later ones.
      if (run == 1) dialogs.SetReloadAnswer(false);
      dialogs.SetActivity("reading " + job.map +
                          (prepared.runs.size() > 1
                               ? ": the world, part " + std::to_string(run + 1) + " of " +
                                     std::to_string(prepared.runs.size())
                               : std::string()));
      const int result = importer.Import(prepared.runs[run].c_str());
      dialogs.EndProgress();
      if (result < 0) {
        throw Failure("cannot read " + Quoted(job.map) + ": " + WhyNotReadable(job.map));
      }
      if (result == 0) throw Failure(Quoted(job.map) + " holds no brushes");
      const std::optional<int> brushes = BrushesSaid();
      said = said && brushes ? std::optional<int>(*said + *brushes) : std::nullopt;
    }
    // What the plugin read; the host's own count when a box did not say.
    counts.brushes = said ? said : prepared.worldBrushes;
    counts.otherBrushes = prepared.otherBrushes;
    std::vector<std::string_view> lines;
    mapprep::MapOutline outline;
    mapprep::MapModel model;
    SceneEntities entities;
    if (!prepared.text.empty()) {
      lines = mapprep::SplitLines(prepared.text);
      outline = mapprep::Outline(lines);
      model = mapprep::ReadMapModel(lines, outline);
      counts.problems = model.problems;
      // The plugin's box counts the world's patches among its brushes, and
      // skips them: they are patches here.
      const int worldPatches =
          model.entities.empty() ? 0 : static_cast<int>(model.entities.front().patches.size());
      if (counts.brushes && *counts.brushes >= worldPatches) *counts.brushes -= worldPatches;
      if (said && *said >= worldPatches) *said -= worldPatches;
    }
    // Each mesh is the brush of its number only when no brush was dropped and
    // none merged (the plugin merges them in groups above 500): then the
    // counts agree.
    const bool oneEach = said.has_value() && *said == Interface::NumNodes();
    int worldMeshes = 0;
    for (int i = 0; i < Interface::NumNodes(); ++i) {
      cnode* node = Interface::GetNodeAt(i);
      if (node->GetNodeType() == NodeTypeMesh) worldMeshes += static_cast<cmesh*>(node)->Parts();
    }

    // The rest of the map: the other entities' brushes, an entity a run,
    // and the patches, with the shader table the first run loaded.
    if (!prepared.text.empty()) {
      dialogs.SetReloadAnswer(false);
      int runs = 0;
      const PluginRun run = [&](const std::string& path) -> std::optional<int> {
        dialogs.SetActivity("reading " + job.map + ": entities and patches, run " +
                            std::to_string(++runs));
        const int result = importer.Import(path.c_str());
        dialogs.EndProgress();
        if (result <= 0) return std::nullopt;
        return BrushesSaid();
      };
      // Only glTF keeps a node's extras.
      counts.rest = AddRestOfMap(lines, outline, model, run, job.patchTolerance,
                                 job.format->assimpId != nullptr, entities);
      if (job.verbose) {
        for (size_t e = 0; e < model.entities.size(); ++e) {
          const mapprep::EntityModel& entity = model.entities[e];
          const std::string* origin = entity.Value("origin");
          Note("tarnwick: entity " + std::to_string(e) + " (line " + std::to_string(entity.line) +
               "): " + entities.entities[e].name + ", " +
               Counted(static_cast<int>(entity.brushes.size()), "brush", "brushes") + ", " +
               Counted(static_cast<int>(entity.patches.size()), "patch", "patches") +
               (origin ? ", at " + *origin : std::string()) + "\n");
        }
      }
    }
    dialogs.SetReloadAnswer(!job.noShaders);
    if (job.drawnOnly) {
      counts.undrawn = LeaveOutUndrawnFaces(UndrawnTextures(job), entities);
      entities.onlyUsedMaterials = true;
    }

    const FaceTextureTally faces = dialogs.TakeFaceTextures();
    if (!faces.Empty() && job.writeMesh) Note("tarnwick: " + faces.Summary() + "\n");
    // The plugin merges meshes above 500 brushes; the host knows how many
    // went into each.
    counts.meshes = worldMeshes;
    const std::optional<int> brushes = counts.brushes;
    if (Interface::NumNodes() == 0 && job.writeMesh) {
      // The plugin drops brushes it cannot make a solid of; most formats
      // cannot be written without a mesh.
      const std::string which =
          brushes ? "none of its " + Counted(*brushes, "brush", "brushes") : "none of its brushes";
      throw Failure(Quoted(job.map) + ": " + which + " made a mesh, so there is nothing to write");
    }
    if (job.gameDir == nullptr && !job.noShaders && job.writeMesh) TellOfDefaultGameDir(dialogs);
    ScaleScene(job.scale);
    // Point entities stand where the scaled meshes put them.
    for (WrittenEntity& entity : entities.entities) {
      for (double& c : entity.origin) c *= job.scale;
    }
    if (job.writeMesh) {
      counts.written =
          WriteSceneFile(job.output, *job.format, oneEach ? "brush_" : "mesh_", ImportInputs(job),
                         entities.entities.empty() ? nullptr : &entities);
    }
    if (!job.picture.empty()) {
      counts.picture =
          WritePicture(job.picture, *job.pictureLine, RolesOf(entities), PointsOf(entities));
    }
  } catch (const std::bad_alloc&) {
    dialogs.EndProgress();
    throw OutOfMemory("importing", job.map, job.memoryCap);
  }
  counts.unshown = dialogs.TakeUnshownNotes();
  return counts;
}

std::string ImportSummary(const ImportJob& job, const ImportCounts& counts) {
  for (const std::string& problem : counts.problems) {
    Note("tarnwick: warning: " + Quoted(job.map) + ", " + problem + "\n");
  }
  const WholeMapCounts& rest = counts.rest;
  std::string text =
      "wrote " + job.output + ": " + Counted(counts.written.objects, "object", "objects") + ", " +
      Counted(counts.written.materials, "material", "materials") + " from " + job.map + " (" +
      (counts.brushes ? std::to_string(counts.meshes) + " of its " +
                            Counted(*counts.brushes, "brush", "brushes")
                      : Counted(counts.meshes, "brush", "brushes")) +
      (counts.meshes == 1 ? " became a mesh" : " became meshes");
  if (rest.brushEntities > 0) {
    text += "; " + Counted(rest.entityBrushes, "brush", "brushes") + " of " +
            Counted(rest.brushEntities, "other entity", "other entities");
  }
  if (rest.patches > 0) text += "; " + Counted(rest.patches, "patch", "patches");
  // glTF keeps the entities as nodes; the plain formats have no place for them.
  if (rest.pointEntities > 0) {
    text += "; " + Counted(rest.pointEntities, "point entity", "point entities") +
            (job.format->assimpId != nullptr ? " as nodes" : " left out");
  }
  if (counts.undrawn) {
    text +=
        "; " + Counted(counts.undrawn->faces, "triangle", "triangles") + " never drawn left out";
    if (counts.undrawn->objects > 0) {
      text += ", and " + Counted(counts.undrawn->objects, "object", "objects") + " left with none";
    }
  }
  for (const auto& [why, count] : rest.noMesh) {
    text += "; " + std::to_string(count) + " " + why + ", no mesh";
  }
  for (const std::string& note : counts.unshown) text += "; " + note;
  return text + ")\n";
}

struct Sample {
  const char* name;    // examples/<name>.obj
  const char* output;  // out/<output>.map
  bool splitConcave;
};
// The steps go out twice, to show them as face brushes and cut into pieces.
constexpr Sample kSamples[] = {{"convex_box", "convex_box", false},
                               {"concave_block", "concave_block", false},
                               {"textured_steps", "textured_steps", false},
                               {"textured_steps", "textured_steps_split", true}};

// ./examples when run from the repository (as the launcher does), else the
// samples of the source tree the program was built from.
fs::path FindExamples() {
  const fs::path candidates[] = {"examples", fs::path(TARNWICK_SOURCE_DIR) / "examples"};
  for (const fs::path& folder : candidates) {
    std::error_code error;
    if (fs::is_regular_file(folder / (std::string(kSamples[0].name) + ".obj"), error)) {
      return folder;
    }
  }
  throw Failure("cannot find the bundled samples in " + Quoted(candidates[0].string()) + " or " +
                Quoted(candidates[1].string()));
}

}  // namespace

namespace {
// What a run's dialogs show and answer, by -q and -v; sets Quiet as well.
DialogAnswers AnswersOf(const CommandLine& line, bool convexNo, bool reloadNo) {
  Quiet = line.quiet;
  DialogAnswers answers;
  answers.convexNo = convexNo;
  answers.reloadNo = reloadNo;
  answers.showFaceBoxes = line.verbose;
  answers.verbosity = line.quiet     ? Verbosity::kQuiet
                      : line.verbose ? Verbosity::kVerbose
                                     : Verbosity::kNormal;
  return answers;
}
}  // namespace

int RunPlugins(const CommandLine& line) {
  HostDialogs dialogs(AnswersOf(line, false, false));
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
  Say(text);
  return 0;
}

int RunExport(const CommandLine& line) {
  HostDialogs dialogs(AnswersOf(line, line.noConvexWarnings, false));
  const PluginLibrary library(PluginPath(line));
  if (!line.preview.empty()) {
    for (const std::string& input : line.inputs) {
      if (SameFile(line.preview, input)) throw OverInput(line.preview, input);
    }
    if (SameFile(line.preview, line.output)) {
      throw UsageError("the picture cannot be the map itself: " + Quoted(line.preview));
    }
    CheckWritable(line.preview);
  }
  const ExportCounts counts = ExportFiles(library, dialogs, line.inputs, line.output, line);
  WarnIfLarge(line.output, counts);
  WarnOfCompilerLimits(line.output, counts, line.splitConcave);
  Say(Summary(line.output, counts, Counted(static_cast<int>(line.inputs.size()), "file", "files")));
  if (!line.preview.empty()) {
    // What was written, as the import reads the brushes back.
    ImportJob back;
    back.map = line.output;
    back.output = line.preview;
    back.format = OutputFormatOf("picture.glb");
    back.noShaders = true;
    dialogs.SetReloadAnswer(false);
    back.memoryCap = line.memoryCap;
    back.picture = line.preview;
    back.writeMesh = false;
    back.pictureLine = &line;
    Say(PictureSummary(*ImportMap(library, dialogs, back).picture));
  }
  return 0;
}

namespace {
// What import and preview read a map with, as the command line asks.
ImportJob MapReadingOf(const CommandLine& line) {
  ImportJob job;
  job.map = line.inputs.front();
  job.gameDir = line.gameDirGiven ? &line.gameDir : nullptr;
  job.noShaders = line.noShaders;
  job.scale = line.scale;
  job.memoryCap = line.memoryCap;
  job.patchTolerance = line.patchTolerance;
  job.drawnOnly = line.drawnOnly;
  job.pictureLine = &line;
  return job;
}
}  // namespace

int RunImport(const CommandLine& line) {
  HostDialogs dialogs(AnswersOf(line, false, line.noShaders));
  const PluginLibrary library(PluginPath(line));
  ImportJob job = MapReadingOf(line);
  job.output = line.output;
  job.format = OutputFormatOf(line.output);
  if (job.format == nullptr) throw UsageError("no output format for " + Quoted(line.output));
  job.noTextureMapping = line.noTextureMapping;
  job.verbose = line.verbose;
  job.picture = line.preview;
  const ImportCounts counts = ImportMap(library, dialogs, job);
  Say(ImportSummary(job, counts));
  if (counts.picture) Say(PictureSummary(*counts.picture));
  return 0;
}

int RunPreview(const CommandLine& line) {
  HostDialogs dialogs(AnswersOf(line, true, line.noShaders));
  const std::string& input = line.inputs.front();
  if (Lower(fs::path(input).extension().string()) == ".map") {
    const PluginLibrary library(PluginPath(line));
    ImportJob job = MapReadingOf(line);
    job.output = line.output;
    // The glTF's view of the map: its patches' grids and point entities.
    job.format = OutputFormatOf("picture.glb");
    job.picture = line.output;
    job.writeMesh = false;
    const ImportCounts counts = ImportMap(library, dialogs, job);
    Say(PictureSummary(*counts.picture));
    return 0;
  }
  if (SameFile(line.output, input)) throw OverInput(line.output, input);
  CheckWritable(line.output);
  const SceneClearer clearer;
  core::ClearScene();
  MeshReadOptions options;
  options.scale = line.scale;
  MeshFileReport report;
  try {
    report = AddMeshFileToScene(input, options);
  } catch (const std::bad_alloc&) {
    throw OutOfMemory("reading", input, line.memoryCap);
  }
  for (const std::string& warning : report.warnings) Note("tarnwick: warning: " + warning + "\n");
  std::map<const cnode*, picture::NodeRole> roles;
  for (const FileNodeOrigin& origin : report.nodes) {
    picture::NodeRole role;
    if (origin.entity >= 0 && static_cast<size_t>(origin.entity) < report.entities.size()) {
      const FileEntity& entity = report.entities[static_cast<size_t>(origin.entity)];
      if (!entity.keys.empty() && entity.keys.front().first == "classname") {
        role.classname = entity.keys.front().second;
      }
    }
    role.patch = origin.patch.has_value() || origin.patchWithoutGrid;
    roles.emplace(origin.node, std::move(role));
  }
  std::vector<picture::PointMarker> points;
  for (const FileEntity& entity : report.entities) {
    if (!entity.point) continue;
    picture::PointMarker m;
    m.origin = entity.origin;
    if (!entity.keys.empty()) m.classname = entity.keys.front().second;
    points.push_back(std::move(m));
  }
  Say(PictureSummary(WritePicture(line.output, line, roles, points)));
  return 0;
}

int RunSamples(const CommandLine& line) {
  const fs::path examples = FindExamples();
  HostDialogs dialogs(AnswersOf(line, line.noConvexWarnings, false));
  dialogs.ShowEachBoxOnce();  // a plugin run for each sample
  const PluginLibrary library(PluginPath(line));
  std::error_code error;
  fs::create_directories("out", error);
  if (error) throw Failure("cannot create " + Quoted("out") + ": " + error.message());

  int status = 0;
  for (const Sample& sample : kSamples) {
    const std::string input = (examples / (std::string(sample.name) + ".obj")).string();
    const std::string output = (fs::path("out") / (std::string(sample.output) + ".map")).string();
    // One sample failing is reported and the others still run.
    try {
      CommandLine sampleLine = line;
      sampleLine.splitConcave = sample.splitConcave;
      const ExportCounts counts = ExportFiles(library, dialogs, {input}, output, sampleLine);
      WarnOfCompilerLimits(output, counts, sample.splitConcave);
      Say(Summary(output, counts, input));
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
    Say(ImportSummary(room, ImportMap(library, dialogs, room)));
  } catch (const CommandError& failure) {
    Print(stderr, std::string("tarnwick: ") + failure.what() + "\n");
    status = failure.Status();
  }
  return status;
}

}  // namespace tarnwick
