// The written map held against the compiler's rules; see written_map.h.
#include "written_map.h"

#include <charconv>
#include <cmath>

namespace tarnwick::mapcheck {

namespace {

void SkipBlanks(std::string_view& s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
}

bool Take(std::string_view& s, char c) {
  SkipBlanks(s);
  if (s.empty() || s.front() != c) return false;
  s.remove_prefix(1);
  return true;
}

// from_chars skips no blanks itself, so they go first. On failure nothing but those blanks has
// been taken and out keeps its value.
bool TakeNumber(std::string_view& s, double& out) {
  SkipBlanks(s);
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), out);
  if (error != std::errc()) return false;
  s.remove_prefix(static_cast<size_t>(end - s.data()));
  return true;
}

}  // namespace

// Whatever follows the third point, the texture and its numbers, is left unread. A false may leave
// some points of out already filled.
bool ParsePlaneLine(std::string_view line, PlaneLine& out) {
  for (Point3& p : out.points) {
    if (!Take(line, '(') || !TakeNumber(line, p.x) || !TakeNumber(line, p.y) ||
        !TakeNumber(line, p.z) || !Take(line, ')')) {
      return false;
    }
  }
  return true;
}

// Goes through the text itself, so the rounding is that of six decimals: 0.1f, held as
// 0.10000000149, becomes "0.100000" and comes back as the double 0.1. The largest float takes 39
// digits before the point, well within the 64 characters.
double AsWritten(float v) {
  char text[64];
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, double(v), std::chars_format::fixed, 6);
  double back = 0;
  if (error != std::errc() || std::from_chars(text, end, back).ec != std::errc()) return v;
  return back;
}

// A piece may end anywhere, even inside a number. Lines whole within a piece are read in place;
// only a line cut between pieces is gathered in partial_, until its "\n" comes.
void WrittenMapCheck::Add(std::string_view piece) {
  while (!piece.empty()) {
    const size_t end = piece.find('\n');
    if (end == std::string_view::npos) {
      partial_.append(piece);
      return;
    }
    if (partial_.empty()) {
      Line(piece.substr(0, end));
    } else {
      partial_.append(piece.substr(0, end));
      Line(partial_);
      partial_.clear();
    }
    piece.remove_prefix(end + 1);
  }
}

void WrittenMapCheck::Line(std::string_view line) {
  SkipBlanks(line);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
    line.remove_suffix(1);
  }
  // Depth 1 is inside an entity, 2 inside a brush or patch block, 3 inside a brushDef's or
  // patchDef's own braces.
  if (line == "{") {
    if (++depth_ == 2) {
      brush_.clear();
      block_ = Block::kUnknown;
    }
  } else if (line == "}") {
    // Compares the depth before the step down, so an inner brace (3 to 2) ends nothing and the
    // block's own (2 to 1) does.
    if (depth_-- == 2) {
      if (block_ == Block::kPatch) {
        ++report_.patches;
      } else {
        EndBrush();
      }
    }
  } else if (depth_ == 2 && block_ == Block::kUnknown && line.starts_with("patchDef")) {
    // A patch is drawn as a curve, not read as a solid: no plane of it counts.
    block_ = Block::kPatch;
  } else if (depth_ == 2 && block_ == Block::kUnknown && line == "brushDef") {
    block_ = Block::kPrimitive;  // its plane lines one level further in
  } else if ((depth_ == 2 && block_ != Block::kPatch && block_ != Block::kPrimitive) ||
             (depth_ == 3 && block_ == Block::kPrimitive)) {
    PlaneLine plane;
    // Lines that are no plane, such as comments, simply fail to parse and add nothing.
    if (ParsePlaneLine(line, plane)) brush_.push_back(plane);
  }
}

void WrittenMapCheck::EndBrush() {
  const BrushVerdict verdict = tally_.Read(brush_);
  WrittenMapReport& r = report_;
  switch (verdict.fate) {
    case Fate::kRead:
      ++r.read;
      break;
    case Fate::kTooSmall:
      ++r.tooSmall;
      // One brush that no scale keeps sets 0, and this test then holds it there. Otherwise the
      // largest need wins: brushes needing 2, 8 and 4 give 8.
      if (r.keepingScale > 0) {
        const double scale = KeepingScale(brush_);
        r.keepingScale = scale == 0 ? 0 : std::fmax(r.keepingScale, scale);
      }
      break;
    case Fate::kStopsCompiler:
      if (r.stops++ == 0) {
        // The count is raised only after the switch, so here it is still this brush's number from
        // 0; patches do not advance it.
        r.firstStop = r.brushes;
        r.firstStopWhy =
            verdict.sides > kMostBrushSides
                ? std::to_string(verdict.sides) + " sides with its bevels, more than " +
                      std::to_string(kMostBrushSides) + " (MAX_BUILD_SIDES)"
            : verdict.mostCorners >= kMostWindingPoints
                ? "a face of " + std::to_string(verdict.mostCorners) + " corners, " +
                      std::to_string(kMostWindingPoints) + " or more (MAX_POINTS_ON_WINDING)"
                : "its first plane is of three points on a line";
      }
      break;
    default:
      ++r.otherwiseDropped;
      break;
  }
  ++r.brushes;
}

WrittenMapReport WrittenMapCheck::Finish() {
  // A last "}" without a line end may still close a brush, so it must be read before the tally is
  // asked for its limits.
  if (!partial_.empty()) {
    Line(partial_);
    partial_.clear();
  }
  report_.limits = tally_.Passed();
  return report_;
}

}  // namespace tarnwick::mapcheck
