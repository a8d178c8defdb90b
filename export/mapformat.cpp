// Bytes of the .map file: CR LF line ends and locale-free "%f" numbers.
#include "mapformat.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// A plane line holds nine numbers, up to six more (scales, or an alignment, or
// a brush primitive's matrix) and a texture name of at most TextureNameMax
// characters: at FixedTextMax characters a number, the longest, a brush
// primitive's, comes to some 1,015 characters, and real lines to a few
// hundred.
constexpr int LineMax = 1024;
static_assert(LineMax <= MapBufferSize, "a whole line fits in the file's buffer");

// Ten to the number of decimals "%f" writes.
constexpr unsigned long long DecimalUnits = 1000000;
constexpr double DecimalScale = static_cast<double>(DecimalUnits);
// Scaled values whose whole part is below 1000, as a map's coordinates
// mostly are, take a shorter way in 32 bits.
constexpr unsigned long long SmallUnitsLimit = 1000 * DecimalUnits;
// Below 2^53 every integer is a double, so a scaled value under it is split
// into its integer and its fraction exactly.
constexpr double ExactScaledLimit = 9007199254740992.0;

// A line being made at the free end of the file's buffer.
struct LineBuffer {
  char* text;
  int length;
  NumberMemoEntry* numbers;  // the file's
};

void Flush(MapFile* out) {
  size_t n = static_cast<size_t>(out->used);
  if (n > 0 && std::fwrite(out->buffer, 1, n, out->file) != n) out->failed = 1;
  out->used = 0;
}

LineBuffer BeginLine(MapFile* out) {
  if (MapBufferSize - out->used < LineMax) Flush(out);
  LineBuffer line = {out->buffer + out->used, 0, out->numbers};
  return line;
}

// Room for the line end is always kept, so a line is never left open.
void Put(LineBuffer& line, const char* s, int n) {
  if (n > LineMax - 2 - line.length) n = LineMax - 2 - line.length;
  std::memcpy(line.text + line.length, s, static_cast<size_t>(n));
  line.length += n;
}

void Put(LineBuffer& line, const char* s) { Put(line, s, static_cast<int>(std::strlen(s))); }

// The fixed parts of a line: with the length known here the copy is a few
// moves rather than a call, and only a line already near its end is cut.
template <int Size>
void PutLiteral(LineBuffer& line, const char (&s)[Size]) {
  constexpr int n = Size - 1;
  if (n > LineMax - 2 - line.length) {
    Put(line, s, n);
    return;
  }
  std::memcpy(line.text + line.length, s, n);
  line.length += n;
}

// Equal bits are the same float and so the same text; -0 and 0, whose texts
// differ, have different bits.
NumberMemoEntry& MemoEntry(NumberMemoEntry* numbers, unsigned bits) {
  const unsigned slot = (bits * 2654435761u) >> 24;  // Fibonacci hashing to 8 bits
  static_assert(NumberMemoSize == 256, "the hash picks one of 256 entries");
  static_assert(sizeof(unsigned) == sizeof(float), "a float's bits fit an unsigned");
  return numbers[slot];
}

void PutFixed(LineBuffer& line, float value) {
  unsigned bits;
  std::memcpy(&bits, &value, sizeof bits);
  NumberMemoEntry& known = MemoEntry(line.numbers, bits);
  const int room = LineMax - 2 - line.length;
  if (known.length > 0 && known.bits == bits && room >= NumberMemoText) {
    std::memcpy(line.text + line.length, known.text, NumberMemoText);
    line.length += known.length;
    return;
  }
  if (room > FixedTextMax) {
    char* at = line.text + line.length;
    const int n = FormatFixed(at, value);
    line.length += n;
    if (n < NumberMemoText) {
      known.bits = bits;
      known.length = n;
      std::memcpy(known.text, at, NumberMemoText);
    }
    return;
  }
  char number[FixedTextMax + 1];
  Put(line, number, FormatFixed(number, value));
}

void PutShortest(LineBuffer& line, float value) {
  char number[FixedTextMax + 1];
  Put(line, number, FormatShortest(number, value));
}

void PutPoint(LineBuffer& line, const cpoint3& p) {
  PutLiteral(line, "( ");
  PutFixed(line, p.x);
  PutLiteral(line, " ");
  PutFixed(line, p.y);
  PutLiteral(line, " ");
  PutFixed(line, p.z);
  PutLiteral(line, " ) ");
}

void EndLine(MapFile* out, LineBuffer& line) {
  line.text[line.length++] = '\r';
  line.text[line.length++] = '\n';
  out->used += line.length;
}

