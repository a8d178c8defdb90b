// The host's scene made ready for the renderer: every mesh and skin as
// triangles with its faces' materials (their images where loaded, else a
// colour of the material's name), patches shaded smooth, what the game
// never shows solid (triggers, clips and other tool brushes) see-through,
// the brushes' edges, and each point entity a marker.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core.h"
#include "render.h"

namespace tarnwick::picture {

// What a node of the scene is in its map, where the scene came from one.
struct NodeRole {
  std::string classname;  // of its entity; "" for none
  bool patch = false;
};

struct PointMarker {
  std::array<double, 3> origin{};
  std::string classname;
};

// The renderer's scene and the images its materials point into.
struct HostPicture {
  render::Scene scene;
  std::vector<std::unique_ptr<render::Image>> images;
};

// Nodes without a role are drawn as plain solids.
HostPicture PictureOfHostScene(const std::map<const cnode*, NodeRole>& roles,
                               std::span<const PointMarker> points);

// Whether faces of this entity class or material are drawn see-through: the
// game shows neither triggers nor the tool textures that only shape play.
bool SeeThrough(std::string_view classname, std::string_view material);

// A colour told by a name, the same for the same name on every run, bright
// enough to shade: what an untextured material shows.
std::array<float, 3> ColourOfName(std::string_view name);

}  // namespace tarnwick::picture
