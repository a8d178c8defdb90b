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

// "( %f %f %f ) ( %f %f %f ) ( %f %f %f ) %s XOFF YOFF ROT XSCALE YSCALE 0 0 0": a
// standard alignment, its five numbers in FormatShortest's text.
void MapWriteAlignedPlane(MapFile* out, const cpoint3& a, const cpoint3& b, const cpoint3& c,
                          const char* texture, const float offset[2], float rotation,
                          const float scale[2]);
// "( %f %f %f ) ( %f %f %f ) ( %f %f %f ) ( ( A B C ) ( D E F ) ) %s 0 0 0": a line of a
// brush primitive block, the matrix's entries in FormatShortest's text.
void MapWritePrimitivePlane(MapFile* out, const cpoint3& a, const cpoint3& b, const cpoint3& c,
                            const float matrix[2][3], const char* texture);

// Longest text FormatFixed writes, without its terminator: the largest float
// has 39 digits before the point.
constexpr int FixedTextMax = 48;

// Writes a float's value as printf's "%f" does in the C locale; returns the
// length. buf holds at least FixedTextMax + 1 characters.
int FormatFixed(char* buf, float value);

// Writes the shortest fixed-notation text that reads back as the very same
// float (no exponent, no locale: "0.5", "-16", "0.0009765625"); -0 is written
// as 0. The readers hold these numbers as floats, and a float's own 24 bits
// keep 0.01 texel (a face 32768 texels across errs by 0.002) where six
// decimals would not: they round a matrix entry by up to 5e-7 per unit, 2
// texels across 8192 units of a 512-texel image. The length is returned, at
// most FixedTextMax; buf holds FixedTextMax + 1 characters.
int FormatShortest(char* buf, float value);

// The point as a reader of the file gets it back: each coordinate's "%f"
// text read as a float, as the importer and the map compiler read it.
cpoint3 WrittenPoint(const cpoint3& p);
