// Finding a map's blocks, adding Radiant's comments and cutting the world
// into parts; see map_prep.h.
#include "map_prep.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <utility>

namespace tarnwick::mapprep {

namespace {

// The result is a view into the same text, shortened from both ends, so nothing is copied. A line
// of blanks only comes out empty.
std::string_view Trimmed(std::string_view line) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!line.empty() && blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && blank(line.back())) line.remove_suffix(1);
  return line;
}

// The comment lines end as the line they stand before, so that a CR LF file
// stays CR LF throughout.
std::string_view LineEndOf(std::string_view line) {
  // A last line without any line end gets "\n".
  return line.ends_with("\r\n") ? "\r\n" : "\n";
}

void Append(std::string& text, std::string_view line) {
  text.append(line.data(), line.size());
}

}  // namespace

// The returned views point into `text`, so its storage must outlive them. The line end stays part
// of each line, so joining the lines gives the text back byte for byte: "a\nb" gives "a\n" and
// "b", while "a\n" gives just "a\n", with no empty line after it.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  // Counted first (memchr is quicker than a loop over the bytes): growing the
  // list by doubling touched twice its memory.
  size_t breaks = 0;
  for (const char *at = text.data(), *end = at + text.size();
       (at = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)))) !=
       nullptr;
       ++at) {
    ++breaks;
  }
  // One more than the breaks, for a last line that has no line end.
  lines.reserve(breaks + 1);
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const size_t length = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return lines;
}

// Only the start of the line is compared and it is not trimmed first, so "// Brush 12" passes and
// an indented comment does not.
bool IsBrushMarker(std::string_view line) {
  constexpr std::string_view kMarker = "// brush";
  if (line.size() < kMarker.size()) return false;
  for (size_t i = 0; i < kMarker.size(); ++i) {
    // The cast matters: std::tolower is undefined for negative values, which a plain char can hold
    // for bytes above 127.
    if (std::tolower(static_cast<unsigned char>(line[i])) != kMarker[i]) return false;
  }
  return true;
}

int MapOutline::BrushCount() const {
  size_t count = 0;
  for (const EntityBlock& entity : entities) count += entity.brushes.size();
  return static_cast<int>(count);
}

int MapOutline::WorldBrushCount() const {
  return entities.empty() ? 0 : static_cast<int>(entities.front().brushes.size());
}

bool NeedsBrushComments(std::string_view text, const MapOutline& outline) {
  if (outline.WorldBrushCount() == 0) return false;
  constexpr std::string_view kMarker = "// brush";
  // The search needs no case folding, as "// " has no letters; IsBrushMarker then compares the
  // rest. Moving on by one character also finds the marker within "/// brush".
  for (size_t at = text.find("// "); at != std::string_view::npos; at = text.find("// ", at + 1)) {
    if (IsBrushMarker(text.substr(at, kMarker.size()))) return false;
  }
  return true;
}

// One pass that tracks only the brace depth: an opening brace at depth 0 starts an entity, one at
// depth 1 a brush block, and deeper ones, such as those within a patch, are merely counted so that
// the closing braces pair up.
MapOutline Outline(const std::vector<std::string_view>& lines) {
  MapOutline outline;
  int depth = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = Trimmed(lines[i]);
    if (line == "{") {
      if (depth == 0) {
        EntityBlock& entity = outline.entities.emplace_back();
        entity.open = i;
        if (i > 0 && lines[i - 1].starts_with("// entity")) entity.comment = i - 1;
      } else if (depth == 1) {
        BrushBlock& brush = outline.entities.back().brushes.emplace_back();
        brush.open = i;
        if (i > 0 && IsBrushMarker(lines[i - 1])) brush.marker = i - 1;
      }
      ++depth;
    } else if (line == "}" && depth > 0) {
      --depth;
      // The depth is already lowered here: 1 means a brush block has just ended, 0 an entity. The
      // block exists, since depth 2 is reached only by adding one.
      if (depth == 1) outline.entities.back().brushes.back().close = i;
      if (depth == 0) outline.entities.back().close = i;
    }
  }
  // Blocks the file leaves open end with it.
  if (depth >= 2) outline.entities.back().brushes.back().close = lines.size() - 1;
  // kNoLine tells WorldParts that there is no closing line to copy.
  if (depth >= 1) outline.entities.back().close = kNoLine;
  return outline;
}

