// Writing brushes: the numbering shared by all forms, the one-brush form and
// the face prisms of meshes and skins, in the standard form or as brush
// primitives, and the texture each face's coordinates give its plane lines
// when the host asks for face textures.
#include "brushwriter.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "alignment.h"
#include "convex.h"
#include "plugin.h"
#include "texmap.h"
#include "text.h"

namespace {

bool PrimitiveBrushes() { return FaceTextures == FaceTexturesPrimitive; }

// A map holds brushes of one form only: with brush primitives asked for,
// every brush is a brushDef block, skins' and kept faces' too.
void BeginBrush(MapFile* stream) {
  ++BrushCounter;
  MapWriteBrushMarker(stream, BrushCounter);
  MapWriteText(stream, PrimitiveBrushes() ? "{\nbrushDef\n{\n" : "{\n");
}

void EndBrush(MapFile* stream) { MapWriteText(stream, PrimitiveBrushes() ? "}\n}\n" : "}\n"); }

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

// The placeholder's "1 1" as a brush primitive: one texel per unit of the
// plane's axes on the 64-texel image that a texture without one counts as.
const float PlaceholderMatrix[2][3] = {{1.0f / DefaultTextureSize, 0, 0},
                                       {0, 1.0f / DefaultTextureSize, 0}};

void WritePlaceholderBrush(MapFile* stream) {
  BeginBrush(stream);
  for (int t = 0; t < BrushPlaneTable.count; ++t) {
    const BrushPlane& p = BrushPlaneTable.planes[t];
    if (PrimitiveBrushes()) {
      MapWritePrimitivePlane(stream, p.a, p.b, p.c, PlaceholderMatrix, "notexture");
    } else {
      MapWritePlaceholderPlane(stream, p.a, p.b, p.c);
    }
  }
  EndBrush(stream);
}

// What a plane line said before face textures, for the faces they leave as
// they were: a texture name and the scales, the face brushes' or 1 and 1.
struct KeptLine {
  const char* texture;
  int scaled;
  float scale[2];
  int width, height;  // the texture's image, for a brush primitive's matrix
};

// The kept line's scales in a brush primitive's matrix, along the plane's
// own axes. A scale of 0 counts as 1, as the readers count it, and so does
// one that no finite entry holds.
float KeptEntry(float scale, int size) {
  const double entry = 1.0 / (static_cast<double>(scale) * size);
  if (scale == 0 || !std::isfinite(scale) || !std::isfinite(static_cast<float>(entry)))
    return 1.0f / static_cast<float>(size);
  return static_cast<float>(entry);
}

void WriteKeptLine(MapFile* stream, const BrushPlane& p, const KeptLine& kept) {
  if (PrimitiveBrushes()) {
    const float scaleS = kept.scaled ? kept.scale[0] : 1.0f;
    const float scaleT = kept.scaled ? kept.scale[1] : 1.0f;
    const float matrix[2][3] = {{KeptEntry(scaleS, kept.width), 0, 0},
                                {0, KeptEntry(scaleT, kept.height), 0}};
    MapWritePrimitivePlane(stream, p.a, p.b, p.c, matrix, kept.texture);
  } else if (kept.scaled) {
    MapWriteTexturedPlane(stream, p.a, p.b, p.c, kept.texture, kept.scale[0], kept.scale[1]);
  } else {
    MapWriteUnscaledPlane(stream, p.a, p.b, p.c, kept.texture);
  }
}

cimage* FirstValidImage(cmaterial* material) {
  const int images = material->NumImages();
  for (int i = 0; i < images; ++i) {
    if (material->IsValidImage(i) == 0) continue;
    if (cimage* image = material->GetImage(i)) return image;
  }
  return nullptr;
}

// The image the mesh's texture name is taken from, as MeshTextureName takes it.
cimage* MeshImage(cmesh* mesh) {
  cmaterial* material = mesh->GetMaterial();
  if (material == nullptr || material->NumImages() <= 0 || material->IsValidImage(0) == 0)
    return nullptr;
  return material->GetImage(0);
}

void ImageSize(cimage* image, int& width, int& height) {
  width = DefaultTextureSize;
  height = DefaultTextureSize;
  if (image != nullptr && image->Width() > 0 && image->Height() > 0) {
    width = image->Width();
    height = image->Height();
  }
}

// The image's folder and file name, "FOLDER/NAME", cut to size - 1.
void ImagePath(cimage* image, char* path, size_t size) {
  char folder[ImagePartMax + 1];
  char file[ImagePartMax + 1];
  image->GetPath(folder, static_cast<int>(sizeof folder));
  image->GetName(file, static_cast<int>(sizeof file));
  std::snprintf(path, size, "%s/%s", folder, file);
}

// The game finds textures below its "textures/" folder, and a map names them
// relative to it: what follows the first "textures/" in path, or null.
const char* BelowTexturesFolder(const char* path) {
  const char* found = std::strstr(path, "textures/");
  return found != nullptr ? found + std::strlen("textures/") : nullptr;
}

// A texture name is one word to the editor and the map compiler, which end
// it at a blank and read quotes and parentheses as tokens of their own.
void MakeOneWord(char* name) {
  for (char* c = name; *c != '\0'; ++c) {
    if (static_cast<unsigned char>(*c) <= ' ' || *c == '"' || *c == '(' || *c == ')') *c = '_';
  }
  if (name[0] == '\0') CopyText(name, TextureNameMax + 1, "notexture");
}

// What one mesh face gives the plane lines that carry its texture.
struct FaceTexture {
  int aligned;  // 1: map holds the face's mapping; 0: its lines are kept
  char name[TextureNameMax + 1];
  int width, height;
  TexelMap map;
};

void FaceTextureOf(cmesh* mesh, int f, FaceTexture& out) {
  const cface face = mesh->GetFace(f);
  cmaterial* material = mesh->GetMaterialSlot(face.material);
  if (material == nullptr) material = mesh->GetMaterial();
  cimage* image = material != nullptr ? FirstValidImage(material) : nullptr;

  if (material == nullptr) {
    MeshTextureName(mesh, out.name);
  } else {
    // The import names its materials after the map's textures.
    const char* below = nullptr;
    char path[TexturePathMax + 1];
    if (image != nullptr) {
      ImagePath(image, path, sizeof path);
      below = BelowTexturesFolder(path);
    }
    CopyText(out.name, sizeof out.name, below != nullptr ? below : material->GetName());
  }
  MakeOneWord(out.name);
  ImageSize(image, out.width, out.height);

  out.aligned = 0;
  double corners[3][3], texels[3][2];
  for (int k = 0; k < 3; ++k) {
    if (face.v[k] < 0 || face.v[k] >= mesh->numVerts) return;
    if (face.tv[k] < 0 || face.tv[k] >= mesh->numVerts) return;
    const cpoint3 p = mesh->GetVertPoint(face.v[k]);
    const cpoint3 t = mesh->GetTVert(face.tv[k]);
    corners[k][0] = p.x;
    corners[k][1] = p.y;
    corners[k][2] = p.z;
    // The inverse of the import's (u, 1 - v), with t growing down the image.
    texels[k][0] = static_cast<double>(t.x) * out.width;
    texels[k][1] = (1.0 - static_cast<double>(t.y)) * out.height;
  }
  out.aligned = MakeTexelMap(corners, texels, out.map) ? 1 : 0;
}

void ToDoubles(const cpoint3& p, double out[3]) {
  out[0] = p.x;
  out[1] = p.y;
  out[2] = p.z;
}

// A plane that a face's mapping aligns; a prism's side also names the face's
// edge it stands on and the face normal, along which the mapping holds still.
struct AlignedPlane {
  const BrushPlane* plane;
  int side;
  cpoint3 edge[2];
  cpoint3 across;
};

// Whether the importer's own projection of the line as written puts its
// points within AlignmentTexelTolerance of the texels wanted there, whole
// images aside.
bool ReproducesTexels(const StandardAlignment& alignment, const double normal[3],
                      const cpoint3 written[3], const double texels[3][2], int width, int height) {
  TextureProjection projection;
  std::memset(&projection, 0, sizeof projection);
  projection.offset[0] = alignment.offset[0];
  projection.offset[1] = alignment.offset[1];
  projection.rotation = alignment.rotation;
  projection.scale[0] = alignment.scale[0];
  projection.scale[1] = alignment.scale[1];
  FaceTextureAxes axes;
  PrepareTextureAxes(projection, normal, width, height, axes);
  for (int k = 0; k < 3; ++k) {
    const TexturePoint t = ProjectOnAxes(projection, axes, written[k]);
    if (std::fabs(TexelDifference(t.u * width, texels[k][0], width)) > AlignmentTexelTolerance ||
        std::fabs(TexelDifference(t.v * height, texels[k][1], height)) > AlignmentTexelTolerance)
      return false;
  }
  return true;
}

// Writes the plane's line with the face's texture, aligned by its mapping,
// and returns what it became (FaceTextureExact, Nearest or Primitive); -1,
// and nothing written, when the plane as written gives no alignment. The
// axes are those a reader derives from the points as written, rounded to
// "%f": a face at 45 degrees must choose the same ones on reading.
int WriteAlignedLine(MapFile* stream, const AlignedPlane& target, const FaceTexture& texture) {
  const BrushPlane& p = *target.plane;
  const cpoint3 written[3] = {WrittenPoint(p.a), WrittenPoint(p.b), WrittenPoint(p.c)};
  double normal[3];
  TextureNormal(written, normal);
  double points[3][3], texels[3][2];
  for (int k = 0; k < 3; ++k) {
    ToDoubles(written[k], points[k]);
    MapTexel(texture.map, points[k], texels[k]);
  }
  TextureProjection projection;
  std::memset(&projection, 0, sizeof projection);
  FaceTextureAxes axes;
  if (PrimitiveBrushes()) {
    projection.primitive = 1;
    PrepareTextureAxes(projection, normal, texture.width, texture.height, axes);
    float matrix[2][3];
    if (!PrimitiveMatrix(axes.s, axes.t, points, texels, texture.width, texture.height, matrix))
      return -1;
    MapWritePrimitivePlane(stream, p.a, p.b, p.c, matrix, texture.name);
    return FaceTexturePrimitive;
  }

  // Unturned and unscaled, the axes the projection picks for the normal.
  PrepareTextureAxes(projection, normal, texture.width, texture.height, axes);
  StandardAlignment alignment;
  bool solved;
  if (target.side != 0) {
    double edge[2][3], edgeTexels[2][2], across[3];
    for (int k = 0; k < 2; ++k) {
      ToDoubles(WrittenPoint(target.edge[k]), edge[k]);
      MapTexel(texture.map, edge[k], edgeTexels[k]);
    }
    ToDoubles(target.across, across);
    solved = AlignOnSide(axes.s, axes.t, edge, edgeTexels, across, texture.width, texture.height,
                         alignment);
  } else {
    solved =
        AlignOnPoints(axes.s, axes.t, points, texels, texture.width, texture.height, alignment);
  }
  if (!solved) return -1;
  MapWriteAlignedPlane(stream, p.a, p.b, p.c, texture.name, alignment.offset, alignment.rotation,
                       alignment.scale);
  return ReproducesTexels(alignment, normal, written, texels, texture.width, texture.height)
             ? FaceTextureExact
             : FaceTextureNearest;
}

}  // namespace

