// Tests of the plane-line matcher: on every input it must return what glibc's
// sscanf returns for "( %f %f %f ) ( %f %f %f ) ( %f %f %f )" in the C locale
// and store the same bits. The answer is always sscanf's, asked at run time:
// hand-picked edge cases, hard rounding cases, long inputs, lines generated
// from a grammar, random bytes, and a slice run under a decimal-comma locale.
#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <random>
#include <string>
#include <vector>

#include "planeline.h"

namespace {

const char Format[] = "( %f %f %f ) ( %f %f %f ) ( %f %f %f )";
// Both sides start from this in all nine slots, so a slot written by one side
// and not the other shows as a difference.
const uint32_t Filler = 0xdeadbeefu;

struct Scan {
  int count;
  uint32_t bits[9];
};

locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  return c;
}

void Fill(float v[9]) {
  for (int i = 0; i < 9; ++i) std::memcpy(&v[i], &Filler, sizeof Filler);
}

Scan Bits(int count, const float v[9]) {
  Scan s;
  s.count = count;
  std::memcpy(s.bits, v, sizeof s.bits);
  return s;
}

// sscanf in the C locale, whatever the process's locale.
Scan Reference(const char* line) {
  float v[9];
  Fill(v);
  locale_t before = uselocale(CLocale());
  int n = std::sscanf(line, Format, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]);
  uselocale(before);
  return Bits(n, v);
}

Scan Matcher(const char* line) {
  float v[9];
  Fill(v);
  int n = MatchPlaneLine(line, v);
  return Bits(n, v);
}

// printf in the C locale: the generated text must not follow the process's.
std::string PrintedInC(const char* format, double v) {
  char text[256];
  locale_t before = uselocale(CLocale());
  std::snprintf(text, sizeof text, format, v);
  uselocale(before);
  return text;
}

std::string Shown(const std::string& s) {
  std::string out = "\"";
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += char(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", unsigned(c));
      out += hex;
    }
  }
  return out + "\"";
}

std::string Described(const Scan& s) {
  std::string out = std::to_string(s.count) + " [";
  for (int i = 0; i < 9; ++i) {
    char word[12];
    std::snprintf(word, sizeof word, "%s%08x", i ? " " : "", unsigned(s.bits[i]));
    out += word;
  }
  return out + "]";
}

::testing::AssertionResult SameAsSscanf(const std::string& line) {
  Scan want = Reference(line.c_str());
  Scan got = Matcher(line.c_str());
  if (want.count == got.count && std::memcmp(want.bits, got.bits, sizeof want.bits) == 0)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "line " << Shown(line) << "\n  sscanf  "
                                       << Described(want) << "\n  matcher " << Described(got);
}

// Whole lines: where the scan stops, and when it returns -1 rather than 0.
const char* const WholeLines[] = {
    // hex subnormals, some of which the C library rounds its own way (found
    // by the fuzzer); the points make the locale test cover them too
    "( 0x2000006p-152 0x1.8p-149 0x0.8p1 ) ( 0x1.0000006p-127 0x4000003p-153 1 ) ( 0 0 0 )",
    "(  0x0.0000000000000000000000000000002000006 0x0.5p530 0 ) ( 0 0 0 ) ( 0 0 0 )",
    "( 128 -64 0 ) ( 128 64 0 ) ( 0 0 0 ) common/caulk 0 0 0 0.5 0.5 0 0 0\n",
    ("( 128.000000 -64.000000 0.000000 ) ( 128.000000 64.000000 0.000000 ) ( 0.000000 0.000000 "
     "0.000000 ) base/wall 0 0 0 0.500000 0.500000 0 0 0\r\n"),
    "(1 2 3)(4 5 6)(7 8 9)",
    "(\t1\t2\t3\t)\t(\t4\t5\t6\t)\t(\t7\t8\t9\t)",
    "(\v1\f2\r3\n)\r\n(4 5 6) (7 8 9",
    "( 1 2 3 ) ( 4 5 6 ) ( 7 8",
    "( 1 2 3 ) ( 4 5 6 ) ( 7 8 9",
    "( 1 2 3 ) ( 4 5 6 ) ( 7 8 9 x",
    "( 1 2 3 ) ( 4 5 6 ) ",
    "( 1 2 3 ) ( 4 5 6 ) (",
    "( 1 2 3 )",
    "( 1 2 3 ) ",
    "( 1 2 3 )x",
    "( 1 2 3 4 ) ( 5 6 7 ) ( 8 9 10 )",
    "( 1 2 3 ( 4 5 6 ) ( 7 8 9 )",
    "( 1 2 3 ] ( 4 5 6 ) ( 7 8 9 )",
    "( 1 2 3 ) [ 4 5 6 ] ( 7 8 9 )",
    "( 1 2 ) ( 3 4 5 ) ( 6 7 8 )",
    "( 0,5 1 2 ) ( 3 4 5 ) ( 6 7 8 )",
    "( 1 ,2 3 )",
    "",
    "(",
    "( ",
    "( \t\r\n\v\f",
    "((",
    "x",
    " ( 1 2 3 ) ( 4 5 6 ) ( 7 8 9 )",
    "\n",
    "{\n",
    "}\n",
    "// brush 0\n",
    "\"classname\" \"worldspawn\"\n",
    "\xa0( 1 2 3 )",
    "(\xa0 1 2 3 )",
    "( 1\xa0 2 3 )",
    "( 1 2 3 )\xa0( 4 5 6 )",
    "( 1 2 3 \xff",
};

