// Loading the plugin library as the host modeller does (LoadLibrary, which runs
// DllMain) and reaching its classes through the four exported functions and
// the plugin objects' virtual operations only.
#pragma once

#include <string>
#include <vector>

#include "core.h"
#include "windows.h"

namespace tarnwick {

// libTarnwick.so (Tarnwick.dll on Windows) in the folder of the running program.
std::string DefaultPluginPath();

// What the library says about one of its classes.
struct PluginClass {
  int index = 0;
  int type = 0;  // LibType: PluginTypeImporter or PluginTypeExporter
  std::string name;
  std::vector<std::string> extensions;
};

// "importer", "exporter" or "unknown".
const char* PluginTypeWord(int type);

class PluginLibrary {
 public:
  // Loads the library; throws a CommandError naming it when that fails or
  // when it lacks one of the entry points.
  explicit PluginLibrary(std::string path);
  ~PluginLibrary();  // frees the library, which runs DllMain again
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  const std::string& Path() const { return path_; }
  int Version() const;
  std::vector<PluginClass> Classes() const;

  // The first class of that type; throws a CommandError when there is none.
  cexportplugin& Exporter() const;
  cimportplugin& Importer() const;

  // LibSetGameDirectory: the folder the importer reads shader scripts and
  // images from. The plugin's answer: 0 when it refused the folder. Looked up
  // only when asked for, so that a library without it can still export;
  // throws a CommandError when the library lacks it.
  int SetGameDirectory(const std::string& folder) const;
  // LibSetTextureMapping: how the importer maps faces (TextureMappingOff, On
  // or NoImages). Looked up only when asked for; throws a CommandError when
  // the library lacks it or refuses the mode.
  void SetTextureMapping(int mode) const;
  // LibSetConvexBrushTextures: whether a mesh written as one brush carries
  // its texture. Asking for it throws a CommandError when the library lacks
  // it; turning it off where there is none changes nothing.
  void SetConvexBrushTextures(bool on) const;
  // LibSetKeepPosition: whether the export leaves the meshes where they are
  // rather than centring the scene. Asking for it throws a CommandError when
  // the library lacks it; turning it off where there is none changes nothing.
  void SetKeepPosition(bool on) const;
  // LibSetFaceTextures: what the meshes' plane lines carry (0 off, 1 each
  // face's texture in the standard alignment, 2 brush primitives). A mode
  // other than 0 throws a CommandError when the library lacks it, and any
  // mode the library refuses does; 0 where there is none changes nothing.
  void SetFaceTextures(int mode) const;
  // LibSetSolidShells: whether the meshes are solids whose corners carry
  // float noise, their faces taken for a plane they are near and four planes
  // enough for a brush. Turning it off where there is none changes nothing;
  // HasSolidShells says whether there is.
  void SetSolidShells(bool on) const;
  bool HasSolidShells() const;
  // LibFaceTextureCount: the faces of the last export that became kind (0
  // exact standard alignment, 1 nearest, 2 brush primitive, 3 kept as
  // without face textures); -1 for a kind the library does not know. A
  // library without it wrote no face textures: 0.
  int FaceTextureCount(int kind) const;

 private:
  void* FirstOfType(int type, const char* word) const;

  std::string path_;
  HMODULE module_ = nullptr;
  int (*numberClasses_)() = nullptr;
  void* (*classDesc_)(int) = nullptr;
  int (*type_)(int) = nullptr;
  int (*version_)() = nullptr;
};

}  // namespace tarnwick