void Emit(MapFile* out, const char* bytes, size_t n) {
  while (n > 0) {
    if (out->used == MapBufferSize) Flush(out);
    size_t room = static_cast<size_t>(MapBufferSize - out->used);
    size_t part = n < room ? n : room;
    std::memcpy(out->buffer + out->used, bytes, part);
    out->used += static_cast<int>(part);
    bytes += part;
    n -= part;
  }
}

// "00" to "99": two digits a step halves the divisions of writing a number.
const char DigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

void PutPair(char* at, unsigned pair) {
  std::memcpy(at, DigitPairs + 2 * pair, 2);
}

// Writes a number below 1000, the common whole part, without leading zeros
// and returns its length. Three characters are always written, and the
// caller's next ones overwrite what is beyond the length: which length comes
// next is as good as random, so no branch picks it.
int PutSmallWhole(char* at, unsigned number) {
  const int length = 1 + (number >= 10) + (number >= 100);
  // Byte by byte: a wider copy out of digits would wait on the stores that
  // made it.
  const char* pair = DigitPairs + 2 * (number % 100);
  const char digits[5] = {static_cast<char>('0' + number / 100), pair[0], pair[1], 0, 0};
  const int skip = 3 - length;
  at[0] = digits[skip];
  at[1] = digits[skip + 1];
  at[2] = digits[skip + 2];
  return length;
}

// Writes number without leading zeros and returns its length.
int PutWhole(char* at, unsigned long long number) {
  char digits[24];
  char* end = digits + sizeof digits;
  char* start = end;
  while (number >= 100) {
    start -= 2;
    PutPair(start, static_cast<unsigned>(number % 100));
    number /= 100;
  }
  if (number >= 10) {
    start -= 2;
    PutPair(start, static_cast<unsigned>(number));
  } else {
    *--start = static_cast<char>('0' + number);
  }
  const int length = static_cast<int>(end - start);
  std::memcpy(at, start, static_cast<size_t>(length));
  return length;
}

void PutDecimals(char* at, unsigned decimals) {
  PutPair(at, decimals / 10000);
  PutPair(at + 2, decimals / 100 % 100);
  PutPair(at + 4, decimals % 100);
}

}  // namespace

int FormatFixed(char* buf, float value) {
  // A float carries 24 significant bits and 10^6 = 2^6 * 15625 carries 14, so
  // the product has at most 38 and is exact in a double, for every finite
  // float (its exponent stays far inside a double's range). Rounding that
  // exact product to an integer, ties to even, is what printf does with the
  // float's exact value at six decimals. Larger values, infinities and NaN go
  // to to_chars, which gives printf's text for every value, only slower.
  const double scaled = static_cast<double>(std::fabs(value)) * DecimalScale;
  if (scaled < ExactScaledLimit) {
    // Truncation is the floor here, and the fraction left is exact: scaled
    // and its floor lie in one binade, or the floor is 0 or 1. Below 2^53
    // the signed conversion serves.
    unsigned long long units = static_cast<unsigned long long>(static_cast<long long>(scaled));
    const double fraction = scaled - static_cast<double>(units);
    // Without branches: which way a coordinate rounds is as good as random
    // from one number to the next, and so is its sign.
    units += static_cast<unsigned long long>((fraction > 0.5) |
                                             ((fraction == 0.5) & ((units & 1) != 0)));

    // printf writes the sign of a negative zero and of a negative value that
    // rounds to zero.
    buf[0] = '-';
    int length = std::signbit(value) ? 1 : 0;
    unsigned decimals;
    if (units < SmallUnitsLimit) {
      const unsigned small = static_cast<unsigned>(units);
      const unsigned whole = small / static_cast<unsigned>(DecimalUnits);
      decimals = small - whole * static_cast<unsigned>(DecimalUnits);
      length += PutSmallWhole(buf + length, whole);
    } else {
      decimals = static_cast<unsigned>(units % DecimalUnits);
      length += PutWhole(buf + length, units / DecimalUnits);
    }
    buf[length++] = '.';
    PutDecimals(buf + length, decimals);
    length += 6;
    buf[length] = '\0';
    return length;
  }
  auto result = std::to_chars(buf, buf + FixedTextMax, static_cast<double>(value),
                              std::chars_format::fixed, 6);
  if (result.ec != std::errc()) {
    buf[0] = '\0';
    return 0;
  }
  *result.ptr = '\0';
  return static_cast<int>(result.ptr - buf);
}

int FormatShortest(char* buf, float value) {
  // to_chars without a precision gives the shortest text that reads back as
  // the same value, here in fixed notation; it never depends on the locale.
  const float written = value == 0 ? 0.0f : value;
  auto result = std::to_chars(buf, buf + FixedTextMax, written, std::chars_format::fixed);
  if (result.ec != std::errc()) return FormatFixed(buf, value);
  *result.ptr = '\0';
  return static_cast<int>(result.ptr - buf);
}

