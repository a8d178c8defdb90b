// The one scene of the process: nodes and materials in the order they were
// added, both owned by the scene, plus the counters of view requests and the
// material name uniquifier (it needs the scene's names).
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core_host.h"
#include "core_internal.h"

namespace {

struct Scene {
  std::vector<cnode*> nodes;
  std::vector<cmaterial*> materials;
  // An importer adds a material per textured face, tens of thousands in a
  // large map, and asks for the unused ones before each: membership and the
  // empty materials are kept at hand rather than searched for.
  std::unordered_map<const cmaterial*, int> materialIndex;
  std::set<int> emptyMaterials;  // indices of scene materials holding no image
  core::ViewCalls views;
};

// Never destroyed: at exit the scene may still hold nodes whose classes live
// in a library that is already unloaded, so they are left alone.
Scene& TheScene() {
  static Scene* scene = new Scene;
  return *scene;
}

template <typename T>
bool Holds(const std::vector<T*>& items, const T* item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

void Report(const char* what, int line) {
  MyAssertFailedLine(what, "Core/scene", line);
}

}  // namespace

namespace core::detail {

bool SceneHoldsMaterial(const cmaterial* material) {
  return TheScene().materialIndex.count(material) != 0;
}

void MaterialImagesChanged(const cmaterial* material) {
  Scene& scene = TheScene();
  const auto it = scene.materialIndex.find(material);
  if (it == scene.materialIndex.end()) return;
  if (material->NumImages() == 0) {
    scene.emptyMaterials.insert(it->second);
  } else {
    scene.emptyMaterials.erase(it->second);
  }
}

bool ForgetNode(const cnode* node) {
  auto& nodes = TheScene().nodes;
  const auto it = std::find(nodes.begin(), nodes.end(), node);
  if (it == nodes.end()) return false;
  nodes.erase(it);
  return true;
}

}  // namespace core::detail

int Interface::NumNodes() {
  return static_cast<int>(TheScene().nodes.size());
}

cnode* Interface::GetNodeAt(int i) {
  if (i < 0 || i >= NumNodes()) {
    Report("node index in range", __LINE__);
    return nullptr;
  }
  return TheScene().nodes[static_cast<size_t>(i)];
}

void Interface::AddToScene(cnode* node, int /*flags*/) {
  if (node == nullptr) {
    Report("node not null", __LINE__);
    return;
  }
  // Taking a node twice would delete it twice.
  if (Holds(TheScene().nodes, node)) {
    Report("node not already in the scene", __LINE__);
    return;
  }
  TheScene().nodes.push_back(node);
}

void Interface::AddToScene(cmaterial* material, int /*flags*/) {
  if (material == nullptr) {
    Report("material not null", __LINE__);
    return;
  }
  Scene& scene = TheScene();
  const int index = static_cast<int>(scene.materials.size());
  if (!scene.materialIndex.emplace(material, index).second) {
    Report("material not already in the scene", __LINE__);
    return;
  }
  scene.materials.push_back(material);
  core::detail::MaterialImagesChanged(material);
}

int Interface::NumMaterials() {
  return static_cast<int>(TheScene().materials.size());
}

cmaterial* Interface::GetMaterialAt(int i) {
  if (i < 0 || i >= NumMaterials()) {
    Report("material index in range", __LINE__);
    return nullptr;
  }
  return TheScene().materials[static_cast<size_t>(i)];
}

// An unused material is an empty slot: no node uses it (as its material or
// in a mesh's material slots) and it holds no image. A material that holds an
// image is the user's work, even before a node takes it.
void Interface::GetUnusedMaterials(cbitarray& bits) {
  const Scene& scene = TheScene();
  bits.SetSize(NumMaterials());
  if (scene.emptyMaterials.empty()) return;
  std::unordered_set<const cmaterial*> used;
  for (cnode* node : scene.nodes) {
    used.insert(node->GetMaterial());
    if (node->GetNodeType() != NodeTypeMesh) continue;
    const cmesh* mesh = static_cast<const cmesh*>(node);
    for (int id = 0; id < mesh->NumMaterialSlots(); ++id) used.insert(mesh->GetMaterialSlot(id));
  }
  for (int i : scene.emptyMaterials) {
    if (used.count(scene.materials[static_cast<size_t>(i)]) == 0) bits.Set(i);
  }
}

void Interface::FocusViews(int what, int how) {
  core::ViewCalls& v = TheScene().views;
  ++v.focusCount;
  v.lastFocusWhat = what;
  v.lastFocusHow = how;
}

void Interface::UpdateViews() {
  ++TheScene().views.updateCount;
}

namespace {

// True when some scene material other than the one owning buffer `self` is
// called name.
bool NameTaken(std::string_view name, const char* self) {
  for (cmaterial* m : TheScene().materials) {
    const char* other = m->GetName();
    if (other != self && name == other) return true;
  }
  return false;
}

}  // namespace

// A taken name gets the first free decimal suffix appended: "wall" becomes
// "wall1", then "wall2", and "wall2" itself becomes "wall21". The base is cut
// so that name and suffix fit MaterialNameSize - 1 characters. A material
// renaming itself through its own GetName() buffer does not collide with
// itself.
void UniqueNameForMaterial(char* name, int /*which*/) {
  if (name == nullptr) {
    Report("name not null", __LINE__);
    return;
  }
  constexpr size_t kMax = MaterialNameSize - 1;
  const std::string base(name, core::detail::BoundedLength(name, kMax));
  if (!NameTaken(base, name)) return;
  // Ends: suffixes of one length give distinct candidates, and once there are
  // more of them than materials one is free.
  for (long k = 1;; ++k) {
    const std::string suffix = std::to_string(k);
    std::string candidate = base.substr(0, kMax - suffix.size()) + suffix;
    if (NameTaken(candidate, name)) continue;
    std::memcpy(name, candidate.c_str(), candidate.size() + 1);
    return;
  }
}

namespace core {

bool ReplaceNode(cnode* node, const std::vector<cnode*>& with) {
  auto& nodes = TheScene().nodes;
  const auto it = std::find(nodes.begin(), nodes.end(), node);
  if (it == nodes.end()) return false;
  nodes.insert(nodes.erase(it), with.begin(), with.end());
  delete node;  // no longer held, so its own check stays quiet
  return true;
}

std::vector<cnode*> TakeNodes() {
  std::vector<cnode*> nodes;
  nodes.swap(TheScene().nodes);
  return nodes;
}

void PutNodes(const std::vector<cnode*>& nodes) {
  auto& held = TheScene().nodes;
  held.insert(held.end(), nodes.begin(), nodes.end());
}

void ClearScene() {
  Scene& scene = TheScene();
  // Out of the scene first, so that the nodes' and materials' own checks see
  // them as free to go.
  std::vector<cnode*> nodes;
  nodes.swap(scene.nodes);
  std::vector<cmaterial*> materials;
  materials.swap(scene.materials);
  scene.materialIndex.clear();
  scene.emptyMaterials.clear();
  for (cnode* node : nodes) delete node;
  for (cmaterial* material : materials) material->Delete();
  scene.views = ViewCalls{};
}

ViewCalls GetViewCalls() {
  return TheScene().views;
}

}  // namespace core
