// assimp to the host scene; see mesh_reader.h. Part of the assimp library
// (assimp_library.h).
#include "mesh_reader.h"

#include "assimp_library.h"
#include "assimp_reason.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <new>
#include <string_view>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include <assimp/DefaultIOSystem.h>
#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/metadata.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "command_error.h"
#include "core.h"
#include "core_host.h"
#include "file_entities.h"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

// Triangles, each corner shared once, in meshes of one primitive type each,
// and a scene that assimp checked, so that every index below is in range.
// Points and lines cannot become brushes; they are left out below rather than
// by assimp, which would fail a file of nothing else with a cryptic message.
constexpr unsigned kPostProcess = aiProcess_Triangulate | aiProcess_JoinIdenticalVertices |
                                  aiProcess_SortByPType | aiProcess_ValidateDataStructure;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The axis a file calls up: 0 x, 1 y, 2 z, and its sign.
struct UpAxis {
  int axis = 2;
  int sign = 1;
};

UpAxis FileUpAxis(const aiScene& scene, const std::string& extension) {
  // glTF is +Y up by definition; assimp turns every Collada file to +Y up.
  if (extension == ".gltf" || extension == ".glb" || extension == ".dae" || extension == ".zae") {
    return {1, 1};
  }
  if (extension == ".fbx") {
    UpAxis up{1, 1};  // FBX's own default, should the file not say
    int32_t axis = 0;
    int32_t sign = 0;
    if (scene.mMetaData != nullptr && scene.mMetaData->Get("UpAxis", axis) && axis >= 0 &&
        axis <= 2) {
      up.axis = axis;
    }
    if (scene.mMetaData != nullptr && scene.mMetaData->Get("UpAxisSign", sign) && sign != 0) {
      up.sign = sign < 0 ? -1 : 1;
    }
    return up;
  }
  return {};
}

// The rotation that takes the file's up direction to +Z. A rotation, not a
// swap of two axes, so that the file's handedness and winding survive.
aiMatrix4x4 UpToZ(UpAxis up) {
  const float s = static_cast<float>(up.sign);
  switch (up.axis) {
    case 0:  // (x, y, z) -> (-s z, y, s x)
      return aiMatrix4x4(0, 0, -s, 0, 0, 1, 0, 0, s, 0, 0, 0, 0, 0, 0, 1);
    case 1:  // (x, y, z) -> (x, -s z, s y)
      return aiMatrix4x4(1, 0, 0, 0, 0, 0, -s, 0, 0, s, 0, 0, 0, 0, 0, 1);
    default:  // (x, y, z) -> (x, s y, s z)
      return aiMatrix4x4(1, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1);
  }
}

std::string DescribeUp(UpAxis up) {
  const std::string name = std::string(up.sign < 0 ? "-" : "+") + "XYZ"[up.axis];
  return up.axis == 2 && up.sign > 0 ? "+Z up, kept" : name + " up, turned to +Z up";
}

bool HasWeightedBones(const aiMesh& mesh) {
  for (unsigned b = 0; b < mesh.mNumBones; ++b) {
    const aiBone& bone = *mesh.mBones[b];
    for (unsigned w = 0; w < bone.mNumWeights; ++w) {
      if (bone.mWeights[w].mWeight > 0) return true;
    }
  }
  return false;
}

// Texture names as Radiant writes them: forward slashes, no "./" in front.
std::string TexturePath(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  while (name.starts_with("./")) name.erase(0, 2);
  return name;
}

// Radiant names textures without their file extension.
std::string WithoutExtension(const std::string& name) {
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  const size_t stemStart = slash == std::string::npos ? 0 : slash + 1;
  if (dot == std::string::npos || dot <= stemStart) return name;
  return name.substr(0, dot);
}

// The texture file the mesh file names, resolved against the mesh file's folder.
// Files made on Windows often name it in another letter case than the disk has.
std::optional<fs::path> FindTextureFile(const fs::path& folder, const std::string& name) {
  fs::path file(name);
  if (file.is_relative()) file = folder / file;
  std::error_code error;
  if (fs::is_regular_file(file, error)) return file;
  const std::string wanted = Lower(file.filename().string());
  for (fs::directory_iterator it(file.parent_path(), error), end; !error && it != end;
       it.increment(error)) {
    if (Lower(it->path().filename().string()) == wanted && it->is_regular_file(error)) {
      return it->path();
    }
  }
  return std::nullopt;
}

