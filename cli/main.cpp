// The tarnwick command's entry: parses the command line, runs the command, and
// is the one place where failures are reported to the user.
#include <algorithm>
#include <charconv>
#include <filesystem>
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
// The feature test sits in an #if of its own because a preprocessor without __has_feature could
// not parse the call, even behind a defined() in the same condition.
#define TARNWICK_NO_ADDRESS_CAP 1
#endif
#endif

namespace tarnwick {
namespace {

// One literal joined from adjacent pieces, so that the #ifdef within it can pick the library's
// name. The defaults and limits it tells are plain text and are kept in step by hand with
// kDefaultMemoryCap, kMostPictureSide, kViews and the initial values in CommandLine.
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
    "  tarnwick import MAP... -o FOLDER/ [--format EXT] [-j N] [import options]\n"
    "  tarnwick export --each MESH... -o FOLDER/ [-j N] [export options]\n"
    "                            one output per input, named after it, in FOLDER\n"
    "                            (--format: obj, gltf, glb (default), ply or stl);\n"
    "                            N runs at once (default: the processors), each a\n"
    "                            process of its own; a line per file and a tally;\n"
    "                            exit status 1 when any failed\n"
    "  tarnwick preview FILE -o PICTURE.png [--view V] [--size WxH]\n"
    "                  [--game-dir DIR] [--no-shaders] [--scale F]\n"
    "                            draw a map or a mesh file: shaded by the faces'\n"
    "                            orientation, textured where the images are\n"
    "                            known, brushes' edges drawn faintly, triggers and\n"
    "                            clips see-through, patches smooth, point\n"
    "                            entities as markers\n"
    "  tarnwick info FILE... [--json] [--game-dir DIR] [--no-shaders]\n"
    "                            tell what each map or mesh file holds\n"
    "\n"
    "options:\n"
    "  -o, --output OUT          the file to write (export, import, preview)\n"
    "  --preview PICTURE.png     draw what was written, too (import; export: the\n"
    "                            brushes as the import reads them back)\n"
    "  --view V                  the picture's view: three-quarter (default), top,\n"
    "                            front, side or iso\n"
    "  --size WxH                the picture's size in pixels (default 1280x720,\n"
    "                            each side at most 16384)\n"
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

// Writes by length, so the view needs no terminating zero and a % in a file name is not taken for
// a format.
void Print(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

// kHelp and kVersion end the parsing early: with them the rest of Parsed is only partly filled and
// has passed none of the checks by command.
enum class Action { kRun, kHelp, kVersion };

// What Parse hands to Run. The Given flags tell an option that was typed from one left at its
// default, which the value cannot: --scale 1 leaves line.scale at 1.0, and plugins still has to
// refuse it.
struct Parsed {
  Action action = Action::kRun;
  CommandLine line;
  // The options a batch hands on to each file's run: all but the inputs,
  // the output and the batch's own.
  std::vector<std::string> handedOn;
  bool formatGiven = false;
  bool jobsGiven = false;
  bool viewGiven = false;
  bool sizeGiven = false;
  bool outputGiven = false;
  bool convexOptionGiven = false;
  bool scaleGiven = false;
  bool patchToleranceGiven = false;
};

// Runs that stay far below the machine's memory and yet read any real model.
constexpr unsigned long long kDefaultMemoryCap = 8ull << 30;
// Below this the plugin and assimp could not even load.
constexpr unsigned long long kLeastMemoryCap = 64ull << 20;

// Accepts only a text that is a number from end to end. from_chars ignores the locale and skips
// neither a leading space nor a plus sign: "1.5" passes, "+1.5" fails at once, and "1,5" gives 1
// but stops at the comma, short of end.
double ParseScale(const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // isfinite is needed because from_chars also reads "inf" and "nan", and a nan would slip past
  // value <= 0, which is false for it.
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
  // As with the scale, a nan compares false with 0.01, so isfinite has to catch it. The bound
  // itself is allowed: 0.01 passes.
  if (error != std::errc() || stop != end || !std::isfinite(value) || value < 0.01) {
    throw UsageError("the patch tolerance must be a number of 0.01 units or more, not " +
                     Quoted(text));
  }
  return value;
}

// Reads digits with at most one unit letter behind them: "2G" gives 2 and a shift of 30, so
// 2147483648 bytes, while "2GB" has two characters left over and is refused. A minus sign fails
// too, the type being unsigned. 0 is returned as it is and means no cap.
unsigned long long ParseMemory(const std::string& text) {
  unsigned long long value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  int shift = 0;
  // Only with exactly one character left may *stop be read as a unit; with none left stop is
  // already at end and may not be dereferenced.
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
        // An unknown letter leaves stop short of end. The check below then throws on that alone
        // and does not get as far as shifting by -1, which would be undefined, so its tests have
        // to keep their order.
        shift = -1;
    }
    if (shift >= 0) ++stop;
  }
  // The last test keeps the shift below from pushing high bits out: with G, ~0ull >> 30 is
  // 17179869183, the largest count of gigabytes whose bytes still fit 64 bits.
  if (error != std::errc() || stop != end || value > (~0ull >> shift)) {
    throw UsageError("the memory size must be a number of bytes, K, M or G, not " + Quoted(text));
  }
  value <<= shift;
  // Compared in bytes, after the shift: 64M passes and 65535K is refused. 0 is exempt, since it
  // asks for no cap at all.
  if (value != 0 && value < kLeastMemoryCap) {
    throw UsageError("the memory cap " + Quoted(text) +
                     " is too small to run in: give at least 64M");
  }
  return value;
}

// "WxH": a picture's size, each side from 1 to the renderer's most.
constexpr int kMostPictureSide = 16384;
void ParseSize(const std::string& text, CommandLine& line) {
  // The first x splits the text: "640x480" gives 640 from before it and 480 from after it.
  // "640x480x2" fails because the second number stops at the next x, and "640x" fails because its
  // second range is empty.
  const size_t x = text.find_first_of("xX");
  int w = 0, h = 0;
  bool ok = x != std::string::npos;
  if (ok) {
    const char* end = text.data() + x;
    const auto [stopW, errorW] = std::from_chars(text.data(), end, w);
    const char* endH = text.data() + text.size();
    const auto [stopH, errorH] = std::from_chars(text.data() + x + 1, endH, h);
    ok = errorW == std::errc() && stopW == end && errorH == std::errc() && stopH == endH;
  }
  // A side too large for an int is already an error from from_chars, so it cannot wrap round into
  // the allowed range. The line is written only after both sides have passed.
  if (!ok || w < 1 || h < 1 || w > kMostPictureSide || h > kMostPictureSide) {
    throw UsageError("the size must be WIDTHxHEIGHT, each from 1 to " +
                     std::to_string(kMostPictureSide) + ", not " + Quoted(text));
  }
  line.width = w;
  line.height = h;
}

// 0 is refused although CommandLine gives it a meaning, as many runs as processors: that is asked
// for by leaving the option out.
int ParseJobs(const std::string& text) {
  int jobs = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, jobs);
  if (error != std::errc() || stop != end || jobs < 1 || jobs > 1024) {
    throw UsageError("-j takes a number of runs at once from 1 to 1024, not " + Quoted(text));
  }
  return jobs;
}

