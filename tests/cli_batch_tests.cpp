// End-to-end tests of tarnwick's batch runs (import of several maps into a
// folder, export --each): the outputs and their names, a line per file in the
// inputs' order, the tally, -q and -v, the progress line, interrupts, and the
// command lines that cannot run.
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli_harness.h"

namespace {

namespace fs = std::filesystem;
using cli_test::Example;
using cli_test::Fixture;
using cli_test::ParseBrushes;
using cli_test::ReadFile;
using cli_test::RunOptions;
using cli_test::RunResult;
using cli_test::RunTarnwick;
using cli_test::TempDir;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::StartsWith;

// Splits at newlines the way getline does: a final newline adds no empty element, a last line
// without one still counts, and empty text gives an empty vector. A carriage return is kept, so
// progress text stays glued to whatever follows it on the same line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Room() {
  return Example("room.map");
}

// The stream is a temporary that closes at the end of the statement, so the text is on disk before
// a run reads it. Binary mode keeps the bytes as given.
void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(CliBatch, ImportWritesTheGoodMapsAndNamesTheBrokenOnesInInputOrder) {
  const TempDir dir;
  const std::string missing = dir / "missing.map";
  const std::string text = dir / "notes.map";
  WriteText(text, "this is no map\n");
  const std::string box = Fixture("import/mapped_box.map");
  // The trailing slash marks the output as a folder, and the expected names below are made by
  // plain concatenation onto it.
  const std::string out = dir / "out/";

  // Good and broken inputs are mixed and two runs may overlap, so they can finish in any order.
  // The exact line lists below therefore check that reports follow the inputs rather than
  // completion.
  const RunResult run = RunTarnwick({"import", Room(), missing, text, box, "-o", out, "--format",
                                     "obj", "-j", "2", "--no-shaders"});

  // One failed input is enough for exit status 1, yet the good maps on either side of the broken
  // ones must still be written.
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(fs::is_regular_file(dir / "out/room.obj"));
  EXPECT_TRUE(fs::is_regular_file(dir / "out/mapped_box.obj"));
  EXPECT_FALSE(fs::exists(dir / "out/notes.obj"));
  EXPECT_THAT(Lines(run.out),
              ElementsAre(StartsWith("wrote " + out + "room.obj: 6 objects"),
                          StartsWith("wrote " + out + "mapped_box.obj: 1 object"),
                          "4 files: 2 written, 2 failed (" + missing + ", " + text + ")"));
  EXPECT_THAT(Lines(run.err), ElementsAre(StartsWith("tarnwick: " + missing + ": cannot read"),
                                          StartsWith("tarnwick: " + text + ": ")));
  // Neither the plugin's messages nor a progress line reach a pipe.
  EXPECT_THAT(run.err, AllOf(Not(HasSubstr("Radiant")), Not(HasSubstr("\r"))));
}

TEST(CliBatch, ExportEachMakesTheFolderAndWritesAMapPerMesh) {
  const TempDir dir;
  // Neither level of this path exists beforehand, so the run has to create both.
  const std::string out = dir / "new/maps/";

  const RunResult run = RunTarnwick(
      {"export", "--each", Example("convex_box.obj"), Example("concave_block.obj"), "-o", out});

  // A fatal check, because the files read next exist only if the run succeeded.
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(ParseBrushes(ReadFile(out + "convex_box.map")), SizeIs(1));
  EXPECT_THAT(ParseBrushes(ReadFile(out + "concave_block.map")), Not(IsEmpty()));
  EXPECT_THAT(Lines(run.out), ElementsAre(StartsWith("wrote " + out + "convex_box.map"),
                                          StartsWith("wrote " + out + "concave_block.map"),
                                          "2 files: 2 written, 0 failed"));
}

TEST(CliBatch, InputsOfOneStemGetNumberedOutputs) {
  const TempDir dir;
  const std::string out = dir / "out/";

  // The first and third inputs are the very same file, and the second shares their stem with
  // another extension. Outputs are numbered by position, so they become tall_box.map,
  // tall_box-2.map and tall_box-3.map; a repeated input is neither merged nor allowed to overwrite
  // an earlier output.
  const RunResult run = RunTarnwick({"export", "--each", Fixture("tall_box.obj"),
                                     Fixture("tall_box.gltf"), Fixture("tall_box.obj"), "-o", out});

  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* name : {"tall_box.map", "tall_box-2.map", "tall_box-3.map"}) {
    EXPECT_THAT(ParseBrushes(ReadFile(out + name)), SizeIs(1)) << name;
  }
}

TEST(CliBatch, NoOutputIsNamedLikeAnInput) {
  const TempDir dir;
  fs::create_directory(dir / "out");
  // In a folder, room.map would by default become room.glb, which is exactly the name of this
  // second input. The import must step aside to room-2.glb.
  const std::string inFolder = dir / "out/room.glb";
  // The content is no map, so this input fails and has no output of its own to confuse the check.
  // The same text read back afterwards shows the file was left alone.
  WriteText(inFolder, "no map either\n");

  const RunResult run =
      RunTarnwick({"import", Room(), inFolder, "-o", dir / "out/", "--no-shaders"});

  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(ReadFile(inFolder), "no map either\n");
  EXPECT_THAT(Lines(run.out), ElementsAre(StartsWith("wrote " + (dir / "out/room-2.glb")),
                                          "2 files: 1 written, 1 failed (" + inFolder + ")"));
}