TEST(PlaneLine, WholeLinesMatchSscanf) {
  for (const char* line : WholeLines) EXPECT_TRUE(SameAsSscanf(line));
}

// Spellings of one number, each tried in the first, fifth and last slot of an
// otherwise good line, and also with the input ending right after it.
// clang-format off
const char* const Numbers[] = {
    // plain forms
    "0", "-0", "+0", "00", "007", ".5", "5.", "-.5", "+5.", "1.25", "123456789", "16777217",
    "0.1", "3.4028235e38", "1E10", "1e-10", "2.5e+3",
    // gathered but not valid: fails, the scan stops
    "-", "+", ".", "-.", "+-1", "-+1", "--1", ".e5", "e5", "x", ",5",
    // an exponent letter with nothing after it converts as the number before
    // it, and the scan goes on after the whole gathered text
    "1e", "1E", "1e+", "1e-", "-.5e", "0e", "1.e5", "1e+-5", "1e5e5", "1e5.5", "1.2.3",
    // hex: "0x" alone fails, "0x." is zero, 'e' is a hex digit there, and the
    // exponent has decimal digits
    "0x", "0X", "-0x", "0xg", "0xp3", "0x.", "-0x.", "0x.p", "0x.p1", "0x.8", "0x1", "0x1p",
    "0x1p+", "0x1P-2", "0x1e+5", "0x1.8p1", "0X1P-149", "0x1p-150", "0x1.fffffep127", "0x1p128",
    "0xABCDEF.8p-3", "00x1", "0x1.000001p0", "0x1.0000011p0", "0x1.8.8", "0x1p1f", "0x1pa",
    "0x1p1.5", "0x1p+-1", "0x2000006p-152", "0x4000003p-153", "-0x2000006p-152",
    // infinity: "inf" then anything but 'i'; a wrong letter after "infi" fails
    "inf", "INF", "-Inf", "+iNf", "infinity", "INFINITY", "-infinity", "infx", "inf5", "infi",
    "infin", "infinit", "infinitx", "infinityx", "infinity5", "i", "in", "-i",
    // NaN: "nan" only, the default quiet NaN with the sign read; "(" stops
    "nan", "NaN", "-nan", "+NAN", "nan(", "nan()", "nan(123)", "nan(0x7fff)", "-nan(1)", "nanx",
    "nan5", "n", "na", "-na",
    // range and rounding
    "1e39", "-1e39", "3.4028236e38", "3.40282356779733661637539395458142568448e38", "1e-39",
    "1.17549435e-38", "1e-45", "1.4e-45", "7e-46", "7.1e-46", "1e-46", "1e-999", "1e999",
    "0e999", "-0e-999", "1.0000000596046447753906250001", "1.000000059604644775390625",
    "1.0000000596046447753906249999", "0.1e11", "12345678e-10", "16777216e10", "8388609e-10",
    // zero with any exponent; significands and powers of ten past what is
    // exact in a float
    "0e-50", "-0.000e99", "0e99999999999", "3e-11", "7e11", "1e11", "16777217e1", "123456789e-3",
    "9007199254740993e-5", "999999999999999999e-10", "9999999999999999999e-10",
};
// clang-format on

