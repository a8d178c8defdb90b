// Writing the scene through assimp's exporter, for glTF: the file's scene built
// from what WriteSceneFile gathered (a primitive per material of each object,
// the images as glTF takes them), and every file the exporter writes staged
// and checked. Part of the assimp library; see assimp_library.h.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include <assimp/Exporter.hpp>
#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/material.h>
#include <assimp/mesh.h>
#include <assimp/scene.h>
#include <nlohmann/json.hpp>

#include "assimp_library.h"
#include "assimp_reason.h"
#include "command_error.h"
#include "gltf_images.h"
#include "staged_files.h"
#include "written_scene.h"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

aiVector3D Place(const cpoint3& p, bool yUp) {
  const cpoint3 placed = Placed(p, yUp);
  return {placed.x, placed.y, placed.z};
}

// One group of an object's faces as a mesh (glTF gives each material of a
// node a primitive of its own). An object of one group keeps all its
// vertices in their order; a group of several keeps only the vertices its
// faces use, in the order they are first used.
std::unique_ptr<aiMesh> MakeMesh(const WrittenObject& object, const FaceGroup& group, bool yUp) {
  const NodeGeometry& g = object.geometry;
  std::vector<int> vertexOf;  // the mesh's vertices, as the object's
  std::vector<unsigned> local(static_cast<size_t>(g.numVerts));
  if (object.groups.size() == 1) {
    for (int v = 0; v < g.numVerts; ++v) {
      vertexOf.push_back(v);
      local[static_cast<size_t>(v)] = static_cast<unsigned>(v);
    }
  } else {
    std::vector<bool> seen(static_cast<size_t>(g.numVerts), false);
    for (int f : group.faces) {
      for (int v : g.Face(f).v) {
        if (seen[static_cast<size_t>(v)]) continue;
        seen[static_cast<size_t>(v)] = true;
        local[static_cast<size_t>(v)] = static_cast<unsigned>(vertexOf.size());
        vertexOf.push_back(v);
      }
    }
  }

  auto mesh = std::make_unique<aiMesh>();
  mesh->mName = aiString(object.name);
  mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
  mesh->mMaterialIndex = group.material;
  const auto verts = static_cast<unsigned>(vertexOf.size());
  mesh->mNumVertices = verts;
  mesh->mVertices = new aiVector3D[verts];
  if (g.HasNormals()) mesh->mNormals = new aiVector3D[verts];
  if (g.textured) {
    // v up from the image's bottom, as the host keeps it: assimp turns it
    // for glTF, whose v runs down from the top.
    mesh->mTextureCoords[0] = new aiVector3D[verts];
    mesh->mNumUVComponents[0] = 2;
  }
  for (unsigned at = 0; at < verts; ++at) {
    const int v = vertexOf[at];
    mesh->mVertices[at] = Place(g.Vert(v), yUp);
    // The host's vertex normals point out of the solid, as the files' do; the
    // turn to +Y up turns them with the points.
    if (g.HasNormals()) mesh->mNormals[at] = Place(g.Normal(v), yUp);
    if (g.textured) {
      const cpoint3 t = g.TVert(v);
      mesh->mTextureCoords[0][at] = aiVector3D(t.x, t.y, 0);
    }
  }
  mesh->mNumFaces = static_cast<unsigned>(group.faces.size());
  mesh->mFaces = new aiFace[mesh->mNumFaces];
  for (unsigned i = 0; i < mesh->mNumFaces; ++i) {
    aiFace& out = mesh->mFaces[i];
    out.mNumIndices = 3;
    out.mIndices = new unsigned[3];
    unsigned corners[3];
    FileCorners(g.Face(group.faces[i]), corners);
    for (int k = 0; k < 3; ++k) out.mIndices[k] = local[corners[k]];
  }
  return mesh;
}

std::unique_ptr<aiMaterial> MakeMaterial(const WrittenMaterial& written) {
  auto material = std::make_unique<aiMaterial>();
  const aiString named(written.name);
  material->AddProperty(&named, AI_MATKEY_NAME);
  // White, so that the texture shows as it is.
  const aiColor3D white(1, 1, 1);
  material->AddProperty(&white, 1, AI_MATKEY_COLOR_DIFFUSE);
  if (!written.texture.empty()) {
    const aiString path(written.texture);
    material->AddProperty(&path, AI_MATKEY_TEXTURE_DIFFUSE(0));
  }
  return material;
}

