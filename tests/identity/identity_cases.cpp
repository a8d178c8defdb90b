// The cases that the two builds must agree on, and the exact text that they
// write for a scene.
#include "identity_cases.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>

#include "core_host.h"
#include "scene_builders.h"

namespace identity {
namespace {

Solid Moved(Solid s, cpoint3 by) {
  for (cpoint3& v : s.verts) v = v + by;
  return s;
}

// An upright prism over a convex polygon given counter-clockwise seen from
// above, in the host's winding (clockwise seen from outside).
Solid Prism(const std::vector<std::pair<float, float>>& polygon, float z0, float z1) {
  Solid s;
  const int n = static_cast<int>(polygon.size());
  for (float z : {z0, z1}) {
    for (const auto& [x, y] : polygon) s.verts.push_back(cpoint3(x, y, z));
  }
  for (int i = 1; i + 1 < n; ++i) {
    s.faces.push_back({0, i, i + 1});          // bottom
    s.faces.push_back({n, n + i + 1, n + i});  // top
  }
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    s.faces.push_back({i, n + j, j});
    s.faces.push_back({i, n + i, n + j});
  }
  return s;
}

// Convex objects only, each written as one brush: a crate, a leaning
// hexagonal prism whose planes are all off the axes, a sphere of 80 planes
// (too many for the importer, which drops it), a larger one thousands of
// units out, which only a tolerance that grows with the coordinates takes
// whole, and a skin box.
void ConvexScene() {
  AddMesh(Box({0, 0, 0}, {64, 64, 64}), "crate");
  AddMesh(Prism({{30.0f, 0.0f},
                 {15.3f, 25.981f},
                 {-14.7f, 26.2f},
                 {-30.1f, 0.4f},
                 {-15.0f, -25.9f},
                 {14.9f, -26.05f}},
                -12.25f, 33.5f),
          "hexagonal prism");
  AddMesh(Moved(Icosphere(1, 40.0f), {100, 20, -30}), "sphere");
  AddMesh(Moved(Icosphere(1, 300.0f), {3100, -2600, 1300}), "far sphere");
  AddSkin(Box({-50, -10, 0}, {-20, 30, 12.5f}), "skin box");
}

// Objects that fail the convexity test, written one prism per face: an L
// block, an inside-out box, and an L-shaped skin.
void ConcaveScene() {
  AddMesh(LBlock(24.0f), "l block");
  AddMesh(Box({-40, -40, -8}, {-8, 16, 24}, false), "inside out");
  AddSkin(Moved(LBlock(10.0f), {0, 0, 40}), "l skin");
}

std::string Bits(float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  char text[16];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(bits));
  return text;
}

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out.flush());
}

void DumpMapping(std::string& out, cmesh* mesh) {
  for (int i = 0; i < mesh->numVerts; ++i) {
    cpoint3 t = mesh->GetTVert(i);
    out += "t " + Bits(t.x) + " " + Bits(t.y) + "\n";
  }
  for (int i = 0; i < mesh->numFaces; ++i) {
    cface f = mesh->GetFace(i);
    cmaterial* m = mesh->GetMaterialSlot(f.material);
    out += "m " + std::to_string(f.tv[0]) + " " + std::to_string(f.tv[1]) + " " +
           std::to_string(f.tv[2]) + " " + (m != nullptr ? m->GetName() : "-") + "\n";
  }
}

template <class Object>
void DumpGeometry(std::string& out, Object* o) {
  out += " verts " + std::to_string(o->numVerts) + " faces " + std::to_string(o->numFaces) + "\n";
  for (int i = 0; i < o->numVerts; ++i) {
    cpoint3 p = o->GetVertPoint(i);
    out += "v " + Bits(p.x) + " " + Bits(p.y) + " " + Bits(p.z) + "\n";
  }
  for (int i = 0; i < o->numFaces; ++i) {
    cface f = o->GetFace(i);
    out += "f " + std::to_string(f.v[0]) + " " + std::to_string(f.v[1]) + " " +
           std::to_string(f.v[2]) + "\n";
  }
}

}  // namespace

std::vector<std::string> OutputNames() {
  return {"convex.map",         "convex-imported.mesh", "concave.map", "concave-imported.mesh",
          "real-imported.mesh", "real-mapped.mesh"};
}

std::string RealMapName() {
  return "maps/komap1.map";
}

namespace {

std::string Dump(bool mapped) {
  std::string out = "nodes " + std::to_string(Interface::NumNodes()) + "\n";
  for (int n = 0; n < Interface::NumNodes(); ++n) {
    cnode* node = Interface::GetNodeAt(n);
    out += "node " + std::to_string(n) + " type " + std::to_string(node->GetNodeType());
    if (node->GetNodeType() == NodeTypeMesh) {
      DumpGeometry(out, static_cast<cmesh*>(node));
      if (mapped) DumpMapping(out, static_cast<cmesh*>(node));
    } else if (node->GetNodeType() == NodeTypeSkin) {
      DumpGeometry(out, static_cast<cskin*>(node));
    } else {
      out += "\n";
    }
  }
  return out;
}

}  // namespace

std::string SceneDump() {
  return Dump(false);
}

std::string MappedSceneDump() {
  return Dump(true);
}

std::string WriteOutputs(const PluginObjects& plugin, const std::string& folder,
                         const std::string& realMap) {
  struct Scene {
    const char* name;
    void (*build)();
  } scenes[] = {{"convex", ConvexScene}, {"concave", ConcaveScene}};
  for (const Scene& scene : scenes) {
    const std::string map = folder + "/" + scene.name + ".map";
    core::ClearScene();
    scene.build();
    if (plugin.exporter->Export(map.c_str()) != 1) return "export of " + map + " failed";
    core::ClearScene();
    if (plugin.importer->Import(map.c_str()) != 1) return "import of " + map + " found no brush";
    if (!WriteFile(folder + "/" + scene.name + "-imported.mesh", SceneDump()))
      return "cannot write into " + folder;
  }
  core::ClearScene();
  if (plugin.importer->Import(realMap.c_str()) != 1) return "import of " + realMap + " failed";
  if (!WriteFile(folder + "/real-imported.mesh", SceneDump())) return "cannot write into " + folder;
  core::ClearScene();
  if (plugin.setTextureMapping == nullptr || plugin.setTextureMapping(TextureMappingNoImages) != 1)
    return "the plugin takes no texture mapping";
  const bool imported = plugin.importer->Import(realMap.c_str()) == 1;
  plugin.setTextureMapping(TextureMappingOff);
  if (!imported) return "mapped import of " + realMap + " failed";
  if (!WriteFile(folder + "/real-mapped.mesh", MappedSceneDump()))
    return "cannot write into " + folder;
  core::ClearScene();
  return "";
}

}  // namespace identity
