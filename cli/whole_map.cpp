// The rest of a map; see whole_map.h.
#include "whole_map.h"

#include <charconv>
#include <set>

#include <nlohmann/json.hpp>

#include "core_host.h"
#include "patch_mesh.h"
#include "shader_scripts.h"
#include "temporaries.h"

namespace tarnwick {

namespace {

// One box brush per texture, for the plugin to make the material a brush
// face of that texture gets: a patch takes it, also where no brush of the
// map uses the texture.
std::string ProbeMap(const std::vector<std::string>& textures) {
  static const char* kPlanes[6] = {
      "( 64 1 0 ) ( 64 0 0 ) ( 64 0 1 )", "( 0 0 1 ) ( 0 0 0 ) ( 0 1 0 )",
      "( 0 64 1 ) ( 0 64 0 ) ( 1 64 0 )", "( 1 0 0 ) ( 0 0 0 ) ( 0 0 1 )",
      "( 1 0 64 ) ( 0 0 64 ) ( 0 1 64 )", "( 0 1 0 ) ( 0 0 0 ) ( 1 0 0 )"};
  std::string text = "// entity 0\n{\n\"classname\" \"worldspawn\"\n";
  for (size_t i = 0; i < textures.size(); ++i) {
    text += "// brush " + std::to_string(i) + "\n{\n";
    for (const char* plane : kPlanes) {
      text += std::string(plane) + " " + textures[i] + " 0 0 0 0.5 0.5 0 0 0\n";
    }
    text += "}\n";
  }
  return text + "}\n";
}

// The material a node shows on its first face.
cmaterial* MaterialOf(cnode* node) {
  if (node->GetNodeType() == NodeTypeMesh) {
    cmesh* mesh = static_cast<cmesh*>(node);
    if (mesh->numFaces > 0) {
      if (cmaterial* slot = mesh->GetMaterialSlot(mesh->GetFace(0).material)) return slot;
    }
  }
  return node->GetMaterial();
}

// The plugin's materials for the textures, by texture; a texture it gave
// no brush for is left out.
std::map<std::string, cmaterial*> MaterialsFor(const std::vector<std::string>& textures,
                                               const PluginRun& run) {
  std::map<std::string, cmaterial*> materials;
  // At most as many as the plugin reads one brush to a mesh.
  constexpr size_t kPerRun = 500;
  for (size_t first = 0; first < textures.size(); first += kPerRun) {
    const std::vector<std::string> part(
        textures.begin() + std::ptrdiff_t(first),
        textures.begin() + std::ptrdiff_t(std::min(textures.size(), first + kPerRun)));
    const int before = Interface::NumNodes();
    const TemporaryFile probe("textures.map", ProbeMap(part));
    const std::optional<int> read = run(probe.Path());
    const int after = Interface::NumNodes();
    std::vector<cnode*> made;
    for (int i = before; i < after; ++i) made.push_back(Interface::GetNodeAt(i));
    // One mesh per box when every box was read.
    if (read && *read == int(part.size()) && made.size() == part.size()) {
      for (size_t k = 0; k < part.size(); ++k) materials[part[k]] = MaterialOf(made[k]);
    }
    for (cnode* node : made) core::ReplaceNode(node, {});
  }
  return materials;
}

std::string EntityName(const mapprep::EntityModel& entity, size_t index) {
  const std::string name = entity.ClassName();
  return (name.empty() ? std::string("entity") : name) + "_" + std::to_string(index);
}

// The patch as a host mesh: its vertices, their texture coordinates (v
// counted up from the image's bottom edge) and normals, its triangles wound
// as the host winds them.
cmesh* PatchMesh(const patch::Mesh& m, cmaterial* material, const std::string& name) {
  cmesh* mesh = CreateNewMesh();
  for (const patch::Vertex& v : m.vertices) {
    const int i =
        mesh->AddVert(cpoint3(float(v.position[0]), float(v.position[1]), float(v.position[2])));
    mesh->SetTVert(i, cpoint3(float(v.s), float(1.0 - v.t), 0));
    mesh->SetNormal(i, cpoint3(float(v.normal[0]), float(v.normal[1]), float(v.normal[2])));
  }
  for (const auto& t : m.triangles) {
    cface f{};
    // The host winds clockwise seen from the front.
    f.v[0] = int(t[0]);
    f.v[1] = int(t[2]);
    f.v[2] = int(t[1]);
    for (int k = 0; k < 3; ++k) f.tv[k] = f.v[k];
    f.material = 0;
    mesh->AddFace(f);
  }
  if (material != nullptr) {
    mesh->SetMaterialSlot(0, material);
    mesh->SetMaterial(material);
  }
  mesh->SetNodeName(name.c_str());
  return mesh;
}

// "x y z" as three numbers, or false.
bool Three(const std::string& text, std::array<double, 3>& out) {
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (double& v : out) {
    while (at < end && (*at == ' ' || *at == '\t')) ++at;
    const auto [next, error] = std::from_chars(at, end, v);
    if (error != std::errc()) return false;
    at = next;
  }
  return true;
}

// The entity as a node of the file: named for its classname and targetname,
// with its keys; a point entity at its origin, turned by its angles.
WrittenEntity Written(const mapprep::EntityModel& entity, bool point) {
  WrittenEntity w;
  w.name = entity.ClassName().empty() ? "entity" : entity.ClassName();
  if (const std::string* target = entity.Value("targetname")) w.name += " " + *target;
  for (const mapprep::KeyValue& kv : entity.keys) w.keys.emplace_back(kv.key, kv.value);
  w.point = point;
  if (point) {
    if (const std::string* origin = entity.Value("origin")) Three(*origin, w.origin);
    std::array<double, 3> angles{};
    if (const std::string* a = entity.Value("angles"); a && Three(*a, angles)) {
      w.angles = angles;
    } else if (const std::string* yaw = entity.Value("angle")) {
      double v = 0;
      if (std::from_chars(yaw->data(), yaw->data() + yaw->size(), v).ec == std::errc()) {
        w.angles = {0, v, 0};
      }
    }
  }
  return w;
}

// A patch's control grid and texture, so that it can be written back as it
// was, and the tolerance it was cut by, so that the way back can tell
// whether its mesh is still the one the grid makes.
std::string PatchExtras(const mapprep::PatchBlock& p, double tolerance) {
  nlohmann::json grid = nlohmann::json::array();
  for (const auto& c : p.points) grid.push_back({c[0], c[1], c[2], c[3], c[4]});
  nlohmann::json patch = {{"texture", p.texture},
                          {"rows", p.rows},
                          {"columns", p.columns},
                          {"points", grid},
                          {"tolerance", tolerance}};
  if (p.rowSteps > 0 || p.columnSteps > 0) {
    patch["rowSteps"] = p.rowSteps;
    patch["columnSteps"] = p.columnSteps;
  }
  return nlohmann::json{{"patch", patch}}.dump(-1, ' ', false,
                                               nlohmann::json::error_handler_t::replace);
}

}  // namespace

WholeMapCounts AddRestOfMap(const std::vector<std::string_view>& lines,
                            const mapprep::MapOutline& outline, const mapprep::MapModel& model,
                            const PluginRun& run, double tolerance, bool grids,
                            SceneEntities& entities) {
  WholeMapCounts counts;
  // The world's nodes are those the scene holds so far.
  for (int i = 0; i < Interface::NumNodes(); ++i) entities.entityOf[Interface::GetNodeAt(i)] = 0;
  for (size_t e = 0; e < model.entities.size(); ++e) {
    const mapprep::EntityModel& entity = model.entities[e];
    entities.entities.push_back(
        Written(entity, e > 0 && entity.brushes.empty() && entity.patches.empty()));
  }
  for (size_t e = 0; e < model.entities.size() && e < outline.entities.size(); ++e) {
    const mapprep::EntityModel& entity = model.entities[e];
    if (e > 0 && entity.brushes.empty() && entity.patches.empty()) {
      ++counts.pointEntities;
      continue;
    }
    if (e == 0 || entity.brushes.empty()) continue;
    ++counts.brushEntities;
    // The entity's brushes, as a world of their own, in runs the plugin
    // reads whole.
    std::vector<mapprep::BrushBlock> blocks;
    for (const size_t b : entity.brushes) blocks.push_back(outline.entities[e].brushes[b]);
    const std::string name = EntityName(entity, e);
    for (size_t first = 0; first < blocks.size(); first += mapprep::kPluginBrushesPerRun) {
      const std::vector<mapprep::BrushBlock> part(
          blocks.begin() + std::ptrdiff_t(first),
          blocks.begin() +
              std::ptrdiff_t(std::min(blocks.size(), first + mapprep::kPluginBrushesPerRun)));
      const int before = Interface::NumNodes();
      const TemporaryFile world(name.substr(0, 40) + ".map", mapprep::AsWorld(lines, part));
      run(world.Path());
      const int made = Interface::NumNodes() - before;
      // The plugin's box counts the brushes it met; the meshes tell those
      // it made a solid of (merged by the hundred above 500).
      int solids = 0;
      for (int i = 0; i < made; ++i) {
        cnode* node = Interface::GetNodeAt(before + i);
        if (node->GetNodeType() == NodeTypeMesh) solids += static_cast<cmesh*>(node)->Parts();
      }
      counts.entityBrushes += solids;
      const int lost = int(part.size()) - solids;
      if (lost > 0) counts.noMesh["brushes the plugin could not make a solid of"] += lost;
      for (int i = 0; i < made; ++i) {
        cnode* node = Interface::GetNodeAt(before + i);
        node->SetNodeName((name + "_" + std::to_string(first + size_t(i))).c_str());
        entities.entityOf[node] = int(e);
      }
    }
  }

  // Every patch's texture gets the plugin's material first.
  std::set<std::string> textures;
  for (const mapprep::EntityModel& entity : model.entities) {
    for (const mapprep::PatchBlock& p : entity.patches) {
      if (p.fault.empty()) textures.insert(p.texture);
    }
  }
  const std::map<std::string, cmaterial*> materials =
      MaterialsFor(std::vector<std::string>(textures.begin(), textures.end()), run);
  for (size_t e = 0; e < model.entities.size(); ++e) {
    const mapprep::EntityModel& entity = model.entities[e];
    int k = 0;
    for (const mapprep::PatchBlock& p : entity.patches) {
      if (!p.fault.empty()) {
        ++counts.noMesh["patches that could not be read"];
        continue;
      }
      patch::ControlGrid grid;
      grid.rows = p.rows;
      grid.columns = p.columns;
      grid.rowSteps = p.rowSteps;
      grid.columnSteps = p.columnSteps;
      for (const auto& c : p.points) grid.points.push_back({c[0], c[1], c[2], c[3], c[4]});
      const patch::Tessellation t = patch::Tessellate(grid, tolerance);
      if (!t.fault.empty()) {
        ++counts.noMesh["patches: " + t.fault];
        continue;
      }
      const auto material = materials.find(p.texture);
      cmesh* mesh = PatchMesh(t.mesh, material == materials.end() ? nullptr : material->second,
                              EntityName(entity, e) + "_patch_" + std::to_string(k++));
      Interface::AddToScene(mesh, 0);
      entities.entityOf[mesh] = int(e);
      if (grids) entities.extras[mesh] = PatchExtras(p, tolerance);
      ++counts.patches;
    }
  }
  return counts;
}

UndrawnCounts LeaveOutUndrawnFaces(const std::set<std::string>& undrawn, SceneEntities& entities) {
  UndrawnCounts counts;
  std::vector<cnode*> nodes;
  for (int i = 0; i < Interface::NumNodes(); ++i) nodes.push_back(Interface::GetNodeAt(i));
  for (cnode* node : nodes) {
    if (node->GetNodeType() != NodeTypeMesh) continue;
    cmesh* mesh = static_cast<cmesh*>(node);
    std::vector<char> drop(static_cast<size_t>(mesh->numFaces), 0);
    int dropped = 0;
    for (int f = 0; f < mesh->numFaces; ++f) {
      cmaterial* shown = mesh->GetMaterialSlot(mesh->GetFace(f).material);
      if (shown == nullptr) shown = mesh->GetMaterial();
      if (shown != nullptr && undrawn.contains(mapprep::TextureKey(shown->GetName()))) {
        drop[size_t(f)] = 1;
        ++dropped;
      }
    }
    if (dropped == 0) continue;
    counts.faces += dropped;
    const auto entity = entities.entityOf.find(node);
    const auto extras = entities.extras.find(node);
    std::vector<cnode*> with;
    if (dropped < mesh->numFaces) {
      // The same vertices, so that the faces kept name the same corners.
      cmesh* kept = CreateNewMesh();
      kept->SetNodeName(mesh->GetNodeName());
      kept->SetMaterial(mesh->GetMaterial());
      for (int v = 0; v < mesh->numVerts; ++v) {
        const int i = kept->AddVert(mesh->GetVertPoint(v));
        kept->SetTVert(i, mesh->GetTVert(v));
        kept->SetNormal(i, mesh->GetNormal(v));
      }
      for (int id = 0; id < mesh->NumMaterialSlots(); ++id) {
        kept->SetMaterialSlot(id, mesh->GetMaterialSlot(id));
      }
      for (int f = 0; f < mesh->numFaces; ++f) {
        if (!drop[size_t(f)]) kept->AddFace(mesh->GetFace(f));
      }
      with.push_back(kept);
      if (entity != entities.entityOf.end()) entities.entityOf[kept] = entity->second;
      if (extras != entities.extras.end()) entities.extras[kept] = extras->second;
    } else {
      ++counts.objects;
    }
    if (entity != entities.entityOf.end()) entities.entityOf.erase(node);
    if (extras != entities.extras.end()) entities.extras.erase(node);
    core::ReplaceNode(node, with);
  }
  return counts;
}

}  // namespace tarnwick