constexpr const char* kViews[] = {"top", "front", "side", "iso", "three-quarter"};

// Whether the output names a folder: it ends with a slash or is one.
bool NamesFolder(const std::string& output) {
  // back() on an empty string is undefined, so this test has to come first.
  if (output.empty()) return false;
  // A trailing slash names a folder whether or not it exists yet. Without the slash only a folder
  // already on the disk counts: "-o out" means a file until a folder out is there.
  if (output.back() == '/') return true;
  std::error_code error;
  // Given an error code, is_directory returns false for a path it cannot look up instead of
  // throwing.
  return std::filesystem::is_directory(output, error);
}

// Options that only one command takes.
void RejectOption(bool given, const std::string& command, const char* option) {
  // An option that was not given passes silently, so Parse can name each unwanted option in turn
  // without an if of its own. The option's text may run on past its name: "--size without
  // --preview" comes out as "import takes no --size without --preview".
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
    // The value has to be a word of its own here, so an option that ends the command line has
    // none.
    if (i + 1 >= args.size()) throw UsageError("option " + Quoted(arg) + " needs a value");
    // Moving i uses up the value, and Parse's loop goes on behind it. The next word is taken
    // whatever it looks like: "-o -v" names an output "-v" and does not turn on the verbose
    // messages.
    return args[++i];
  }
  // The = right behind the name is what makes the match: --formats=obj starts with --format but
  // has an s in that place.
  if (arg.size() > longName.size() && arg.starts_with(longName) && arg[longName.size()] == '=') {
    return arg.substr(longName.size() + 1);
  }
  // The value follows without a gap, as in -j4. Options without a short form pass an empty
  // shortName, and since every string starts with the empty one, the first test keeps them from
  // matching whatever comes.
  if (!shortName.empty() && arg.size() > shortName.size() && arg.starts_with(shortName)) {
    return arg.substr(shortName.size());
  }
  // i has not moved on this path, so Parse can try the next option on the same argument.
  return std::nullopt;
}