// The least height a triangle must have over its longest edge, in map units,
// to reach the plugin: it makes each face's planes from the face's corners,
// written with six decimals, and the map compiler stops at the first plane
// whose three points lie on one line. A thousandth of a unit stays well clear
// of that rounding and is far below anything an editor shows.
constexpr double kLeastFaceHeight = 1e-3;
// Thin faces noted for the --scale advice, at most: the advice is for a
// model's few slivers, not for a mesh of noise.
constexpr size_t kMostThinFacesNoted = 1'000'000;

double Length(double x, double y, double z) {
  return std::sqrt(x * x + y * y + z * z);
}

// The triangle's height over its longest edge; 0 when it has no extent.
double HeightOverLongest(const cpoint3& a, const cpoint3& b, const cpoint3& c) {
  const double u[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
  const double w[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
  const double doubledArea =
      Length(u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]);
  const double longest =
      std::max({Length(u[0], u[1], u[2]), Length(w[0], w[1], w[2]),
                Length(double(c.x) - b.x, double(c.y) - b.y, double(c.z) - b.z)});
  return longest > 0 ? doubledArea / longest : 0.0;
}

bool IsFinite(const aiVector3D& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

std::string Describe(const aiVector3D& p) {
  char text[128];
  std::snprintf(text, sizeof text, "(%g, %g, %g)", double(p.x), double(p.y), double(p.z));
  return text;
}

// A placement in doubles, for the places the command writes back as numbers
// (a point entity's origin): the file's own floats, composed without rounding
// each step to a float. The bottom row is (0, 0, 0, 1), as in every file
// that places things rather than projecting them.
struct Affine {
  double m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
};

Affine Times(const Affine& a, const aiMatrix4x4& b) {
  const double rows[3][4] = {
      {b.a1, b.a2, b.a3, b.a4}, {b.b1, b.b2, b.b3, b.b4}, {b.c1, b.c2, b.c3, b.c4}};
  Affine out;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) {
      double sum = j == 3 ? a.m[i][3] : 0.0;
      for (int k = 0; k < 3; ++k) sum += a.m[i][k] * rows[k][j];
      out.m[i][j] = sum;
    }
  }
  return out;
}

// The file's up turned to +Z and the scale, as the meshes' root placement.
Affine RootPlacement(const aiMatrix4x4& up, double scale) {
  Affine root = Times(Affine{}, up);
  for (auto& row : root.m) {
    for (double& v : row) v *= scale;
  }
  return root;
}

// Appends one file mesh to the host node: its points placed, its faces after
// the node's earlier ones, in material slot `slot`. Returns the number of
// faces left out as too thin, noting in `thin` those that some larger scale
// keeps.
template <typename Node>
int AddGeometry(Node& node, const aiMesh& mesh, const aiMatrix4x4& place, bool textured, int slot,
                std::vector<ThinFace>& thin) {
  const int first = node.numVerts;
  for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
    const aiVector3D p = place * mesh.mVertices[v];
    node.AddVert(cpoint3(p.x, p.y, p.z));
  }
  // The file winds counter-clockwise seen from outside, the host clockwise.
  // A mirroring placement has already turned the winding over once.
  const bool reverse = place.Determinant() >= 0;
  int dropped = 0;
  for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
    const aiFace& source = mesh.mFaces[f];
    if (source.mNumIndices != 3) continue;
    cface face{};
    face.v[0] = first + static_cast<int>(source.mIndices[0]);
    face.v[1] = first + static_cast<int>(source.mIndices[reverse ? 2 : 1]);
    face.v[2] = first + static_cast<int>(source.mIndices[reverse ? 1 : 2]);
    const cpoint3 p[3] = {node.GetVertPoint(face.v[0]), node.GetVertPoint(face.v[1]),
                          node.GetVertPoint(face.v[2])};
    const double height = HeightOverLongest(p[0], p[1], p[2]);
    if (!(height >= kLeastFaceHeight)) {
      ++dropped;
      if (height > 0 && thin.size() < kMostThinFacesNoted) {
        thin.push_back(
            {{{{p[0].x, p[0].y, p[0].z}, {p[1].x, p[1].y, p[1].z}, {p[2].x, p[2].y, p[2].z}}},
             kLeastFaceHeight / height});
      }
      continue;
    }
    for (int k = 0; k < 3; ++k) face.tv[k] = textured ? face.v[k] : -1;
    face.material = slot;
    node.AddFace(face);
  }
  return dropped;
}

