// The writer side of the Radiant .map text format: the output file, its line
// ends and its numbers.
//
// The file is written as a Windows text stream writes it, on every platform:
// every line ends in CR LF, and "%f" is fixed notation with six decimals and a
// point, whatever locale the host process has set.
#pragma once

#include <cstdio>

#include "core.h"

// Lines are made in the record's buffer and reach the file a megabyte at a
// time: a brush's plane lines are far shorter than one write call is worth,
// and file systems store and flush large writes in large pieces.
constexpr int MapBufferSize = 1 << 20;

// The text of recently written numbers, found by their float's bits: a face
// brush names each of its six corners two or three times in its five plane
// lines, and its two scales five times, and a copy is cheaper than a number.
constexpr int NumberMemoSize = 256;  // a power of two
constexpr int NumberMemoText = 16;   // longer texts are not kept

struct NumberMemoEntry {
  unsigned bits;
  int length;  // 0: empty
  char text[NumberMemoText];
};

// A megabyte and more: too large for a small stack, so the export keeps its
// record in static storage.
struct MapFile {
  FILE* file;
  int failed;  // non-zero once a write has failed
  char buffer[MapBufferSize];
  int used;  // bytes of buffer not yet written
  NumberMemoEntry numbers[NumberMemoSize];
};

// Opens path for writing, creating the file or emptying an existing one.
bool MapOpen(MapFile* out, const char* path);
// Closes the file; false when it or any earlier write failed.
bool MapClose(MapFile* out);

// Writes text whose lines end in "\n", each stored as CR LF.
void MapWriteText(MapFile* out, const char* text);

// "// brush %d"
void MapWriteBrushMarker(MapFile* out, int number);

// "( %f %f %f ) ( %f %f %f ) ( %f %f %f ) %s 0 0 0.00 %f %f 0 0 0"
void MapWriteTexturedPlane(MapFile* out, const cpoint3& a, const cpoint3& b, const cpoint3& c,
                           const char* texture, float scaleX, float scaleY);
// "( %f %f %f ) ( %f %f %f ) ( %f %f %f ) notexture 0 0 0.00 1 1 0 0 0"
void MapWritePlaceholderPlane(MapFile* out, const cpoint3& a, const cpoint3& b,
                              const cpoint3& c);
// "( %f %f %f ) ( %f %f %f ) ( %f %f %f ) %s 0 0 0.00 1 1 0 0 0": the
// placeholder's line with another texture name.
void MapWriteUnscaledPlane(MapFile* out, const cpoint3& a, const cpoint3& b, const cpoint3& c,
                           const char* texture);

// Longest text FormatFixed writes, without its terminator: the largest float
// has 39 digits before the point.
constexpr int FixedTextMax = 48;

// Writes a float's value as printf's "%f" does in the C locale; returns the
// length. buf holds at least FixedTextMax + 1 characters.
int FormatFixed(char* buf, float value);