// Works in two steps. The loop stores the options in whatever order they come, since they may
// stand before the command's name; the checks after it then judge the whole line against the
// command. The first mistake throws a UsageError, before Run caps the memory or starts a command.
Parsed Parse(const std::vector<std::string>& args) {
  Parsed parsed;
  CommandLine& line = parsed.line;
  // CommandLine starts with 0, which means no cap, so the default has to be set before the loop,
  // where --max-memory may replace it.
  line.memoryCap = kDefaultMemoryCap;
  std::vector<std::string> positional;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Remembers the option's first word, because OptionValue may move i on to its value and a
    // batch needs both words.
    const size_t start = i;
    // The inputs, the output and the batch's own options stay with the batch.
    const bool own = optionsEnded || arg.size() < 2 || arg[0] != '-' || arg == "--" ||
                     arg == "--each" || arg.starts_with("-o") || arg.starts_with("--output") ||
                     arg.starts_with("--format") || arg.starts_with("-j") ||
                     arg.starts_with("--jobs");
    // A lone "-" is shorter than two characters and counts as a name, not as an option. After "--"
    // a name may begin with a dash, as in "-- -old.map".
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      positional.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      // Returns at once: the words behind it are not read and no check by command is made, so
      // "export --help" does not complain about missing inputs. A wrong option in front of it has
      // already thrown.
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
    } else if (arg == "--each") {
      line.each = true;
    } else if (arg == "--json") {
      line.json = true;
    } else if (auto format = OptionValue(args, i, "--format", "")) {
      // The condition asks whether the option matched, not whether its value holds anything:
      // "--format=" gets here too, with an empty string.
      line.format = *format;
      parsed.formatGiven = true;
    } else if (auto jobs = OptionValue(args, i, "--jobs", "-j")) {
      line.jobs = ParseJobs(*jobs);
      parsed.jobsGiven = true;
    } else if (auto preview = OptionValue(args, i, "--preview", "")) {
      line.preview = *preview;
      // The later checks take an empty line.preview to mean that no picture was asked for, so an
      // empty name would be dropped without a word if it were let through.
      if (line.preview.empty()) throw UsageError("the picture's file name is empty");
    } else if (auto view = OptionValue(args, i, "--view", "")) {
      if (std::find(std::begin(kViews), std::end(kViews), *view) == std::end(kViews)) {
        throw UsageError("the view is one of top, front, side, iso or three-quarter, not " +
                         Quoted(*view));
      }
      line.view = *view;
      parsed.viewGiven = true;
    } else if (auto size = OptionValue(args, i, "--size", "")) {
      ParseSize(*size, line);
      parsed.sizeGiven = true;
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
      // The flag is tested rather than the name, which "-o=" aside may be empty after "--output=".
      // Other options with a value, such as --scale, simply keep the last one given.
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
      // As with the output, the flag marks the folder as given even when its name is empty.
      if (line.gameDirGiven) throw UsageError("more than one game folder given");
      line.gameDir = *gameDir;
      line.gameDirGiven = true;
    } else {
      // Short options cannot be run together: -qv matches neither -q nor -v and ends up here.
      throw UsageError("unknown option " + Quoted(arg));
    }
    // i now stands on the option's last word. For "--scale 2" start is one less and both words are
    // copied; for "--scale=2" the two are equal and one word is. The words are kept as they were
    // typed, not as they were parsed.
    if (!own)
      parsed.handedOn.insert(parsed.handedOn.end(), args.begin() + long(start),
                             args.begin() + long(i) + 1);
  }

  // Asked after the loop, so it does not matter which of the two came first.
  if (line.quiet && line.verbose) throw UsageError("-q and -v cannot go together");
  // The first plain word is the command and those behind it are the inputs, wherever the options
  // stand among them. Without a plain word the command stays empty, which is the sample run.
  if (!positional.empty()) {
    line.command = positional.front();
    line.inputs.assign(positional.begin() + 1, positional.end());
  }
  // The helpers here group the options so that each command can refuse the groups it has no use
  // for. Their messages quote line.command, so they may be called only once it is set.
  const auto rejectImportOptions = [&line, &parsed] {
    RejectOption(line.gameDirGiven, line.command, "--game-dir");
    RejectOption(line.noShaders, line.command, "--no-shaders");
    RejectOption(line.noTextureMapping, line.command, "--no-texture-mapping");
    RejectOption(parsed.patchToleranceGiven, line.command, "--patch-tolerance");
    RejectOption(line.drawnOnly, line.command, "--drawn-only");
  };
  // --split-concave and --no-convex-warnings are left out of this group: the sample run takes the
  // second, so the branches refuse these two themselves.
  const auto rejectExportOptions = [&line] {
    RejectOption(line.keepPosition, line.command, "--keep-position");
    RejectOption(line.brushPrimitives, line.command, "--brush-primitives");
    RejectOption(line.noFaceTextures, line.command, "--no-face-textures");
  };
  // Export and import each take a part of these, so they test them one by one; the other commands
  // refuse them together.
  const auto rejectBatchOptions = [&line, &parsed] {
    RejectOption(line.each, line.command, "--each");
    RejectOption(parsed.formatGiven, line.command, "--format");
    RejectOption(parsed.jobsGiven, line.command, "-j");
  };
  // --view and --size shape a picture: preview's, or the one --preview asks for.
  const auto rejectPictureOptions = [&line, &parsed] {
    // The preview command names its picture with -o, not --preview, so its line.preview is empty
    // and the command has to be tested as well.
    if (!line.preview.empty() || line.command == "preview") return;
    RejectOption(parsed.viewGiven, line.command, "--view without --preview");
    RejectOption(parsed.sizeGiven, line.command, "--size without --preview");
  };
  // Only info prints JSON, so this one test spares every other branch the check.
  if (line.command != "info") RejectOption(line.json, line.command, "--json");
  if (line.command != "import" && line.command != "export") {
    RejectOption(!line.preview.empty(), line.command, "--preview");
  }
  if (line.command == "export") {
    rejectImportOptions();
    // Export writes .map files with or without --each, so there is no format to choose.
    RejectOption(parsed.formatGiven, line.command, "--format");
    if (line.brushPrimitives && line.noFaceTextures) {
      throw UsageError(
          "--brush-primitives writes each face's texture: it cannot go with "
          "--no-face-textures");
    }
    if (line.inputs.empty()) throw UsageError("export needs at least one mesh file");
    // A missing -o and an empty name are told apart, so that each gets its own message.
    if (!parsed.outputGiven) throw UsageError("export needs the output file: -o OUT.map");
    if (line.output.empty()) throw UsageError("the output file name is empty");
    // For export only --each makes a batch: several meshes without it go into one map.
    line.batch = line.each;
    if (line.each && !NamesFolder(line.output)) {
      throw UsageError("export --each writes one map a file into a folder: -o FOLDER/, not " +
                       Quoted(line.output));
    }
    if (!line.each) RejectOption(parsed.jobsGiven, line.command, "-j without --each");
  } else if (line.command == "import") {
    if (line.inputs.empty()) throw UsageError("import needs the .map file to read");
    if (!parsed.outputGiven) throw UsageError("import needs the output file: -o OUT.obj");
    if (line.output.empty()) throw UsageError("the output file name is empty");
    RejectOption(parsed.convexOptionGiven, line.command, "--no-convex-warnings");
    RejectOption(line.splitConcave, line.command, "--split-concave");
    RejectOption(line.each, line.command, "--each");
    rejectExportOptions();
    // For import the batch follows from the arguments: more than one map, or a folder as output.
    // One map with "-o out/" is thus a batch of one, while two maps with "-o out.obj" count as a
    // batch first and are refused by the folder test below.
    line.batch = line.inputs.size() > 1 || NamesFolder(line.output);
    if (line.batch) {
      // Covers an absent --format and an empty one alike.
      if (line.format.empty()) line.format = "glb";
      // OutputFormatOf judges a file name, so one is made up around the extension: "glb" is looked
      // up as "x.glb". Testing it here stops a bad format before the first map's process is
      // started.
      if (OutputFormatOf("x." + line.format) == nullptr) {
        throw UsageError("cannot write the format " + Quoted(line.format) + ": give one of " +
                         OutputExtensions());
      }
      // Only several maps can fail this: a single one became a batch because its output names a
      // folder.
      if (!NamesFolder(line.output)) {
        throw UsageError(
            "import of several maps writes one file a map into a folder: -o "
            "FOLDER/, not " +
            Quoted(line.output));
      }
    } else {
      // With one output file its own extension picks the format, so a --format beside it could
      // only contradict the name.
      RejectOption(parsed.formatGiven, line.command, "--format without a folder to write into");
      RejectOption(parsed.jobsGiven, line.command, "-j without several maps");
      if (OutputFormatOf(line.output) == nullptr) {
        throw UsageError("cannot tell the format to write from " + Quoted(line.output) +
                         ": name it with one of " + OutputExtensions());
      }
    }
  } else if (line.command == "preview") {
    // The import group is not refused here, because preview itself takes --game-dir and
    // --no-shaders.
    rejectExportOptions();
    rejectBatchOptions();
    RejectOption(parsed.convexOptionGiven, line.command, "--no-convex-warnings");
    RejectOption(line.splitConcave, line.command, "--split-concave");
    if (line.inputs.empty()) throw UsageError("preview needs the map or mesh file to draw");
    if (line.inputs.size() > 1) {
      throw UsageError("preview draws one file, but got " + Quoted(line.inputs[1]) + " as well");
    }
    if (!parsed.outputGiven) throw UsageError("preview needs the picture to write: -o OUT.png");
    if (line.output.empty()) throw UsageError("the output file name is empty");
  } else if (line.command == "info") {
    // info takes --game-dir and --no-shaders from the import group, so the rest of that group is
    // refused one by one below.
    rejectExportOptions();
    rejectBatchOptions();
    RejectOption(parsed.convexOptionGiven, line.command, "--no-convex-warnings");
    RejectOption(line.splitConcave, line.command, "--split-concave");
    RejectOption(parsed.patchToleranceGiven, line.command, "--patch-tolerance");
    RejectOption(line.drawnOnly, line.command, "--drawn-only");
    RejectOption(line.noTextureMapping, line.command, "--no-texture-mapping");
    if (parsed.outputGiven) throw UsageError("info writes to the terminal and takes no -o");
    if (line.inputs.empty()) throw UsageError("info needs at least one map or mesh file");
  } else if (line.command == "plugins" || line.command.empty()) {
    // The same words RejectOption uses for an empty command, for the messages built here without
    // it.
    const char* name = line.command.empty() ? "the sample run" : "plugins";
    if (!line.inputs.empty()) {
      throw UsageError(std::string(name) + " takes no files, but got " + Quoted(line.inputs[0]));
    }
    if (parsed.outputGiven) throw UsageError(std::string(name) + " takes no -o");
    rejectImportOptions();
    rejectExportOptions();
    // Export, import, preview and info all take a scale, so this is the one branch that refuses
    // it.
    RejectOption(parsed.scaleGiven, line.command, "--scale");
    rejectBatchOptions();
    // The sample run shows the meshes both ways of itself.
    RejectOption(line.splitConcave, line.command, "--split-concave");
    // The sample run exports meshes and may be asked about concave ones, so it keeps this option;
    // plugins only lists classes.
    if (line.command == "plugins") {
      RejectOption(parsed.convexOptionGiven, line.command, "--no-convex-warnings");
    }
  } else {
    throw UsageError("unknown command " + Quoted(line.command));
  }
  // Comes after the branches, so that an unknown command is reported as such before its --view or
  // --size is looked at.
  rejectPictureOptions();
  // line.batch is settled in the export and import branches, so this cannot be asked earlier.
  // --preview draws a single picture and goes only with a run that writes one file.
  if (line.batch) RejectOption(!line.preview.empty(), line.command, "--preview for many files");
  return parsed;
}