cpoint3 WrittenPoint(const cpoint3& p) {
  const float in[3] = {p.x, p.y, p.z};
  float out[3];
  for (int k = 0; k < 3; ++k) {
    char text[FixedTextMax + 1];
    const int n = FormatFixed(text, in[k]);
    out[k] = in[k];  // kept where the text does not read, as for a NaN
    std::from_chars(text, text + n, out[k]);
  }
  return cpoint3(out[0], out[1], out[2]);
}

bool MapOpen(MapFile* out, const char* path) {
  // Binary mode with explicit CR LF gives the bytes of a Windows text stream
  // on every platform, Windows included.
  out->file = std::fopen(path, "wb");
  out->failed = 0;
  out->used = 0;
  for (NumberMemoEntry& entry : out->numbers) entry.length = 0;
  if (out->file == nullptr) return false;
  // The record's own buffer is the only one a byte passes through.
  std::setvbuf(out->file, nullptr, _IONBF, 0);
  return true;
}

bool MapClose(MapFile* out) {
  if (out->file == nullptr) return false;
  Flush(out);
  bool ok = std::fflush(out->file) == 0 && !std::ferror(out->file) && out->failed == 0;
  if (std::fclose(out->file) != 0) ok = false;
  out->file = nullptr;
  return ok;
}

void MapWriteText(MapFile* out, const char* text) {
  const char* start = text;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\n') {
      Emit(out, start, static_cast<size_t>(p - start));
      Emit(out, "\r\n", 2);
      start = p + 1;
    }
  }
  Emit(out, start, std::strlen(start));
}

void MapWriteBrushMarker(MapFile* out, int number) {
  LineBuffer line = BeginLine(out);
  PutLiteral(line, "// brush ");
  char digits[16];
  auto result = std::to_chars(digits, digits + sizeof digits, number);
  Put(line, digits, static_cast<int>(result.ptr - digits));
  EndLine(out, line);
}

void MapWriteTexturedPlane(MapFile* out, const cpoint3& a, const cpoint3& b, const cpoint3& c,
                           const char* texture, float scaleX, float scaleY) {
  LineBuffer line = BeginLine(out);
  PutPoint(line, a);
  PutPoint(line, b);
  PutPoint(line, c);
  Put(line, texture);
  PutLiteral(line, " 0 0 0.00 ");
  PutFixed(line, scaleX);
  PutLiteral(line, " ");
  PutFixed(line, scaleY);
  PutLiteral(line, " 0 0 0");
  EndLine(out, line);
}

void MapWriteUnscaledPlane(MapFile* out, const cpoint3& a, const cpoint3& b, const cpoint3& c,
                           const char* texture) {
  LineBuffer line = BeginLine(out);
  PutPoint(line, a);
  PutPoint(line, b);
  PutPoint(line, c);
  Put(line, texture);
  PutLiteral(line, " 0 0 0.00 1 1 0 0 0");
  EndLine(out, line);
}

void MapWriteAlignedPlane(MapFile* out, const cpoint3& a, const cpoint3& b, const cpoint3& c,
                          const char* texture, const float offset[2], float rotation,
                          const float scale[2]) {
  LineBuffer line = BeginLine(out);
  PutPoint(line, a);
  PutPoint(line, b);
  PutPoint(line, c);
  Put(line, texture);
  const float numbers[] = {offset[0], offset[1], rotation, scale[0], scale[1]};
  for (float number : numbers) {
    PutLiteral(line, " ");
    PutShortest(line, number);
  }
  PutLiteral(line, " 0 0 0");
  EndLine(out, line);
}

void MapWritePrimitivePlane(MapFile* out, const cpoint3& a, const cpoint3& b, const cpoint3& c,
                            const float matrix[2][3], const char* texture) {
  LineBuffer line = BeginLine(out);
  PutPoint(line, a);
  PutPoint(line, b);
  PutPoint(line, c);
  PutLiteral(line, "(");
  for (int row = 0; row < 2; ++row) {
    PutLiteral(line, " (");
    for (int k = 0; k < 3; ++k) {
      PutLiteral(line, " ");
      PutShortest(line, matrix[row][k]);
    }
    PutLiteral(line, " )");
  }
  PutLiteral(line, " ) ");
  Put(line, texture);
  PutLiteral(line, " 0 0 0");
  EndLine(out, line);
}

void MapWritePlaceholderPlane(MapFile* out, const cpoint3& a, const cpoint3& b, const cpoint3& c) {
  MapWriteUnscaledPlane(out, a, b, c, "notexture");
}
