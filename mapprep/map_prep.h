// What the host does to a Radiant .map file before the plugin reads it. The
// plugin reads the brushes of the world entity that follow "// brush"
// comments, at most kPluginBrushesPerRun of them in one run. Editors of the
// NetRadiant family write no such comments, and big maps hold more brushes:
// this room finds the file's entities and brush blocks, adds the comments as
// Radiant writes them, and cuts the world into maps the plugin reads whole.
// Pure text in, text out: the command owns the files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::mapprep {

// The plugin ends its scan once it has read brushes 0 to 5000.
constexpr int kPluginBrushesPerRun = 5001;

// The text's lines, each with its line end ("\n" or "\r\n") when it has one.
std::vector<std::string_view> SplitLines(std::string_view text);

// A line the plugin takes for a brush comment: it begins with "// brush" in
// any letter case.
bool IsBrushMarker(std::string_view line);

constexpr size_t kNoLine = static_cast<size_t>(-1);

// One block one level inside an entity: a brush, or a patch, as Radiant
// counts them. Line numbers are indices into the split lines.
struct BrushBlock {
  size_t marker = kNoLine;  // the brush comment right before it, if any
  size_t open = 0;          // its "{" line
  size_t close = 0;         // its "}" line
};

struct EntityBlock {
  size_t comment = kNoLine;  // the "// entity" comment right before it, if any
  size_t open = 0;
  size_t close = 0;
  std::vector<BrushBlock> brushes;
};

// The entities of the file and their brush blocks, found by the lines that
// hold only a brace (blanks around it allowed). An entity the file leaves
// open ends with the file.
struct MapOutline {
  std::vector<EntityBlock> entities;

  int BrushCount() const;  // in all entities
  // The world entity's: the first entity's, which the plugin reads.
  int WorldBrushCount() const;
};

MapOutline Outline(const std::vector<std::string_view>& lines);

// The brush blocks of a text given a piece at a time, in order and cut
// anywhere, counted as Outline counts them in all entities: for a file as
// large as an export writes, without holding it or its lines.
class BrushBlockCounter {
 public:
  void Add(std::string_view piece);
  // The count once every piece is given; a last line without its end counts.
  // Patch blocks are not brushes and are counted apart.
  int Count();
  int Patches();

 private:
  void Line(std::string_view line);

  std::string partial_;  // the start of a line that the last piece cut
  int depth_ = 0;
  int brushes_ = 0;
  int patches_ = 0;
  bool firstLine_ = false;  // the next line inside a block is its first
};

// Whether the plugin would find none of the world's brushes for want of
// comments: the world has brushes and the text holds no "// brush" in any
// letter case anywhere, so that no line the plugin reads (it cuts long ones
// into pieces) can be taken for a marker. A file with some comments is
// read as it is.
bool NeedsBrushComments(std::string_view text, const MapOutline& outline);

// The text with a "// entity N" comment before each entity that has none and
// a "// brush N" comment before each brush block, numbered from 0 (brushes
// afresh in each entity), as Radiant writes them; every other line stays as
// it was. Each comment ends as the brace line after it does.
std::string WithRadiantComments(const std::vector<std::string_view>& lines,
                                const MapOutline& outline);

// The world entity cut into maps of at most perPart brushes each, in order:
// each is the file's lines up to the world's first brush, that part's
// brushes (with the lines between them) and the world's closing line. The
// other entities, which the plugin does not read, are left out. Empty when
// the world has no brushes.
std::vector<std::string> WorldParts(const std::vector<std::string_view>& lines,
                                    const MapOutline& outline, int perPart);

}  // namespace tarnwick::mapprep