TEST(PlaneLine, NumberSpellingsMatchSscanfInEverySlot) {
  for (const char* number : Numbers) {
    for (int slot : {0, 4, 8}) {
      std::string line = "(";
      std::string cut;
      for (int i = 0; i < 9; ++i) {
        if (i == 3 || i == 6) line += " ) (";
        line += ' ';
        line += i == slot ? number : std::to_string(i + 1);
        if (i == slot) cut = line;
      }
      line += " ) common/caulk 0 0 0 0.5 0.5 0 0 0\n";
      EXPECT_TRUE(SameAsSscanf(line));
      EXPECT_TRUE(SameAsSscanf(cut));
    }
  }
}

// Decimal text of halfway points between neighbouring floats, exactly, and
// just above and just below them: where rounding through double would give
// another float than strtof does.
std::vector<std::string> HalfwayTexts() {
  std::vector<float> floats = {0.0f,
                               FLT_TRUE_MIN,
                               2 * FLT_TRUE_MIN,
                               3 * FLT_TRUE_MIN,
                               std::nextafter(FLT_MIN, 0.0f),
                               FLT_MIN,
                               0.1f,
                               1.0f,
                               1.5f,
                               3.0f,
                               16777216.0f,
                               1e10f,
                               std::nextafter(FLT_MAX, 0.0f),
                               FLT_MAX};
  std::mt19937 rng(20240611);
  for (int i = 0; i < 300; ++i) {
    uint32_t bits = rng() & 0x7fffffffu;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    if (std::isfinite(f)) floats.push_back(f);
  }
  std::vector<std::string> texts;
  for (float f : floats) {
    float next = std::nextafter(f, INFINITY);
    // Past FLT_MAX the next step would be 2^128: the halfway point there is
    // where values start to round to infinity.
    double up = std::isinf(next) ? std::ldexp(1.0, 128) : double(next);
    double half = (double(f) + up) / 2;          // exact: both fit in 26 bits
    std::string s = PrintedInC("%.160e", half);  // glibc prints the exact digits
    size_t e = s.find('e');
    std::string mantissa = s.substr(0, e), exponent = s.substr(e);
    while (mantissa.back() == '0') mantissa.pop_back();
    if (mantissa.back() == '.') mantissa.pop_back();
    std::string below = mantissa;
    size_t last = below.find_last_not_of("0.");
    below[last] = char(below[last] - 1);
    if (below.find('.') == std::string::npos) below += '.';
    below += "99999999999999999999";
    std::string above = mantissa;
    if (above.find('.') == std::string::npos) above += '.';
    above += "00000000000000000001";
    for (const std::string& m : {mantissa, below, above}) {
      texts.push_back(m + exponent);
      texts.push_back("-" + m + exponent);
    }
  }
  return texts;
}

TEST(PlaneLine, HardRoundingMatchesSscanf) {
  int doubleRoundingDiffers = 0;
  for (const std::string& text : HalfwayTexts()) {
    std::string line = "( 1 " + text + " 2 ) ( 3 4 5 ) ( 6 7 " + text + " )";
    EXPECT_TRUE(SameAsSscanf(line));
    float viaDouble = float(std::strtod(text.c_str(), nullptr));
    uint32_t viaDoubleBits;
    std::memcpy(&viaDoubleBits, &viaDouble, sizeof viaDoubleBits);
    if (viaDoubleBits != Reference(line.c_str()).bits[1]) ++doubleRoundingDiffers;
  }
  // The cases are hard enough that a conversion through double would fail.
  EXPECT_GT(doubleRoundingDiffers, 0);
}

std::string Repeated(char c, size_t n) {
  return std::string(n, c);
}

