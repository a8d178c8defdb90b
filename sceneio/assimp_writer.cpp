// Writing the scene through assimp's exporter, for glTF: the file's scene built
// from what WriteSceneFile gathered, and every file the exporter writes
// staged and checked. Part of the assimp library; see assimp_library.h.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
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

#include "assimp_library.h"
#include "command_error.h"
#include "staged_files.h"
#include "written_scene.h"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

aiVector3D Place(const cpoint3& p, bool yUp) {
  const cpoint3 placed = Placed(p, yUp);
  return {placed.x, placed.y, placed.z};
}

std::unique_ptr<aiMesh> MakeMesh(const WrittenObject& object, bool yUp) {
  const NodeGeometry& g = object.geometry;
  auto mesh = std::make_unique<aiMesh>();
  mesh->mName = aiString(object.name);
  mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
  mesh->mMaterialIndex = object.material;
  const auto verts = static_cast<unsigned>(g.numVerts);
  mesh->mNumVertices = verts;
  mesh->mVertices = new aiVector3D[verts];
  if (g.HasNormals()) mesh->mNormals = new aiVector3D[verts];
  for (int v = 0; v < g.numVerts; ++v) {
    const auto at = static_cast<unsigned>(v);
    mesh->mVertices[at] = Place(g.Vert(v), yUp);
    // The host's vertex normals point out of the solid, as the files' do; the
    // turn to +Y up turns them with the points.
    if (g.HasNormals()) mesh->mNormals[at] = Place(g.Normal(v), yUp);
  }
  mesh->mNumFaces = static_cast<unsigned>(g.numFaces);
  mesh->mFaces = new aiFace[mesh->mNumFaces];
  for (int f = 0; f < g.numFaces; ++f) {
    aiFace& out = mesh->mFaces[static_cast<unsigned>(f)];
    out.mNumIndices = 3;
    out.mIndices = new unsigned[3];
    unsigned corners[3];
    FileCorners(g.Face(f), corners);
    std::copy(std::begin(corners), std::end(corners), out.mIndices);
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

std::string AssimpReason(const char* message) {
  std::string reason = message != nullptr ? message : "";
  while (!reason.empty() && std::isspace(static_cast<unsigned char>(reason.back()))) {
    reason.pop_back();
  }
  return reason.empty() ? "assimp gave no reason" : reason;
}

}  // namespace

void WriteSceneWithAssimp(const std::string& path, const char* assimpId, bool yUp,
                          const WrittenScene& written, const std::vector<std::string>& inputs) {
  std::vector<std::unique_ptr<aiMaterial>> materials;
  for (const WrittenMaterial& material : written.materials) {
    materials.push_back(MakeMaterial(material));
  }
  std::vector<std::unique_ptr<aiMesh>> meshes;
  std::vector<std::unique_ptr<aiNode>> children;
  for (const WrittenObject& object : written.objects) {
    auto child = std::make_unique<aiNode>(object.name);
    child->mNumMeshes = 1;
    child->mMeshes = new unsigned[1]{static_cast<unsigned>(meshes.size())};
    children.push_back(std::move(child));
    meshes.push_back(MakeMesh(object, yUp));
  }

  auto scene = std::make_unique<aiScene>();
  // Faces share their corners; assimp's exporters that need one vertex per
  // corner make it so themselves.
  scene->mFlags = AI_SCENE_FLAGS_NON_VERBOSE_FORMAT;
  scene->mRootNode = new aiNode(fs::path(path).stem().string());
  scene->mRootNode->mNumChildren = static_cast<unsigned>(children.size());
  if (!children.empty()) {
    scene->mRootNode->mChildren = Released(children);
    for (unsigned c = 0; c < scene->mRootNode->mNumChildren; ++c) {
      scene->mRootNode->mChildren[c]->mParent = scene->mRootNode;
    }
  }
  scene->mNumMeshes = static_cast<unsigned>(meshes.size());
  if (!meshes.empty()) scene->mMeshes = Released(meshes);
  scene->mNumMaterials = static_cast<unsigned>(materials.size());
  scene->mMaterials = Released(materials);

  WriteError errors;
  StagedFiles staged;  // outlives the exporter's streams; removes what a failure leaves
  Assimp::Exporter exporter;
  exporter.SetIOHandler(new CheckedFiles(errors, staged, inputs));  // the exporter owns it
  const bool exported = exporter.Export(scene.get(), assimpId, path) == AI_SUCCESS;
  const std::string assimpReason = exported ? "" : AssimpReason(exporter.GetErrorString());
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
  // The main file last: a reader never finds a .gltf whose .bin is not there yet.
  staged.Commit(path);
}

}  // namespace tarnwick

extern "C" const tarnwick::AssimpLibrary* TarnwickAssimpLibrary() {
  static const tarnwick::AssimpLibrary library = {tarnwick::AddMeshFileWithAssimp,
                                                  tarnwick::WriteSceneWithAssimp};
  return &library;
}
