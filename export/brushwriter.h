// Brush blocks of the .map file in both forms: one brush made of the planes
// gathered in BrushPlaneTable, and one thin prism brush per face.
#pragma once

#include "core.h"
#include "mapformat.h"

// Bounds of the texts that name a mesh's texture; longer texts are cut.
constexpr int TexturePathMax = 2047;
constexpr int ImagePartMax = 1023;
constexpr int TextureNameMax = 255;

// Writes entries 0 to count - 1 of BrushPlaneTable as one placeholder brush
// (a brush primitive one when FaceTextures asks for those).
void ExportTableAsBrush(MapFile* stream);
// The same for a mesh: a placeholder brush, or, when the host asked for
// ConvexBrushTextures, one that carries the mesh's texture name (scales 1
// and 1). With FaceTextures on, each plane carries the texture of the first
// face in it, aligned by that face's texture coordinates; a face that gives
// no alignment keeps the line it had without.
void ExportTableAsMeshBrush(MapFile* stream, cmesh* mesh);

// The name a mesh's face brushes carry: what follows the first "textures/" in
// the mesh's texture path (its material's first image, else its texture
// text), or "notexture". name holds TextureNameMax + 1 characters.
void MeshTextureName(cmesh* mesh, char* name);
