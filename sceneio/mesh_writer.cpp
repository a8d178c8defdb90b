// The host scene to a mesh file, through our plain writers or assimp (loaded
// only for glTF); see mesh_writer.h.
#include "mesh_writer.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "assimp_library.h"
#include "command_error.h"
#include "core.h"
#include "plain_writers.h"
#include "written_scene.h"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

// Binary PLY and STL: a map's thousands of brushes make large files, and
// assimp reads both kinds back alike.
constexpr OutputFormat kFormats[] = {
    {".obj", nullptr, false}, {".gltf", "gltf2", true}, {".glb", "glb2", true},
    {".ply", nullptr, false}, {".stl", nullptr, false},
};

// Which of our own writers writes a format that assimp does not.
PlainFormat PlainFormatOf(const OutputFormat& format) {
  const std::string_view extension = format.extension;
  if (extension == ".ply") return PlainFormat::kPly;
  if (extension == ".stl") return PlainFormat::kStl;
  return PlainFormat::kObj;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

NodeGeometry GeometryOf(cnode& node) {
  NodeGeometry g;
  if (node.GetNodeType() == NodeTypeMesh) {
    g.mesh = static_cast<cmesh*>(&node);
    g.numVerts = g.mesh->numVerts;
    g.numFaces = g.mesh->numFaces;
    g.verts = g.mesh->VertArray();
    g.tverts = g.mesh->TVertArray();
    g.normals = g.mesh->NormalArray();
    g.faces = g.mesh->FaceArray();
  } else if (node.GetNodeType() == NodeTypeSkin) {
    g.skin = static_cast<cskin*>(&node);
    g.numVerts = g.skin->numVerts;
    g.numFaces = g.skin->numFaces;
    g.verts = g.skin->VertArray();
    g.faces = g.skin->FaceArray();
  }
  return g;
}

// The image's path as the written file should name it: relative to the
// file's folder, with forward slashes.
std::string ImageReference(const std::string& image, const fs::path& outputFolder) {
  std::error_code error;
  const fs::path absolute = fs::absolute(image, error);
  if (error) return image;
  const fs::path folder = fs::absolute(outputFolder.empty() ? "." : outputFolder, error);
  if (error) return absolute.generic_string();
  const fs::path relative = fs::relative(absolute, folder, error);
  if (error || relative.empty()) return absolute.generic_string();
  return relative.generic_string();
}

// A name for each material, unique among them: the host's, else its image's
// file name, else its number. OBJ and glTF tell materials apart by name.
std::string MaterialName(cmaterial& material, int index, std::set<std::string>& taken) {
  std::string name = material.GetName();
  if (name.empty() && material.IsValidImage(0)) {
    char stem[MaterialNameSize] = {};
    material.GetImage(0)->GetName(stem, MaterialNameSize);
    name = stem;
  }
  if (name.empty()) name = "material_" + std::to_string(index);
  std::string unique = name;
  for (int n = 2; !taken.insert(unique).second; ++n) unique = name + "_" + std::to_string(n);
  return unique;
}

}  // namespace

const OutputFormat* OutputFormatOf(const std::string& path) {
  const std::string extension = Lower(fs::path(path).extension().string());
  for (const OutputFormat& format : kFormats) {
    if (extension == format.extension) return &format;
  }
  return nullptr;
}

std::string OutputExtensions() {
  std::string list;
  for (const OutputFormat& format : kFormats) {
    list += (list.empty() ? "" : ", ") + std::string(format.extension);
  }
  return list;
}