// Opens files as assimp always does and notes each one it opened, so that
// the command knows the companions a format reads beside the named file.
class RecordingIOSystem : public Assimp::DefaultIOSystem {
 public:
  explicit RecordingIOSystem(std::vector<std::string>& opened) : opened_(opened) {}

  Assimp::IOStream* Open(const char* file, const char* mode) override {
    Assimp::IOStream* stream = DefaultIOSystem::Open(file, mode);
    if (stream != nullptr && std::find(opened_.begin(), opened_.end(), file) == opened_.end()) {
      opened_.emplace_back(file);
    }
    return stream;
  }

 private:
  std::vector<std::string>& opened_;
};

// What a material of the file became in the scene.
struct MaterialBinding {
  cmaterial* material = nullptr;  // null when the material has no diffuse texture
  std::string textureText;
};

// Whether a file mesh can reach the host: triangles only. The type also
// carries assimp's flag for triangles cut from polygons.
bool OfTriangles(const aiMesh& mesh) {
  const unsigned types = mesh.mPrimitiveTypes;
  return mesh.mNumFaces > 0 && (types & aiPrimitiveType_TRIANGLE) != 0 &&
         (types & (aiPrimitiveType_POINT | aiPrimitiveType_LINE)) == 0;
}

class FileReader {
 public:
  FileReader(const std::string& path, const aiScene& scene, const FileMarks& marks,
             MeshFileReport& report)
      : path_(path),
        folder_(fs::path(path).parent_path()),
        stem_(fs::path(path).stem().string()),
        scene_(scene),
        marks_(marks),
        report_(report) {}

  void AddAll(UpAxis up, double scale) {
    const float factor = static_cast<float>(scale);
    aiMatrix4x4 root = UpToZ(up);
    root *= aiMatrix4x4(factor, 0, 0, 0, 0, factor, 0, 0, 0, 0, factor, 0, 0, 0, 0, 1);
    report_.entities = marks_.entities;
    // Depth first with an explicit stack: a file may nest nodes deeply. Each
    // node is its parent's entity's unless the file marks it otherwise.
    struct Pending {
      const aiNode* node;
      aiMatrix4x4 parent;
      Affine exactParent;
      int entity;
    };
    std::vector<Pending> pending{{scene_.mRootNode, root, RootPlacement(UpToZ(up), scale), -1}};
    while (!pending.empty()) {
      const Pending at = pending.back();
      pending.pop_back();
      const aiNode& node = *at.node;
      const aiMatrix4x4 place = at.parent * node.mTransformation;
      const Affine exact = Times(at.exactParent, node.mTransformation);
      int entity = at.entity;
      if (const auto marked = marks_.entityOf.find(&node); marked != marks_.entityOf.end()) {
        entity = marked->second;
        if (marks_.owners[size_t(entity)] == &node)
          PlaceEntity(report_.entities[size_t(entity)], node, exact);
      }
      if (cnode* made = AddNode(node, place)) {
        FileNodeOrigin origin;
        origin.node = made;
        origin.entity = entity;
        if (const auto patch = marks_.patchOf.find(&node); patch != marks_.patchOf.end()) {
          origin.patch = patch->second;
        }
        origin.patchWithoutGrid = marks_.gridless.contains(&node);
        report_.nodes.push_back(std::move(origin));
      }
      for (unsigned c = node.mNumChildren; c > 0; --c) {
        pending.push_back({node.mChildren[c - 1], place, exact, entity});
      }
    }
    if (skipped_ > 0) {
      report_.details.push_back(Quoted(path_) + ": left out " + std::to_string(skipped_) +
                                (skipped_ == 1 ? " mesh" : " meshes") + " of points or lines");
    }
  }