void ExportTableAsBrush(MapFile* stream) { WritePlaceholderBrush(stream); }

void ExportTableAsMeshBrush(MapFile* stream, cmesh* mesh) {
  if (FaceTextures == FaceTexturesOff && ConvexBrushTextures == 0) {
    WritePlaceholderBrush(stream);
    return;
  }
  char texture[TextureNameMax + 1];
  KeptLine kept = {"notexture", 0, {1, 1}, DefaultTextureSize, DefaultTextureSize};
  if (ConvexBrushTextures != 0) {
    MeshTextureName(mesh, texture);
    kept.texture = texture;
    ImageSize(MeshImage(mesh), kept.width, kept.height);
  }
  BeginBrush(stream);
  for (int t = 0; t < BrushPlaneTable.count; ++t) {
    const BrushPlane& p = BrushPlaneTable.planes[t];
    if (FaceTextures == FaceTexturesOff) {
      MapWriteUnscaledPlane(stream, p.a, p.b, p.c, texture);
      continue;
    }
    // The plane carries the texture of the first face in it.
    int kind = -1;
    if (p.face >= 0) {
      FaceTexture face;
      FaceTextureOf(mesh, p.face, face);
      const AlignedPlane target = {&p, 0, {}, {}};
      if (face.aligned != 0) kind = WriteAlignedLine(stream, target, face);
    }
    if (kind < 0) {
      WriteKeptLine(stream, p, kept);
      kind = FaceTextureKept;
    }
    ++FaceTextureCounts[kind];
  }
  EndBrush(stream);
}

