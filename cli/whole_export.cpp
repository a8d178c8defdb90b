// The way back from a mesh file to a whole map; see whole_export.h.
#include "whole_export.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <unordered_map>

#include "command_error.h"
#include "core.h"
#include "core_host.h"
#include "map_assembly.h"
#include "patch_match.h"
#include "patch_mesh.h"
#include "temporaries.h"

namespace tarnwick {

namespace {

// A patch mesh read back from a file lies where the import put it, up to the
// float steps of the file's numbers and of the turn into +Y up and back.
constexpr double kPatchMatchEpsilon = 0.01;
// A point entity's origin that moved less than this keeps its key's text.
constexpr double kOriginKept = 0.001;

std::string ShortNumber(double value) {
  // Thousandths are finer than any editor's grid; the rounding keeps float
  // noise out of the text.
  double rounded = std::round(value * 1000.0) / 1000.0;
  if (rounded == 0) rounded = 0;  // no "-0"
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, rounded);
  return error == std::errc() ? std::string(text, end) : "0";
}

// The three numbers of an "origin" value, when it has them.
bool ParseOrigin(const std::string& value, std::array<double, 3>& out) {
  std::istringstream in(value);
  in.imbue(std::locale::classic());
  return static_cast<bool>(in >> out[0] >> out[1] >> out[2]);
}

// A point entity's keys with its origin where its node now stands.
std::vector<mapprep::KeyValue> PointKeys(const FileEntity& entity,
                                         const std::array<double, 3>& at) {
  std::vector<mapprep::KeyValue> keys;
  bool placed = false;
  const std::string where =
      ShortNumber(at[0]) + " " + ShortNumber(at[1]) + " " + ShortNumber(at[2]);
  for (const auto& [key, value] : entity.keys) {
    if (key != "origin") {
      keys.push_back({key, value});
      continue;
    }
    if (placed) continue;
    placed = true;
    std::array<double, 3> was{};
    const bool same = ParseOrigin(value, was) && std::fabs(was[0] - at[0]) < kOriginKept &&
                      std::fabs(was[1] - at[1]) < kOriginKept &&
                      std::fabs(was[2] - at[2]) < kOriginKept;
    keys.push_back({key, same ? value : where});
  }
  if (!placed) keys.push_back({"origin", where});
  return keys;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool IsWorld(const FileEntity& entity) {
  return !entity.keys.empty() && entity.keys.front().first == "classname" &&
         entity.keys.front().second == "worldspawn";
}

}  // namespace

PatchesBack TakeBackPatches(const std::vector<FileNodeOrigin>& origins,
                            const std::array<float, 3>& shift, double scale) {
  PatchesBack back;
  std::vector<cnode*> patchMeshes;
  for (const FileNodeOrigin& origin : origins) {
    if (origin.patchWithoutGrid) ++back.gridless;
    if (!origin.patch || origin.node == nullptr || origin.node->GetNodeType() != NodeTypeMesh) {
      continue;
    }
    const FilePatch& file = *origin.patch;
    mapprep::PatchBlock block;
    block.texture = file.texture;
    block.rows = file.rows;
    block.columns = file.columns;
    block.rowSteps = file.rowSteps;
    block.columnSteps = file.columnSteps;
    for (const auto& p : file.points) {
      block.points.push_back(
          {p[0] * scale - shift[0], p[1] * scale - shift[1], p[2] * scale - shift[2], p[3], p[4]});
    }
    patch::ControlGrid grid;
    grid.rows = block.rows;
    grid.columns = block.columns;
    grid.rowSteps = block.rowSteps;
    grid.columnSteps = block.columnSteps;
    for (const auto& p : block.points) grid.points.push_back({p[0], p[1], p[2], p[3], p[4]});
    cmesh* mesh = static_cast<cmesh*>(origin.node);
    std::vector<std::array<double, 3>> positions;
    positions.reserve(static_cast<size_t>(mesh->numVerts));
    for (int v = 0; v < mesh->numVerts; ++v) {
      const cpoint3 p = mesh->GetVertPoint(v);
      positions.push_back({p.x, p.y, p.z});
    }
    const double tolerance = file.tolerance > 0 ? file.tolerance : patch::kDefaultTolerance;
    // A scaled grid is cut by the scaled tolerance.
    if (!patch::MeshIsPatch(grid, tolerance * scale, positions, kPatchMatchEpsilon * scale)) {
      ++back.edited;
      continue;
    }
    back.blocks.emplace_back(origin.entity, std::move(block));
    patchMeshes.push_back(origin.node);
  }
  for (cnode* node : patchMeshes) core::ReplaceNode(node, {});
  return back;
}

WholeExportCounts ExportWholeMap(const std::vector<FileEntity>& entities,
                                 const std::vector<FileNodeOrigin>& origins,
                                 const PatchesBack& patches, const std::array<float, 3>& shift,
                                 const SceneExport& run, const std::string& path) {
  WholeExportCounts counts;
  counts.patches = static_cast<int>(patches.blocks.size());
  counts.editedPatches = patches.edited;
  counts.gridless = patches.gridless;
  // The world first, then the other entities in the file's order; a file
  // that names no world gets one.
  std::vector<int> slotOf(entities.size(), -1);
  std::vector<mapprep::AssembledEntity> map(1);
  map[0].keys = {{"classname", "worldspawn"}};
  const auto world = std::find_if(entities.begin(), entities.end(), IsWorld);
  if (world != entities.end()) {
    map[0].keys.clear();
    for (const auto& [key, value] : world->keys) map[0].keys.push_back({key, value});
    slotOf[static_cast<size_t>(world - entities.begin())] = 0;
  }
  for (size_t e = 0; e < entities.size(); ++e) {
    if (slotOf[e] >= 0) continue;
    // A second world is an entity like the others, so that nothing of it is lost.
    slotOf[e] = static_cast<int>(map.size());
    mapprep::AssembledEntity entity;
    const std::array<double, 3> at{entities[e].origin[0] - shift[0],
                                   entities[e].origin[1] - shift[1],
                                   entities[e].origin[2] - shift[2]};
    if (entities[e].point) {
      entity.keys = PointKeys(entities[e], at);
      ++counts.pointEntities;
    } else {
      for (const auto& [key, value] : entities[e].keys) entity.keys.push_back({key, value});
    }
    map.push_back(std::move(entity));
  }
  // The entity a file's entity number goes into; the world for none.
  const auto slotFor = [&](int entity) {
    return entity >= 0 && static_cast<size_t>(entity) < slotOf.size()
               ? static_cast<size_t>(slotOf[static_cast<size_t>(entity)])
               : size_t{0};
  };
  for (const auto& [entity, block] : patches.blocks) map[slotFor(entity)].patches.push_back(block);

  // Each entity's meshes in an export of their own, the rest set aside.
  std::unordered_map<const cnode*, int> entityOf;
  for (const FileNodeOrigin& origin : origins) entityOf.emplace(origin.node, origin.entity);
  std::vector<cnode*> all = core::TakeNodes();
  std::vector<std::vector<cnode*>> groups(map.size());
  for (cnode* node : all) {
    const auto found = entityOf.find(node);
    groups[slotFor(found != entityOf.end() ? found->second : -1)].push_back(node);
  }
  try {
    for (size_t slot = 0; slot < groups.size(); ++slot) {
      if (groups[slot].empty()) continue;
      core::PutNodes(groups[slot]);
      const TemporaryFile written("entity", "");
      run(written.Path());
      map[slot].brushBlocks = mapprep::BrushBlocksOf(ReadWhole(written.Path()));
      core::TakeNodes();
      if (slot > 0 && !map[slot].brushBlocks.empty()) ++counts.brushEntities;
    }
  } catch (...) {
    core::TakeNodes();
    core::PutNodes(all);
    throw;
  }
  core::PutNodes(all);

  const mapprep::AssembledMap assembled = mapprep::AssembleMap(map);
  counts.keysMended = assembled.keysMended;
  counts.keysDropped = assembled.keysDropped;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << assembled.text;
  out.close();
  if (!out)
    throw Failure("cannot write " + Quoted(path) + ": " + std::generic_category().message(errno));
  return counts;
}

}  // namespace tarnwick