// The cap on the address space: malloc fails past it, and assimp's or the
// host's allocation throws std::bad_alloc, which the commands report with
// the file they were at, instead of the machine swapping to a halt.
void CapMemory(CommandLine& line) {
#ifdef TARNWICK_NO_ADDRESS_CAP
  // The size was still parsed and checked, so a bad --max-memory fails in such a build too.
  line.memoryCap = 0;  // see TARNWICK_NO_ADDRESS_CAP
#else
  // No cap of its own is set, but a limit the process was started with stays in force.
  if (line.memoryCap == 0) return;
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0) return;
  // A lower cap already in force stays.
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= line.memoryCap) {
    // Stores the limit that really holds, so that a message about running out names the right one:
    // started under a limit of 2G, the default of 8G becomes 2G here.
    line.memoryCap = limit.rlim_cur;
    return;
  }
  // Only the soft limit is changed; the hard one goes back to setrlimit as it was read. The soft
  // limit may not lie above the hard one, or the call would fail.
  limit.rlim_cur = line.memoryCap;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
  }
  if (setrlimit(RLIMIT_AS, &limit) == 0) {
    line.memoryCap = limit.rlim_cur;
  } else {
    // The cap did not take hold, and 0 keeps a later message from naming one.
    line.memoryCap = 0;
  }
