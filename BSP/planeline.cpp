// The plane-line matcher: reads "( %f %f %f ) ( %f %f %f ) ( %f %f %f )" the
// way glibc's sscanf reads it in the C locale, by hand, so that the importer
// neither pays for sscanf on every line nor depends on the process's locale.
//
// It walks the format's directives in order and keeps glibc's rules:
//  - a blank in the format matches any run of white space, none included
//    (the C locale's isspace: ' ', '\t', '\n', '\v', '\f', '\r');
//  - an ordinary character must be the next byte, else the scan stops;
//  - reaching the end of the input (its NUL) while a directive still wants a
//    byte ends the scan as an input failure: -1 if nothing was converted yet,
//    else the count; the end reached inside a number only fails that number;
//  - %f gathers its characters with a one-character lookahead and never
//    gives back more than that one character, then converts what it gathered.
//    Hence the quirks it keeps: "1e", "1e+" and "0x1p" convert as their
//    number part, and the scan goes on after the whole gathered text; "0x"
//    alone fails while "0x." is zero; "infin" or "infinitx" fails outright
//    where "inf" followed by anything but 'i' is infinity; "nan(...)" is a
//    NaN read as "nan", with the scan going on at '('.
#include "planeline.h"

#include <cfloat>
#include <charconv>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// What one directive did to the scan.
enum Step {
  Matched,     // the directive matched (for %f: a value was converted)
  Mismatch,    // matching failure: the scan stops, the count stands
  InputEnded,  // input failure: the input ended before the directive read a byte
};

inline bool IsSpace(unsigned char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}
inline bool IsDigit(unsigned char c) {
  return static_cast<unsigned>(c - '0') < 10u;
}
inline bool IsHexLetter(unsigned char c) {
  return static_cast<unsigned>((c | 0x20) - 'a') < 6u;
}
// Setting bit 5 lower-cases an ASCII letter and maps no other byte onto a
// lower-case letter, so (c | 0x20) == 'x' holds for exactly 'x' and 'X'.
inline bool IsLetter(unsigned char c, char lower) {
  return (c | 0x20) == lower;
}

inline const unsigned char* SkipSpace(const unsigned char* p) {
  while (IsSpace(*p)) ++p;
  return p;
}

// Advances p over the letters of word (lower case), in any case; false at the
// first byte that differs, which is never read past. glibc reads these words
// one character at a time and cannot give back what it read, so a mismatch
// fails the conversion instead of falling back to a shorter word.
bool MatchWord(const unsigned char*& p, const char* word) {
  for (; *word != '\0'; ++word, ++p)
    if (!IsLetter(*p, *word)) return false;
  return true;
}

float FromBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// For a number that from_chars finds out of a float's range: true when it
// is too large (strtof gives infinity), false when too small (strtof gives
// zero). Out of range the magnitude is far from 1, so counting digits before
// the point, zeros after it and the exponent tells the two apart.
bool TooLarge(const unsigned char* p, bool hex) {
  long magnitude = 0;
  bool significant = false;
  auto digit = [hex](unsigned char c) { return IsDigit(c) || (hex && IsHexLetter(c)); };
  for (; digit(*p); ++p) {
    significant = significant || *p != '0';
    if (significant) ++magnitude;
  }
  if (*p == '.') {
    for (++p; digit(*p); ++p) {
      if (significant) break;
      if (*p != '0')
        significant = true;
      else
        --magnitude;
    }
    while (digit(*p)) ++p;
  }
  if (hex) magnitude *= 4;  // hex digits, against a binary exponent
  if (IsLetter(*p, hex ? 'p' : 'e')) {
    ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    long exponent = 0;
    for (; IsDigit(*p); ++p)
      if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
    magnitude += negative ? -exponent : exponent;
  }
  return magnitude > 0;
}

// Longest hex number handed to strtof; lines are at most 2047 characters.
constexpr size_t HexTextMax = 4096;