void BrushBlockCounter::Add(std::string_view piece) {
  while (!piece.empty()) {
    const size_t end = piece.find('\n');
    if (end == std::string_view::npos) {
      partial_.append(piece.data(), piece.size());
      return;
    }
    const std::string_view rest = piece.substr(0, end + 1);
    if (partial_.empty()) {
      Line(rest);
    } else {
      // The line's beginning came with an earlier piece. A cut "{" and "\n" are thus joined and
      // read as one line.
      partial_.append(rest.data(), rest.size());
      Line(partial_);
      partial_.clear();
    }
    piece.remove_prefix(end + 1);
  }
}

// This takes whatever is held back as a whole line, so it must not be called between pieces: a
// line cut there would be read as two. Calling it again after the last piece changes nothing.
int BrushBlockCounter::Count() {
  if (!partial_.empty()) {
    Line(partial_);
    partial_.clear();
  }
  return brushes_;
}

int BrushBlockCounter::Patches() {
  // Called for its effect: the held-back last line must be read before the patches are known.
  Count();
  return patches_;
}

// Outline's depth rule: a "{" line one level inside an entity opens a brush.
void BrushBlockCounter::Line(std::string_view line) {
  const std::string_view brace = Trimmed(line);
  if (brace == "{") {
    if (depth_ == 1) {
      // Counted as a brush until its first line shows otherwise.
      ++brushes_;
      firstLine_ = true;
    }
    ++depth_;
    return;
  }
  if (brace == "}" && depth_ > 0) {
    --depth_;
  } else if (depth_ == 2 && firstLine_ && brace.starts_with("patchDef")) {
    // A patch sits where a brush does, but is none.
    --brushes_;
    ++patches_;
  }
  // Only a block's very first line may make it a patch. This also clears the flag on coming back
  // from a nested block, since an opening brace returns before reaching here.
  if (depth_ == 2) firstLine_ = false;
}

std::string WithRadiantComments(const std::vector<std::string_view>& lines,
                                const MapOutline& outline) {
  // The lines before which a comment goes, with its text, in line order.
  std::vector<std::pair<size_t, std::string>> comments;
  for (size_t e = 0; e < outline.entities.size(); ++e) {
    const EntityBlock& entity = outline.entities[e];
    if (entity.comment == kNoLine) {
      // An entity's comment is added before those of its brushes, whose braces come later, which
      // keeps the list in line order.
      comments.emplace_back(entity.open, "// entity " + std::to_string(e));
    }
    for (size_t b = 0; b < entity.brushes.size(); ++b) {
      if (entity.brushes[b].marker == kNoLine) {
        comments.emplace_back(entity.brushes[b].open, "// brush " + std::to_string(b));
      }
    }
  }

  std::string text;
  size_t size = 0;
  for (const std::string_view line : lines) size += line.size();
  text.reserve(size + comments.size() * 16);
  size_t next = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    // One cursor is enough because the list is in line order and no two comments share a line.
    if (next < comments.size() && comments[next].first == i) {
      text += comments[next++].second;
      Append(text, LineEndOf(lines[i]));
    }
    Append(text, lines[i]);
  }
  return text;
}

std::vector<std::string> WorldParts(const std::vector<std::string_view>& lines,
                                    const MapOutline& outline, int perPart) {
  std::vector<std::string> parts;
  if (outline.entities.empty() || perPart <= 0) return parts;
  const EntityBlock& world = outline.entities.front();
  const std::vector<BrushBlock>& brushes = world.brushes;
  if (brushes.empty()) return parts;

  // Starting at the marker, where there is one, keeps the first brush's comment out of the header
  // that every part repeats.
  const size_t firstStart =
      brushes.front().marker != kNoLine ? brushes.front().marker : brushes.front().open;
  const auto appendLines = [&lines](std::string& text, size_t from, size_t to) {
    for (size_t i = from; i < to && i < lines.size(); ++i) Append(text, lines[i]);
  };
  const size_t per = static_cast<size_t>(perPart);
  for (size_t first = 0; first < brushes.size(); first += per) {
    // The index of the part's last brush, inclusive. With 5 brushes and 2 per part, the parts hold
    // brushes 0 to 1, 2 to 3 and 4.
    const size_t last = std::min(first + per, brushes.size()) - 1;
    std::string& text = parts.emplace_back();
    appendLines(text, 0, firstStart);
    // Each brush brings the lines between it and the one before.
    const size_t from = first == 0 ? firstStart : brushes[first - 1].close + 1;
    // Starting right after the previous brush's closing line takes in this brush's own marker
    // comment as well.
    appendLines(text, from, brushes[last].close + 1);
    if (world.close != kNoLine) Append(text, lines[world.close]);
  }
  return parts;
}

}  // namespace tarnwick::mapprep