#endif
}

// Parses, caps the memory and hands over to one command, whose exit status it returns. Nothing is
// caught here: errors of the parsing and of the commands alike travel on to main.
int Run(const std::vector<std::string>& args) {
  Parsed parsed = Parse(args);
  switch (parsed.action) {
    case Action::kHelp:
      Print(stdout, kUsage);
      return 0;
    case Action::kVersion:
      // TARNWICK_VERSION has to be a macro for a string literal, since it is joined to its
      // neighbours at compile time.
      Print(stdout, "tarnwick " TARNWICK_VERSION "\n");
      return 0;
    case Action::kRun:
      break;
  }
  CommandLine& line = parsed.line;
  // Done before a command starts, so that its allocations fall under the cap. The processes a
  // batch starts inherit the limit, and each counts its own address space against it, not a share.
  CapMemory(line);
  if (line.command == "plugins") return RunPlugins(line);
  // Has to come before the tests for export and import: a batch keeps that command's name and
  // would otherwise be run as one job over all its inputs.
  if (line.batch) return RunBatch(line, parsed.handedOn);
  if (line.command == "export") return RunExport(line);
  if (line.command == "import") return RunImport(line);
  if (line.command == "preview") return RunPreview(line);
  if (line.command == "info") return RunInfo(line);
  // Parse has refused unknown names, so what is left is the empty command.
  return RunSamples(line);
}

}  // namespace
}  // namespace tarnwick

