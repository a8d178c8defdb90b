// Loading the assimp library beside the program on first use; see
// assimp_library.h.
#include "assimp_library.h"

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "command_error.h"

namespace tarnwick {

namespace {

std::string LibraryPath() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return kAssimpLibraryFile;  // then the loader searches its usual places
  return (program.parent_path() / kAssimpLibraryFile).string();
}

const AssimpLibrary* Load() {
  const std::string path = LibraryPath();
  // Never closed: exceptions and static data of the library live until the end.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* said = dlerror();
    std::string why = said != nullptr ? said : "";
    // dlerror names the file first; the message names it once.
    if (why.starts_with(path + ": ")) why.erase(0, path.size() + 2);
    throw Failure("cannot load the assimp library " + Quoted(path) + ": " +
                  (why.empty() ? "no reason given" : why));
  }
  using Entry = const AssimpLibrary* (*)();
  const auto entry = reinterpret_cast<Entry>(dlsym(handle, "TarnwickAssimpLibrary"));
  if (entry == nullptr) {
    throw Failure("cannot load the assimp library " + Quoted(path) +
                  ": it has no TarnwickAssimpLibrary");
  }
  return entry();
}

}  // namespace

const AssimpLibrary& TheAssimpLibrary() {
  static const AssimpLibrary* const library = Load();  // tried again after a failure
  return *library;
}

MeshFileReport AddMeshFileToScene(const std::string& path, const MeshReadOptions& options) {
  return TheAssimpLibrary().addMeshFile(path, options);
}

}  // namespace tarnwick
