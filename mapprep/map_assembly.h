// A whole map put together on the way back from meshes: each entity's keys,
// the brush blocks the plugin wrote for its meshes and its patches, in the
// layout Radiant writes ("// entity N", "// brush K" before each brush and
// patch, CR LF lines), so that editors, the plugin and the map compiler all
// read it. Pure text: the command runs the plugin and owns the files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "map_model.h"

namespace tarnwick::mapprep {

// The longest key and value the map compiler takes, in bytes: q3map2's
// ParseEPair stops the compile on a key of MAX_KEY - 1 (31) bytes or more and
// on a value of MAX_VALUE - 1 (1,023) or more.
constexpr size_t kLongestKey = 30;
constexpr size_t kLongestValue = 1022;

// The brush blocks of a map the plugin wrote, in order: each from its "{"
// line to its closing "}" line (a brushDef's inner braces inside it), its
// "// brush" comment left out, every line ending in "\n". A block the file
// leaves open (a write cut short) is left out; an empty file has none.
std::vector<std::string> BrushBlocksOf(std::string_view pluginMap);

struct AssembledEntity {
  std::vector<KeyValue> keys;
  std::vector<std::string> brushBlocks;  // each as BrushBlocksOf gives it
  std::vector<PatchBlock> patches;
};

struct AssembledMap {
  std::string text;
  // Keys or values the format cannot hold as they were, written readable:
  // a quote as ', a line end as a blank, cut to the compiler's longest.
  int keysMended = 0;
  // Keys left out for an empty name, which no reader can take back.
  int keysDropped = 0;
};

// The map of the entities, the first being the world: each entity behind
// "// entity N", its key lines, then its brushes and then its patches, each
// behind "// brush K" counted from 0 within the entity; CR LF lines.
AssembledMap AssembleMap(const std::vector<AssembledEntity>& entities);

// A patch's block, "{" to "}", lines ending in "\n": a patchDef2, or a
// patchDef3 when it has steps of its own (the editors keep those; q3map2
// reads only patchDef2). Numbers in the shortest fixed form that reads back
// as the same double, whole numbers without a point.
std::string PatchText(const PatchBlock& patch);

}  // namespace tarnwick::mapprep
