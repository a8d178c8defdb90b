// Our own OBJ, MTL, PLY and STL writers against the exact bytes they must
// write for a small scene, and their number text against reading it back.
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core_host.h"
#include "mesh_writer.h"
#include "plain_writers.h"
#include "scene_builders.h"

namespace {

namespace fs = std::filesystem;
using tarnwick::FloatText;
using tarnwick::kFloatTextMax;

// Checks FloatText on its own, then writes a small scene as OBJ, PLY and STL and compares the
// files with expected bytes. FloatText fills the caller's buffer and returns the end of the text,
// which is why strings here are built from a pair of pointers. The scene comes from the
// PlainWriters fixture, whose Write picks the format by the file's extension; the binary formats
// are then taken apart with F32, U32 and Floats. Names, points and order of the fixture's two
// objects are spelled out in the expected output, so a change to the scene changes every format's
// test.
std::string Text(float value) {
  char text[kFloatTextMax];
  return std::string(text, FloatText(text, value));
}

TEST(FloatText, IsTheShortestTextThatReadsBack) {
  // The sign of zero is kept, and an exponent is used where it makes the text shorter: "3e+20" for
  // 3e20, but nine plain digits for 123456792.
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {0.0f, "0"},
      {-0.0f, "-0"},
      {-1656.0f, "-1656"},
      {-1655.99988f, "-1655.9999"},  // the float below 1656
      {0.1f, "0.1"},
      {0.89442718f, "0.8944272"},
      {1e-5f, "1e-05"},
      {123456792.0f, "123456792"},  // an integer is written whole
      {3e20f, "3e+20"},
      {FLT_MAX, "3.4028235e+38"},
      {-FLT_MIN, "-1.1754944e-38"},
      {FLT_TRUE_MIN, "1e-45"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(c.value), c.text) << c.text;
}

// Compares with std::to_chars, whose plain form gives the shortest text that reads back. So 100000
// is expected as "1e+05", five characters instead of six.
TEST(FloatText, WholeNumbersAreWrittenAsTheShortestFormWrites) {
  for (int i = -200000; i <= 200000; ++i) {
    // Every seventh value gets a half, 7 becoming 7.5 and -7 becoming -6.5, so values that are not
    // whole are mixed in. All of them are exact in a float.
    const auto value = static_cast<float>(i) + (i % 7 == 0 ? 0.5f : 0.0f);
    char shortest[kFloatTextMax];
    char* end = std::to_chars(shortest, shortest + kFloatTextMax, value).ptr;
    ASSERT_EQ(Text(value), std::string(shortest, static_cast<size_t>(end - shortest))) << value;
  }
}

TEST(FloatText, ReadsBackAsTheSameBitsForRandomPatterns) {
  // The fixed seed gives the same patterns in every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int i = 0; i < 200000; ++i) {
    const auto bits = static_cast<std::uint32_t>(random());
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    // Infinities and NaNs are left out: a NaN's bits could not be expected back from text.
    if (!std::isfinite(value)) continue;
    const std::string text = Text(value);
    float back = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(error, std::errc()) << text;
    // The whole text must be consumed; from_chars would also succeed on a number followed by
    // something else.
    ASSERT_EQ(end, text.data() + text.size()) << text;
    std::uint32_t backBits = 0;
    std::memcpy(&backBits, &back, sizeof backBits);
    // Bits are compared, not values, since -0 and 0 are equal as floats.
    ASSERT_EQ(backBits, bits) << text;
  }
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A scene of a named mesh triangle with vertex normals and an unnamed skin
// triangle without, neither with a material; written into a fresh folder.
class PlainWriters : public testing::Test {
 protected:
  void SetUp() override {
    core::ClearScene();
    cmesh* mesh = MakeMesh({{0, 0, 0}, {1.5f, 0, 0}, {0, -2, 0.1f}}, {{0, 1, 2}}, "wedge");
    for (int v = 0; v < 3; ++v) mesh->SetNormal(v, {0, 0, -1});
    Interface::AddToScene(mesh, 0);  // clockwise seen from below: its front faces -Z
    // With no name of its own, the object is called after the prefix given in Write and its place
    // in the scene, here "thing_1".
    Interface::AddToScene(MakeSkin({{5, 5, 5}, {6, 5, 5}, {5, 6, 5}}, {{0, 1, 2}}, ""), 0);

    char pattern[] = "/tmp/tarnwick-writers-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    core::ClearScene();
    fs::remove_all(dir_);
  }

