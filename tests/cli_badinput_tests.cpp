// Broken, hostile and impossible inputs and outputs through the tarnwick
// command: each case ends with its exit status and a message that names the
// file and the reason, never with a crash or a sanitizer report, and a failed
// run leaves the output folder exactly as it was, an old output included.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli_harness.h"

namespace {

namespace fs = std::filesystem;
using cli_test::AssimpModels;
using cli_test::CountOf;
using cli_test::ExamplesDir;
using cli_test::FixturesDir;
using cli_test::ReadFile;
using cli_test::RunResult;
using cli_test::RunTarnwick;
using cli_test::TempDir;
using ::testing::HasSubstr;
using ::testing::Not;

// ------------------------------------------------------------ map text

std::string Point(int x, int y, int z) {
  return "( " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + " )";
}

// The six plane lines of the cube from lo to hi on every axis. Radiant's
// plane normal, (p3 - p1) x (p2 - p1), points out of the brush.
std::string BoxPlanes(int lo, int hi, const std::string& texture = "t/crate") {
  const std::string tail = " " + texture + " 0 0 0 0.5 0.5 0 0 0\n";
  return Point(hi, 1, 0) + " " + Point(hi, 0, 0) + " " + Point(hi, 0, 1) + tail + Point(lo, 0, 1) +
         " " + Point(lo, 0, 0) + " " + Point(lo, 1, 0) + tail + Point(0, hi, 1) + " " +
         Point(0, hi, 0) + " " + Point(1, hi, 0) + tail + Point(1, lo, 0) + " " + Point(0, lo, 0) +
         " " + Point(0, lo, 1) + tail + Point(1, 0, hi) + " " + Point(0, 0, hi) + " " +
         Point(0, 1, hi) + tail + Point(0, 1, lo) + " " + Point(0, 0, lo) + " " + Point(1, 0, lo) +
         tail;
}

std::string Brush(int number, const std::string& planes) {
  return "// brush " + std::to_string(number) + "\n{\n" + planes + "}\n";
}

// A world entity around the brushes, as editors write it.
std::string World(const std::string& brushes) {
  return "// entity 0\n{\n\"classname\" \"worldspawn\"\n" + brushes + "}\n";
}

const std::string kBox = BoxPlanes(0, 8);
const std::string kOneBox = World(Brush(0, kBox));

std::string Repeat(const std::string& text, int n) {
  std::string out;
  out.reserve(text.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

std::string Garbage(size_t size) {
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

std::string Replaced(std::string text, char from, const std::string& to) {
  std::string out;
  for (char c : text) {
    if (c == from) {
      out += to;
    } else {
      out += c;
    }
  }
  return out;
}

// A shader script entry naming its editor image.
std::string Shader(const std::string& name, const std::string& image) {
  return name + "\n{\n\tqer_editorimage " + image + "\n}\n";
}

std::string Image() {
  return ReadFile(ExamplesDir() / "game/textures/tarnwick/floor.tga");
}

const std::string kLongTexture = "t/" + std::string(298, 'n');  // 300 characters
const std::string kLongImage = "textures/" + std::string(287, 'i') + ".tga";

// --------------------------------------------------------------- cases

// What a case needs beyond its files.
enum class Setup {
  kNone,
  kUnreadableInput,       // the input loses its read permission
  kReadOnlyOutputFolder,  // the output folder loses its write permission
  kFullDisk,              // the output folder is a 64 KiB tmpfs, filled up
};

struct File {
  std::string path;  // below the case's folder
  std::function<std::string()> bytes;
};

struct Case {
  std::string name;
  std::vector<File> files;
  // The command line; "{dir}" stands for the case's folder, and so it does
  // in output and phrases.
  std::vector<std::string> args;
  std::string output;
  int status;
  // Each is said exactly once on stdout and stderr together.
  std::vector<std::string> phrases;
  Setup setup = Setup::kNone;
};

// The plugin's plain import: these cases are about what a user's files do to
// it; the texture mapping that the command adds has tests of its own.
std::vector<std::string> Import(const std::string& map, const std::string& output,
                                std::vector<std::string> options = {"--no-shaders"}) {
  std::vector<std::string> args = {"import", map, "-o", output, "--no-texture-mapping"};
  args.insert(args.end(), options.begin(), options.end());
  return args;
}

std::vector<std::string> Export(const std::string& mesh, const std::string& output) {
  return {"export", mesh, "-o", output};
}

const std::string kMap = "{dir}/in/x.map";
const std::string kObj = "{dir}/out/out.obj";
const std::string kOutMap = "{dir}/out/out.map";
const std::string kBox8 = (ExamplesDir() / "convex_box.obj").string();

File MapFile(std::function<std::string()> bytes) {
  return {"in/x.map", std::move(bytes)};
}

std::string NoBrushes() {
  return "tarnwick: '" + kMap + "' holds no brushes\n";
}
std::string NothingToWrite() {
  return "tarnwick: '" + kMap +
         "': none of its 1 brush made a mesh, so there is nothing to write\n";
}
std::string Wrote(int objects, int materials, int brushes) {
  const auto counted = [](int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  return "wrote " + kObj + ": " + counted(objects, "object", "objects") + ", " +
         counted(materials, "material", "materials") + " from " + kMap + " (" +
         std::to_string(brushes) + " of its " + counted(brushes, "brush", "brushes") +
         (brushes == 1 ? " became a mesh)\n" : " became meshes)\n");
}

std::string Rejected(const std::string& model, const std::string& reason) {
  return "tarnwick: '" + model + "': assimp could not read it: " + reason + "\n";
}

std::vector<Case> Cases() {
  const std::string invalid = (AssimpModels() / "invalid").string();
  const std::string badObj = (FixturesDir() / "cube_face_past_last_vertex.obj").string();
  const std::string badPly = (FixturesDir() / "cube_face_past_last_vertex.ply").string();
  const std::string textured = "--game-dir={dir}/game";
  return {
      // Maps the plugin finds no brush in.
      {"EmptyMap",
       {MapFile([] { return std::string(); })},
       Import(kMap, kObj),
       kObj,
       1,
       {NoBrushes()}},
      {"BinaryGarbage",
       {MapFile([] { return Garbage(100000); })},
       Import(kMap, kObj),
       kObj,
       1,
       {NoBrushes()}},
      {"OneLineOf10MB",
       {MapFile([] { return std::string(10 << 20, 'x'); })},
       Import(kMap, kObj),
       kObj,
       1,
       {NoBrushes()}},
      // A line holds at most 2,047 characters: the rest is the next line, so
      // a marker after 2,046 is cut and one after 2,047 starts a line.
      {"MarkerCutAfter2046Characters",
       {MapFile([] { return std::string(2046, 'x') + Brush(0, kBox); })},
       Import(kMap, kObj),
       kObj,
       1,
       {NoBrushes()}},
      {"MarkerAfter2047Characters",
       {MapFile([] { return std::string(2047, 'x') + Brush(0, kBox); })},
       Import(kMap, kObj),
       kObj,
       0,
       {Wrote(1, 0, 1)}},
      {"LinesOf2048And2049CharactersBeforeABrush",
       {MapFile([] {
         return std::string(2048, 'y') + "\n" + std::string(2049, 'z') + "\n" + Brush(0, kBox);
       })},
       Import(kMap, kObj),
       kObj,
       0,
       {Wrote(1, 0, 1)}},
      // The part after the cut is no plane line; the part before repeats
      // the box's +x plane, which the solid drops.
      {"PlaneLineCutAt2047Characters",
       {MapFile([] {
         return Brush(0, kBox + "( 8 1 0 ) ( 8 0 0 ) ( 8 0 1 )" + std::string(2030, ' ') +
                             "( 1 2 3 ) ( 4 5 6 ) ( 7 8 9 ) t\n");
       })},
       Import(kMap, kObj),
       kObj,
       0,
       {Wrote(1, 0, 1)}},
      // A lone CR ends no line: the whole file is one line, the entity's,
      // and a marker must start a line.
      {"CarriageReturnsOnly",
       {MapFile([] { return Replaced(kOneBox, '\n', "\r"); })},
       Import(kMap, kObj),
       kObj,
       1,
       {NoBrushes()}},
      // Then the block after the marker is on the marker's line.
      {"CarriageReturnsOnlyAfterTheMarker",
       {MapFile([] { return "// brush 0\n" + Replaced("{\n" + kBox + "}\n", '\n', "\r"); })},
       Import(kMap, kObj),
       kObj,
       1,
       {NothingToWrite()}},
      {"MixedLineEnds",
       {MapFile([] {
         return "// brush 0\r\n{\n" + Replaced(kBox.substr(0, kBox.find('\n') + 1), '\n', "\r\n") +
                kBox + "}\r\n";
       })},
       Import(kMap, kObj),
       kObj,
       0,
       {Wrote(1, 0, 1)}},
      {"NulBytes",
       {MapFile([] {
         return std::string("// brush 0\0 after a NUL\n{\n", 26) + kBox + std::string("}\0\n", 3);
       })},
       Import(kMap, kObj),
       kObj,
       0,
       {Wrote(1, 0, 1)}},
      // A plane that is not a number spoils the whole solid.
      {"NanCoordinates",
       {MapFile([] { return World(Brush(0, kBox + "( nan 0 0 ) ( 0 nan 0 ) ( 0 0 1 ) t\n")); })},
       Import(kMap, kObj),
       kObj,
       1,
       {NothingToWrite()}},
      {"InfiniteCoordinates",
       {MapFile([] { return World(Brush(0, kBox + "( inf 1 0 ) ( 0 0 -inf ) ( 1 0 0 ) t\n")); })},
       Import(kMap, kObj),
       kObj,
       1,
       {NothingToWrite()}},
      // A plane far outside the box cuts nothing off it.
      {"CoordinatesOf1e38",
       {MapFile(
           [] { return World(Brush(0, "( 1e38 1 0 ) ( 1e38 0 0 ) ( 1e38 0 1 ) t\n" + kBox)); })},
       Import(kMap, kObj),
       kObj,
       0,
       {Wrote(1, 0, 1)}},
      {"ThreeCollinearPlanePoints",
       {MapFile([] { return World(Brush(0, kBox + "( 0 0 0 ) ( 1 1 1 ) ( 2 2 2 ) t\n")); })},
       Import(kMap, kObj),
       kObj,
       1,
       {NothingToWrite()}},
      // Past 20 plane lines the brush is abandoned.
      {"ABrushOf1000Planes",
       {MapFile([] { return World(Brush(0, Repeat("( 8 1 0 ) ( 8 0 0 ) ( 8 0 1 ) t\n", 1000))); })},
       Import(kMap, kObj),
       kObj,
       1,
       {NothingToWrite()}},
      // More than one run of the plugin reads (brushes 0 to 5,000): the host
      // hands it the rest in a second run, and each run merges its meshes
      // by the hundred above 500.
      {"SixThousandMarkers",
       {MapFile([] { return World(Repeat(Brush(0, kBox), 6000)); })},
       Import(kMap, kObj),
       kObj,
       0,
       {Wrote(61, 0, 6000)}},
      {"EndsInsideABrush",
       {MapFile([] { return "// brush 0\n{\n" + kBox; })},
       Import(kMap, kObj),
       kObj,
       1,
       {NothingToWrite()}},

      // Game folders whose scripts are too many, too long, or no folder.
      // The table holds 10,000 shaders: the one after them is not found.
      {"TenThousandAndOneShaders",
       {MapFile([] {
          return World(Brush(0, BoxPlanes(0, 8, "t/s0")) + Brush(1, BoxPlanes(16, 24, "t/s10000")));
        }),
        {"game/scripts/many.shader",
         [] {
           std::string script;
           for (int i = 0; i <= 10000; ++i) {
             script += Shader("textures/t/s" + std::to_string(i), "textures/t/image.tga");
           }
           return script;
         }},
        {"game/textures/t/image.tga", Image}},
       Import(kMap, kObj, {textured}),
       kObj,
       0,
       {"Processed 1 shaders\nLoaded 10000 textures/shaders\n",
        "tarnwick: textures: 6 faces loaded (1 name), 6 faces not found (1 name: t/s10000)\n",
        Wrote(2, 1, 2)}},
      // The face's name is cut to 259 characters and the shader's to 254, so
      // they no longer meet.
      {"TextureAndShaderNamesOf300Characters",
       {MapFile([] { return World(Brush(0, BoxPlanes(0, 8, kLongTexture))); }),
        {"game/scripts/long.shader",
         [] { return Shader("textures/" + kLongTexture, "textures/t/image.tga"); }},
        {"game/textures/t/image.tga", Image}},
       Import(kMap, kObj, {textured}),
       kObj,
       0,
       {"tarnwick: textures: 6 faces not found (1 name: " + kLongTexture.substr(0, 259) + ")\n",
        Wrote(1, 0, 1)}},
      // The image's path is cut, and the cut path names no file.
      {"ImagePathOf300Characters",
       {MapFile([] { return World(Brush(0, BoxPlanes(0, 8, "t/long"))); }),
        {"game/scripts/long.shader", [] { return Shader("textures/t/long", kLongImage); }}},
       Import(kMap, kObj, {textured}),
       kObj,
       0,
       {"tarnwick: textures: 6 faces could not be loaded (1 name: textures/t/long)\n",
        Wrote(1, 0, 1)}},
      {"ScriptsFolderThatIsAFile",
       {MapFile([] { return kOneBox; }), {"game/scripts", [] { return std::string("a file"); }}},
       Import(kMap, kObj, {textured}),
       kObj,
       0,
       {"tarnwick: warning: no shader scripts in '{dir}/game/scripts': Not a directory\n",
        "Processed 0 shaders\nLoaded 0 textures/shaders\n",
        "tarnwick: textures: 6 faces not found (1 name: t/crate)\n", Wrote(1, 0, 1)}},

      // Inputs that are no readable file.
      {"ImportOfAMissingMap",
       {},
       Import("{dir}/in/missing.map", kObj),
       kObj,
       1,
       {"tarnwick: cannot read '{dir}/in/missing.map': No such file or directory\n"}},
      {"ImportOfAFolder",
       {{"in/a.map/x", [] { return kOneBox; }}},
       Import("{dir}/in/a.map", kObj),
       kObj,
       1,
       {"tarnwick: cannot read '{dir}/in/a.map': Is a directory\n"}},
      {"ImportOfAnUnreadableMap",
       {MapFile([] { return kOneBox; })},
       Import(kMap, kObj),
       kObj,
       1,
       {"tarnwick: cannot read '" + kMap + "': Permission denied\n"},
       Setup::kUnreadableInput},
      {"ExportOfAMissingMesh",
       {},
       Export("{dir}/in/missing.obj", kOutMap),
       kOutMap,
       1,
       {"tarnwick: cannot read '{dir}/in/missing.obj': No such file or directory\n"}},
      {"ExportOfAFolder",
       {{"in/a.obj/x", [] { return std::string("v 0 0 0\n"); }}},
       Export("{dir}/in/a.obj", kOutMap),
       kOutMap,
       1,
       {"tarnwick: cannot read '{dir}/in/a.obj': Is a directory\n"}},
      {"ExportOfAnUnreadableMesh",
       {{"in/x.obj", [] { return ReadFile(kBox8); }}},
       Export("{dir}/in/x.obj", kOutMap),
       kOutMap,
       1,
       {"tarnwick: cannot read '{dir}/in/x.obj': Permission denied\n"},
       Setup::kUnreadableInput},

      // Outputs that cannot be written.
      {"ImportIntoAMissingFolder",
       {MapFile([] { return kOneBox; })},
       Import(kMap, "{dir}/missing/out.obj"),
       "{dir}/missing/out.obj",
       1,
       {"tarnwick: cannot write '{dir}/missing/out.obj': No such file or directory\n"}},
      {"ExportIntoAMissingFolder",
       {},
       Export(kBox8, "{dir}/missing/out.map"),
       "{dir}/missing/out.map",
       1,
       {"tarnwick: cannot write '{dir}/missing/out.map': No such file or directory\n"}},
      {"ImportIntoAReadOnlyFolder",
       {MapFile([] { return kOneBox; })},
       Import(kMap, kObj),
       kObj,
       1,
       {"tarnwick: cannot write '" + kObj + "': Permission denied\n"},
       Setup::kReadOnlyOutputFolder},
      {"ExportIntoAReadOnlyFolder",
       {},
       Export(kBox8, kOutMap),
       kOutMap,
       1,
       {"tarnwick: cannot write '" + kOutMap + "': Permission denied\n"},
       Setup::kReadOnlyOutputFolder},
      {"ImportOntoAFullDisk",
       {MapFile([] { return kOneBox; })},
       Import(kMap, kObj),
       kObj,
       1,
       {"tarnwick: cannot write '" + kObj + "': No space left on device\n"},
       Setup::kFullDisk},
      {"ExportOntoAFullDisk",
       {},
       Export(kBox8, kOutMap),
       kOutMap,
       1,
       {"tarnwick: cannot write '" + kOutMap + "': No space left on device\n"},
       Setup::kFullDisk},

      // Mesh files that assimp rejects, its reason passed on.
      {"MeshOfNoBytes",
       {},
       Export(invalid + "/empty.off", kOutMap),
       kOutMap,
       1,
       {Rejected(invalid + "/empty.off", "File is empty")}},
      {"XFileTooSmall",
       {},
       Export(invalid + "/empty.x", kOutMap),
       kOutMap,
       1,
       {Rejected(invalid + "/empty.x", "XFile is too small.")}},
      {"LwoWithoutItsHeader",
       {},
       Export(invalid + "/empty.lwo", kOutMap),
       kOutMap,
       1,
       {Rejected(invalid + "/empty.lwo", "LWO: The file is too small to contain the IFF header")}},
      {"IrrMeshWithoutAMesh",
       {},
       Export(invalid + "/emptyIrrMesh.xml", kOutMap),
       kOutMap,
       1,
       {Rejected(invalid + "/emptyIrrMesh.xml", "IRRMESH: Unable to read a mesh from this file")}},
      {"ObjWithABrokenFace",
       {},
       Export(invalid + "/malformed.obj", kOutMap),
       kOutMap,
       1,
       {Rejected(invalid + "/malformed.obj", "OBJ: Invalid face index.")}},
      {"TextOfNoMeshFormat",
       {},
       Export(invalid + "/readme.txt", kOutMap),
       kOutMap,
       1,
       {Rejected(invalid + "/readme.txt",
                 "No suitable reader found for the file format of file \"" + invalid +
                     "/readme.txt\".")}},
      // Faces naming vertex 99 of 8: the OBJ reader refuses them, and for PLY
      // the check of the scene that the command asks assimp for.
      {"ObjFaceOutOfRange",
       {},
       Export(badObj, kOutMap),
       kOutMap,
       1,
       {Rejected(badObj, "OBJ: vertex index out of range")}},
      {"PlyFaceOutOfRange",
       {},
       Export(badPly, kOutMap),
       kOutMap,
       1,
       {Rejected(badPly, "Validation failed: aiMesh::mFaces[11]::mIndices[2] is out of range")}},
  };
}

// ------------------------------------------------------------- helpers

void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Expanded(std::string text, const fs::path& dir) {
  const std::string token = "{dir}";
  for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at)) {
    text.replace(at, token.size(), dir.string());
    at += dir.string().size();
  }
  return text;
}

// The files of a folder and their bytes.
std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    files[entry.path().filename().string()] = ReadFile(entry.path());
  }
  return files;
}

// The files that come with an output: OBJ's material library, glTF's buffer.
std::vector<fs::path> WithCompanions(const fs::path& output) {
  std::vector<fs::path> files = {output};
  if (output.extension() == ".obj") files.push_back(fs::path(output).replace_extension(".mtl"));
  if (output.extension() == ".gltf") files.push_back(fs::path(output).replace_extension(".bin"));
  return files;
}

// A tiny tmpfs over a folder for the case's lifetime.
class TinyDisk {
 public:
  explicit TinyDisk(fs::path folder) : folder_(std::move(folder)) {
    mounted_ = mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=64k") == 0;
    if (!mounted_) why_ = std::strerror(errno);
  }
  ~TinyDisk() {
    if (mounted_) umount(folder_.c_str());
  }
  TinyDisk(const TinyDisk&) = delete;
  TinyDisk& operator=(const TinyDisk&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Why() const { return why_; }

  // Takes every free block, so that the next write fails.
  void Fill() const {
    const int fd = open((folder_ / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const std::string block(4096, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    EXPECT_EQ(errno, ENOSPC);
    close(fd);
  }

 private:
  fs::path folder_;
  bool mounted_ = false;
  std::string why_;
};

const std::string kOldBytes = "the old output, which a failed run must leave\n";

// Named in gtest's messages by its name rather than its bytes.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class CliBadInput : public ::testing::TestWithParam<Case> {};

TEST_P(CliBadInput, EndsWithItsStatusAndReasonAndLosesNothing) {
  const Case& c = GetParam();
  const bool root = geteuid() == 0;
  if (root && c.setup == Setup::kUnreadableInput) {
    GTEST_SKIP() << "running as root, which reads any file: no input can be made unreadable";
  }
  if (root && c.setup == Setup::kReadOnlyOutputFolder) {
    GTEST_SKIP() << "running as root, which writes into any folder: none can be made read-only";
  }

  const TempDir dir;
  const auto expand = [&dir](const std::string& text) { return Expanded(text, dir.Path()); };
  for (const File& file : c.files) Write(dir.Path() / file.path, file.bytes());
  const fs::path output = expand(c.output);
  const fs::path folder = output.parent_path();
  if (folder.filename() == "out") fs::create_directories(folder);

  std::optional<TinyDisk> disk;
  if (c.setup == Setup::kFullDisk) {
    disk.emplace(folder);
    if (!disk->Mounted()) GTEST_SKIP() << "cannot mount a 64 KiB tmpfs: " << disk->Why();
  }
  // An old output, with the files that come with it, where the folder is.
  if (fs::is_directory(folder)) {
    for (const fs::path& file : WithCompanions(output)) Write(file, kOldBytes);
  }
  if (disk) disk->Fill();
  std::vector<std::string> args;
  for (const std::string& arg : c.args) args.push_back(expand(arg));
  if (c.setup == Setup::kUnreadableInput) fs::permissions(args[1], fs::perms::none);
  if (c.setup == Setup::kReadOnlyOutputFolder) {
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  }
  const std::map<std::string, std::string> before = Contents(folder);

  const RunResult run = RunTarnwick(args);
  // Give the folders back to the clean-up.
  if (c.setup == Setup::kUnreadableInput) fs::permissions(args[1], fs::perms::owner_all);
  if (c.setup == Setup::kReadOnlyOutputFolder) fs::permissions(folder, fs::perms::owner_all);

  EXPECT_EQ(run.status, c.status) << run.err;
  const std::string said = run.out + run.err;
  for (const std::string& phrase : c.phrases) {
    EXPECT_EQ(CountOf(said, expand(phrase)), 1u) << "wanted once: " << expand(phrase) << "\n"
                                                 << said;
  }
  EXPECT_THAT(run.err, Not(HasSubstr("Sanitizer")));
  EXPECT_THAT(run.err, Not(HasSubstr("runtime error")));

  if (c.status == 0) {
    EXPECT_NE(ReadFile(output), kOldBytes) << "the output was not replaced";
    for (const auto& [name, bytes] : Contents(folder)) {
      EXPECT_THAT(name, Not(HasSubstr(".tarnwick-"))) << "a temporary file was left";
    }
  } else {
    // Every old file as it was, and nothing new beside them.
    EXPECT_EQ(Contents(folder), before);
  }
}

std::string CaseName(const ::testing::TestParamInfo<Case>& tested) {
  return tested.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, CliBadInput, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