TEST(PlaneLine, LongInputsMatchSscanf) {
  std::vector<std::string> lines;
  // The longest line the caller passes: 2047 characters with its '\n'.
  {
    std::string line = "( ";
    for (int i = 0; i < 9; ++i) {
      if (i == 3 || i == 6) line += ") ( ";
      line += Repeated('0', 200) + std::to_string(i + 1) + ".5 ";
    }
    line += ")";
    line += Repeated(' ', 2046 - line.size()) + "\n";
    lines.push_back(line);
  }
  const std::string numbers[] = {
      "1" + Repeated('0', 10000),             // overflows to infinity
      "0." + Repeated('0', 5000) + "1e5001",  // 0.1
      "1" + Repeated('0', 500) + "e-500",     // 1
      "1" + Repeated('0', 995) + "e-1005",    // 1e-10
      // Exponents too long to count: not to be taken for short ones.
      "1" + Repeated('0', 995) + "e-10000",                      // 0
      "0." + Repeated('0', 995) + "1e10000",                     // infinity
      "1" + Repeated('0', 1200) + "e-1200",                      // 1
      "1." + Repeated('0', 1500),                                // 1
      "1e" + Repeated('0', 3000) + "5",                          // 1e5
      "1e-" + Repeated('9', 3000),                               // 0
      "0x" + Repeated('f', 3000) + "p-12000",                    // just under 1: rounds to 1
      "0x1" + Repeated('0', 40) + "1p-160",                      // 16 and a little: rounds to 16
      "1.000000059604644775390625" + Repeated('0', 2000) + "1",  // just above halfway
      Repeated('0', 3000) + "." + Repeated('0', 40) + "1e38",    // 1e-3
      "-" + Repeated('0', 2000) + "0",                           // -0
  };
  for (const std::string& number : numbers) {
    lines.push_back("( " + number + " 2 3 ) ( 4 5 6 ) ( 7 8 " + number + " )\n");
    lines.push_back("( 1 2 3 ) ( 4 5 6 ) ( 7 8 " + number);
  }
  for (const std::string& line : lines) EXPECT_TRUE(SameAsSscanf(line));
}

// Builds plane lines from a grammar of the numbers and blanks they may hold,
// with some parts left out, broken or cut short.
class LineMaker {
 public:
  explicit LineMaker(uint64_t seed) : rng_(seed) {}

  std::string Line() {
    oddPercent_ = Pick({0, 1, 3, 10, 30});
    std::string s;
    if (Odd()) s += Blanks();
    for (int group = 0; group < 3; ++group) {
      if (group > 0) s += Blanks();
      s += Odd() ? Pick({"", "[", "((", ")", " ("}) : "(";
      for (int k = 0; k < 3; ++k) {
        s += Odd() ? "" : Blanks();
        s += Number();
      }
      s += Blanks();
      s += Odd() ? Pick({"", "]", "))", "(", "x"}) : ")";
    }
    if (Chance(70)) s += " common/caulk 0 0 0 0.5 0.5 0 0 0";
    if (Chance(80)) s += Chance(80) ? "\n" : "\r\n";
    if (Chance(10)) s.resize(size_t(Below(int(s.size()) + 1)));
    if (Odd()) s.insert(s.begin() + Below(int(s.size()) + 1), char(1 + Below(255)));
    if (Odd() && !s.empty()) s.erase(s.begin() + Below(int(s.size())));
    return s;
  }

  // Random bytes, most from the characters numbers and lines are made of.
  std::string Bytes() {
    static const char alphabet[] = "()+-.0123456789eEpPxXaAbBfFiInNtTyY \t\n\v\f\r";
    std::string s = Chance(50) ? "( " : "";
    int n = Below(48);
    for (int i = 0; i < n; ++i)
      s += Chance(75) ? alphabet[Below(int(sizeof alphabet) - 1)] : char(1 + Below(255));
    return s;
  }

 private:
  int Below(int n) { return int(rng_() % uint64_t(n)); }
  bool Chance(int percent) { return Below(100) < percent; }
  template <typename T>
  T Pick(std::initializer_list<T> list) {
    return list.begin()[Below(int(list.size()))];
  }

  std::string Blanks() {
    static const char blanks[] = "      \t\t\n\v\f\r";
    std::string s;
    int n = Odd() ? 0 : 1 + (Chance(20) ? Below(3) : 0);
    for (int i = 0; i < n; ++i) s += blanks[Below(int(sizeof blanks) - 1)];
    return s;
  }

  std::string Digits(int n, bool hex) {
    static const char digits[] = "0123456789abcdefABCDEF";
    std::string s;
    for (int i = 0; i < n; ++i) s += digits[Below(hex ? 22 : 10)];
    return s;
  }

  // Mostly small, now and then long; at least one unless the part is odd.
  int Count(int usual, int rare) {
    int n = Chance(10) ? Below(rare + 1) : Below(usual + 1);
    return n == 0 && !Odd() ? 1 : n;
  }

