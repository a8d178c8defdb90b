// The bytes of the .map file: "%f" numbers exactly as printf writes them in
// the C locale, whatever the process's locale, and CR LF line ends.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "mapformat.h"
#include "scene_builders.h"

namespace {

std::string Printf(double v) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%f", v);
  return buf;
}

std::string Fixed(float v) {
  char buf[FixedTextMax + 1];
  int n = FormatFixed(buf, v);
  EXPECT_EQ(n, int(std::strlen(buf)));
  return buf;
}

std::string WrittenBy(void (*write)(MapFile*)) {
  // Named for the test: ctest runs tests side by side.
  std::string path = ::testing::TempDir() + "tarnwick_mapformat_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".map";
  MapFile out;
  EXPECT_TRUE(MapOpen(&out, path.c_str()));
  write(&out);
  EXPECT_TRUE(MapClose(&out));
  return ReadFileBytes(path);
}

}  // namespace

TEST(FormatFixed, WritesWhatPrintfWritesInTheCLocale) {
  const float big = std::numeric_limits<float>::max();
  const float cases[] = {0.0f, -0.0f, 12.0f, -0.5f, 1000000.0f, 0.0000005f, 0.0000015f,
                         -0.0000004f, 1e38f, -big, big, std::numeric_limits<float>::denorm_min(),
                         2.5e-7f, 123456.789f, -8192.0f,
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
  EXPECT_EQ(Fixed(-0.5), "-0.500000");
  EXPECT_EQ(Fixed(1000000.0), "1000000.000000");
  for (float v : cases) EXPECT_EQ(Fixed(v), Printf(v)) << v;
  EXPECT_EQ(Fixed(std::nanf("")), Printf(std::nanf("")));
  EXPECT_EQ(Fixed(-std::nanf("")), Printf(-std::nanf("")));

  std::mt19937 rng(7);
  std::uniform_int_distribution<unsigned> bits;
  for (int i = 0; i < 200000; ++i) {
    unsigned u = bits(rng);
    float v;
    std::memcpy(&v, &u, sizeof v);
    ASSERT_EQ(Fixed(v), Printf(v)) << "bits " << std::hex << u;
  }
}

// A float lies halfway between two six-decimal numbers exactly when it is an
// odd multiple of 2^-7: x * 10^6 = n + 1/2 asks 5^6 to divide 2n + 1. Such
// floats exist up to 2^17; each must round to the even neighbour, as printf
// rounds it. Every tie below 1024 is tried, and a stride through the rest up
// to the largest.
TEST(FormatFixed, RoundsEveryTieToEvenAsPrintfDoes) {
  EXPECT_EQ(Fixed(0.0078125f), "0.007812");
  EXPECT_EQ(Fixed(0.0234375f), "0.023438");
  EXPECT_EQ(Fixed(-0.0078125f), "-0.007812");
  const long kBelow1024 = 1L << 17;
  const long kLast = (1L << 24) - 1;
  for (long m = 1; m <= kLast; m += m < kBelow1024 ? 2 : 2 * 509) {
    for (long odd : {m, kLast - (m - 1)}) {
      const float tie = std::ldexp(static_cast<float>(odd), -7);
      for (float v : {tie, -tie, std::nextafter(tie, 0.0f), std::nextafter(tie, 1e9f)}) {
        ASSERT_EQ(Fixed(v), Printf(v)) << "tie " << odd << " / 128, value " << v;
      }
    }
  }
}

// Where the way of writing a number changes: a digit more before the point,
// a carry out of the decimals, the end of the 32-bit way at 1000 and of the
// exact one at 2^53 / 10^6, beyond which to_chars writes the number.
TEST(FormatFixed, WritesWhatPrintfWritesAtEachChangeOfWay) {
  const float edges[] = {9.9999995f,    10.0f,       99.9999995f, 100.0f,        999.9999f,
                         999.99994f,    1000.0f,     1000.0001f,  9007198208.0f, 9007199232.0f,
                         9007200256.0f, 0.99999952f, 0.9999995f,  0.0000005f,    0.00000049999997f};
  for (float edge : edges) {
    for (float v : {edge, -edge, std::nextafter(edge, 0.0f), std::nextafter(edge, 1e30f)}) {
      EXPECT_EQ(Fixed(v), Printf(v)) << v;
    }
  }
  EXPECT_EQ(Fixed(9007199232.0f), "9007199232.000000");
  EXPECT_EQ(Fixed(0.99999976f), "1.000000");
}

TEST(FormatFixed, IgnoresTheProcessLocale) {
  // A host may run with a decimal comma; the file must not.
  const char* comma[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
  const char* set = nullptr;
  for (const char* name : comma) {
    if ((set = std::setlocale(LC_NUMERIC, name)) != nullptr) break;
  }
  if (set == nullptr) GTEST_SKIP() << "no locale with a decimal comma is installed";
  EXPECT_EQ(Printf(0.5), "0,500000") << "the locale should use a comma";
  EXPECT_EQ(Fixed(-0.5), "-0.500000");
  std::string bytes = WrittenBy([](MapFile* out) {
    MapWritePlaceholderPlane(out, cpoint3(0.5f, 0, 0), cpoint3(0, 1, 0), cpoint3(0, 0, 1));
  });
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(bytes,
            "( 0.500000 0.000000 0.000000 ) ( 0.000000 1.000000 0.000000 ) ( 0.000000 0.000000 "
            "1.000000 ) notexture 0 0 0.00 1 1 0 0 0\r\n");
}

TEST(MapWriter, LinesEndInCarriageReturnLineFeed) {
  EXPECT_EQ(WrittenBy([](MapFile* out) {
              MapWriteText(out, "{\n\"classname\" \"worldspawn\"\n");
              MapWriteBrushMarker(out, 0);
              MapWriteBrushMarker(out, 12345);
              MapWriteText(out, "}\n");
            }),
            "{\r\n\"classname\" \"worldspawn\"\r\n// brush 0\r\n// brush 12345\r\n}\r\n");
}

TEST(MapWriter, PlaneLinesInBothForms) {
  EXPECT_EQ(WrittenBy([](MapFile* out) {
              MapWriteTexturedPlane(out, cpoint3(-0.5f, 1, 2), cpoint3(3, 4, 5),
                                    cpoint3(6, 7, 1000000), "general/wall", 0.25f, -1);
              MapWriteTexturedPlane(out, cpoint3(), cpoint3(), cpoint3(), "a b", 0, 0);
              MapWritePlaceholderPlane(out, cpoint3(1, 2, 3), cpoint3(4, 5, 6), cpoint3(7, 8, 9));
            }),
            "( -0.500000 1.000000 2.000000 ) ( 3.000000 4.000000 5.000000 ) ( 6.000000 7.000000 "
            "1000000.000000 ) general/wall 0 0 0.00 0.250000 -1.000000 0 0 0\r\n"
            "( 0.000000 0.000000 0.000000 ) ( 0.000000 0.000000 0.000000 ) ( 0.000000 0.000000 "
            "0.000000 ) a b 0 0 0.00 0.000000 0.000000 0 0 0\r\n"
            "( 1.000000 2.000000 3.000000 ) ( 4.000000 5.000000 6.000000 ) ( 7.000000 8.000000 "
            "9.000000 ) notexture 0 0 0.00 1 1 0 0 0\r\n");
}

TEST(MapWriter, RepeatedNumbersKeepTheirTextAndZerosTheirSign) {
  // The writer copies the text of numbers it has just written; -0 and 0 are
  // different floats with different texts.
  EXPECT_EQ(WrittenBy([](MapFile* out) {
              for (int k = 0; k < 2; ++k) {
                MapWriteTexturedPlane(out, cpoint3(-0.0f, 0.0f, -0.0f), cpoint3(0.0f, -0.0f, 0.0f),
                                      cpoint3(1.5f, -1.5f, 1.5f), "w", -0.0f, 0.0f);
              }
            }),
            "( -0.000000 0.000000 -0.000000 ) ( 0.000000 -0.000000 0.000000 ) ( 1.500000 "
            "-1.500000 1.500000 ) w 0 0 0.00 -0.000000 0.000000 0 0 0\r\n"
            "( -0.000000 0.000000 -0.000000 ) ( 0.000000 -0.000000 0.000000 ) ( 1.500000 "
            "-1.500000 1.500000 ) w 0 0 0.00 -0.000000 0.000000 0 0 0\r\n");
}

TEST(MapWriter, ReportsAFailedWriteOnClose) {
  MapFile out;
  ASSERT_TRUE(MapOpen(&out, "/dev/full"));
  MapWriteText(&out, "{\n");
  EXPECT_FALSE(MapClose(&out));
  EXPECT_FALSE(MapOpen(&out, "/nonexistent-dir/x.map"));
}