// A hex number as the C library's strtof reads it in the C locale. Its own
// rounding of some subnormal hex values differs from exact rounding (glibc
// rounds 0x2000006p-152 down), and the matcher must read what sscanf reads:
// so the library converts it, from a copy whose point is the radix of the
// process's locale, which is all that the locale changes in strtof's reading.
bool LibraryHex(const unsigned char* start, const unsigned char* end, float* out) {
  const char* radix = std::localeconv()->decimal_point;
  size_t radixLength = radix != nullptr ? std::strlen(radix) : 0;
  if (radixLength == 0) return false;
  char text[HexTextMax + 8];
  size_t n = 0;
  for (const unsigned char* p = start; p < end; ++p) {
    if (n + radixLength >= HexTextMax) return false;
    if (*p == '.') {
      std::memcpy(text + n, radix, radixLength);
      n += radixLength;
    } else {
      text[n++] = static_cast<char>(*p);
    }
  }
  text[n] = '\0';
  char* taken = nullptr;
  *out = std::strtof(text, &taken);
  return taken != text;
}

// The value strtof gives, in the C locale, for the number gathered from
// start (sign included) to end. Decimal numbers go through from_chars,
// locale-free and correctly rounded as glibc's strtof is; hex ones through
// the library itself (above).
float Convert(const unsigned char* start, const unsigned char* end, bool hex) {
  float f = 0.0f;
  if (hex && LibraryHex(start, end, &f)) return f;
  const unsigned char* p = start;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  const unsigned char* digits = hex ? p + 2 : p;
  auto result =
      std::from_chars(reinterpret_cast<const char*>(digits), reinterpret_cast<const char*>(end), f,
                      hex ? std::chars_format::hex : std::chars_format::general);
  if (result.ec == std::errc::invalid_argument) {
    f = 0.0f;  // "0x" with no hex digit after it: strtof reads the "0"
  } else if (result.ec == std::errc::result_out_of_range) {
    f = TooLarge(digits, hex) ? std::numeric_limits<float>::infinity() : 0.0f;
  }
  return negative ? -f : f;
}

