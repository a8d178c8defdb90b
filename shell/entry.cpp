// The library's entry points, its two plugin objects and the globals that
// export and import work with. The globals that need constructing are defined
// here, in one file, so that they come to life at load in a fixed order:
// BrushPlaneTable, the export bounds, mapimp, mapexp, ImportedMeshList.
#include "plugin.h"

#include <cstring>

#include "convex.h"
#include "shaders.h"

HINSTANCE ModuleHandle = nullptr;

BrushPlaneTableType BrushPlaneTable;
cpoint3 SceneMin;
cpoint3 SceneMax;
cpoint3 SceneCentre;

cimpmapmodel mapimp;
cexpmapmodel mapexp;

Array<cmesh*> ImportedMeshList;

namespace {
// At unload the list's storage, if any, goes back to the host; its meshes
// were the scene's or the host's to release.
struct ImportedMeshListRelease {
  ~ImportedMeshListRelease() { ImportedMeshList.Free(); }
} ImportedMeshListAtUnload;
}  // namespace

int BrushCounter = -1;
int ShowConvexWarnings = 1;
int ConvexBrushTextures = 0;
int KeepPosition = 0;
int FaceTextures = FaceTexturesOff;
int SolidShells = 0;
int FaceTextureCounts[FaceTextureKinds] = {0, 0, 0, 0};

int TextureMapping = TextureMappingOff;

ShaderTableType ShaderTable;
char GameBasePath[ShaderTextSize] = "c:/games/mohaa/main/";

extern "C" {

int LibNumberClasses() { return 2; }

void* LibClassDesc(int i) {
  // The host receives each object as its plugin interface.
  if (i == 0) return static_cast<cimportplugin*>(&mapimp);
  if (i == 1) return static_cast<cexportplugin*>(&mapexp);
  return nullptr;
}

int LibType(int i) {
  if (i == 0) return PluginTypeImporter;
  if (i == 1) return PluginTypeExporter;
  return -1;
}

int LibVersion() { return 1350; }

int LibSetGameDirectory(const char* directory) {
  // A host without the game at its usual place names its folder. Every path
  // built from it expects the trailing slash; a folder whose name does not fit
  // is refused rather than cut into another folder's name.
  if (directory == nullptr || directory[0] == '\0') return 0;
  size_t length = std::strlen(directory);
  bool slash = directory[length - 1] == '/' || directory[length - 1] == '\\';
  if (length + (slash ? 0 : 1) > sizeof GameBasePath - 1) return 0;
  std::memcpy(GameBasePath, directory, length);
  if (!slash) GameBasePath[length++] = '/';
  GameBasePath[length] = '\0';
  return 1;
}

int LibSetConvexBrushTextures(int on) {
  // Hosts that cut meshes into convex pieces want the pieces textured; the
  // placeholder stays the default so that other hosts get the brushes they
  // always had.
  if (on != 0 && on != 1) return 0;
  ConvexBrushTextures = on;
  return 1;
}

int LibSetKeepPosition(int on) {
  // A host that places the map itself wants the meshes' own coordinates;
  // others get the centred scene they always had.
  if (on != 0 && on != 1) return 0;
  KeepPosition = on;
  return 1;
}

int LibSetFaceTextures(int mode) {
  if (mode != FaceTexturesOff && mode != FaceTexturesStandard && mode != FaceTexturesPrimitive)
    return 0;
  FaceTextures = mode;
  return 1;
}

int LibSetSolidShells(int on) {
  // Hosts that hand solids read back from a map want their faces' float
  // noise taken for the planes it came from; other hosts' meshes are their
  // own.
  if (on != 0 && on != 1) return 0;
  SolidShells = on;
  return 1;
}

int LibFaceTextureCount(int kind) {
  if (kind < 0 || kind >= FaceTextureKinds) return -1;
  return FaceTextureCounts[kind];
}

int LibSetTextureMapping(int mode) {
  // Hosts that know nothing of it never call it, and get faces as they were.
  if (mode != TextureMappingOff && mode != TextureMappingOn && mode != TextureMappingNoImages)
    return 0;
  TextureMapping = mode;
  return 1;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reason;
  (void)reserved;
  ModuleHandle = instance;
  return TRUE;
}

}  // extern "C"

const char* cexpmapmodel::Name() { return "Radiant .map V1.1b"; }
const char* cexpmapmodel::Ext(int) { return "map"; }
int cexpmapmodel::NumExt() { return 1; }

const char* cimpmapmodel::Name() { return "Radiant .map V2.0b"; }
const char* cimpmapmodel::Ext(int) { return "map"; }
int cimpmapmodel::NumExt() { return 1; }
