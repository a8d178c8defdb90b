// Writing brushes: the numbering shared by all forms, the one-brush form and
// the face prisms of meshes and skins.
#include "brushwriter.h"

#include <cstdio>
#include <cstring>

#include "convex.h"
#include "plugin.h"
#include "text.h"

namespace {

void BeginBrush(MapFile* stream) {
  ++BrushCounter;
  MapWriteBrushMarker(stream, BrushCounter);
  MapWriteText(stream, "{\n");
}

void EndBrush(MapFile* stream) { MapWriteText(stream, "}\n"); }

// Fills entries 0 to 4 of the table with the prism on face V0, V1, V2: the face,
// its copy moved along the face normal with the points reversed, and the three
// sides. Read back (outward normal along (P2 - P1) x (P2 - P3)) all five face
// out of the prism when N points along (V1 - V0) x (V2 - V0).
void FillFacePrism(const cpoint3& v0, const cpoint3& v1, const cpoint3& v2) {
  BrushPlaneTable.count = 0;
  MakeBrushPlane(&BrushPlaneTable.planes[0], v0, v1, v2);
  cpoint3 offset = BrushPlaneTable.planes[0].N * 2.0f;
  cpoint3 w0 = v0 + offset;
  cpoint3 w1 = v1 + offset;
  cpoint3 w2 = v2 + offset;
  MakeBrushPlane(&BrushPlaneTable.planes[1], w0, w2, w1);
  MakeBrushPlane(&BrushPlaneTable.planes[2], v0, w0, w1);
  MakeBrushPlane(&BrushPlaneTable.planes[3], v1, w1, w2);
  MakeBrushPlane(&BrushPlaneTable.planes[4], v2, w2, w0);
  BrushPlaneTable.count = 5;
}

void WritePlaceholderBrush(MapFile* stream) {
  BeginBrush(stream);
  for (int t = 0; t < BrushPlaneTable.count; ++t) {
    const BrushPlane& p = BrushPlaneTable.planes[t];
    MapWritePlaceholderPlane(stream, p.a, p.b, p.c);
  }
  EndBrush(stream);
}

}  // namespace

void ExportTableAsBrush(MapFile* stream) { WritePlaceholderBrush(stream); }

void ExportTableAsMeshBrush(MapFile* stream, cmesh* mesh) {
  if (ConvexBrushTextures == 0) {
    WritePlaceholderBrush(stream);
    return;
  }
  char texture[TextureNameMax + 1];
  MeshTextureName(mesh, texture);
  BeginBrush(stream);
  for (int t = 0; t < BrushPlaneTable.count; ++t) {
    const BrushPlane& p = BrushPlaneTable.planes[t];
    MapWriteUnscaledPlane(stream, p.a, p.b, p.c, texture);
  }
  EndBrush(stream);
}

void MeshTextureName(cmesh* mesh, char* name) {
  char path[TexturePathMax + 1];
  CopyText(path, sizeof path, mesh->GetTextureText());

  cmaterial* material = mesh->GetMaterial();
  if (material != nullptr && material->NumImages() > 0 && material->IsValidImage(0) != 0) {
    cimage* image = material->GetImage(0);
    if (image != nullptr) {
      char folder[ImagePartMax + 1];
      char file[ImagePartMax + 1];
      image->GetPath(folder, static_cast<int>(sizeof folder));
      image->GetName(file, static_cast<int>(sizeof file));
      std::snprintf(path, sizeof path, "%s/%s", folder, file);
    }
  }

  // The game finds textures below its "textures/" folder, and a map names
  // them relative to it.
  const char* found = std::strstr(path, "textures/");
  CopyText(name, TextureNameMax + 1,
           found != nullptr ? found + std::strlen("textures/") : "notexture");
}

void cexpmapmodel::ExportMeshAsFaces(MapFile* stream, cmesh* mesh) {
  char texture[TextureNameMax + 1];
  MeshTextureName(mesh, texture);

  int faces = mesh->numFaces;
  for (int f = 0; f < faces; ++f) {
    cface face = mesh->GetFace(f);
    cpoint3 v0 = mesh->GetVertPoint(face.v[0]);
    cpoint3 v1 = mesh->GetVertPoint(face.v[1]);
    cpoint3 v2 = mesh->GetVertPoint(face.v[2]);
    cpoint3 t0 = mesh->GetTVert(face.v[0]);
    cpoint3 t1 = mesh->GetTVert(face.v[1]);
    cpoint3 t2 = mesh->GetTVert(face.v[2]);
    float scaleX = t1.x - t0.x;
    float scaleY = t2.y - t1.y;

    FillFacePrism(v0, v1, v2);
    BeginBrush(stream);
    for (int t = 0; t < BrushPlaneTable.count; ++t) {
      const BrushPlane& p = BrushPlaneTable.planes[t];
      MapWriteTexturedPlane(stream, p.a, p.b, p.c, texture, scaleX, scaleY);
    }
    EndBrush(stream);
  }
}

void cexpmapmodel::ExportSkinAsFaces(MapFile* stream, cskin* skin) {
  int faces = skin->numFaces;
  for (int f = 0; f < faces; ++f) {
    cpoint3 v[3];
    FaceCorners(skin, f, v);
    FillFacePrism(v[0], v[1], v[2]);
    WritePlaceholderBrush(stream);
  }
}