// Sets up the allocator and the signals, runs the command and turns whatever it throws into a
// message on stderr and an exit status.
int main(int argc, char** argv) {
  using namespace tarnwick;
  // A run builds and frees thousands of small meshes and grows large arrays
  // by doubling: memory that free hands back to the system (a large block's
  // own mapping, the heap's freed top) returns as fresh pages, each a page
  // fault. This short-lived command keeps what it freed for its next
  // allocations instead; its peak stays where it was.
  mallopt(M_MMAP_THRESHOLD, 16 << 20);
  // Up to 64 MiB of free memory may stay at the heap's top before glibc gives it back, and blocks
  // below the 16 MiB above come from the heap instead of a mapping of their own. Setting these
  // also stops glibc from adjusting the thresholds by itself.
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  // Leaves out argv[0], the program's name, so that args starts with the first word typed.
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Called before Run, so that it is in force by the time a command can have an unfinished file on
  // the disk.
  RemoveTemporariesOnSignals();
  try {
    return Run(args);
  } catch (const CommandError& error) {
    Print(stderr, std::string("tarnwick: ") + error.what() + "\n");
    // Only a mistake on the command line gets the hint; the help would not explain a file that
    // failed.
    if (error.Status() == kExitUsage) Print(stderr, "Try 'tarnwick --help'.\n");
    return error.Status();
  } catch (const std::bad_alloc&) {
    // std::bad_alloc is a std::exception as well, so this handler has to stand before the general
    // one. Its message is a plain literal, which needs no further allocation, unlike the strings
    // the other two build.
    Print(stderr, "tarnwick: ran out of memory\n");
    return kExitFailure;
  } catch (const std::exception& error) {
    // Takes what is neither of the above, such as a filesystem_error from the standard library,
    // and ends the run as an ordinary failure instead of an abort.
    Print(stderr, std::string("tarnwick: ") + error.what() + "\n");
    return kExitFailure;
  }
}