template <typename T>
T** Released(std::vector<std::unique_ptr<T>>& items) {
  T** array = new T*[items.size()];
  for (size_t i = 0; i < items.size(); ++i) array[i] = items[i].release();
  return array;
}

// The first file that failed to be written, and why.
struct WriteError {
  std::string path;
  int error = 0;
  // The file not written because it is one of the inputs, and that input.
  std::string refusedPath;
  std::string refusedInput;

  void Note(const std::string& file, int why) {
    if (error != 0) return;
    path = file;
    error = why != 0 ? why : EIO;
  }
};

// A file read or written through stdio that notes every failed write, flush
// and close: not every one of assimp's exporters checks, and a full disk must
// not pass for a written file.
class CheckedStream : public Assimp::IOStream {
 public:
  CheckedStream(std::FILE* file, std::string path, bool writing, WriteError& errors)
      : file_(file), path_(std::move(path)), writing_(writing), errors_(errors) {}
  ~CheckedStream() override {
    errno = 0;
    if (std::fclose(file_) != 0 && writing_) errors_.Note(path_, errno);
  }
  CheckedStream(const CheckedStream&) = delete;
  CheckedStream& operator=(const CheckedStream&) = delete;

  size_t Read(void* buffer, size_t size, size_t count) override {
    return std::fread(buffer, size, count, file_);
  }
  size_t Write(const void* buffer, size_t size, size_t count) override {
    errno = 0;
    const size_t written = std::fwrite(buffer, size, count, file_);
    if (written != count) errors_.Note(path_, errno);
    return written;
  }
  aiReturn Seek(size_t offset, aiOrigin origin) override {
    const int whence = origin == aiOrigin_CUR   ? SEEK_CUR
                       : origin == aiOrigin_END ? SEEK_END
                                                : SEEK_SET;
    return std::fseek(file_, static_cast<long>(offset), whence) == 0 ? AI_SUCCESS : AI_FAILURE;
  }
  size_t Tell() const override {
    const long at = std::ftell(file_);
    return at < 0 ? 0 : static_cast<size_t>(at);
  }
  size_t FileSize() const override {
    struct stat info {};
    if (fstat(fileno(file_), &info) != 0) return 0;
    return static_cast<size_t>(info.st_size);
  }
  void Flush() override {
    errno = 0;
    if (std::fflush(file_) != 0 && writing_) errors_.Note(path_, errno);
  }

 private:
  std::FILE* file_;
  std::string path_;
  bool writing_;
  WriteError& errors_;
};

// Plain files, each opened as a CheckedStream. Every file the exporter
// writes (the .mtl and .bin beside the main file too) goes to a staged
// temporary file under the name the exporter asked for, so that the names
// written inside the files are the final ones.
class CheckedFiles : public Assimp::IOSystem {
 public:
  CheckedFiles(WriteError& errors, StagedFiles& staged, const std::vector<std::string>& inputs)
      : errors_(errors), staged_(staged), inputs_(inputs) {}

  bool Exists(const char* path) const override {
    if (staged_.StandIn(path) != nullptr) return true;
    struct stat info {};
    return stat(path, &info) == 0;
  }
  char getOsSeparator() const override { return '/'; }
  Assimp::IOStream* Open(const char* path, const char* mode) override {
    const std::string modeText = mode != nullptr ? mode : "rb";
    const bool writing = modeText.find_first_of("wa+") != std::string::npos;
    errno = 0;
    std::FILE* file = nullptr;
    if (!writing) {
      const std::string* standIn = staged_.StandIn(path);
      file = std::fopen(standIn != nullptr ? standIn->c_str() : path, modeText.c_str());
    } else if (const std::string* input = InputAt(path, inputs_)) {
      // A companion file whose name happens to be an input's.
      if (errors_.refusedPath.empty()) {
        errors_.refusedPath = path;
        errors_.refusedInput = *input;
      }
      return nullptr;
    } else {
      file = staged_.Open(path, modeText.c_str());
      if (file == nullptr) errors_.Note(path, errno);
    }
    if (file == nullptr) return nullptr;
    return new CheckedStream(file, path, writing, errors_);
  }
  void Close(Assimp::IOStream* stream) override { delete stream; }

 private:
  WriteError& errors_;
  StagedFiles& staged_;
  const std::vector<std::string>& inputs_;
};

