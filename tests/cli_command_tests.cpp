// End-to-end tests of the tarnwick command itself: its command line, finding
// and loading the plugin library, the class listing and the sample run.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli_harness.h"

namespace {

namespace fs = std::filesystem;
using cli_test::CountOf;
using cli_test::ExamplesDir;
using cli_test::ParseBrushes;
using cli_test::ReadFile;
using cli_test::RunResult;
using cli_test::RunTarnwick;
using cli_test::TempDir;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// Written maps use CRLF line ends and open with the worldspawn entity. The samples are compared
// with this byte for byte, so ReadFile must not be given text that has had its line ends
// converted.
const std::string kMapStart = "{\r\n\"classname\" \"worldspawn\"\r\n";

// The canonical path has symbolic links resolved, so it can be compared with the path the program
// prints. It throws if the library has not been built.
fs::path BuiltPlugin() {
  return fs::canonical(fs::path(TARNWICK_BIN_DIR) / "libTarnwick.so");
}

TEST(CliCommandLine, HelpAndVersionExitZero) {
  const RunResult help = RunTarnwick({"--help"});
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_THAT(help.out, StartsWith("usage: tarnwick"));
  EXPECT_THAT(help.out, HasSubstr("export MESH... -o OUT.map"));

  const RunResult version = RunTarnwick({"--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  // MatchesRegex has to match the whole output, so nothing may follow the version line. At least
  // two numeric parts are needed: 1.2 and 1.2.3 pass, a bare 1 does not.
  EXPECT_THAT(version.out, MatchesRegex("tarnwick [0-9]+\\.[0-9]+(\\.[0-9]+)*\n"));
}

TEST(CliCommandLine, MisuseExitsTwoWithTheReasonAndWritesNothing) {
  const TempDir dir;
  const std::string mesh = (ExamplesDir() / "convex_box.obj").string();
  const std::string out = dir / "out.map";
  // Every case is wrong in one way only, so the reason printed can be tied to it. The last one has
  // no command at all, which selects the sample run, and that accepts no output option.
  const struct {
    std::vector<std::string> args;
    std::string reason;
  } cases[] = {
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      {{"export", mesh, "-o", out, "--frobnicate"}, "unknown option '--frobnicate'"},
      {{"export", "-o", out}, "export needs at least one mesh file"},
      {{"export", mesh}, "export needs the output file"},
      {{"export", mesh, "-o"}, "option '-o' needs a value"},
      {{"export", mesh, "-o", out, "--output", out}, "more than one output file"},
      {{"plugins", mesh}, "plugins takes no files"},
      {{"-o", out}, "the sample run takes no -o"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    const RunResult run = RunTarnwick(c.args);
    EXPECT_EQ(run.status, 2);
    // The reason must come first on stderr, right after the program's name; the pointer to --help
    // may stand anywhere.
    EXPECT_THAT(run.err, StartsWith("tarnwick: " + c.reason));
    EXPECT_THAT(run.err, HasSubstr("--help"));
    EXPECT_EQ(run.out, "");
    // The cases share one output path, so a file written by any of them would show up here.
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST(CliPlugins, ListsTheLibraryItsVersionAndBothClasses) {
  const RunResult run = RunTarnwick({"plugins"});
  ASSERT_EQ(run.status, 0) << run.err;
  // With no --plugin option the library is the one in the build folder, printed with its full
  // path.
  EXPECT_THAT(run.out, HasSubstr("library: " + BuiltPlugin().string() + "\n"));
  // The version and both class names are pinned as literals, so a change to them in the plugin has
  // to be made here too.
  EXPECT_THAT(run.out, HasSubstr("version: 1350\n"));
  EXPECT_THAT(run.out, HasSubstr("classes: 2\n"));
  EXPECT_THAT(run.out, HasSubstr("importer (2)  'Radiant .map V2.0b'  extensions: map\n"));
  EXPECT_THAT(run.out, HasSubstr("exporter (3)  'Radiant .map V1.1b'  extensions: map\n"));
}

TEST(CliPlugins, LoadsTheLibraryGivenWithPlugin) {
  const TempDir dir;
  const std::string copy = dir / "renamed_plugin.so";
  // The new name and folder show that the library is found by the path given and not by its usual
  // file name.
  fs::copy_file(BuiltPlugin(), copy);
  const RunResult run = RunTarnwick({"--plugin", copy, "plugins"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, StartsWith("library: " + copy + "\n"));
  EXPECT_THAT(run.out, HasSubstr("'Radiant .map V1.1b'"));
}

TEST(CliPlugins, AMissingOrForeignLibraryExitsOneNamingIt) {
  const TempDir dir;
  const std::string missing = dir / "missing.so";
  const std::string text = dir / "not_a_library.so";
  { std::ofstream(text) << "just text\n"; }
  // A real shared library from the same build, unlike the text file above, but not the plugin.
  const std::string noEntry = (fs::path(TARNWICK_BIN_DIR) / "libCore.so").string();
  const std::string mesh = (ExamplesDir() / "convex_box.obj").string();
  const std::string out = dir / "out.map";
  // Three libraries times two commands make six runs. Listing the classes and exporting a mesh
  // must fail alike, before any output is written.
  for (const std::string& library : {missing, text, noEntry}) {
    SCOPED_TRACE(library);
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"plugins"},
          std::vector<std::string>{"export", mesh, "-o", out}}) {
      std::vector<std::string> args = {"--plugin", library};
      // The option goes ahead of the command, so this also covers global options placed first.
      args.insert(args.end(), command.begin(), command.end());
      const RunResult run = RunTarnwick(args);
      EXPECT_EQ(run.status, 1);
      EXPECT_THAT(run.err, StartsWith("tarnwick: cannot load the plugin '" + library + "': "));
      // Exactly one line: the failed load is reported once and no further errors follow from it.
      EXPECT_EQ(CountOf(run.err, "\n"), 1u) << run.err;
      EXPECT_EQ(run.out, "");
      EXPECT_FALSE(fs::exists(out));
    }
  }
}

TEST(CliPlugins, TheDefaultLibraryIsTheOneBesideTheProgram) {
  const TempDir dir;
  const fs::path program = dir.Path() / "tarnwick";
  fs::copy_file(cli_test::TarnwickPath(), program);
  // Replaces the copy's permissions with read, write and execute for the owner, so that it can be
  // started.
  fs::permissions(program, fs::perms::owner_all);
  cli_test::RunOptions copied;
  copied.program = program;
  // This run has to come before the library is copied in. The path in its error lies beside the
  // copied program, which shows that the search starts from the program's own location and not
  // from the build folder.
  const RunResult alone = RunTarnwick({"plugins"}, copied);
  EXPECT_EQ(alone.status, 1);
  EXPECT_THAT(alone.err, HasSubstr("'" + (dir / "libTarnwick.so") + "'"));

  fs::copy_file(BuiltPlugin(), dir.Path() / "libTarnwick.so");
  // The same command with the library now in place; nothing else has changed between the two runs.
  const RunResult paired = RunTarnwick({"plugins"}, copied);
  EXPECT_EQ(paired.status, 0) << paired.err;
  EXPECT_THAT(paired.out, StartsWith("library: " + (dir / "libTarnwick.so") + "\n"));
}

// assimp lives in a library of its own beside the program, loaded only when a
// run reads a mesh file or writes glTF: without it a map still imports to
// OBJ, PLY and STL, and a run that needs it ends naming the missing library.
TEST(CliPlugins, OnlyRunsThatNeedAssimpLoadItsLibrary) {
  const TempDir dir;
  const fs::path program = dir.Path() / "tarnwick";
  fs::copy_file(cli_test::TarnwickPath(), program);
  fs::permissions(program, fs::perms::owner_all);
  // The plugin is copied but the assimp library is left out on purpose, so a run that tries to
  // load it fails.
  fs::copy_file(BuiltPlugin(), dir.Path() / "libTarnwick.so");
  cli_test::RunOptions copied;
  copied.program = program;
  const std::string room = (ExamplesDir() / "room.map").string();
  for (const char* name : {"room.obj", "room.ply", "room.stl"}) {
    const RunResult run = RunTarnwick({"import", room, "-o", dir / name, "--no-shaders"}, copied);
    EXPECT_EQ(run.status, 0) << name << ": " << run.err;
  }
  // The text after the path is the dynamic loader's own message for a file that does not exist, so
  // this expectation depends on the platform's wording.
  const std::string library = "cannot load the assimp library '" + (dir / "libtarnwick_assimp.so") +
                              "': cannot open shared object file: No such file or directory\n";
  // Both argument lists stop at -o, and the loop appends the output path as its value. One case
  // needs assimp to write glTF, the other to read a mesh.
  const struct {
    std::vector<std::string> args;
    const char* output;
  } needing[] = {
      {{"import", room, "--no-shaders", "-o"}, "room.glb"},
      {{"export", (ExamplesDir() / "convex_box.obj").string(), "-o"}, "box.map"},
  };
  for (const auto& c : needing) {
    std::vector<std::string> args = c.args;
    args.push_back(dir / c.output);
    const RunResult run = RunTarnwick(args, copied);
    EXPECT_EQ(run.status, 1) << c.output;
    EXPECT_THAT(run.err, HasSubstr("tarnwick: " + library)) << c.output;
    EXPECT_FALSE(fs::exists(dir / c.output)) << c.output;
  }
}

TEST(CliSamples, NoArgumentsExportsEachBundledSampleIntoOut) {
  const TempDir dir;
  cli_test::RunOptions inDir;
  // The sample run writes to the relative folder out/, so it is started in the temporary directory
  // to keep the source tree clean.
  inDir.cwd = dir.Path();
  const RunResult run = RunTarnwick({}, inDir);
  ASSERT_EQ(run.status, 0) << run.err;
  // The name is the mesh that is read and the output is the map's stem. They differ only for
  // textured_steps, which is exported twice: whole as 32 face brushes, and split into 3 convex
  // ones.
  const struct {
    const char* name;
    const char* output;
    size_t brushes;
    const char* notes;
  } samples[] = {
      {"convex_box", "convex_box", 1, ""},  // one convex mesh, one brush
      // Not convex: one brush per triangle, after the question.
      {"concave_block", "concave_block", 20, " (answered yes to 1 NOT CONVEX question)"},
      // Not convex either, and textured: each face aligned to its coordinates.
      {"textured_steps", "textured_steps", 32,
       " (32 faces aligned to their texture coordinates; answered yes to 1 NOT CONVEX question)"},
      {"textured_steps", "textured_steps_split", 3, ""},  // cut into one brush per step
  };
  for (const auto& sample : samples) {
    SCOPED_TRACE(sample.output);
    const std::string written = std::string("out/") + sample.output + ".map";
    // Builds the full report line. For convex_box it reads "wrote out/convex_box.map: 1 brush from
    // 1 mesh, 0 skins of", then the mesh's path and the end of the line, since its notes are
    // empty. The newline at the end makes an unexpected note fail the check.
    EXPECT_THAT(run.out,
                HasSubstr("wrote " + written + ": " + std::to_string(sample.brushes) + " brush" +
                          (sample.brushes == 1 ? "" : "es") + " from 1 mesh, 0 skins of " +
                          (ExamplesDir() / sample.name).string() + ".obj" + sample.notes + "\n"));
    const std::string map = ReadFile(dir.Path() / written);
    EXPECT_THAT(map, StartsWith(kMapStart));
    // Counts the brushes in the file itself, so the number reported and the number written cannot
    // drift apart.
    EXPECT_EQ(ParseBrushes(map).size(), sample.brushes);
  }
  // One line for each written file, one for each concave mesh.
  EXPECT_THAT(run.out,
              HasSubstr("textured_steps: concave, 32 face brushes (--split-concave may cut "
                        "it into convex brushes)\n"));
  EXPECT_THAT(run.out,
              HasSubstr("textured_steps: concave, 3 convex brushes instead of 32 face brushes\n"));
  // The substring checks above would miss an extra line; counting newlines over the whole of
  // stdout catches it.
  EXPECT_EQ(CountOf(run.out, "\n"), 8u) << run.out;
  // The question is answered for concave_block and for the unsplit textured_steps. The split
  // export consists of convex brushes and must not raise it.
  EXPECT_EQ(CountOf(run.out, "answered yes to 1 NOT CONVEX question"), 2u) << run.out;
}

}  // namespace
