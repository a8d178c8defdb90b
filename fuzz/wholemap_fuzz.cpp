// A whole map as the host reads it beside the plugin: entities, keys, brush
// blocks and patches from any text, and every patch read made into
// triangles, then the map assembled again from what was read, as the way
// back assembles one, and read once more. Nothing may crash, every triangle
// names vertices it has, and the assembled map holds as many entities and
// patches as were read.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "map_assembly.h"
#include "map_model.h"
#include "map_prep.h"
#include "patch_match.h"
#include "patch_mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto lines = tarnwick::mapprep::SplitLines(text);
  const auto outline = tarnwick::mapprep::Outline(lines);
  const auto model = tarnwick::mapprep::ReadMapModel(lines, outline);
  for (const auto& entity : model.entities) {
    for (const auto& p : entity.patches) {
      if (!p.fault.empty()) continue;
      tarnwick::patch::ControlGrid grid;
      grid.rows = p.rows;
      grid.columns = p.columns;
      grid.rowSteps = p.rowSteps;
      grid.columnSteps = p.columnSteps;
      for (const auto& c : p.points) grid.points.push_back({c[0], c[1], c[2], c[3], c[4]});
      const auto t = tarnwick::patch::Tessellate(grid);
      for (const auto& tri : t.mesh.triangles) {
        for (const auto v : tri) {
          if (v >= t.mesh.vertices.size()) std::abort();
        }
      }
      // Its own mesh is always its patch, at any size a map's patch has.
      std::vector<std::array<double, 3>> positions;
      bool mapSized = true;
      for (const auto& v : t.mesh.vertices) {
        positions.push_back(v.position);
        for (const double c : v.position) mapSized = mapSized && std::fabs(c) < 1e6;
      }
      if (t.fault.empty() && mapSized && !t.mesh.vertices.empty() &&
          !tarnwick::patch::MeshIsPatch(grid, 1.0, positions, 0.01)) {
        std::abort();
      }
    }
  }

  std::vector<tarnwick::mapprep::AssembledEntity> entities;
  size_t patches = 0;
  for (const auto& entity : model.entities) {
    tarnwick::mapprep::AssembledEntity back;
    back.keys = entity.keys;
    for (const auto& p : entity.patches) {
      if (p.fault.empty()) back.patches.push_back(p), ++patches;
    }
    entities.push_back(std::move(back));
  }
  const auto assembled = tarnwick::mapprep::AssembleMap(entities);
  const auto again = tarnwick::mapprep::SplitLines(assembled.text);
  const auto reread = tarnwick::mapprep::ReadMapModel(again, tarnwick::mapprep::Outline(again));
  size_t patchesAgain = 0;
  for (const auto& entity : reread.entities) patchesAgain += entity.patches.size();
  if (!entities.empty() && (reread.entities.size() != entities.size() || patchesAgain != patches)) {
    std::abort();
  }
  return 0;
}