// Writes bytes to the staged stand-in of target; throws naming target.
void WriteStagedBytes(StagedFiles& staged, const std::string& target,
                      const std::vector<unsigned char>& bytes,
                      const std::vector<std::string>& inputs) {
  if (const std::string* input = InputAt(target, inputs)) throw OverInput(target, *input);
  errno = 0;
  std::FILE* file = staged.Open(target, "wb");
  bool written =
      file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  int error = errno;
  if (file != nullptr) {
    errno = 0;
    if (std::fclose(file) != 0 && written) {
      written = false;
      error = errno;
    }
  }
  if (!written) {
    throw Failure("cannot write " + Quoted(target) + ": " +
                  std::generic_category().message(error != 0 ? error : EIO));
  }
}

// The materials' images as glTF takes them. A .glb carries every image in
// its binary buffer (as an embedded texture, "*N"); a .gltf names PNG and
// JPEG files where they are and gets a PNG beside it for any other picture.
// An image that cannot be read leaves its material without one.
std::vector<std::string> GltfImageReferences(const std::string& path, const WrittenScene& written,
                                             bool binary, aiScene& scene, StagedFiles& staged,
                                             const std::vector<std::string>& inputs) {
  std::vector<std::string> references;
  std::vector<std::unique_ptr<aiTexture>> embedded;
  std::map<std::string, std::string> done;  // image -> reference
  std::set<std::string> besideNames;
  const fs::path folder = fs::path(path).parent_path();
  for (const WrittenMaterial& material : written.materials) {
    std::string reference;
    if (!material.image.empty()) {
      auto known = done.find(material.image);
      if (known != done.end()) {
        reference = known->second;
      } else {
        const ImageKind kind = ImageKindOf(material.image);
        if (!binary && kind != ImageKind::kOther) {
          reference = material.texture;
        } else {
          const std::vector<unsigned char> bytes =
              kind == ImageKind::kOther ? PngOf(material.image) : FileBytes(material.image);
          if (!bytes.empty() && binary) {
            auto texture = std::make_unique<aiTexture>();
            texture->mWidth = static_cast<unsigned>(bytes.size());
            texture->mHeight = 0;  // compressed: mWidth bytes in a file format
            texture->pcData = new aiTexel[(bytes.size() + sizeof(aiTexel) - 1) / sizeof(aiTexel)];
            std::memcpy(texture->pcData, bytes.data(), bytes.size());
            std::strcpy(texture->achFormatHint, kind == ImageKind::kJpeg ? "jpg" : "png");
            const fs::path image(material.image);
            texture->mFilename = aiString(kind == ImageKind::kOther ? image.stem().string() + ".png"
                                                                    : image.filename().string());
            reference = "*" + std::to_string(embedded.size());
            embedded.push_back(std::move(texture));
          } else if (!bytes.empty()) {
            const std::string stem = fs::path(material.image).stem().string();
            std::string name = stem + ".png";
            for (int n = 2; !besideNames.insert(name).second; ++n) {
              name = stem + "_" + std::to_string(n) + ".png";
            }
            WriteStagedBytes(staged, (folder / name).string(), bytes, inputs);
            reference = name;
          }
        }
        done.emplace(material.image, reference);
      }
    }
    references.push_back(reference);
  }
  scene.mNumTextures = static_cast<unsigned>(embedded.size());
  if (!embedded.empty()) scene.mTextures = Released(embedded);
  return references;
}

