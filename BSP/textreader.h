// Reading text files line by line as a Windows text stream reads them, on
// every platform: a carriage return before a line feed is not part of the
// line, and a line longer than the buffer is read as several lines, each read
// taking at most LineSize - 1 characters, its line feed included when it fits.
#pragma once

#include <cstdio>

constexpr int LineSize = 2048;

struct TextReader {
  FILE* file;
  unsigned char buffer[16384];
  int pos;
  int len;
  int atEnd;  // a read has met the end of the file, as feof reports it
};

// Opens path for reading; false when it cannot be opened.
bool TextOpen(TextReader* reader, const char* path);
void TextClose(TextReader* reader);

// Reads the next line into line (LineSize characters), as fgets would with a
// buffer of that size. False, and nothing read, at the end of the file.
bool TextReadLine(TextReader* reader, char* line);

// True once a read has met the end of the file.
bool TextAtEnd(const TextReader* reader);