void MeshTextureName(cmesh* mesh, char* name) {
  char path[TexturePathMax + 1];
  CopyText(path, sizeof path, mesh->GetTextureText());
  if (cimage* image = MeshImage(mesh)) ImagePath(image, path, sizeof path);
  const char* below = BelowTexturesFolder(path);
  CopyText(name, TextureNameMax + 1, below != nullptr ? below : "notexture");
}

void cexpmapmodel::ExportMeshAsFaces(MapFile* stream, cmesh* mesh) {
  char texture[TextureNameMax + 1];
  MeshTextureName(mesh, texture);
  KeptLine kept = {texture, 1, {1, 1}, DefaultTextureSize, DefaultTextureSize};
  if (FaceTextures != FaceTexturesOff) ImageSize(MeshImage(mesh), kept.width, kept.height);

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
    if (FaceTextures == FaceTexturesOff) {
      for (int t = 0; t < BrushPlaneTable.count; ++t) {
        const BrushPlane& p = BrushPlaneTable.planes[t];
        MapWriteTexturedPlane(stream, p.a, p.b, p.c, texture, scaleX, scaleY);
      }
      EndBrush(stream);
      continue;
    }

    // The face's own plane first: a face it gives no alignment keeps its
    // whole prism as it was.
    kept.scale[0] = scaleX;
    kept.scale[1] = scaleY;
    FaceTexture mapped;
    FaceTextureOf(mesh, f, mapped);
    const cpoint3 across = BrushPlaneTable.planes[0].N;
    const cpoint3 corner[3] = {v0, v1, v2};
    int kind = -1;
    for (int t = 0; t < BrushPlaneTable.count; ++t) {
      const BrushPlane& p = BrushPlaneTable.planes[t];
      int line = -1;
      if (mapped.aligned != 0 && (t == 0 || kind >= 0)) {
        // Planes 2 to 4 stand on the edges V0 V1, V1 V2 and V2 V0.
        const int side = t >= 2 ? 1 : 0;
        const AlignedPlane target = {&p, side, {corner[(t + 1) % 3], corner[(t + 2) % 3]}, across};
        line = WriteAlignedLine(stream, target, mapped);
      }
      if (t == 0) kind = line;
      if (line < 0) WriteKeptLine(stream, p, kept);
    }
    EndBrush(stream);
    ++FaceTextureCounts[kind >= 0 ? kind : FaceTextureKept];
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