  std::string Write(const char* name) {
    const std::string path = (dir_ / name).string();
    // The result of OutputFormatOf is dereferenced unchecked, so a name passed here needs an
    // extension it knows.
    const tarnwick::WrittenCounts counts =
        tarnwick::WriteSceneFile(path, *tarnwick::OutputFormatOf(path), "thing_", {});
    EXPECT_EQ(counts.objects, 2);
    EXPECT_EQ(counts.materials, 0);
    return path;
  }

  fs::path dir_;
};

TEST_F(PlainWriters, ObjListsEachPointAndNormalOnceThenEachObjectsFaces) {
  const std::string path = Write("scene.obj");
  // The wedge's three equal normals share one "vn" line. Points are numbered from 1 through the
  // whole file, so the skin's start at 4, and each face has its second and third corner swapped:
  // 0, 1, 2 is written as 1 3 2 and as 4 6 5.
  EXPECT_EQ(ReadBytes(path),
            "# written by tarnwick\n\nmtllib scene.mtl\n\n"
            "v 0 0 0\nv 1.5 0 0\nv 0 -2 0.1\nv 5 5 5\nv 6 5 5\nv 5 6 5\n"
            "\nvn 0 0 -1\n"
            "\no wedge\nusemtl untextured\nf 1//1 3//1 2//1\n"
            "\no thing_1\nusemtl untextured\nf 4 6 5\n");
  EXPECT_EQ(ReadBytes(dir_ / "scene.mtl"),
            "# written by tarnwick\n\nnewmtl untextured\nKd 1 1 1\nillum 1\n\n");
  // Only the OBJ and its MTL may be left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

// Past the numbers whose texts the writer makes beforehand (131,072), and
// with texture-like values that repeat: every line as FloatText and the
// 1-based indices give it.
TEST_F(PlainWriters, ObjOfManyPointsNamesEachAsItsTextAndNumberGive) {
  core::ClearScene();
  // Three more than 131,072, so the last triangle's numbers, 131073 to 131075, all lie past the
  // prepared texts.
  constexpr int kPoints = 131075;
  std::vector<cpoint3> points;
  for (int i = 0; i < kPoints; ++i) {
    points.push_back({static_cast<float>(i) * 0.37f, static_cast<float>(i % 50) * 0.1f, -1.5f});
  }
  Interface::AddToScene(MakeSkin(points, {{0, 1, 2}, {kPoints - 3, kPoints - 2, kPoints - 1}}, ""),
                        0);
  const std::string path = (dir_ / "many.obj").string();
  // Called directly because the fixture's Write expects two objects, and this scene has one.
  tarnwick::WriteSceneFile(path, *tarnwick::OutputFormatOf(path), "thing_", {});

  std::string expected = "# written by tarnwick\n\nmtllib many.mtl\n\n";
  for (const cpoint3& p : points) {
    char text[3 * tarnwick::kFloatTextMax];
    char* end = tarnwick::FloatText(text, p.x);
    *end++ = ' ';
    end = tarnwick::FloatText(end, p.y);
    *end++ = ' ';
    end = tarnwick::FloatText(end, p.z);
    expected += "v " + std::string(text, end) + "\n";
  }
  // Without normals the blank line before their place remains, so two blank lines precede the
  // object.
  expected += "\n\no thing_0\nusemtl untextured\nf 1 3 2\nf 131073 131075 131074\n";
  // Compared line by line: a message about the first wrong line, not the whole file.
  std::istringstream written(ReadBytes(path)), wanted(expected);
  std::string line, want;
  int number = 0;
  while (std::getline(wanted, want)) {
    ++number;
    ASSERT_TRUE(std::getline(written, line)) << "ends before line " << number;
    ASSERT_EQ(line, want) << "line " << number;
  }
  // The loop ends with the expected text; this makes sure that the file ends there too.
  EXPECT_FALSE(std::getline(written, line)) << "more than " << number << " lines";
}

// Little-endian values at a place in a binary file.
float F32(const std::string& bytes, size_t at) {
  std::uint32_t bits = 0;
  // Put together from the highest byte down, so the result does not depend on the host's byte
  // order. The cast keeps a byte above 127 from being extended with its sign.
  for (int i = 3; i >= 0; --i) bits = bits << 8 | static_cast<unsigned char>(bytes[at + size_t(i)]);
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}
std::uint32_t U32(const std::string& bytes, size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + size_t(i)]);
  return value;
}

