// A .map text as the command wrote it, held brush by brush against the map
// compiler's rules as the text comes, a piece at a time: an export's map can
// be far larger than the scene it came from.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "compiler_rules.h"

namespace tarnwick::mapcheck {

// One plane line, "( x y z ) ( x y z ) ( x y z ) texture ...", its points
// read; false for any other line.
bool ParsePlaneLine(std::string_view line, PlaneLine& out);

// A float as the plugin writes it ("%f": six decimals) and the compiler
// reads it back.
double AsWritten(float v);

struct WrittenMapReport {
  int brushes = 0;  // brush blocks, brush primitives among them
  int patches = 0;  // patch blocks, which are no brushes
  int read = 0;     // of them, those the compiler keeps
  int tooSmall = 0;
  int otherwiseDropped = 0;  // mirrored, open or out of bounds
  // The least power of two that keeps every too-small brush, 1 when there
  // is none, 0 when no scale up to 2^20 does.
  double keepingScale = 1;
  // The brushes that stop the compiler, and the first of them (its number
  // in the file, from 0) with its fate.
  int stops = 0;
  int firstStop = -1;
  std::string firstStopWhy;
  std::vector<MapTally::Limit> limits;  // passed
};

class WrittenMapCheck {
 public:
  void Add(std::string_view piece);
  // The report once every piece is given; a last line without its end counts.
  WrittenMapReport Finish();

 private:
  void Line(std::string_view line);
  void EndBrush();

  std::string partial_;  // the start of a line that the last piece cut
  int depth_ = 0;
  // What the block being read is, once its first line tells.
  enum class Block { kUnknown, kPatch, kPrimitive };
  Block block_ = Block::kUnknown;
  std::vector<PlaneLine> brush_;
  MapTally tally_;
  WrittenMapReport report_;
};

}  // namespace tarnwick::mapcheck
