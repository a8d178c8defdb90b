// Brush blocks of the .map file in both forms: one brush made of the planes
// gathered in BrushPlaneTable, and one thin prism brush per face.
#pragma once

#include "core.h"
#include "mapformat.h"

// Bounds of the texts that name a mesh's texture; longer texts are cut.
constexpr int TexturePathMax = 2047;
constexpr int ImagePartMax = 1023;
constexpr int TextureNameMax = 255;

// Writes entries 0 to count - 1 of BrushPlaneTable as one placeholder brush.
void ExportTableAsBrush(MapFile* stream);

// The name a mesh's face brushes carry: what follows the first "textures/" in
// the mesh's texture path (its material's first image, else its texture
// text), or "notexture". name holds TextureNameMax + 1 characters.
void MeshTextureName(cmesh* mesh, char* name);
