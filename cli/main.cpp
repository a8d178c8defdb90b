// The tarnwick command's entry: parses the command line, runs the command, and
// is the one place where failures are reported to the user.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_error.h"
#include "commands.h"
#include "mesh_writer.h"
#include "temporaries.h"

#include <malloc.h>
#include <sys/resource.h>

// Address and thread sanitizers reserve terabytes of address space up front:
// a cap on it would stop such a build before main.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARNWICK_NO_ADDRESS_CAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define TARNWICK_NO_ADDRESS_CAP 1
#endif
#endif

namespace tarnwick {
namespace {

constexpr std::string_view kUsage =
    "usage: tarnwick [--plugin PATH] [COMMAND [ARGS]]\n"
    "\n"
    "  tarnwick                  export the bundled samples to out/<name>.map and\n"
    "                            import the bundled room to out/room.obj\n"
    "  tarnwick plugins          list the plugin library's classes\n"
    "  tarnwick export MESH... -o OUT.map [--scale F] [--split-concave]\n"
    "                  [--keep-position] [--brush-primitives]\n"
    "                  [--no-face-textures] [--no-convex-warnings] [-v]\n"
    "                            export mesh files (OBJ, glTF, FBX, PLY, STL, ...)\n"
    "                            into one Radiant .map file: one brush per closed\n"
    "                            convex shell, each face with its material's\n"
    "                            texture aligned to its texture coordinates; a\n"
    "                            file the import wrote comes back as its map, in\n"
    "                            place, with its entities (and, from glTF, its\n"
    "                            patches and point entities)\n"
    "  tarnwick import MAP -o OUT [--scale F] [--game-dir DIR] [--no-shaders]\n"
    "                  [--no-texture-mapping] [--patch-tolerance U] [--drawn-only]\n"
    "                  [-v]\n"
    "                            import the brushes and patches of every entity of\n"
    "                            a Radiant .map file into a mesh file, one object\n"
    "                            per brush (or group of brushes of one entity) and\n"
    "                            per patch, each face mapped with its texture's\n"
    "                            image; OUT's extension picks the format:\n"
    "                            .obj (with its .mtl), .gltf, .glb (turned to\n"
    "                            +Y up), .ply or .stl\n"
    "\n"
    "options:\n"
    "  -o, --output OUT          the file to write (export, import)\n"
    "  --scale F                 multiply every point by F: the meshes read before\n"
    "                            the plugin writes them (export; 100 turns metres\n"
    "                            into map units of a centimetre), the meshes the\n"
    "                            plugin made before they are written (import)\n"
    "  --split-concave           cut each closed concave mesh into convex pieces,\n"
    "                            one brush each with the mesh's texture, in place\n"
    "                            of one prism brush per face (export)\n"
    "  --keep-position           write the meshes where the files place them instead\n"
    "                            of centring the scene (export; a file the import\n"
    "                            wrote is always written in place)\n"
    "  --brush-primitives        write every brush as a brush primitive (brushDef),\n"
    "                            whose texture matrix holds any mapping of a face's\n"
    "                            texture coordinates, where the standard alignment\n"
    "                            holds only those without shear (export)\n"
    "  --no-face-textures        the plugin's plain brushes: no face takes its\n"
    "                            material's texture and alignment (export)\n"
    "  --no-convex-warnings      answer no when the plugin asks about a mesh\n"
    "                            that is not convex (export)\n"
    "  --game-dir DIR            the game folder whose scripts/*.shader and images\n"
    "                            give the textures (import; the plugin's default\n"
    "                            is c:/games/mohaa/main/)\n"
    "  --patch-tolerance U       cut each curved patch finely enough that no\n"
    "                            triangle lies farther than U units from the\n"
    "                            surface (import; default 1)\n"
    "  --drawn-only              leave out the faces the game never draws: those\n"
    "                            whose shader says surfaceparm nodraw (with\n"
    "                            --game-dir) and the tool textures common/caulk,\n"
    "                            clip, trigger, hint, skip and origin (import)\n"
    "  --no-shaders              answer no when the plugin asks to load the\n"
    "                            game's shaders: no images are loaded, and every\n"
    "                            face is mapped as if its image were 64 x 64\n"
    "                            (import)\n"
    "  --no-texture-mapping      the plugin's plain result: no texture\n"
    "                            coordinates, materials attached to no face\n"
    "                            (import)\n"
    "  -v, --verbose             show every message of the plugin as it comes, the\n"
    "                            questions the command answers included; tell\n"
    "                            what was read from each mesh file (export); show\n"
    "                            every face's texture lookup (import)\n"
    "  -q, --quiet               show errors only\n"
    "                            (by default each distinct message of the plugin\n"
    "                            is shown once, repeats and answered questions\n"
    "                            counted in the summary; on a terminal a run\n"
    "                            past a second shows a progress line)\n"
    "  --max-memory SIZE         the most memory the run may take, in bytes or with\n"
    "                            K, M or G (default 8G; 0 for no cap); a file that\n"
    "                            needs more fails the run\n"
    "  --plugin PATH             the plugin library to load (default: "
#ifdef _WIN32
    "Tarnwick.dll"
#else
    "libTarnwick.so"
#endif
    "\n"
    "                            beside the program)\n"
    "  --help                    show this help\n"
    "  --version                 show the version\n"
    "\n"
    "Output files are written under a temporary name beside their place and\n"
    "renamed into it only when the run succeeds: a failed run leaves what was\n"
    "there before; so does an interrupt (SIGINT, SIGTERM). An output that is\n"
    "one of the inputs, or a file that reading them takes (an OBJ's MTL, a\n"
    "glTF's .bin, a texture, a shader script), is refused.\n"
    "\n"
    "exit status: 0 when the file was written, 1 when an input could not be\n"
    "read or the output could not be written, 2 for a usage error (an output\n"
    "over an input included), 130 or 143 when interrupted\n";

void Print(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

enum class Action { kRun, kHelp, kVersion };

struct Parsed {
  Action action = Action::kRun;
  CommandLine line;
  bool outputGiven = false;
  bool convexOptionGiven = false;
  bool scaleGiven = false;
  bool patchToleranceGiven = false;
};

// Runs that stay far below the machine's memory and yet read any real model.
constexpr unsigned long long kDefaultMemoryCap = 8ull << 30;
// Below this the plugin and assimp could not even load.
constexpr unsigned long long kLeastMemoryCap = 64ull << 20;

double ParseScale(const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || !std::isfinite(value) || value <= 0) {
    throw UsageError("the scale must be a number above 0, not " + Quoted(text));
  }
  return value;
}

// Finer than a hundredth of a unit a patch would be cut into more triangles
// than anyone draws.
double ParsePatchTolerance(const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || !std::isfinite(value) || value < 0.01) {
    throw UsageError("the patch tolerance must be a number of 0.01 units or more, not " +
                     Quoted(text));
  }
  return value;
}

unsigned long long ParseMemory(const std::string& text) {
  unsigned long long value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  int shift = 0;
  if (error == std::errc() && stop + 1 == end) {
    switch (*stop) {
      case 'K':
      case 'k':
        shift = 10;
        break;
      case 'M':
      case 'm':
        shift = 20;
        break;
      case 'G':
      case 'g':
        shift = 30;
        break;
      default:
        shift = -1;
    }
    if (shift >= 0) ++stop;
  }
  if (error != std::errc() || stop != end || value > (~0ull >> shift)) {
    throw UsageError("the memory size must be a number of bytes, K, M or G, not " + Quoted(text));
  }
  value <<= shift;
  if (value != 0 && value < kLeastMemoryCap) {
    throw UsageError("the memory cap " + Quoted(text) +
                     " is too small to run in: give at least 64M");
  }
  return value;
}

// Options that only one command takes.
void RejectOption(bool given, const std::string& command, const char* option) {
  if (!given) return;
  const std::string name = command.empty() ? "the sample run" : command;
  throw UsageError(name + " takes no " + option);
}

// The value of an option that takes one: "--name VALUE", "--name=VALUE" or,
// for a short option, "-oVALUE". Null when arg is not that option.
std::optional<std::string> OptionValue(const std::vector<std::string>& args, size_t& i,
                                       std::string_view longName, std::string_view shortName) {
  const std::string& arg = args[i];
  const bool exact = arg == longName || (!shortName.empty() && arg == shortName);
  if (exact) {
    if (i + 1 >= args.size()) throw UsageError("option " + Quoted(arg) + " needs a value");
    return args[++i];
  }
  if (arg.size() > longName.size() && arg.starts_with(longName) && arg[longName.size()] == '=') {
    return arg.substr(longName.size() + 1);
  }
  if (!shortName.empty() && arg.size() > shortName.size() && arg.starts_with(shortName)) {
    return arg.substr(shortName.size());
  }
  return std::nullopt;
}

Parsed Parse(const std::vector<std::string>& args) {
  Parsed parsed;
  CommandLine& line = parsed.line;
  line.memoryCap = kDefaultMemoryCap;
  std::vector<std::string> positional;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      positional.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      parsed.action = Action::kHelp;
      return parsed;
    } else if (arg == "--version") {
      parsed.action = Action::kVersion;
      return parsed;
    } else if (arg == "--no-convex-warnings") {
      line.noConvexWarnings = true;
      parsed.convexOptionGiven = true;
    } else if (arg == "--split-concave") {
      line.splitConcave = true;
    } else if (arg == "-v" || arg == "--verbose") {
      line.verbose = true;
    } else if (arg == "-q" || arg == "--quiet") {
      line.quiet = true;
    } else if (arg == "--no-shaders") {
      line.noShaders = true;
    } else if (arg == "--no-texture-mapping") {
      line.noTextureMapping = true;
    } else if (arg == "--drawn-only") {
      line.drawnOnly = true;
    } else if (arg == "--keep-position") {
      line.keepPosition = true;
    } else if (arg == "--brush-primitives") {
      line.brushPrimitives = true;
    } else if (arg == "--no-face-textures") {
      line.noFaceTextures = true;
    } else if (auto output = OptionValue(args, i, "--output", "-o")) {
      if (parsed.outputGiven) throw UsageError("more than one output file given");
      line.output = *output;
      parsed.outputGiven = true;
    } else if (auto scale = OptionValue(args, i, "--scale", "")) {
      line.scale = ParseScale(*scale);
      parsed.scaleGiven = true;
    } else if (auto tolerance = OptionValue(args, i, "--patch-tolerance", "")) {
      line.patchTolerance = ParsePatchTolerance(*tolerance);
      parsed.patchToleranceGiven = true;
    } else if (auto memory = OptionValue(args, i, "--max-memory", "")) {
      line.memoryCap = ParseMemory(*memory);
    } else if (auto plugin = OptionValue(args, i, "--plugin", "")) {
      line.plugin = *plugin;
    } else if (auto gameDir = OptionValue(args, i, "--game-dir", "")) {
      if (line.gameDirGiven) throw UsageError("more than one game folder given");
      line.gameDir = *gameDir;
      line.gameDirGiven = true;
    } else {
      throw UsageError("unknown option " + Quoted(arg));
    }
  }

  if (line.quiet && line.verbose) throw UsageError("-q and -v cannot go together");
  if (!positional.empty()) {
    line.command = positional.front();
    line.inputs.assign(positional.begin() + 1, positional.end());
  }
  const auto rejectImportOptions = [&line, &parsed] {
    RejectOption(line.gameDirGiven, line.command, "--game-dir");
    RejectOption(line.noShaders, line.command, "--no-shaders");
    RejectOption(line.noTextureMapping, line.command, "--no-texture-mapping");
    RejectOption(parsed.patchToleranceGiven, line.command, "--patch-tolerance");
    RejectOption(line.drawnOnly, line.command, "--drawn-only");
  };
  const auto rejectExportOptions = [&line] {
    RejectOption(line.keepPosition, line.command, "--keep-position");
    RejectOption(line.brushPrimitives, line.command, "--brush-primitives");
    RejectOption(line.noFaceTextures, line.command, "--no-face-textures");
  };
  if (line.command == "export") {
    rejectImportOptions();
    if (line.brushPrimitives && line.noFaceTextures) {
      throw UsageError(
          "--brush-primitives writes each face's texture: it cannot go with "
          "--no-face-textures");
    }
    if (line.inputs.empty()) throw UsageError("export needs at least one mesh file");
    if (!parsed.outputGiven) throw UsageError("export needs the output file: -o OUT.map");
    if (line.output.empty()) throw UsageError("the output file name is empty");
  } else if (line.command == "import") {
    if (line.inputs.empty()) throw UsageError("import needs the .map file to read");
    if (line.inputs.size() > 1) {
      throw UsageError("import reads one .map file, but got " + Quoted(line.inputs[1]) +
                       " as well");
    }
    if (!parsed.outputGiven) throw UsageError("import needs the output file: -o OUT.obj");
    if (line.output.empty()) throw UsageError("the output file name is empty");
    RejectOption(parsed.convexOptionGiven, line.command, "--no-convex-warnings");
    RejectOption(line.splitConcave, line.command, "--split-concave");
    rejectExportOptions();
    if (OutputFormatOf(line.output) == nullptr) {
      throw UsageError("cannot tell the format to write from " + Quoted(line.output) +
                       ": name it with one of " + OutputExtensions());
    }
  } else if (line.command == "plugins" || line.command.empty()) {
    const char* name = line.command.empty() ? "the sample run" : "plugins";
    if (!line.inputs.empty()) {
      throw UsageError(std::string(name) + " takes no files, but got " + Quoted(line.inputs[0]));
    }
    if (parsed.outputGiven) throw UsageError(std::string(name) + " takes no -o");
    rejectImportOptions();
    rejectExportOptions();
    RejectOption(parsed.scaleGiven, line.command, "--scale");
    // The sample run shows the meshes both ways of itself.
    RejectOption(line.splitConcave, line.command, "--split-concave");
    if (line.command == "plugins") {
      RejectOption(parsed.convexOptionGiven, line.command, "--no-convex-warnings");
    }
  } else {
    throw UsageError("unknown command " + Quoted(line.command));
  }
  return parsed;
}

