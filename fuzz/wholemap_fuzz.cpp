// A whole map as the host reads it beside the plugin: entities, keys, brush
// blocks and patches from any text, and every patch read made into
// triangles. Nothing may crash, and every triangle names vertices it has.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "map_model.h"
#include "map_prep.h"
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
    }
  }
  return 0;
}