 private:
  // The triangle meshes of the node that can reach the host, in the node's order.
  std::vector<const aiMesh*> TriangleMeshes(const aiNode& source) {
    std::vector<const aiMesh*> meshes;
    for (unsigned i = 0; i < source.mNumMeshes; ++i) {
      if (source.mMeshes[i] >= scene_.mNumMeshes) continue;
      const aiMesh& mesh = *scene_.mMeshes[source.mMeshes[i]];
      if (!OfTriangles(mesh)) {
        ++skipped_;
        continue;
      }
      meshes.push_back(&mesh);
    }
    return meshes;
  }

  // Whether a triangle mesh hangs on the node or below it.
  bool HoldsTriangles(const aiNode& top) const {
    std::vector<const aiNode*> pending{&top};
    while (!pending.empty()) {
      const aiNode* node = pending.back();
      pending.pop_back();
      for (unsigned i = 0; i < node->mNumMeshes; ++i) {
        if (node->mMeshes[i] < scene_.mNumMeshes && OfTriangles(*scene_.mMeshes[node->mMeshes[i]]))
          return true;
      }
      pending.insert(pending.end(), node->mChildren, node->mChildren + node->mNumChildren);
    }
    return false;
  }

  // An entity stands where its own node stands.
  void PlaceEntity(FileEntity& entity, const aiNode& node, const Affine& exact) const {
    for (int i = 0; i < 3; ++i) entity.origin[size_t(i)] = exact.m[i][3];
    entity.point = !HoldsTriangles(node);
  }