namespace {

// The scene's materials and the nodes with faces, as the file names them.
WrittenScene GatherScene(const fs::path& folder, std::string_view unnamedPrefix,
                         const SceneEntities* entities, WrittenCounts& counts) {
  WrittenScene scene;
  if (entities != nullptr) scene.entities = entities->entities;
  // The scene's materials first, in the scene's order. The importer makes a
  // material for every face whose image it loads, so materials with the same
  // name and image are written once; sceneToFile maps each scene material to
  // the file's.
  std::vector<cmaterial*> sceneMaterials;
  std::vector<unsigned> sceneToFile;
  std::map<std::pair<std::string, std::string>, unsigned> written;
  std::map<std::string, std::string> references;
  std::set<std::string> names;
  for (int i = 0; i < Interface::NumMaterials(); ++i) {
    cmaterial* material = Interface::GetMaterialAt(i);
    if (material == nullptr) continue;
    // The importer's materials share a few images: each path is resolved once.
    std::string texture;
    if (material->IsValidImage(0)) {
      const std::string image = material->GetImage(0)->FullPath();
      auto resolved = references.find(image);
      if (resolved == references.end())
        resolved = references.emplace(image, ImageReference(image, folder)).first;
      texture = resolved->second;
    }
    const auto key = std::make_pair(std::string(material->GetName()), texture);
    auto known = written.find(key);
    if (known == written.end()) {
      known = written.emplace(key, static_cast<unsigned>(scene.materials.size())).first;
      const std::string image = material->IsValidImage(0) ? material->GetImage(0)->FullPath() : "";
      scene.materials.push_back({MaterialName(*material, i, names), texture, image});
    }
    sceneMaterials.push_back(material);
    sceneToFile.push_back(known->second);
  }
  counts.materials = static_cast<int>(scene.materials.size());
  // Every face of the file needs a material; faces showing none share this,
  // made when the first of them comes.
  std::optional<unsigned> plainMaterial;
  std::map<const cmaterial*, unsigned> toFile;
  for (size_t m = 0; m < sceneMaterials.size(); ++m)
    toFile.emplace(sceneMaterials[m], sceneToFile[m]);
  const auto fileMaterial = [&](const cmaterial* material) {
    const auto found = toFile.find(material);
    if (material != nullptr && found != toFile.end()) return found->second;
    if (!plainMaterial) {
      std::string plain = "untextured";
      for (int n = 2; names.contains(plain); ++n) plain = "untextured_" + std::to_string(n);
      plainMaterial = static_cast<unsigned>(scene.materials.size());
      scene.materials.push_back({plain, "", ""});
    }
    return *plainMaterial;
  };

  for (int i = 0; i < Interface::NumNodes(); ++i) {
    cnode* node = Interface::GetNodeAt(i);
    if (node == nullptr) continue;
    NodeGeometry geometry = GeometryOf(*node);
    if (geometry.numVerts <= 0 || geometry.numFaces <= 0) continue;

    const char* own = node->GetNodeName();
    std::string name = own != nullptr && own[0] != '\0'
                           ? std::string(own)
                           : std::string(unnamedPrefix) + std::to_string(counts.objects);
    WrittenObject object;
    object.name = std::move(name);
    object.geometry = geometry;
    if (entities != nullptr) {
      if (const auto e = entities->entityOf.find(node); e != entities->entityOf.end()) {
        object.entity = e->second;
      }
      if (const auto x = entities->extras.find(node); x != entities->extras.end()) {
        object.extras = x->second;
      }
    }
    // A face shows its material slot's material, else the node's.
    std::map<unsigned, size_t> groupOf;  // file material -> group
    bool mapsCorners = false;
    // Runs of faces mostly share a slot: its group is looked up once a run.
    int lastSlot = 0;
    size_t lastGroup = SIZE_MAX;
    for (int f = 0; f < geometry.numFaces; ++f) {
      cmaterial* shown = nullptr;
      if (geometry.mesh != nullptr) {
        const cface face = geometry.Face(f);
        mapsCorners = mapsCorners || face.tv[0] >= 0 || face.tv[1] >= 0 || face.tv[2] >= 0;
        if (lastGroup != SIZE_MAX && face.material == lastSlot) {
          object.groups[lastGroup].faces.push_back(f);
          continue;
        }
        lastSlot = face.material;
        shown = geometry.mesh->GetMaterialSlot(face.material);
      }
      if (shown == nullptr) shown = node->GetMaterial();
      const unsigned material = fileMaterial(shown);
      auto [group, added] = groupOf.try_emplace(material, object.groups.size());
      if (added) object.groups.push_back({material, {}});
      object.groups[group->second].faces.push_back(f);
      lastGroup = geometry.mesh != nullptr ? group->second : SIZE_MAX;
    }
    // Texture vertices that are all (0, 0) map nothing a reader could use:
    // such an object is written without them, as it always was.
    if (mapsCorners) {
      for (int v = 0; v < geometry.numVerts && !object.geometry.textured; ++v) {
        const cpoint3 t = geometry.TVert(v);
        object.geometry.textured = t.x != 0 || t.y != 0;
      }
    }
    object.material = object.groups.front().material;
    scene.objects.push_back(std::move(object));
    ++counts.objects;
  }
  // A material whose faces were all left out is not written when asked:
  // readers take one that no face shows for a fault.
  std::vector<char> used(scene.materials.size(), entities && entities->onlyUsedMaterials ? 0 : 1);
  for (const WrittenObject& object : scene.objects) {
    for (const FaceGroup& group : object.groups) used[group.material] = 1;
  }
  if (std::find(used.begin(), used.end(), 0) != used.end()) {
    std::vector<unsigned> renumbered(scene.materials.size(), 0);
    std::vector<WrittenMaterial> kept;
    int keptOwn = 0;
    for (size_t m = 0; m < scene.materials.size(); ++m) {
      if (!used[m]) continue;
      renumbered[m] = static_cast<unsigned>(kept.size());
      if (plainMaterial != m) ++keptOwn;
      kept.push_back(std::move(scene.materials[m]));
    }
    for (WrittenObject& object : scene.objects) {
      for (FaceGroup& group : object.groups) group.material = renumbered[group.material];
      object.material = renumbered[object.material];
    }
    scene.materials = std::move(kept);
    counts.materials = keptOwn;
  }
  if (scene.materials.empty()) scene.materials.push_back({"untextured", "", ""});
  return scene;
}

}  // namespace

WrittenCounts WriteSceneFile(const std::string& path, const OutputFormat& format,
                             std::string_view unnamedPrefix, const std::vector<std::string>& inputs,
                             const SceneEntities* entities) {
  WrittenCounts counts;
  const WrittenScene scene =
      GatherScene(fs::path(path).parent_path(), unnamedPrefix, entities, counts);
  // OBJ and STL cannot be written without a mesh, and assimp says no more than that it failed.
  if (counts.objects == 0) {
    throw Failure("cannot write " + Quoted(path) + ": the scene has no mesh with faces");
  }
  if (format.assimpId == nullptr) {
    WritePlainFile(path, PlainFormatOf(format), format.yUp, scene, inputs);
  } else {
    TheAssimpLibrary().writeScene(path, format.assimpId, format.yUp, scene, inputs);
  }
  return counts;
}

}  // namespace tarnwick
