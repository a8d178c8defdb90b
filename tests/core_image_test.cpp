// cimage: loading TGA, PNG and JPG files through stb_image, and the folder and
// name that the plugin derives texture names from.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "core.h"

namespace fs = std::filesystem;

namespace {

// Loads real picture files and compares the size, pixels, folder and name that cimage gives back.
// The tests write small TGA files, or copy installed samples, into a folder that SetUp creates
// afresh and TearDown removes. The folder name holds the process id and the test name, which keeps
// tests running side by side apart. Path and Name turn the buffer-filling getters into strings,
// and the derived fixtures only add a table of cases. Pixels are described with this struct, in
// the red, green, blue, alpha order that the loaded bytes are checked in.
struct Rgba {
  unsigned char r, g, b, a;
};

// An uncompressed true-colour TGA. pixels are given top row first; the file
// stores them bottom row first unless topDown, in the file's BGR(A) order.
void WriteTga(const fs::path& path, int w, int h, const std::vector<Rgba>& pixels, bool alpha,
              bool topDown) {
  // The TGA header is 18 bytes. Those not set below stay zero, which means no id text, no colour
  // map and an origin of 0.
  std::vector<unsigned char> out(18, 0);
  out[2] = 2;  // uncompressed true-colour
  // Sizes are stored low byte first: a width of 300 (0x012c) becomes 0x2c, then 0x01.
  out[12] = static_cast<unsigned char>(w & 0xff);
  out[13] = static_cast<unsigned char>(w >> 8);
  out[14] = static_cast<unsigned char>(h & 0xff);
  out[15] = static_cast<unsigned char>(h >> 8);
  out[16] = alpha ? 32 : 24;
  // Bit 0x20 marks the top row as stored first, and the low four bits give the number of alpha
  // bits per pixel.
  out[17] = static_cast<unsigned char>((topDown ? 0x20 : 0) | (alpha ? 8 : 0));
  for (int row = 0; row < h; ++row) {
    // With h = 2 and bottom-up order, file row 0 takes source row 1 and file row 1 takes source
    // row 0.
    const int src = topDown ? row : h - 1 - row;
    for (int x = 0; x < w; ++x) {
      const Rgba& p = pixels[static_cast<size_t>(src * w + x)];
      out.insert(out.end(), {p.b, p.g, p.r});
      if (alpha) out.push_back(p.a);
    }
  }
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // caller can load the file at once.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

class CoreImage : public testing::Test {
 protected:
  void SetUp() override {
    std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& ch : test) ch = ch == '/' ? '_' : ch;  // parameterised names hold '/'
    root_ = fs::temp_directory_path() /
            ("tarnwick_core_image_" + std::to_string(::getpid()) + "_" + test);
    // Process ids come round again, so a folder left by an interrupted run could still be here.
    // Removing one that does not exist is not an error.
    fs::remove_all(root_);
    fs::create_directories(root_ / "textures" / "general");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Writes a 2 x 1 picture, red then blue, without alpha, and returns its full path. Parent
  // folders are not created: relative may only name the test's root folder or the textures/general
  // folder made in SetUp.
  fs::path TgaFile(const std::string& relative) {
    const fs::path p = root_ / relative;
    WriteTga(p, 2, 1, {{255, 0, 0, 255}, {0, 0, 255, 255}}, false, false);
    return p;
  }

  // The '#' filler makes bytes that the getter left unwritten show up in the result. The size must
  // be at least 1, because the buffer is read as a terminated string and a getter given no room
  // writes nothing.
  static std::string Path(const cimage& img, int size = 512) {
    std::vector<char> buf(static_cast<size_t>(size) + 1, '#');
    img.GetPath(buf.data(), size);
    return buf.data();
  }
  static std::string Name(const cimage& img, int size = 512) {
    std::vector<char> buf(static_cast<size_t>(size) + 1, '#');
    img.GetName(buf.data(), size);
    return buf.data();
  }

  fs::path root_;
};

struct TgaCase {
  const char* label;
  bool alpha;
  bool topDown;
};
// Printed by name: gtest would otherwise print the bytes, padding included.
void PrintTo(const TgaCase& c, std::ostream* os) { *os << c.label; }

// WithParamInterface adds the parameter to a fixture that already derives from testing::Test.
// TestWithParam would bring in that base a second time.
class CoreImageTga : public CoreImage, public testing::WithParamInterface<TgaCase> {};

TEST_P(CoreImageTga, LoadsAsRgbaTopRowFirst) {
  // The alpha values all differ from 255, so the layout without alpha proves that 255 is filled in
  // and not read from somewhere.
  const std::vector<Rgba> pixels = {{255, 0, 0, 10}, {0, 255, 0, 20}, {0, 0, 255, 30},
                                    {1, 2, 3, 40},   {9, 8, 7, 50},   {4, 5, 6, 60}};
  const fs::path file = root_ / "pic.tga";
  WriteTga(file, 3, 2, pixels, GetParam().alpha, GetParam().topDown);

  cimage img;
  ASSERT_NE(img.Load(file.c_str()), 0);
  ASSERT_EQ(img.Width(), 3);
  ASSERT_EQ(img.Height(), 2);
  ASSERT_NE(img.Pixels(), nullptr);
  for (size_t i = 0; i < pixels.size(); ++i) {
    // Four bytes per pixel with no padding between rows: pixel 4 of this 3-wide picture starts at
    // byte 16 and is the middle one of the second row.
    const unsigned char* got = img.Pixels() + 4 * i;
    EXPECT_EQ(got[0], pixels[i].r) << i;
    EXPECT_EQ(got[1], pixels[i].g) << i;
    EXPECT_EQ(got[2], pixels[i].b) << i;
    EXPECT_EQ(got[3], GetParam().alpha ? pixels[i].a : 255) << i;
  }
  EXPECT_EQ(std::string(img.FullPath()), file.string());
}

// The label becomes part of the test's name, so it may hold only letters, digits and underscores,
// and must be unique in the table.
INSTANTIATE_TEST_SUITE_P(Layouts, CoreImageTga,
                         testing::Values(TgaCase{"Rgb24BottomUp", false, false},
                                         TgaCase{"Rgba32TopDown", true, true}),
                         [](const auto& p) { return std::string(p.param.label); });

struct SampleCase {
  const char* source;
  const char* copyAs;
  int width, height;
};

class CoreImageSample : public CoreImage, public testing::WithParamInterface<SampleCase> {};

// Sample pictures from the assimp-testmodels package, copied under a folder of
// the test's own.
TEST_P(CoreImageSample, LoadsPngAndJpg) {
  const SampleCase& sc = GetParam();
  // The samples come from a system package, so a machine without it skips the case instead of
  // failing.
  if (!fs::exists(sc.source)) GTEST_SKIP() << sc.source << " is not installed";
  const fs::path file = root_ / "textures" / "general" / sc.copyAs;
  fs::copy_file(sc.source, file);
  cimage img;
  ASSERT_NE(img.Load(file.c_str()), 0);
  EXPECT_EQ(img.Width(), sc.width);
  EXPECT_EQ(img.Height(), sc.height);
  EXPECT_NE(img.Pixels(), nullptr);
  EXPECT_EQ(Path(img), (root_ / "textures" / "general").string());
}

INSTANTIATE_TEST_SUITE_P(
    Files, CoreImageSample,
    testing::Values(SampleCase{"/usr/share/assimp/models/glTF2/BoxTextured-glTF/CesiumLogoFlat.png",
                               "logo.png", 211, 211},
                    SampleCase{"/usr/share/assimp/models/OBJ/wal67ar_small.jpg", "wal.jpg", 250,
                               250}));

TEST_F(CoreImage, MissingOrBrokenFilesFailAndLeaveTheImageAsItWas) {
  // First a fresh image: after failed loads it must still report no pixels, zero width and empty
  // strings.
  cimage img;
  EXPECT_EQ(img.Load((root_ / "absent.tga").c_str()), 0);
  EXPECT_EQ(img.Load(nullptr), 0);
  EXPECT_EQ(img.Pixels(), nullptr);
  EXPECT_EQ(img.Width(), 0);
  EXPECT_EQ(std::string(img.FullPath()), "");
  EXPECT_EQ(Path(img), "");
  EXPECT_EQ(Name(img), "");

  const fs::path good = TgaFile("good.tga");
  const fs::path broken = root_ / "broken.png";
  std::ofstream(broken) << "this is not a picture at all";
  // Then an image that already holds a picture: a failed load must not replace any part of it, so
  // path and width still belong to good.tga.
  ASSERT_NE(img.Load(good.c_str()), 0);
  EXPECT_EQ(img.Load(broken.c_str()), 0);
  EXPECT_EQ(std::string(img.FullPath()), good.string());
  EXPECT_EQ(img.Width(), 2);
}

TEST_F(CoreImage, FolderAndNameGiveTheTexturePathAfterTextures) {
  cimage img;
  ASSERT_NE(img.Load(TgaFile("textures/general/wall.tga").c_str()), 0);
  EXPECT_EQ(Path(img), (root_ / "textures" / "general").string());
  EXPECT_EQ(Name(img), "wall");
  // What the plugin does with them.
  const std::string joined = Path(img) + "/" + Name(img);
  const std::string key = "textures/";
  // The search takes the first match and minds case. The test's own folder name ends in
  // "Textures", which therefore does not match, and the hit is the textures folder below it.
  EXPECT_EQ(joined.substr(joined.find(key) + key.size()), "general/wall");
}

struct NameCase {
  const char* file;  // created under the test's folder
  const char* folderTail;
  const char* name;
};

class CoreImageNames : public CoreImage, public testing::WithParamInterface<NameCase> {};

// A backslash is an ordinary file name character on Linux, which lets the
// test give Core a path with both kinds of separator.
TEST_P(CoreImageNames, SplitsAtEitherSeparatorAndTheLastDot) {
  cimage img;
  ASSERT_NE(img.Load(TgaFile(GetParam().file).c_str()), 0);
  // The folder comes back without a trailing separator, so a file directly in the root gives
  // exactly root_.
  EXPECT_EQ(Path(img), root_.string() + GetParam().folderTail);
  EXPECT_EQ(Name(img), GetParam().name);
}

// In "wall.old.tga" only the last dot starts the extension. ".hidden" keeps its full name, since
// cutting at its only dot would leave nothing. In the last row the final separator is a backslash,
// and the one kept inside the folder stays as it is.
INSTANTIATE_TEST_SUITE_P(Paths, CoreImageNames,
                         testing::Values(NameCase{"wall.old.tga", "", "wall.old"},
                                         NameCase{"noext", "", "noext"},
                                         NameCase{".hidden", "", ".hidden"},
                                         NameCase{"win\\dir\\brick.tga", "/win\\dir", "brick"}));

TEST_F(CoreImage, ResultsAreCutToTheBufferAndAlwaysTerminated) {
  cimage img;
  ASSERT_NE(img.Load(TgaFile("textures/general/wall.tga").c_str()), 0);
  const std::string folder = (root_ / "textures" / "general").string();
  // The size counts the terminator, so 5 leaves room for four characters. By the same rule "wall"
  // just fits into 5, is cut to "wa" by 3 and to nothing by 1.
  EXPECT_EQ(Path(img, 5), folder.substr(0, 4));
  EXPECT_EQ(Name(img, 3), "wa");
  EXPECT_EQ(Name(img, 1), "");
  EXPECT_EQ(Name(img, 5), "wall");

  // Sizes of 0 and below must leave the buffer alone. These calls bypass the Path and Name
  // helpers, which would read a buffer that has no terminator.
  char untouched[4] = {'x', 'y', 'z', '\0'};
  img.GetName(untouched, 0);
  img.GetPath(untouched, -1);
  EXPECT_STREQ(untouched, "xyz");
}

TEST_F(CoreImage, AChangedFileIsReadAgainAnUnchangedOneShared) {
  const fs::path file = TgaFile("same.tga");
  cimage a, b;
  ASSERT_NE(a.Load(file.c_str()), 0);
  ASSERT_NE(b.Load(file.c_str()), 0);
  // Both images are alive here, so equal pointers mean that they use the same buffer.
  EXPECT_EQ(a.Pixels(), b.Pixels()) << "decoded once, shared";

  // The new file differs in length as well, 21 bytes against 24, so the change is visible even if
  // both writes get the same time stamp.
  WriteTga(file, 1, 1, {{9, 8, 7, 255}}, false, false);
  cimage c;
  ASSERT_NE(c.Load(file.c_str()), 0);
  EXPECT_EQ(c.Width(), 1);
  EXPECT_EQ(c.Pixels()[0], 9);
  EXPECT_EQ(a.Width(), 2) << "images loaded before keep what they read";
  EXPECT_EQ(a.Pixels()[0], 255);
}

TEST_F(CoreImage, CopiesAreDeep) {
  cimage a;
  ASSERT_NE(a.Load(TgaFile("one.tga").c_str()), 0);
  cimage b(a);
  cimage c;
  c = a;
  const fs::path other = root_ / "two.tga";
  WriteTga(other, 1, 1, {{7, 7, 7, 255}}, false, false);
  // Loading another picture into a shows whether the copies follow it: they would then report a
  // width of 1 and the name "two".
  ASSERT_NE(a.Load(other.c_str()), 0);
  for (const cimage* copy : {&b, &c}) {
    EXPECT_EQ(copy->Width(), 2);
    EXPECT_EQ(Name(*copy), "one");
    ASSERT_NE(copy->Pixels(), nullptr);
    EXPECT_NE(copy->Pixels(), a.Pixels());
    EXPECT_EQ(copy->Pixels()[0], 255);  // the red first pixel of one.tga
  }
}

}  // namespace
