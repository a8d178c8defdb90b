// End-to-end tests of how the tarnwick command treats the files it writes
// and reads: outputs are written under temporary names and renamed into place
// only when the run succeeds, an output over an input is refused, and inputs
// are never changed.
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli_harness.h"

namespace {

namespace fs = std::filesystem;
using cli_test::AssimpModels;
using cli_test::BoundsOf;
using cli_test::CountOf;
using cli_test::Example;
using cli_test::ExamplesDir;
using cli_test::FixturesDir;
using cli_test::MeshFile;
using cli_test::ParseBrushes;
using cli_test::ReadFile;
using cli_test::ReadMeshFile;
using cli_test::RunResult;
using cli_test::RunTarnwick;
using cli_test::TempDir;
using ::testing::DoubleNear;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::string kOld = "what the output held before the run\n";


void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Every entry of a folder, with the bytes of the files.
std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::directory_iterator(folder)) {
    entries[entry.path().filename().string()] =
        entry.is_regular_file() ? ReadFile(entry.path()) : "(not a file)";
  }
  return entries;
}

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST(CliOutput, AFailedRunLeavesWhatTheOutputFolderHeld) {
  const struct {
    const char* what;
    std::vector<std::string> args;  // the output is appended
    const char* output;
    std::vector<const char*> oldFiles;  // beside the output, holding kOld
    const char* folderFile;             // a folder in the output's folder, or null
    std::string reason;                 // after "tarnwick: ", with {out} for the folder
  } cases[] = {
      {"an input assimp rejects",
       {"export", (AssimpModels() / "invalid/empty.obj").string()},
       "out.map",
       {"out.map"},
       nullptr,
       "'" + (AssimpModels() / "invalid/empty.obj").string() + "': assimp could not read it"},
      {"a map without brushes",
       {"import", (FixturesDir() / "import/no_brushes.map").string()},
       "out.obj",
       {"out.obj", "out.mtl"},
       nullptr,
       "'" + (FixturesDir() / "import/no_brushes.map").string() + "' holds no brushes"},
      // The .obj is written before its .mtl: its temporary file must go too.
      {"a material library that cannot be written",
       {"import", Example("room.map"), "--game-dir", Example("game")},
       "out.obj",
       {"out.obj"},
       "out.mtl",
       "cannot write '{out}/out.mtl': Is a directory"},
      {"a glTF buffer that cannot be written",
       {"import", Example("room.map"), "--no-shaders"},
       "out.gltf",
       {"out.gltf"},
       "out.bin",
       "cannot write '{out}/out.bin': Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TempDir dir;
    for (const char* name : c.oldFiles) Write(dir.Path() / name, kOld);
    if (c.folderFile != nullptr) fs::create_directory(dir.Path() / c.folderFile);
    const auto before = Contents(dir.Path());
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", dir / c.output});
    const RunResult run = RunTarnwick(args);
    EXPECT_EQ(run.status, 1);
    std::string reason = c.reason;
    if (const size_t at = reason.find("{out}"); at != std::string::npos) {
      reason.replace(at, 5, dir.Path().string());
    }
    EXPECT_THAT(run.err, HasSubstr("tarnwick: " + reason));
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Contents(dir.Path()), before);
  }
}