// The cap on the address space: malloc fails past it, and assimp's or the
// host's allocation throws std::bad_alloc, which the commands report with
// the file they were at, instead of the machine swapping to a halt.
void CapMemory(CommandLine& line) {
#ifdef TARNWICK_NO_ADDRESS_CAP
  line.memoryCap = 0;  // see TARNWICK_NO_ADDRESS_CAP
#else
  if (line.memoryCap == 0) return;
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0) return;
  // A lower cap already in force stays.
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= line.memoryCap) {
    line.memoryCap = limit.rlim_cur;
    return;
  }
  limit.rlim_cur = line.memoryCap;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
  }
  if (setrlimit(RLIMIT_AS, &limit) == 0) {
    line.memoryCap = limit.rlim_cur;
  } else {
    line.memoryCap = 0;
  }
#endif
}

int Run(const std::vector<std::string>& args) {
  Parsed parsed = Parse(args);
  switch (parsed.action) {
    case Action::kHelp:
      Print(stdout, kUsage);
      return 0;
    case Action::kVersion:
      Print(stdout, "tarnwick " TARNWICK_VERSION "\n");
      return 0;
    case Action::kRun:
      break;
  }
  CommandLine& line = parsed.line;
  CapMemory(line);
  if (line.command == "plugins") return RunPlugins(line);
  if (line.command == "export") return RunExport(line);
  if (line.command == "import") return RunImport(line);
  return RunSamples(line);
}

}  // namespace
}  // namespace tarnwick

int main(int argc, char** argv) {
  using namespace tarnwick;
  // A run builds and frees thousands of small meshes and grows large arrays
  // by doubling: memory that free hands back to the system (a large block's
  // own mapping, the heap's freed top) returns as fresh pages, each a page
  // fault. This short-lived command keeps what it freed for its next
  // allocations instead; its peak stays where it was.
  mallopt(M_MMAP_THRESHOLD, 16 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  const std::vector<std::string> args(argv + 1, argv + argc);
  RemoveTemporariesOnSignals();
  try {
    return Run(args);
  } catch (const CommandError& error) {
    Print(stderr, std::string("tarnwick: ") + error.what() + "\n");
    if (error.Status() == kExitUsage) Print(stderr, "Try 'tarnwick --help'.\n");
    return error.Status();
  } catch (const std::bad_alloc&) {
    Print(stderr, "tarnwick: ran out of memory\n");
    return kExitFailure;
  } catch (const std::exception& error) {
    Print(stderr, std::string("tarnwick: ") + error.what() + "\n");
    return kExitFailure;
  }
}
