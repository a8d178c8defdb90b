// Line reading with the text-stream rules of the files the tools exchange.
#include "textreader.h"

#include <cstring>

namespace {

// The next byte of the file, or -1 at its end.
int NextByte(TextReader* r) {
  if (r->pos == r->len) {
    if (r->file == nullptr) return -1;
    size_t n = std::fread(r->buffer, 1, sizeof r->buffer, r->file);
    r->pos = 0;
    r->len = static_cast<int>(n);
    if (n == 0) return -1;
  }
  return r->buffer[r->pos++];
}

// The next character as the text stream gives it: CR LF becomes LF.
int NextChar(TextReader* r) {
  int c = NextByte(r);
  if (c != '\r') return c;
  int d = NextByte(r);
  if (d == '\n') return '\n';
  if (d >= 0) --r->pos;  // the byte after a lone CR is read again next time
  return '\r';
}

}  // namespace

bool TextOpen(TextReader* r, const char* path) {
  r->file = std::fopen(path, "rb");
  r->pos = 0;
  r->len = 0;
  r->atEnd = 0;
  if (r->file == nullptr) return false;
  // Some systems open a folder for reading and fail only at the first read;
  // a file that cannot be read at all cannot be opened, as on Windows.
  size_t n = std::fread(r->buffer, 1, sizeof r->buffer, r->file);
  if (n == 0 && std::ferror(r->file)) {
    TextClose(r);
    return false;
  }
  r->len = static_cast<int>(n);
  return true;
}

void TextClose(TextReader* r) {
  if (r->file != nullptr) std::fclose(r->file);
  r->file = nullptr;
}

bool TextReadLine(TextReader* r, char* line) {
  int n = 0;
  while (n < LineSize - 1) {
    // The bytes before the next CR or LF that the buffer holds are the line's
    // as they stand: copied at once, as far as the line has room.
    int room = LineSize - 1 - n;
    int held = r->len - r->pos;
    int limit = held < room ? held : room;
    const unsigned char* from = r->buffer + r->pos;
    const void* lineFeed = std::memchr(from, '\n', static_cast<size_t>(limit));
    int plain = limit;
    if (lineFeed != nullptr) plain = static_cast<int>(static_cast<const unsigned char*>(lineFeed) - from);
    const void* carriageReturn = std::memchr(from, '\r', static_cast<size_t>(plain));
    if (carriageReturn != nullptr) {
      plain = static_cast<int>(static_cast<const unsigned char*>(carriageReturn) - from);
    }
    std::memcpy(line + n, from, static_cast<size_t>(plain));
    n += plain;
    r->pos += plain;
    if (n == LineSize - 1) break;

    // Next a CR or LF, or, with the buffer drained, whatever refilling it gives.
    int c = NextChar(r);
    if (c < 0) {
      r->atEnd = 1;
      break;
    }
    line[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  line[n] = '\0';
  return n > 0;
}

bool TextAtEnd(const TextReader* r) { return r->atEnd != 0; }