// The entity's keys as a JSON object of strings.
std::string KeysAsJson(const std::vector<std::pair<std::string, std::string>>& keys) {
  nlohmann::json object = nlohmann::json::object();
  for (const auto& [key, value] : keys) {
    // The game reads a key's first value.
    if (!object.contains(key)) object[key] = value;
  }
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void PreOrder(const aiNode* node, std::vector<const aiNode*>& order) {
  order.push_back(node);
  for (unsigned c = 0; c < node->mNumChildren; ++c) PreOrder(node->mChildren[c], order);
}

// Where a point entity stands and how it is turned: its angles as the game
// applies them (yaw about +Z, then pitch about +Y, then roll about +X), in
// the file's frame.
aiMatrix4x4 EntityPlacement(const WrittenEntity& entity, bool yUp) {
  constexpr double kDegree = 3.14159265358979323846 / 180;
  const double pitch = entity.angles[0] * kDegree, yaw = entity.angles[1] * kDegree,
               roll = entity.angles[2] * kDegree;
  const double cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch),
               cr = std::cos(roll), sr = std::sin(roll);
  // Rz(yaw) * Ry(pitch) * Rx(roll), in the map's frame.
  double r[3][3] = {{cy * cp, cy * sp * sr - sy * cr, cy * sp * cr + sy * sr},
                    {sy * cp, sy * sp * sr + cy * cr, sy * sp * cr - cy * sr},
                    {-sp, cp * sr, cp * cr}};
  double o[3] = {entity.origin[0], entity.origin[1], entity.origin[2]};
  if (yUp) {
    // (x, y, z) -> (x, z, -y), applied on both sides of the turn.
    const int from[3] = {0, 2, 1};
    const double sign[3] = {1, 1, -1};
    double t[3][3];
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) t[i][j] = sign[i] * sign[j] * r[from[i]][from[j]];
    }
    std::memcpy(r, t, sizeof r);
    const double p[3] = {o[0], o[2], -o[1]};
    std::memcpy(o, p, sizeof o);
  }
  aiMatrix4x4 m;
  for (unsigned i = 0; i < 3; ++i) {
    for (unsigned j = 0; j < 3; ++j) m[i][j] = static_cast<ai_real>(r[i][j]);
    m[i][3] = static_cast<ai_real>(o[i]);
  }
  return m;
}

