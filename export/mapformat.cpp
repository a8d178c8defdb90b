// Bytes of the .map file: CR LF line ends and locale-free "%f" numbers.
#include "mapformat.h"

#include <charconv>
#include <cstring>

namespace {

// A plane line holds nine numbers, two scales and a texture name of at most
// TextureNameMax characters; this is ample for all of them.
constexpr int LineMax = 1024;

struct LineBuffer {
  char text[LineMax];
  int length;
};

// Room for the line end is always kept, so a line is never left open.
void Put(LineBuffer& line, const char* s, int n) {
  if (n > LineMax - 2 - line.length) n = LineMax - 2 - line.length;
  std::memcpy(line.text + line.length, s, static_cast<size_t>(n));
  line.length += n;
}

void Put(LineBuffer& line, const char* s) {
  Put(line, s, static_cast<int>(std::strlen(s)));
}

void PutFixed(LineBuffer& line, float value) {
  char number[FixedTextMax + 1];
  Put(line, number, FormatFixed(number, value));
}

void PutPoint(LineBuffer& line, const cpoint3& p) {
  Put(line, "( ", 2);
  PutFixed(line, p.x);
  Put(line, " ", 1);
  PutFixed(line, p.y);
  Put(line, " ", 1);
  PutFixed(line, p.z);
  Put(line, " ) ", 3);
}

void Emit(MapFile* out, const char* bytes, size_t n) {
  if (n > 0 && std::fwrite(bytes, 1, n, out->file) != n) out->failed = 1;
}

void EmitLine(MapFile* out, LineBuffer& line) {
  line.text[line.length++] = '\r';
  line.text[line.length++] = '\n';
  Emit(out, line.text, static_cast<size_t>(line.length));
}

}  // namespace

int FormatFixed(char* buf, double value) {
  // to_chars gives printf's digits for every finite value, several times
  // faster; infinities and NaN are spelled as printf spells them.
  auto result = std::to_chars(buf, buf + FixedTextMax, value, std::chars_format::fixed, 6);
  if (result.ec != std::errc()) {
    buf[0] = '\0';
    return 0;
  }
  *result.ptr = '\0';
  return static_cast<int>(result.ptr - buf);
}

bool MapOpen(MapFile* out, const char* path) {
  // Binary mode with explicit CR LF gives the bytes of a Windows text stream
  // on every platform, Windows included.
  out->file = std::fopen(path, "wb");
  out->failed = 0;
  return out->file != nullptr;
}

bool MapClose(MapFile* out) {
  if (out->file == nullptr) return false;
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
  LineBuffer line;
  line.length = 0;
  Put(line, "// brush ");
  char digits[16];
  auto result = std::to_chars(digits, digits + sizeof digits, number);
  Put(line, digits, static_cast<int>(result.ptr - digits));
  EmitLine(out, line);
}

void MapWriteTexturedPlane(MapFile* out, const cpoint3& a, const cpoint3& b, const cpoint3& c,
                           const char* texture, float scaleX, float scaleY) {
  LineBuffer line;
  line.length = 0;
  PutPoint(line, a);
  PutPoint(line, b);
  PutPoint(line, c);
  Put(line, texture);
  Put(line, " 0 0 0.00 ");
  PutFixed(line, scaleX);
  Put(line, " ", 1);
  PutFixed(line, scaleY);
  Put(line, " 0 0 0");
  EmitLine(out, line);
}

void MapWriteUnscaledPlane(MapFile* out, const cpoint3& a, const cpoint3& b, const cpoint3& c,
                           const char* texture) {
  LineBuffer line;
  line.length = 0;
  PutPoint(line, a);
  PutPoint(line, b);
  PutPoint(line, c);
  Put(line, texture);
  Put(line, " 0 0 0.00 1 1 0 0 0");
  EmitLine(out, line);
}

void MapWritePlaceholderPlane(MapFile* out, const cpoint3& a, const cpoint3& b, const cpoint3& c) {
  MapWriteUnscaledPlane(out, a, b, c, "notexture");
}