// Powers of ten that are exact in a float (5^10 < 2^24).
constexpr float ExactPow10[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
constexpr int MaxExactPow10 = 10;
// Up to this many digits the significand fits in an int64_t exactly.
constexpr long MaxDigits = 18;
// The exponent stops growing past this; the exact conversion then decides.
constexpr int ExponentLimit = 1000;

// What glibc's %f gathers for a decimal number is
//   [digits] ["." [digits]] [("e"|"E") ["+"|"-"] [digits]]
// where the exponent letter is taken only after a digit: it reads on while
// a character can extend that, and gives back the one that cannot. The
// number is valid when it has a digit before the exponent; an exponent
// letter (and sign) with no digit after it is gathered but adds nothing.
struct Decimal {
  const unsigned char* end;  // first byte not gathered
  bool valid;                // strtof takes a number from it
  bool simple;               // the shortcut in ReadFloat gives the correct value
  int64_t significand;       // all the digits, point ignored, when simple
  int power;                 // value = significand * 10^power, when simple
};

// True when a float holds m exactly: at most 24 bits from its highest set
// bit to its lowest. Told in integers, because a round trip through float
// proves nothing where the compiler keeps the converted value in a wider
// register (32-bit x86 converts 64-bit integers on the x87 unit).
bool ExactInFloat(uint64_t m) {
  while (m != 0 && (m & 1) == 0) m >>= 1;
  return m <= (uint64_t(1) << 24);
}

Decimal ScanDecimal(const unsigned char* p) {
  Decimal s = {p, false, false, 0, 0};
  // Wraps harmlessly when there are too many digits: it is then not used.
  uint64_t m = 0;
  const unsigned char* first = p;
  for (; IsDigit(*p); ++p) m = m * 10 + unsigned(*p - '0');
  long digits = p - first;
  long fraction = 0;
  if (*p == '.') {
    const unsigned char* point = ++p;
    for (; IsDigit(*p); ++p) m = m * 10 + unsigned(*p - '0');
    fraction = p - point;
    digits += fraction;
  }
  if (digits == 0) {  // "", "." or "-.": nothing for strtof, and no exponent
    s.end = p;
    return s;
  }
  s.valid = true;
  int exponent = 0;
  bool negativeExponent = false;
  if (IsLetter(*p, 'e')) {
    ++p;
    if (*p == '-' || *p == '+') negativeExponent = *p++ == '-';
    for (; IsDigit(*p); ++p)
      if (exponent <= ExponentLimit) exponent = exponent * 10 + (*p - '0');
  }
  s.end = p;
  if (digits > MaxDigits || exponent > ExponentLimit) return s;
  s.significand = int64_t(m);
  s.power = int(negativeExponent ? -exponent : exponent) - int(fraction);
  if (m == 0) {
    s.power = 0;  // zero whatever the exponent
  } else if (s.power < -MaxExactPow10 || s.power > MaxExactPow10) {
    return s;
  } else if (!ExactInFloat(m)) {
    return s;  // the significand itself would be rounded
  }
  s.simple = true;
  return s;
}

// The same for a hex number, after its "0x":
//   [hex digits] ["." [hex digits]] [("p"|"P") ["+"|"-"] [decimal digits]]
// with 'p' taken only after a hex digit.
const unsigned char* ScanHex(const unsigned char* p) {
  const unsigned char* first = p;
  while (IsDigit(*p) || IsHexLetter(*p)) ++p;
  long digits = p - first;
  if (*p == '.') {
    const unsigned char* point = ++p;
    while (IsDigit(*p) || IsHexLetter(*p)) ++p;
    digits += p - point;
  }
  if (digits != 0 && IsLetter(*p, 'p')) {
    ++p;
    if (*p == '-' || *p == '+') ++p;
    while (IsDigit(*p)) ++p;
  }
  return p;
}

// One "%f": white space, then a number. On success stores into *out and
// moves *pos past everything gathered.
Step ReadFloat(const unsigned char** pos, float* out) {
  const unsigned char* p = SkipSpace(*pos);
  if (*p == '\0') return InputEnded;
  const unsigned char* start = p;
  bool negative = false;
  if (*p == '-' || *p == '+') {
    negative = *p == '-';
    ++p;
    // The end after a sign fails the number only, not the input.
    if (*p == '\0') return Mismatch;
  }

  // glibc's strtof gives these exact bit patterns: the default quiet NaN and
  // infinity, with the sign that was read. No payload: "nan(...)" never
  // reaches strtof, the scan stops before '('.
  if (IsLetter(*p, 'n')) {
    if (!MatchWord(p, "nan")) return Mismatch;
    *out = FromBits(negative ? 0xffc00000u : 0x7fc00000u);
    *pos = p;
    return Matched;
  }
  if (IsLetter(*p, 'i')) {
    if (!MatchWord(p, "inf")) return Mismatch;
    if (IsLetter(*p, 'i') && !MatchWord(p, "inity")) return Mismatch;
    *out = FromBits(negative ? 0xff800000u : 0x7f800000u);
    *pos = p;
    return Matched;
  }

  const unsigned char* end;
  const bool hex = p[0] == '0' && IsLetter(p[1], 'x');
  if (hex) {
    end = ScanHex(p + 2);
    // "0x" and nothing after it that a hex number takes is no number; with
    // anything gathered after it ("0x." at least), strtof reads the "0".
    if (end == p + 2) return Mismatch;
  } else {
    Decimal s = ScanDecimal(p);
    if (!s.valid) return Mismatch;
    end = s.end;
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD == 0
    // Float arithmetic rounds to float here, so one multiplication or
    // division of two exact operands is the correctly rounded value, the one
    // strtof gives. (Going through double would round twice, and in rare
    // cases differently.)
    if (s.simple) {
      float f = float(s.significand);
      f = s.power >= 0 ? f * ExactPow10[s.power] : f / ExactPow10[-s.power];
      *out = negative ? -f : f;
      *pos = end;
      return Matched;
    }
#endif
  }

  *out = Convert(start, end, hex);
  *pos = end;  // the scan goes on after all that was gathered, converted or not
  return Matched;
}

inline int Ended(int done) {
  return done == 0 ? -1 : done;
}

}  // namespace

int MatchPlaneLine(const char* line, float values[9]) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(line);
  int done = 0;
  for (int group = 0; group < 3; ++group) {
    // The format's first '(' has no blank before it; the others do.
    if (group > 0) p = SkipSpace(p);
    if (*p == '\0') return Ended(done);
    if (*p != '(') return done;
    ++p;
    for (int k = 0; k < 3; ++k) {
      Step step = ReadFloat(&p, &values[done]);
      if (step == InputEnded) return Ended(done);
      if (step == Mismatch) return done;
      ++done;
    }
    // Nothing is converted after the last ')', so it cannot change the count.
    if (done == 9) return done;
    p = SkipSpace(p);
    if (*p != ')') return done;  // the end of the input too: done is not 0 here
    ++p;
  }
  return done;
}