// Sets each node's extras in the written glTF (a .glb's JSON chunk or a
// .gltf's text): the nodes in the exporter's order, "" for none. The asset's
// extras say the file is ours, so that reading it back trusts its names.
void AddNodeExtras(const std::string& file, bool binary, const std::vector<std::string>& extras) {
  std::string bytes;
  {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::string json = bytes, rest;
  const auto u32 = [&](size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  if (binary) {
    if (bytes.size() < 20)
      throw Failure("cannot write " + Quoted(file) + ": the exporter's .glb is cut short");
    const std::uint32_t jsonLength = u32(12);
    json = bytes.substr(20, jsonLength);
    rest = bytes.substr(20 + jsonLength);
  }
  nlohmann::json document = nlohmann::json::parse(json, nullptr, false);
  if (document.is_discarded() || !document.contains("nodes")) {
    throw Failure("cannot write " + Quoted(file) + ": the exporter's JSON could not be read back");
  }
  nlohmann::json& nodes = document["nodes"];
  for (size_t i = 0; i < extras.size() && i < nodes.size(); ++i) {
    if (!extras[i].empty()) nodes[i]["extras"] = nlohmann::json::parse(extras[i]);
  }
  document["asset"]["extras"]["writtenBy"] = "tarnwick";
  // A .gltf stays laid out for reading, as the exporter lays it out.
  std::string text =
      document.dump(binary ? -1 : 4, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string out;
  if (binary) {
    while (text.size() % 4 != 0) text += ' ';
    const auto put = [&](std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    out += "glTF";
    put(2);
    put(static_cast<std::uint32_t>(12 + 8 + text.size() + rest.size()));
    put(static_cast<std::uint32_t>(text.size()));
    out += "JSON";
    out += text;
    out += rest;
  } else {
    out = text;
  }
  std::ofstream to(file, std::ios::binary | std::ios::trunc);
  to.write(out.data(), static_cast<std::streamsize>(out.size()));
  if (!to)
    throw Failure("cannot write " + Quoted(file) + ": " + std::generic_category().message(errno));
}

}  // namespace

void WriteSceneWithAssimp(const std::string& path, const char* assimpId, bool yUp,
                          const WrittenScene& written, const std::vector<std::string>& inputs) {
  auto scene = std::make_unique<aiScene>();
  StagedFiles staged;  // outlives the exporter's streams; removes what a failure leaves
  const bool binary = std::string_view(assimpId) == "glb2";
  const std::vector<std::string> images =
      GltfImageReferences(path, written, binary, *scene, staged, inputs);
  std::vector<std::unique_ptr<aiMaterial>> materials;
  for (size_t m = 0; m < written.materials.size(); ++m) {
    WrittenMaterial material = written.materials[m];
    material.texture = images[m];
    materials.push_back(MakeMaterial(material));
  }
  std::vector<std::unique_ptr<aiMesh>> meshes;
  // Faces share their corners; assimp's exporters that need one vertex per
  // corner make it so themselves.
  scene->mFlags = AI_SCENE_FLAGS_NON_VERBOSE_FORMAT;
  scene->mRootNode = new aiNode(fs::path(path).stem().string());
  std::map<const aiNode*, std::string> extrasOf;
  const auto objectNode = [&](const WrittenObject& object) {
    auto child = std::make_unique<aiNode>(object.name);
    child->mNumMeshes = static_cast<unsigned>(object.groups.size());
    child->mMeshes = new unsigned[object.groups.size()];
    for (size_t k = 0; k < object.groups.size(); ++k) {
      child->mMeshes[k] = static_cast<unsigned>(meshes.size());
      meshes.push_back(MakeMesh(object, object.groups[k], yUp));
    }
    if (!object.extras.empty()) extrasOf[child.get()] = object.extras;
    return child;
  };
  std::vector<std::unique_ptr<aiNode>> children;
  std::vector<std::vector<std::unique_ptr<aiNode>>> members(written.entities.size());
  for (const WrittenObject& object : written.objects) {
    if (object.entity >= 0 && size_t(object.entity) < members.size()) {
      members[size_t(object.entity)].push_back(objectNode(object));
    } else {
      children.push_back(objectNode(object));
    }
  }
  // Each entity a node holding its objects, its keys its extras; a point
  // entity a node placed where it stands.
  for (size_t e = 0; e < written.entities.size(); ++e) {
    const WrittenEntity& entity = written.entities[e];
    auto node = std::make_unique<aiNode>(entity.name);
    if (entity.point) node->mTransformation = EntityPlacement(entity, yUp);
    if (!members[e].empty()) {
      node->mNumChildren = static_cast<unsigned>(members[e].size());
      node->mChildren = Released(members[e]);
      for (unsigned c = 0; c < node->mNumChildren; ++c) node->mChildren[c]->mParent = node.get();
    }
    extrasOf[node.get()] = KeysAsJson(entity.keys);
    children.push_back(std::move(node));
  }
  scene->mRootNode->mNumChildren = static_cast<unsigned>(children.size());
  if (!children.empty()) {
    scene->mRootNode->mChildren = Released(children);
    for (unsigned c = 0; c < scene->mRootNode->mNumChildren; ++c) {
      scene->mRootNode->mChildren[c]->mParent = scene->mRootNode;
    }
  }
  // The exporter numbers the nodes each before its children.
  std::vector<const aiNode*> order;
  PreOrder(scene->mRootNode, order);
  std::vector<std::string> extras;
  for (const aiNode* node : order) {
    const auto found = extrasOf.find(node);
    extras.push_back(found != extrasOf.end() ? found->second : std::string());
  }

  scene->mNumMeshes = static_cast<unsigned>(meshes.size());
  if (!meshes.empty()) scene->mMeshes = Released(meshes);
  scene->mNumMaterials = static_cast<unsigned>(materials.size());
  scene->mMaterials = Released(materials);

  WriteError errors;
  Assimp::Exporter exporter;
  exporter.SetIOHandler(new CheckedFiles(errors, staged, inputs));  // the exporter owns it
  const bool exported = exporter.Export(scene.get(), assimpId, path) == AI_SUCCESS;
  const std::string assimpReason =
      exported ? "" : AssimpReason(exporter.GetErrorString(), "assimp gave no reason");
  exporter.SetIOHandler(nullptr);  // every stream is closed, and checked, by now
  if (!errors.refusedPath.empty()) throw OverInput(errors.refusedPath, errors.refusedInput);
  if (errors.error != 0) {
    // The companion file (.bin) may be the one that failed: name it.
    std::string message = "cannot write " + Quoted(errors.path) + ": " +
                          std::generic_category().message(errors.error);
    if (!exported) message += " (assimp: " + assimpReason + ")";
    throw Failure(message);
  }
  if (!exported) throw Failure("cannot write " + Quoted(path) + ": " + assimpReason);
  AddNodeExtras(*staged.StandIn(path), binary, extras);
  // The main file last: a reader never finds a .gltf whose .bin is not there yet.
  staged.Commit(path);
}

}  // namespace tarnwick

extern "C" const tarnwick::AssimpLibrary* TarnwickAssimpLibrary() {
  static const tarnwick::AssimpLibrary library = {tarnwick::AddMeshFileWithAssimp,
                                                  tarnwick::WriteSceneWithAssimp};
  return &library;
}
