// The rest of a map after the plugin has read its world: the brushes of
// every other entity, read by the plugin an entity at a time so that no
// mesh mixes two entities, every patch made into a mesh with the material
// a brush face of its texture gets, and the point entities counted. The
// command plays the modeller here, as it does for the world's comments.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "map_model.h"
#include "mesh_writer.h"

namespace tarnwick {

struct WholeMapCounts {
  int entityBrushes = 0;  // brushes of entities other than the world, read
  int brushEntities = 0;  // entities other than the world with a brush
  int patches = 0;        // patches made meshes
  int pointEntities = 0;
  std::map<std::string, int> noMesh;  // why a brush or patch gave none, and how often
};

// Runs the plugin on one map file; the brushes it read, or nothing when it
// read none.
using PluginRun = std::function<std::optional<int>(const std::string& map)>;

// Adds to the scene every brush of the map's entities but the world's, and
// every patch (the world's too), each mesh named after its entity's
// classname and number; patches are cut to `tolerance`. `entities` gets
// every entity, the world's holding the nodes already in the scene, and,
// when `grids`, each patch's control grid as its extras (for a format that
// keeps them).
WholeMapCounts AddRestOfMap(const std::vector<std::string_view>& lines,
                            const mapprep::MapOutline& outline, const mapprep::MapModel& model,
                            const PluginRun& run, double tolerance, bool grids,
                            SceneEntities& entities);

struct UndrawnCounts {
  int faces = 0;    // left out
  int objects = 0;  // brushes (or groups of them) and patches left with none, left out
};

// Leaves out of every mesh the faces whose material is one of `undrawn`
// (by mapprep::TextureKey), and the meshes left with no face; keeps
// `entities` in step with the meshes that take the old ones' place.
UndrawnCounts LeaveOutUndrawnFaces(const std::set<std::string>& undrawn, SceneEntities& entities);

}  // namespace tarnwick
