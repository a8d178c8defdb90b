// The whole of a map as the host reads it beside the plugin: every entity
// with its keys, its brush blocks and its patches, with the lines they were
// read from. The plugin reads the world's brushes; the command reads the
// rest from this. Pure text in, records out; what cannot be read is told
// with its line and the rest is read.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "map_prep.h"

namespace tarnwick::mapprep {

struct KeyValue {
  std::string key, value;
};

// A patchDef2 (or patchDef3, with its own steps) as written: its texture
// and its grid of control points, each ( x y z s t ), row by row.
struct PatchBlock {
  size_t line = 0;  // of its "{", from 1
  std::string texture;
  int rows = 0, columns = 0;
  int rowSteps = 0, columnSteps = 0;  // patchDef3's; 0 for a patchDef2
  std::vector<std::array<double, 5>> points;
  // Why the block could not be read as a patch; empty when it could.
  std::string fault;
};

struct EntityModel {
  size_t line = 0;  // of its "{", from 1
  std::vector<KeyValue> keys;
  std::vector<size_t> brushes;  // indices into the outline's brush blocks of this entity
  std::vector<PatchBlock> patches;

  // The first value of the key, or null.
  const std::string* Value(std::string_view key) const;
  std::string ClassName() const;  // "" when it has none
};

struct MapModel {
  std::vector<EntityModel> entities;
  // What could not be read, each "line N: reason"; everything else is read.
  std::vector<std::string> problems;
};

MapModel ReadMapModel(const std::vector<std::string_view>& lines, const MapOutline& outline);

// A map in which the given brush blocks of one entity are the world's, with
// Radiant's comments, for the plugin to read as it reads the world.
std::string AsWorld(const std::vector<std::string_view>& lines,
                    const std::vector<BrushBlock>& blocks);

}  // namespace tarnwick::mapprep