TEST(CliOutput, ASuccessfulRunReplacesTheFileKeepingItsModeAndLinks) {
  const TempDir dir;
  const std::string box = Example("convex_box.obj");

  // An existing file keeps its mode.
  const fs::path kept = dir.Path() / "kept.map";
  Write(kept, kOld);
  ASSERT_EQ(chmod(kept.c_str(), 0640), 0);
  RunResult run = RunTarnwick({"export", box, "-o", kept.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ParseBrushes(ReadFile(kept)).size(), 1u);
  EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // A link stays a link, and the file it names gets the new bytes.
  fs::create_directory(dir.Path() / "real");
  const fs::path target = dir.Path() / "real/target.map";
  Write(target, kOld);
  const fs::path link = dir.Path() / "link.map";
  fs::create_symlink("real/target.map", link);
  run = RunTarnwick({"export", box, "-o", link.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), "real/target.map");
  EXPECT_EQ(ParseBrushes(ReadFile(target)).size(), 1u);

  // A new file gets the mode that the umask leaves, not a temporary file's 0600.
  const mode_t mask = umask(0);
  umask(mask);
  const fs::path fresh = dir.Path() / "fresh.map";
  run = RunTarnwick({"export", box, "-o", fresh.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  struct stat info {};
  ASSERT_EQ(stat(fresh.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);

  EXPECT_EQ(Names(dir.Path()),
            (std::set<std::string>{"fresh.map", "kept.map", "link.map", "real"}));
  EXPECT_EQ(Names(dir.Path() / "real"), std::set<std::string>{"target.map"});
}

TEST(CliOutput, RenamedFilesStillFindTheFilesTheyName) {
  const struct {
    const char* output;
    const char* companion;
    const char* reference;         // how the output names its companion
    std::set<std::string> images;  // written beside it too
  } cases[] = {
      {"room.obj", "room.mtl", "mtllib room.mtl\n", {}},
      // glTF knows no TGA: the room's images come beside it as PNG.
      {"room.gltf", "room.bin", "\"uri\": \"room.bin\"", {"floor.png", "wall.png"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const TempDir dir;
    const RunResult run = RunTarnwick(
        {"import", Example("room.map"), "-o", dir / c.output, "--game-dir", Example("game")});
    ASSERT_EQ(run.status, 0) << run.err;
    std::set<std::string> expected = c.images;
    expected.insert({c.output, c.companion});
    EXPECT_EQ(Names(dir.Path()), expected);
    EXPECT_EQ(CountOf(ReadFile(dir / c.output), c.reference), 1u);
    // assimp reads the geometry of glTF and the materials of OBJ from the companion.
    const MeshFile file = ReadMeshFile(dir / c.output);
    ASSERT_EQ(file.error, "");
    EXPECT_EQ(file.objects.size(), 6u);
    if (std::string(c.companion).ends_with(".mtl")) {
      EXPECT_THAT(file.materialNames, ::testing::Contains(HasSubstr("floor")));
    }
  }
}

TEST(CliOutput, AnOutputThatIsAnInputIsRefusedBeforeAnythingIsWritten) {
  const TempDir dir;
  const std::string mesh = dir / "box.obj";
  fs::copy_file(Example("convex_box.obj"), mesh);
  const std::string map = dir / "room.obj";  // a map, named as a mesh
  fs::copy_file(Example("room.map"), map);
  const std::string mtl = dir / "walls.mtl";  // a map that the .mtl of walls.obj would replace
  fs::copy_file(Example("room.map"), mtl);
  fs::create_symlink("box.obj", dir / "link.obj");
  fs::create_hard_link(mesh, dir / "hard.obj");
  fs::create_directory(dir.Path() / "sub");
  const std::string tall = (FixturesDir() / "tall_box.obj").string();

  const struct {
    std::vector<std::string> args;
    std::string output;  // as the message names it
    std::string input;   // as the message names it, when spelled otherwise
  } cases[] = {
      {{"export", mesh, "-o", mesh}, mesh, ""},
      {{"export", mesh, "-o", dir / "sub/../box.obj"}, dir / "sub/../box.obj", mesh},
      {{"export", tall, mesh, "-o", mesh}, mesh, ""},
      {{"export", mesh, "-o", dir / "link.obj"}, dir / "link.obj", mesh},
      {{"export", mesh, "-o", dir / "hard.obj"}, dir / "hard.obj", mesh},
      {{"import", map, "-o", map}, map, ""},
      {{"import", mtl, "-o", dir / "walls.obj", "--no-shaders"}, mtl, ""},
  };
  const auto before = Contents(dir.Path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const RunResult run = RunTarnwick(c.args);
    EXPECT_EQ(run.status, 2);
    const std::string said = "tarnwick: refusing to write '" + c.output +
                             "' over one of the inputs" +
                             (c.input.empty() ? "" : ", '" + c.input + "'") + "\n";
    EXPECT_EQ(CountOf(run.err, said), 1u) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Contents(dir.Path()), before);
  }
}

TEST(CliOutput, InputsAreLeftAsTheyWere) {
  // The export moves the meshes to centre them, in the host's scene only.
  // Copies, so that a fault cannot spoil the fixtures.
  const TempDir dir;
  const std::vector<std::string> inputs = {dir / "tall_box.obj", dir / "tall_box.gltf"};
  for (const std::string& input : inputs) {
    fs::copy_file(FixturesDir() / fs::path(input).filename(), input);
  }
  std::vector<std::string> bytes;
  for (const std::string& input : inputs) bytes.push_back(ReadFile(input));
  std::vector<std::string> args = {"export"};
  args.insert(args.end(), inputs.begin(), inputs.end());
  args.insert(args.end(), {"-o", dir / "both.map"});
  RunResult run = RunTarnwick(args);
  ASSERT_EQ(run.status, 0) << run.err;
  // The tall box stands on the origin in both files: centred, it was moved.
  const auto centre = BoundsOf(ParseBrushes(ReadFile(dir / "both.map"))).Centre();
  EXPECT_THAT(centre, ElementsAre(DoubleNear(0, 1e-3), DoubleNear(0, 1e-3), DoubleNear(0, 1e-3)));
  for (size_t i = 0; i < inputs.size(); ++i) {
    EXPECT_EQ(ReadFile(inputs[i]), bytes[i]) << inputs[i];
  }

  const std::string map = ReadFile(dir / "both.map");
  ASSERT_THAT(map, StartsWith("{\r\n"));
  run = RunTarnwick({"import", dir / "both.map", "-o", dir / "both.obj", "--no-shaders"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(dir / "both.map"), map);
}

}  // namespace
