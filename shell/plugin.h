// The two plugin classes that the host finds through the entry points, their
// global objects, and the library-wide globals that export and import share.
#pragma once

#include <windows.h>

#include "core.h"

struct MapFile;

// Writes the scene as a Radiant .map brush file.
class cexpmapmodel : public cexportplugin {
 public:
  const char* Name() override;
  const char* Ext(int i) override;
  int NumExt() override;
  int Export(const char* path) override;

  void ExportMeshes(MapFile* stream);
  void ExportSkins(MapFile* stream);
  bool IsConvex(cmesh* mesh);
  bool IsConvex(cskin* skin);
  void ExportMeshAsFaces(MapFile* stream, cmesh* mesh);
  void ExportSkinAsFaces(MapFile* stream, cskin* skin);
};

// Reads the brushes of a Radiant .map file into the scene as meshes.
class cimpmapmodel : public cimportplugin {
 public:
  const char* Name() override;
  const char* Ext(int i) override;
  int NumExt() override;
  int Import(const char* path) override;
};

extern cexpmapmodel mapexp;
extern cimpmapmodel mapimp;

// The library's own instance handle, recorded by DllMain.
extern HINSTANCE ModuleHandle;

// The export's bounding box over all meshes and skins, and its centre.
extern cpoint3 SceneMin;
extern cpoint3 SceneMax;
extern cpoint3 SceneCentre;

// Number of the last brush written; -1 while none has been.
extern int BrushCounter;
// 1: ask the NOT CONVEX question; 0: the user silenced it for this export.
extern int ShowConvexWarnings;
// 1: a mesh written as one brush carries the mesh's texture name, as its face
// brushes would; 0 (from load): "notexture". Set by the host.
extern int ConvexBrushTextures;

// 1: the export measures the scene but leaves the meshes where they are;
// 0 (from load): it moves them to centre the scene. Set by the host.
extern int KeepPosition;

// 1: the host hands closed solids whose corners carry float noise (a map read
// into a mesh file and back): a face whose corners lie within
// SolidShellPlaneReach of a plane already gathered, and whose normal is
// within SolidShellNormalReach of its, is that plane, the largest such face
// giving its points; and a convex object of four planes is a brush.
// 0 (from load): planes are one only when their bits are, and an object of
// fewer than five is left out. Set by the host through LibSetSolidShells.
extern int SolidShells;
constexpr double SolidShellPlaneReach = 0.01;
constexpr double SolidShellNormalReach = 0.001;

// What a mesh's plane lines carry, as the host chose it through
// LibSetFaceTextures: off (from load), each face's texture aligned in the
// standard form, or every brush a brush primitive with each face's texture
// matrix.
constexpr int FaceTexturesOff = 0;
constexpr int FaceTexturesStandard = 1;
constexpr int FaceTexturesPrimitive = 2;
extern int FaceTextures;

// The faces of the last export by what their lines became, LibFaceTextureCount's
// kinds: an exact standard alignment, the nearest one, a brush primitive's
// matrix, or kept as without face textures (no coordinates, or ones that give
// no mapping).
constexpr int FaceTextureExact = 0;
constexpr int FaceTextureNearest = 1;
constexpr int FaceTexturePrimitive = 2;
constexpr int FaceTextureKept = 3;
constexpr int FaceTextureKinds = 4;
extern int FaceTextureCounts[FaceTextureKinds];

// The importer's texture mapping mode (core.h's TextureMapping codes), as the
// host chose it through LibSetTextureMapping; TextureMappingOff from load.
extern int TextureMapping;

// Meshes built by the importer, waiting for the commit at the end of an import.
extern Array<cmesh*> ImportedMeshList;

extern "C" {
int LibNumberClasses();
void* LibClassDesc(int i);
int LibType(int i);
int LibVersion();
// Sets the game's folder, below which the shader scripts and images are
// looked for, in place of the usual "c:/games/mohaa/main/"; a missing trailing
// slash is added. 0, and nothing changed, when the folder's path is empty or
// does not fit 259 characters.
int LibSetGameDirectory(const char* directory);
// Asks (1) that a mesh written as one brush take its texture name by the rule
// of the face brushes, or (0) for the placeholder name again; 0, and nothing
// changed, for any other value. Holds for every export until changed.
int LibSetConvexBrushTextures(int on);
// Asks (1) that exports leave the meshes where they are, or (0) that they
// centre the scene again; 0, and nothing changed, for any other value.
int LibSetKeepPosition(int on);
// Sets what the meshes' plane lines carry for the exports that follow:
// FaceTexturesOff, Standard or Primitive; 0, and nothing changed, for any
// other mode.
int LibSetFaceTextures(int mode);
int LibSetSolidShells(int on);
// How many faces of the last export became kind (FaceTextureExact, Nearest,
// Primitive or Kept); -1 for any other kind.
int LibFaceTextureCount(int kind);
// Switches the importer's texture mapping to mode (TextureMappingOff, On or
// NoImages) for the imports that follow; 0, and nothing changed, for any
// other mode.
int LibSetTextureMapping(int mode);
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
}