std::vector<float> Floats(const std::string& bytes, size_t at, size_t count) {
  std::vector<float> values;
  for (size_t i = 0; i < count; ++i) values.push_back(F32(bytes, at + 4 * i));
  return values;
}

TEST_F(PlainWriters, PlyHoldsEveryVertexWithANormalAndTheFacesRenumbered) {
  const std::string bytes = ReadBytes(Write("scene.ply"));
  const std::string header =
      "ply\nformat binary_little_endian 1.0\ncomment written by tarnwick\n"
      "element vertex 6\nproperty float x\nproperty float y\nproperty float z\n"
      "property float nx\nproperty float ny\nproperty float nz\n"
      "element face 2\nproperty list uchar int vertex_index\nend_header\n";
  ASSERT_EQ(bytes.substr(0, header.size()), header);
  // A vertex is six floats, 24 bytes; a face is one count byte and three 4-byte indices, 13 bytes.
  ASSERT_EQ(bytes.size(), header.size() + 6 * 24 + 2 * 13);
  // Within the one material, the skin without normals comes first.
  EXPECT_EQ(Floats(bytes, header.size(), 6 * 6),
            (std::vector<float>{5, 5, 5, 0, 0, 0,  6,    5, 5, 0, 0, 0,  5, 6,  5,    0, 0, 0,  //
                                0, 0, 0, 0, 0, -1, 1.5f, 0, 0, 0, 0, -1, 0, -2, 0.1f, 0, 0, -1}));
  const size_t faces = header.size() + 6 * 24;
  EXPECT_EQ(bytes[faces], 3);
  // The second face starts 13 bytes after the first, so its indices lie at 14, 18 and 22. Indices
  // count from 0 in the order of the vertices above: the skin's 0, 2, 1, then the mesh's moved up
  // by 3.
  EXPECT_EQ((std::vector<std::uint32_t>{U32(bytes, faces + 1), U32(bytes, faces + 5),
                                        U32(bytes, faces + 9), U32(bytes, faces + 14),
                                        U32(bytes, faces + 18), U32(bytes, faces + 22)}),
            (std::vector<std::uint32_t>{0, 2, 1, 3, 5, 4}));
}

TEST_F(PlainWriters, StlFacetsCarryTheirCornersAndAUnitNormal) {
  const std::string bytes = ReadBytes(Write("scene.stl"));
  // 80 bytes of header and a 4-byte count, then 50 bytes a facet: twelve floats and a 2-byte
  // field.
  ASSERT_EQ(bytes.size(), 84u + 2 * 50);
  EXPECT_EQ(bytes.substr(0, 5), "tarnw");  // a binary STL's header never starts "solid"
  EXPECT_EQ(U32(bytes, 80), 2u);
  // The skin's normal comes from its winding, the mesh's from its vertex normals.
  EXPECT_EQ(Floats(bytes, 84, 12), (std::vector<float>{0, 0, -1, 5, 5, 5, 5, 6, 5, 6, 5, 5}));
  // The second facet starts at 84 + 50. Its normal is exactly (0, 0, -1) only because it is taken
  // from the vertex normals: the corner at z 0.1 would give one worked out from the corners a y
  // part.
  EXPECT_EQ(Floats(bytes, 134, 12),
            (std::vector<float>{0, 0, -1, 0, 0, 0, 0, -2, 0.1f, 1.5f, 0, 0}));
  // The first facet's 2-byte field, after its 48 bytes of floats: 84 + 48 = 132.
  EXPECT_EQ(bytes.substr(132, 2), std::string(2, '\0'));
}

}  // namespace