TEST(CliBatch, QuietAndVerboseShowWhatTheyPromise) {
  const TempDir dir;
  const std::string missing = dir / "missing.map";
  const std::string failure = "tarnwick: " + missing + ": cannot read";
  // The first input succeeds and the second fails, so each flag is tried on both kinds of result
  // in one run.
  const struct {
    const char* flag;
    size_t outLines;      // the summary and the tally
    bool pluginMessages;  // the whole of each run's stderr
  } cases[] = {{"-q", 0, false}, {"-v", 2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flag);
    const RunResult run =
        RunTarnwick({"import", c.flag, Room(), missing, "-o", dir / "out/", "--no-shaders"});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(Lines(run.out), SizeIs(c.outLines));
    // Compares two booleans, so the plugin's banner must be present with -v and absent with -q.
    EXPECT_EQ(run.err.find("Radiant .map Importer") != std::string::npos, c.pluginMessages);
    if (!c.pluginMessages) {
      EXPECT_THAT(Lines(run.err), ElementsAre(StartsWith(failure)));
    }
    // The failing file is the second input, so its line comes last even when -v puts plugin
    // messages before it. With -q the failure is still reported, although stdout is empty.
    EXPECT_THAT(Lines(run.err).back(), StartsWith(failure));
  }
}

TEST(CliBatch, ProgressLineOnATerminalOnly) {
  const TempDir dir;
  RunOptions onTerminal;
  // Makes the run see a terminal on stderr, which turns on the progress line that the piped run in
  // the first test must not show.
  onTerminal.stderrTerminal = true;

  // One job at a time fixes the counts: the first run is under way at 0 of 2 done, the second at 1
  // of 2.
  const RunResult run = RunTarnwick(
      {"import", Room(), Room(), "-o", dir / "out/", "--no-shaders", "-j", "1"}, onTerminal);

  ASSERT_EQ(run.status, 0) << run.err;
  // The carriage return goes back to the start of the line and the escape sequence erases to its
  // end, so a shorter text leaves no remains of a longer one.
  EXPECT_THAT(run.err, HasSubstr("\r0 of 2 files done (1 running)\033[K"));
  EXPECT_THAT(run.err, HasSubstr("\r1 of 2 files done (1 running)\033[K"));
  // Wiped before the summaries and at the end.
  EXPECT_THAT(run.err, EndsWith("\r\033[K"));
  // Two summaries and the tally, with no progress text among them since that goes to stderr.
  EXPECT_THAT(Lines(run.out), SizeIs(3));
}

TEST(CliBatch, InterruptStopsTheRunsAndLeavesNoTemporaries) {
  const TempDir dir;
  const fs::path out = dir.Path() / "out";
  std::vector<std::string> args{"import"};
  // Enough runs, one at a time, that the signal comes long before the last.
  args.insert(args.end(), 100, Room());
  args.insert(args.end(), {"-o", out.string() + "/", "--no-shaders", "-j", "1"});
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    // The signal waits for this folder to appear. Left over from the SIGINT pass, it would set off
    // SIGTERM at once and its old files would be counted again.
    fs::remove_all(out);
    RunOptions options;
    options.signal = signal;
    // The folder's existence shows that the batch has got past its command line and started work.
    // It also means the directory iterator below has something to open.
    options.signalWhen = [&out] { return fs::exists(out); };

    const RunResult run = RunTarnwick(args, options);

    // The shell's convention for a process ended by a signal: 130 for SIGINT (2) and 143 for
    // SIGTERM (15).
    EXPECT_EQ(run.status, 128 + signal) << run.err;
    EXPECT_THAT(Lines(run.err).back(), HasSubstr(" of 100 files written"));
    size_t written = 0;
    for (const auto& entry : fs::directory_iterator(out)) {
      // A temporary left behind under another extension would fail here.
      EXPECT_EQ(entry.path().extension(), ".glb") << entry.path();
      ++written;
    }
    // All inputs share one stem but get numbered names, so a complete batch would leave 100 files.
    // Fewer proves that the signal cut it short.
    EXPECT_LT(written, 100u);
  }
}

TEST(CliBatch, RefusesWhatCannotRun) {
  const TempDir dir;
  // A regular file where the last case needs a folder, so that creating file/sub/ cannot succeed.
  WriteText(dir / "file", "");
  const std::string box = Example("convex_box.obj");
  // Status 2 stands for a command line that is refused as written, status 1 for a valid one that
  // the file system defeats. The first case has a single input and still needs a folder, because
  // --each decides that and not the number of files.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* said;
  } cases[] = {
      {{"export", "--each", box, "-o", dir / "one.map"}, 2, "one map a file into a folder"},
      {{"import", Room(), Room(), "-o", dir / "out/", "-j", "0"}, 2, "-j takes a number"},
      {{"import", Room(), Room(), "-o", dir / "out/", "--format", "dwg"}, 2, "cannot write"},
      {{"import", Room(), Room(), "-o", dir / "one.glb"}, 2, "into a folder"},
      {{"export", "--each", box, "-o", dir / "file/sub/"}, 1, "is a file in the way"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    const RunResult run = RunTarnwick(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.said));
    EXPECT_EQ(run.out, "");
    // Two of the cases name out/ as a valid folder but carry a bad option, so this checks that
    // options are judged before the folder is made.
    EXPECT_FALSE(fs::exists(dir / "out"));
  }
}

}  // namespace
