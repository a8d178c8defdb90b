// The command's pictures: preview of a map and of a mesh file, --preview on
// import and export, the picture's size and view, and the usage errors and
// the empty scene. The pictures' own pixels (occlusion, textures, edges) are
// the renderer's tests; here the picture must hold the whole scene, framed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_harness.h"
#include "render.h"

namespace {

namespace fs = std::filesystem;
using cli_test::Example;
using cli_test::ExamplesDir;
using cli_test::ReadFile;
using cli_test::RunResult;
using cli_test::RunTarnwick;
using cli_test::TempDir;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A failed decode is recorded as a failure against the path but doesn't end the test: the caller
// gets a default Image, and its own checks still run on that.
tarnwick::render::Image Picture(const std::string& path) {
  const std::string bytes = ReadFile(path);
  // This points into the string's own buffer, so bytes must stay alive and unchanged until
  // DecodePng has returned.
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto image = tarnwick::render::DecodePng({data, bytes.size()});
  EXPECT_TRUE(image.has_value()) << path;
  return image.value_or(tarnwick::render::Image{});
}

// The match is exact, with no tolerance: a pixel one shade off the background counts as drawn, and
// a surface of exactly the background colour does not.
bool Background(const tarnwick::render::Image& image, int x, int y) {
  return image.Pixel(x, y) == tarnwick::render::kBackground;
}

// The scene is framed: nothing drawn on the picture's border, and it covers
// a fair part of the picture.
void ExpectFramed(const tarnwick::render::Image& image) {
  // A fatal check in a helper returns from the helper alone, so the calling test carries on after
  // it.
  ASSERT_GT(image.width, 0);
  int drawn = 0, border = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (Background(image, x, y)) continue;
      ++drawn;
      // The conditions are joined by "or", so a corner pixel, which lies on two edges, is counted
      // once.
      if (x == 0 || y == 0 || x == image.width - 1 || y == image.height - 1) ++border;
    }
  }
  EXPECT_EQ(border, 0);
  // The division is in integers and the bound is strict: a 320 x 200 picture has 64000 pixels and
  // needs more than 6400 of them drawn.
  EXPECT_GT(drawn, image.width * image.height / 10);
}

TEST(CliPreview, MapsAndMeshFilesAreDrawnFramedAtTheSizeAndViewAsked) {
  const TempDir dir;
  const std::string room = (ExamplesDir() / "room.map").string();
  const std::string game = (ExamplesDir() / "game").string();
  // Rows without --size expect 1280 x 720, which pins the default size; said is a fragment looked
  // for anywhere in the standard output.
  const struct {
    const char* what;
    std::vector<std::string> args;
    int width, height;
    const char* said;
  } cases[] = {
      {"a textured map",
       {room, "--game-dir", game},
       1280,
       720,
       "three-quarter view (72 triangles, 1 point entity)"},
      {"a map from the top",
       {room, "--no-shaders", "--view", "top", "--size", "400x300"},
       400,
       300,
       "top view"},
      {"a mesh file, iso",
       {Example("textured_steps.obj"), "--view", "iso", "--size", "320x240"},
       320,
       240,
       "iso view (32 triangles)"},
      {"a mesh file, side",
       {Example("concave_block.obj"), "--view", "side"},
       1280,
       720,
       "side view"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case writes to this same path, so the picture must be read before the next run
    // replaces it. The fatal status check below also keeps a failed run from being judged by the
    // previous case's picture.
    const std::string png = dir / "p.png";
    std::vector<std::string> args = {"preview"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"-o", png});
    const RunResult run = RunTarnwick(args);
    ASSERT_EQ(run.status, 0) << run.err;
    // The report must open the output and give the size: the second case expects "drew", the path,
    // then ": 400 x 300".
    EXPECT_THAT(run.out, StartsWith("drew " + png + ": " + std::to_string(c.width) + " x " +
                                    std::to_string(c.height)));
    EXPECT_THAT(run.out, HasSubstr(c.said));
    const tarnwick::render::Image image = Picture(png);
    // The size is checked again on the decoded picture, because the printed one could be right
    // while the file is not.
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    ExpectFramed(image);
  }
}

TEST(CliPreview, ImportAndExportDrawWhatTheyWrote) {
  const TempDir dir;
  const RunResult in =
      RunTarnwick({"import", (ExamplesDir() / "room.map").string(), "-o", dir / "room.obj",
                   "--no-shaders", "--preview", dir / "in.png", "--size", "320x200"});
  ASSERT_EQ(in.status, 0) << in.err;
  EXPECT_TRUE(fs::exists(dir / "room.obj"));
  EXPECT_THAT(in.out, HasSubstr("drew " + (dir / "in.png") + ": 320 x 200"));
  ExpectFramed(Picture(dir / "in.png"));

  // No --size is given here, so the picture is checked for framing and not for its dimensions.
  const RunResult out = RunTarnwick({"export", Example("concave_block.obj"), "-o",
                                     dir / "block.map", "--preview", dir / "out.png"});
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_THAT(out.out, HasSubstr("wrote " + (dir / "block.map")));
  // The block's 20 face brushes read back: two ends and three sides, 8 triangles.
  EXPECT_THAT(out.out, HasSubstr("(160 triangles)"));
  ExpectFramed(Picture(dir / "out.png"));
}

TEST(CliPreview, BadSizesViewsAndEmptyScenesAreRefusedPlainly) {
  const TempDir dir;
  const std::string png = dir / "p.png";
  // Status 2 marks a usage error. The first size row pins the whole message, and the other size
  // rows pin just the quoted value that was refused.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* said;
  } cases[] = {
      {{"--size", "0x10"}, 2, "the size must be WIDTHxHEIGHT, each from 1 to 16384, not '0x10'"},
      {{"--size", "-5x10"}, 2, "not '-5x10'"},
      {{"--size", "20000x10"}, 2, "not '20000x10'"},
      {{"--size", "640"}, 2, "not '640'"},
      {{"--view", "below"}, 2, "the view is one of top, front, side, iso or three-quarter"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    std::vector<std::string> args = {"preview", Example("convex_box.obj"), "-o", png};
    // The row's option is added to a command that is otherwise complete, so the refusal can come
    // from that option alone.
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = RunTarnwick(args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_THAT(run.err, HasSubstr(c.said));
    // The path is shared by the rows and by the empty scene below, so a picture left by one run
    // would fail the later checks too.
    EXPECT_FALSE(fs::exists(png));
  }
  // --view and --size without a picture to shape.
  EXPECT_EQ(RunTarnwick({"export", Example("convex_box.obj"), "-o", dir / "x.map", "--view", "top"})
                .status,
            2);

  // Only a line: no picture, and no black one either.
  const std::string line = dir / "line.obj";
  {
    // Two vertices joined by an "l" element make a valid OBJ with no face; its indices count from
    // 1.
    std::FILE* f = std::fopen(line.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("v 0 0 0\nv 1 0 0\nl 1 2\n", f);
    // Closing flushes the buffered text, so the command finds the whole file when it runs.
    std::fclose(f);
  }
  const RunResult empty = RunTarnwick({"preview", line, "-o", png});
  // The status is 1 rather than 2: the arguments are well formed, and it is the content of the
  // file that can't be drawn.
  EXPECT_EQ(empty.status, 1);
  EXPECT_THAT(empty.err, HasSubstr("nothing to draw: the scene is empty"));
  EXPECT_FALSE(fs::exists(png));
}

}  // namespace