  // A vertex that is no finite point would give the plugin planes of "nan".
  void CheckFinite(const aiNode& source, const aiMesh& mesh, const aiMatrix4x4& place) {
    for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
      const aiVector3D p = place * mesh.mVertices[v];
      if (IsFinite(p)) continue;
      const char* name = mesh.mName.length > 0 ? mesh.mName.C_Str() : source.mName.C_Str();
      throw Failure(Quoted(path_) + ": mesh " + Quoted(name) + " has a vertex that is no finite " +
                    "point, " + Describe(p) + ": refusing the file");
    }
  }

  // The node's meshes become one host object, as the modeller holds one
  // object per node: a file that splits an object by material (a cube with
  // a material per side) still gives the plugin the whole object.
  // Returns the scene node made, or null when the node has no triangles.
  cnode* AddNode(const aiNode& source, const aiMatrix4x4& place) {
    const std::vector<const aiMesh*> meshes = TriangleMeshes(source);
    if (meshes.empty()) return nullptr;
    ++instance_;
    size_t vertices = 0;
    bool skinned = false;
    for (const aiMesh* mesh : meshes) {
      CheckFinite(source, *mesh, place);
      vertices += mesh->mNumVertices;
      skinned = skinned || HasWeightedBones(*mesh);
    }
    if (vertices > static_cast<size_t>(INT_MAX)) {
      throw Failure(Quoted(path_) + ": node " + Quoted(source.mName.C_Str()) +
                    " has more vertices than the host can hold");
    }
    const aiMesh& head = *meshes.front();
    std::unique_ptr<cnode> node;  // owned here until the scene takes it
    int dropped = 0;
    int faces = 0;
    if (skinned) {
      cskin* skin = core::CreateNewSkin();
      node.reset(skin);
      // The host's skins carry no texture vertices nor material slots.
      for (const aiMesh* mesh : meshes)
        dropped += AddGeometry(*skin, *mesh, place, false, 0, report_.thinFaces);
      faces = skin->numFaces;
    } else {
      cmesh* plain = CreateNewMesh();
      node.reset(plain);
      // Slot k holds the k-th distinct file material of the node's meshes.
      std::vector<unsigned> slots;
      for (const aiMesh* mesh : meshes) {
        const int first = plain->numVerts;
        const bool textured = mesh->HasTextureCoords(0);
        const auto known = std::find(slots.begin(), slots.end(), mesh->mMaterialIndex);
        const int slot = static_cast<int>(known - slots.begin());
        if (known == slots.end()) slots.push_back(mesh->mMaterialIndex);
        dropped += AddGeometry(*plain, *mesh, place, textured, slot, report_.thinFaces);
        for (unsigned v = 0; textured && v < mesh->mNumVertices; ++v) {
          const aiVector3D& uv = mesh->mTextureCoords[0][v];
          plain->SetTVert(first + static_cast<int>(v), cpoint3(uv.x, uv.y, 0));
        }
      }
      for (size_t k = 0; k < slots.size(); ++k) {
        if (cmaterial* material = SlotMaterial(slots[k])) {
          plain->SetMaterialSlot(static_cast<int>(k), material);
        }
      }
      faces = plain->numFaces;
    }
    const std::string name = source.mName.length > 0 ? source.mName.C_Str()
                             : head.mName.length > 0 ? head.mName.C_Str()
                                                     : stem_ + ":" + std::to_string(instance_);
    node->SetNodeName(name.c_str());
    const MaterialBinding& binding = Binding(head.mMaterialIndex);
    if (binding.material != nullptr) node->SetMaterial(binding.material);
    if (!binding.textureText.empty()) node->SetTextureText(binding.textureText.c_str());
    cnode* made = node.get();
    Interface::AddToScene(node.release(), 0);

    ++(skinned ? report_.counts.skins : report_.counts.meshes);
    report_.counts.degenerateFaces += dropped;
    if (faces == 0) ++report_.counts.emptyNodes;
    std::string detail = Quoted(name) + ": " + (skinned ? "skin" : "mesh") + ", " +
                         std::to_string(vertices) + " vertices, " + std::to_string(faces) +
                         " triangles";
    if (meshes.size() > 1) detail += " of " + std::to_string(meshes.size()) + " file meshes";
    if (dropped > 0) detail += ", " + std::to_string(dropped) + " too thin to keep";
    if (!binding.textureText.empty()) detail += ", texture " + Quoted(binding.textureText);
    report_.details.push_back(detail);
    return made;
  }

  // The scene material a face of the file material shows: its Binding's
  // when it has a texture; else one of its name alone, so that each face
  // still tells which of the file's materials it has (a map's import writes
  // its textures' names as untextured materials when it finds no image).
  // Null for a material without a name of its own, as assimp's default.
  cmaterial* SlotMaterial(unsigned index) {
    if (cmaterial* textured = Binding(index).material) return textured;
    auto [entry, fresh] = namedOnly_.try_emplace(index, nullptr);
    if (!fresh || index >= scene_.mNumMaterials) return entry->second;
    aiString materialName;
    scene_.mMaterials[index]->Get(AI_MATKEY_NAME, materialName);
    const std::string_view label = materialName.C_Str();
    if (label.empty() || label == AI_DEFAULT_MATERIAL_NAME) return nullptr;
    char unique[MaterialNameSize] = {};
    label.copy(unique, MaterialNameSize - 1);
    UniqueNameForMaterial(unique, 0);
    cmaterial* material = CreateNewMaterial();
    material->SetName(unique);
    Interface::AddToScene(material, 0);
    ++report_.counts.materials;
    entry->second = material;
    return material;
  }

  // One scene material per file material that has a diffuse texture, made
  // when the first mesh uses it, so that no unused material reaches the scene.
  const MaterialBinding& Binding(unsigned index) {
    auto [entry, fresh] = materials_.try_emplace(index);
    MaterialBinding& binding = entry->second;
    if (!fresh || index >= scene_.mNumMaterials) return binding;
    const aiMaterial& source = *scene_.mMaterials[index];
    aiString texture;
    if (source.GetTexture(aiTextureType_DIFFUSE, 0, &texture) != AI_SUCCESS ||
        texture.length == 0) {
      return binding;
    }
    const std::string named = TexturePath(texture.C_Str());
    cimage image;
    bool loaded = false;
    if (const aiTexture* embedded = scene_.GetEmbeddedTexture(texture.C_Str())) {
      // Only the texture's own name, if it has one, can stand in the map.
      binding.textureText = WithoutExtension(TexturePath(embedded->mFilename.C_Str()));
      report_.warnings.push_back(Quoted(path_) + ": texture " + Quoted(named) +
                                 " is embedded in the file; the material has no image");
    } else {
      binding.textureText = WithoutExtension(named);
      const std::optional<fs::path> file = FindTextureFile(folder_, named);
      loaded = file.has_value() && image.Load(file->string().c_str()) != 0;
      if (loaded) report_.filesRead.push_back(file->string());
      if (!loaded) {
        report_.warnings.push_back(Quoted(path_) + ": texture " + Quoted(named) +
                                   (file ? " cannot be loaded" : " not found") +
                                   "; the material has no image");
      }
    }

    aiString materialName;
    source.Get(AI_MATKEY_NAME, materialName);
    std::string label =
        materialName.length > 0 ? materialName.C_Str() : fs::path(named).stem().string();
    if (label.empty()) label = stem_;
    char unique[MaterialNameSize] = {};
    label.copy(unique, MaterialNameSize - 1);
    UniqueNameForMaterial(unique, 0);

    binding.material = CreateNewMaterial();
    binding.material->SetName(unique);
    if (loaded) binding.material->SetImage(image, 0);
    Interface::AddToScene(binding.material, 0);
    ++report_.counts.materials;
    return binding;
  }

  const std::string& path_;
  fs::path folder_;
  std::string stem_;
  const aiScene& scene_;
  const FileMarks& marks_;
  MeshFileReport& report_;
  std::map<unsigned, MaterialBinding> materials_;
  std::map<unsigned, cmaterial*> namedOnly_;
  int instance_ = 0;
  int skipped_ = 0;
};