  std::string Decimal() {
    std::string s = Chance(10) ? Repeated('0', size_t(Below(4))) : "";
    bool point = Chance(60);
    s += Digits(point && Chance(30) ? 0 : Count(6, 40), false);
    if (point) s += '.';
    if (point) s += Digits(s.size() == 1 ? Count(8, 30) : Below(9), false);
    if (Chance(25)) {
      s += Chance(50) ? 'e' : 'E';
      if (Chance(50)) s += Chance(50) ? '-' : '+';
      s += Digits(Count(2, 12), false);
    }
    return s;
  }

  std::string Printed() {
    float f;
    if (Chance(50)) {
      uint32_t bits = uint32_t(rng_());
      std::memcpy(&f, &bits, sizeof f);
    } else {
      f = float(Below(2001) - 1000) / float(Pick({1, 2, 4, 8, 10, 100, 3}));
    }
    return PrintedInC(Pick({"%f", "%.9g", "%g", "%.3f", "%e", "%.17g", "%a"}), double(f));
  }

  std::string Hex() {
    std::string s = Pick({"0x", "0X"});
    s += Digits(Count(4, 12), true);
    if (Chance(40)) s += '.';
    if (Chance(40)) s += Digits(Count(4, 12), true);
    if (Chance(30)) {
      s += Chance(50) ? 'p' : 'P';
      if (Chance(50)) s += Chance(50) ? '-' : '+';
      s += Digits(Count(3, 6), false);
    }
    return s;
  }

  std::string Word() {
    std::string word = Pick({"inf", "infinity", "nan"});
    if (Odd()) word.resize(size_t(1 + Below(int(word.size()))));
    for (char& c : word)
      if (Chance(30)) c = char(c - 'a' + 'A');
    if (Odd()) word += Pick({"(", "(1)", "()", "(abc_9)", "ity", "i", "x", "e5", "inity"});
    return word;
  }

  std::string Number() {
    std::string s;
    if (Odd())
      s += Pick({"+-", "-+", "--", "++", "-", "+"});
    else if (Chance(30))
      s += Chance(75) ? "-" : "+";
    if (!Odd()) {
      int kind = Below(20);
      if (kind < 10) return s + Decimal();
      if (kind < 16) return s + Printed();
      return s + (kind < 18 ? Hex() : Word());
    }
    int kind = Below(4);
    if (kind == 0) return s + Pick({"0", "00", "0x", "0X", "0x."}) + Decimal();
    if (kind == 1) return s + Word();
    if (kind == 2) return s + Decimal() + Pick({",5", ".5", "x", "e", "e+", "(", ")", "p1"});
    return s + Pick({"", ".", "e", "e5", "x", "0x", "0x.", "0x.p1", ".e1", "1e", "1e+", "1e-", "1.",
                     "00x1", "0e", "3.4028236e38", "7.006492321624085e-46", "1e-46"});
  }

  bool Odd() { return Chance(oddPercent_); }

  std::mt19937_64 rng_;
  int oddPercent_ = 0;  // how often a part of the line is unusual, in percent
};

void ExpectSameOnGeneratedLines(uint64_t seed, int lines, int byteLines) {
  LineMaker maker(seed);
  for (int i = 0; i < lines; ++i) ASSERT_TRUE(SameAsSscanf(maker.Line())) << "line " << i;
  for (int i = 0; i < byteLines; ++i) ASSERT_TRUE(SameAsSscanf(maker.Bytes())) << "bytes " << i;
}

TEST(PlaneLineDifferential, GeneratedLinesMatchSscanf) {
  ASSERT_NE(std::setlocale(LC_NUMERIC, "C"), nullptr);
  ExpectSameOnGeneratedLines(1, 250000, 0);
}

TEST(PlaneLineDifferential, RandomBytesMatchSscanf) {
  ASSERT_NE(std::setlocale(LC_NUMERIC, "C"), nullptr);
  ExpectSameOnGeneratedLines(2, 0, 100000);
}

// A host may run with a decimal comma: the matcher must read the same.
TEST(PlaneLineDifferential, IgnoresTheProcessLocale) {
  std::string saved = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no de_DE.UTF-8 locale";
  struct Restore {
    std::string name;
    ~Restore() { std::setlocale(LC_ALL, name.c_str()); }
  } restore{saved};
  // Without the comma the slice would prove nothing.
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  for (const char* line : WholeLines) EXPECT_TRUE(SameAsSscanf(line));
  for (const std::string& text : HalfwayTexts()) EXPECT_TRUE(SameAsSscanf("( " + text));
  ExpectSameOnGeneratedLines(3, 20000, 5000);
}

}  // namespace
