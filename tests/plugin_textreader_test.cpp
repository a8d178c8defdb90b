// The importer's line reader against the text-stream rules read one byte at
// a time through stdio: CR LF is one line end, a lone CR is a character,
// lines longer than the buffer come as several, wherever the reader's own
// buffer happens to end.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "textreader.h"

namespace {

struct LineRead {
  bool read = false;
  std::string line;
  bool atEnd = false;

  bool operator==(const LineRead&) const = default;
};

void PrintTo(const LineRead& r, std::ostream* out) {
  *out << (r.read ? "read " : "none ") << testing::PrintToString(r.line)
       << (r.atEnd ? " at end" : "");
}

// The rules themselves, one byte at a time.
LineRead LiteralReadLine(std::FILE* file, bool& atEnd) {
  LineRead r;
  while (r.line.size() < LineSize - 1) {
    int c = std::fgetc(file);
    if (c == '\r') {
      const int d = std::fgetc(file);
      if (d == '\n') {
        c = '\n';
      } else if (d != EOF) {
        std::ungetc(d, file);
      }
    }
    if (c == EOF) {
      atEnd = true;
      break;
    }
    r.line.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  r.read = !r.line.empty();
  r.atEnd = atEnd;
  return r;
}

// Files of short and overlong lines in every line-end style, some with a CR
// or CR LF just at the reader's 16 KiB buffer boundary, some ending in a CR.
TEST(TextReader, ReadsEveryLineAsTheByteByByteRulesDo) {
  std::mt19937 random(5);
  const std::string path = ::testing::TempDir() + "tarnwick_textreader.txt";
  for (int file = 0; file < 60; ++file) {
    SCOPED_TRACE(file);
    std::string bytes;
    const size_t size = file < 10 ? size_t(file) : 16384 * (1 + file % 3) + random() % 9 - 4;
    const char* const pieces[] = {"\r\n", "\n", "\r", "\r\r\n", "abc", "( 1 2 3 )"};
    while (bytes.size() < size) {
      const auto kind = random() % 8;
      if (kind < 6) {
        bytes += pieces[kind];
      } else {
        bytes += std::string(random() % (kind == 6 ? 40 : 3000), 'x');
      }
    }
    bytes.resize(size);
    if (file % 5 == 0 && !bytes.empty()) bytes.back() = '\r';
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);

    static TextReader reader;
    ASSERT_TRUE(TextOpen(&reader, path.c_str()));
    std::FILE* literal = std::fopen(path.c_str(), "rb");
    ASSERT_NE(literal, nullptr);
    bool literalAtEnd = false;
    for (int call = 0;; ++call) {
      const LineRead expected = LiteralReadLine(literal, literalAtEnd);
      static char line[LineSize];
      LineRead got;
      got.read = TextReadLine(&reader, line);
      got.line = line;
      got.atEnd = TextAtEnd(&reader);
      ASSERT_EQ(got, expected) << "call " << call;
      if (!expected.read) break;
    }
    std::fclose(literal);
    TextClose(&reader);
  }
  std::remove(path.c_str());
}

}  // namespace