// assimp's own message for an unreadable file is vague; say why it is unreadable.
void CheckReadable(const std::string& path) {
  std::error_code error;
  if (fs::is_directory(path, error)) {
    throw Failure("cannot read " + Quoted(path) + ": " + std::generic_category().message(EISDIR));
  }
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    const int reason = errno != 0 ? errno : EIO;
    throw Failure("cannot read " + Quoted(path) + ": " + std::generic_category().message(reason));
  }
  std::fclose(file);
}

}  // namespace

MeshFileReport AddMeshFileWithAssimp(const std::string& path, const MeshReadOptions& options) {
  CheckReadable(path);
  MeshFileReport report;
  Assimp::Importer importer;
  importer.SetIOHandler(new RecordingIOSystem(report.filesRead));  // the importer owns it
  const aiScene* scene = importer.ReadFile(path, kPostProcess);
  if (scene == nullptr || scene->mRootNode == nullptr) {
    // assimp catches its own allocation failures and gives their name only.
    if (std::string_view(importer.GetErrorString()).find("bad_alloc") != std::string_view::npos) {
      throw std::bad_alloc();
    }
    throw Failure(Quoted(path) + ": assimp could not read it: " +
                  AssimpReason(importer.GetErrorString(), "no reason given"));
  }

  const UpAxis up = FileUpAxis(*scene, Lower(fs::path(path).extension().string()));
  report.details.push_back(Quoted(path) + ": " + DescribeUp(up));
  const FileMarks marks = ReadFileMarks(path, *scene);
  report.writtenByTarnwick = marks.writtenByTarnwick;
  report.unreadableExtras = marks.unreadable;
  report.extrasProblems = marks.problems;
  report.warnings.insert(report.warnings.end(), marks.warnings.begin(), marks.warnings.end());
  FileReader(path, *scene, marks, report).AddAll(up, options.scale);
  if (!report.entities.empty() || report.unreadableExtras > 0) {
    size_t patches = 0;
    for (const FileNodeOrigin& node : report.nodes) {
      if (node.patch || node.patchWithoutGrid) ++patches;
    }
    const auto counted = [](size_t n, const char* one, const char* many) {
      return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    report.details.push_back(
        Quoted(path) + ": " + counted(report.entities.size(), "entity", "entities") + ", " +
        counted(patches, "patch", "patches") + ", " +
        counted(size_t(report.unreadableExtras), "node", "nodes") + " whose extras are unread");
  }
  if (report.counts.meshes + report.counts.skins == 0) {
    report.warnings.push_back(Quoted(path) + ": no triangles in it, so nothing of it is exported");
  }
  return report;
}

}  // namespace tarnwick
