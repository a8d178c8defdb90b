// The importer: the import driver, the brush reader, the mesh assembly of one
// brush and the material library. Reads the brush blocks of a Radiant .map
// file into host meshes, one per brush, with their textures looked up in the
// game's shader table.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "brush.h"
#include "planeline.h"
#include "plugin.h"
#include "progress.h"
#include "shaders.h"
#include "text.h"

namespace {

const char ImportCaption[] = "Radiant .map Importer";
const char AssertSource[] = "BSP/map";

// Brush numbers 0 to 5000 are read; the scan ends after the last of them.
constexpr int BrushLimit = 5000;
// More plane lines than this and the brush is abandoned.
constexpr int MaxBrushPlanes = 20;
constexpr int LeastBrushPlanes = 4;

bool IsBrushMarker(const char* line) {
  const char marker[] = "// brush";
  for (int i = 0; i < 8; ++i) {
    char c = line[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != marker[i]) return false;
  }
  return true;
}

// The block's lines up to its closing line, into brush. False when the block
// is broken: the stream ends inside it, it has too many plane lines, or the
// memory for a face cannot be had.
bool ReadBrushBlock(TextReader* stream, BrushRecord& brush) {
  char line[LineSize];
  while (!TextAtEnd(stream)) {
    if (!TextReadLine(stream, line)) break;
    if (line[0] == '\n') continue;
    if (line[0] == '}') return true;

    float v[9];
    if (MatchPlaneLine(line, v) != 9) continue;  // comments, keys, anything else

    // Room for the most planes a brush may have, taken at its first plane:
    // growing by one face (over a kilobyte) per line copied them over and over.
    if (brush.faces == nullptr) {
      brush.faces = static_cast<BrushFace*>(std::malloc(sizeof(BrushFace) * MaxBrushPlanes));
      if (brush.faces == nullptr) return false;
    }
    BrushFace& face = brush.faces[brush.faceCount];
    MakeBrushFace(face, cpoint3(v[0], v[1], v[2]), cpoint3(v[3], v[4], v[5]),
                  cpoint3(v[6], v[7], v[8]));
    PlaneTextureName(line, face.texture);
    if (TextureMapping != TextureMappingOff) {
      PlaneTextureProjection(line, face.projection, face.texture);
    }
    // The rest of an abandoned block is left for the driver, which skips it.
    if (++brush.faceCount == MaxBrushPlanes) return false;
  }
  return false;
}

// How one face is mapped when the host asked for texture mapping: its
// material slot in the mesh and what its vertices' coordinates come from.
struct FaceMapping {
  int materialId;
  const TextureProjection* projection;
  double normal[3];
  int width, height;
  FaceTextureAxes axes;  // the projection worked out for this face
};

cface Triangle(int a, int b, int c, const FaceMapping* mapping) {
  cface f;
  f.info = 2;
  f.flags = 56;
  f.v[0] = a;
  f.v[1] = b;
  f.v[2] = c;
  // Texture vertices live per vertex in the host: a mapped corner names its own.
  for (int k = 0; k < 3; ++k) f.tv[k] = mapping != nullptr ? f.v[k] : -1;
  f.material = mapping != nullptr ? mapping->materialId : 0;
  f.group = 0;
  return f;
}

float Dot(const cpoint3& a, const cpoint3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Appends p, with its texture coordinates when the face is mapped. The host
// counts v up from the image's bottom edge.
void AddFaceVert(cmesh* mesh, const cpoint3& p, const FaceMapping* mapping) {
  const int i = mesh->AddVert(p);
  if (mapping == nullptr) return;
  const TexturePoint t = ProjectOnAxes(*mapping->projection, mapping->axes, p);
  mesh->SetTVert(i, cpoint3(static_cast<float>(t.u), static_cast<float>(1.0 - t.v), 0));
}

// Loads a small face's texture and tells the user how it went.
void LoadFaceTexture(const char* texture) {
  int found = FindShader(texture);
  if (found < 0) {
    MessageBoxA(nullptr, texture, "COULD NOT Find Face Texture", MB_OK | MB_ICONWARNING);
    return;
  }
  const ShaderEntry& entry = ShaderTable.entries[found];
  if (MaterialFromImage(entry.image)) {
    MessageBoxA(nullptr, entry.name, "Loaded Face Texture", MB_OK | MB_ICONINFORMATION);
  } else {
    MessageBoxA(nullptr, entry.name, "COULD NOT Load Face Texture", MB_OK | MB_ICONWARNING);
  }
}

// The same message for a mapped face, from what the import's texture table
// made of its texture: the image was loaded once, when it was first met.
void ReportMappedTexture(const char* texture, const MappedTexture* mapped) {
  const int found = mapped != nullptr ? mapped->shader : FindShader(texture);
  if (found < 0) {
    MessageBoxA(nullptr, texture, "COULD NOT Find Face Texture", MB_OK | MB_ICONWARNING);
  } else if (mapped != nullptr && mapped->loaded) {
    MessageBoxA(nullptr, ShaderTable.entries[found].name, "Loaded Face Texture",
                MB_OK | MB_ICONINFORMATION);
  } else {
    MessageBoxA(nullptr, ShaderTable.entries[found].name, "COULD NOT Load Face Texture",
                MB_OK | MB_ICONWARNING);
  }
}

// The mesh's material id for material: its slot, added when the mesh has
// none for it yet. A face without a material gets an empty slot, so that it
// shows the node's material.
int MaterialIdFor(cmesh* mesh, cmaterial* material) {
  const int slots = mesh->NumMaterialSlots();
  for (int id = 0; id < slots; ++id) {
    if (mesh->GetMaterialSlot(id) == material) return id;
  }
  mesh->SetMaterialSlot(slots, material);
  return slots;
}

// The face's mapping: its texture from the import's table (met for the first
// time, its image is loaded) and its plane's normal in double.
const MappedTexture* MapFace(cmesh* mesh, const BrushFace& face, FaceMapping& mapping) {
  const MappedTexture* mapped =
      MapTexture(face.texture, TextureMapping == TextureMappingOn ? 1 : 0);
  mapping.materialId = MaterialIdFor(mesh, mapped != nullptr ? mapped->material : nullptr);
  mapping.projection = &face.projection;
  TextureNormal(face.planePoints, mapping.normal);
  mapping.width = mapped != nullptr ? mapped->width : DefaultTextureSize;
  mapping.height = mapped != nullptr ? mapped->height : DefaultTextureSize;
  PrepareTextureAxes(face.projection, mapping.normal, mapping.width, mapping.height,
                     mapping.axes);
  return mapped;
}

// A face of three or four points: its triangles, turned so that they face
// away from the brush's centre.
void AddSmallFace(cmesh* mesh, const BrushFace& face, const cpoint3& brushCentre,
                  const FaceMapping* mapping, const MappedTexture* mapped) {
  const cpoint3* p = face.points;
  int base = mesh->numVerts;
  for (int k = 0; k < face.numPoints; ++k) AddFaceVert(mesh, p[k], mapping);
  if (face.texture[0] != '\0') {
    if (mapping != nullptr) {
      ReportMappedTexture(face.texture, mapped);
    } else {
      LoadFaceTexture(face.texture);
    }
  }

  cpoint3 out = face.center - brushCentre;
  out.Normalize();
  cpoint3 n = CrossProd(p[0] - p[1], p[2] - p[1]);
  n.Normalize();
  mesh->AddFace(Dot(n, out) > 0 ? Triangle(base, base + 1, base + 2, mapping)
                                : Triangle(base + 2, base + 1, base, mapping));
  if (face.numPoints == 4) {
    n = CrossProd(p[0] - p[2], p[3] - p[2]);
    n.Normalize();
    mesh->AddFace(Dot(n, out) > 0 ? Triangle(base, base + 2, base + 3, mapping)
                                  : Triangle(base + 3, base + 2, base, mapping));
  }
}

bool AddPolygon(cmesh* mesh, const cpoint3* points, int count, const FaceMapping* mapping);

}  // namespace

void PlaneTextureName(const char* line, char* texture) {
  char gathered[LineSize];
  int n = 0;
  int blanks = 0;
  // Past the third ")", found with strchr rather than byte by byte.
  const char* start = line;
  for (int parens = 0; parens < 3 && start != nullptr; ++parens) {
    start = std::strchr(start, ')');
    if (start != nullptr) ++start;
  }
  if (start == nullptr) start = "";
  for (const char* p = start; *p != '\0' && n < LineSize - 1; ++p) {
    if (*p == ' ') {
      if (++blanks == 2) break;
      continue;
    }
    gathered[n++] = *p;
  }
  gathered[n] = '\0';
  // A name longer than the face's buffer is cut.
  CopyText(texture, TextureSize, gathered);
}

void MakeBrushFace(BrushFace& face, const cpoint3& p1, const cpoint3& p2, const cpoint3& p3) {
  face.status = FaceKept;
  face.planePoints[0] = p1;
  face.planePoints[1] = p2;
  face.planePoints[2] = p3;
  face.normal = CrossProd(p2 - p1, p2 - p3);
  face.normal.Normalize();
  face.dist = face.normal.x * p1.x + face.normal.y * p1.y + face.normal.z * p1.z;
  face.numPoints = 0;
  face.center = cpoint3(0, 0, 0);
  face.texture[0] = '\0';
  std::memset(&face.projection, 0, sizeof face.projection);
}

bool ReadBrush(TextReader* stream) {
  char line[LineSize];
  if (!TextReadLine(stream, line) || line[0] != '{') return false;

  BrushRecord brush = {0, nullptr};
  bool result = false;
  if (!TextAtEnd(stream) && ReadBrushBlock(stream, brush) &&
      brush.faceCount >= LeastBrushPlanes) {
    result = BuildBrushSolid(brush) && MeshFromBrush(brush);
  }
  std::free(brush.faces);
  return result;
}

bool TriangulatePolygon(cmesh* mesh, const cpoint3* p, int count) {
  return AddPolygon(mesh, p, count, nullptr);
}

namespace {

bool AddPolygon(cmesh* mesh, const cpoint3* p, int count, const FaceMapping* mapping) {
  // The normal from the corner farthest from the middle of the bounding box,
  // whose neighbours are least likely to lie in one line with it.
  cpoint3 lo = p[0], hi = p[0];
  for (int i = 1; i < count; ++i) {
    if (p[i].x < lo.x) lo.x = p[i].x;
    if (p[i].y < lo.y) lo.y = p[i].y;
    if (p[i].z < lo.z) lo.z = p[i].z;
    if (p[i].x > hi.x) hi.x = p[i].x;
    if (p[i].y > hi.y) hi.y = p[i].y;
    if (p[i].z > hi.z) hi.z = p[i].z;
  }
  cpoint3 middle = lo + (hi - lo) / 2.0f;
  int apex = 0;
  double farthest = 0;
  for (int i = 0; i < count; ++i) {
    cpoint3 d = p[i] - middle;
    double dist = double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z;
    if (dist > farthest) {
      farthest = dist;
      apex = i;
    }
  }
  const cpoint3& prev = p[(apex + count - 1) % count];
  const cpoint3& next = p[(apex + 1) % count];
  cpoint3 normal = CrossProd(prev - p[apex], next - p[apex]);
  normal.Normalize();
  if (normal.x == 0 && normal.y == 0 && normal.z == 0) return false;

  // Drop the axis along which the polygon is flattest; on a tie the later
  // axis is dropped.
  float ax = std::fabs(normal.x), ay = std::fabs(normal.y), az = std::fabs(normal.z);
  int keepA, keepB;  // axes kept: 0 x, 1 y, 2 z
  if (ax > ay) {
    if (ax > az) {
      keepA = 1, keepB = 2;
    } else {
      keepA = 0, keepB = 1;
    }
  } else if (az < ay) {
    keepA = 0, keepB = 2;
  } else {
    keepA = 0, keepB = 1;
  }
  auto axis = [](const cpoint3& q, int a) { return a == 0 ? q.x : a == 1 ? q.y : q.z; };

  Array<Vertex2d> contour;
  Array<Triangle2d> triangles;
  for (int i = 0; i < count; ++i) contour.Append(Vertex2d{axis(p[i], keepA), axis(p[i], keepB)});
  if (!Triangulate::Process(contour, triangles)) {
    contour.Free();
    triangles.Free();
    return false;
  }
  if (triangles.Count() != count - 2) {
    MyAssertFailedLine("nfaces == triangles.Count()", AssertSource, 591);
  }
  // The triangulator turns its triangles counter-clockwise in the projection;
  // keep them so when the contour runs that way, else reverse them, so that
  // they run round as the polygon does.
  bool flip = Triangulate::Area(contour) > 0;

  int base = mesh->numVerts;
  for (int i = 0; i < count; ++i) {
    AddFaceVert(mesh, p[i], mapping);
    mesh->SetNormal(base + i, flip ? -normal : normal);
  }
  for (int t = 0; t < triangles.Count(); ++t) {
    const Triangle2d& tri = triangles[t];
    mesh->AddFace(flip ? Triangle(base + tri.a, base + tri.b, base + tri.c, mapping)
                       : Triangle(base + tri.c, base + tri.b, base + tri.a, mapping));
  }
  contour.Free();
  triangles.Free();
  return true;
}

}  // namespace

bool MeshFromBrush(const BrushRecord& brush) {
  cmesh* mesh = CreateNewMesh();
  if (mesh == nullptr) return false;
  if (brush.faceCount <= 0) {
    delete mesh;
    return false;
  }
  cpoint3 centre(0, 0, 0);
  for (int i = 0; i < brush.faceCount; ++i) centre = centre + brush.faces[i].center;
  centre = centre / static_cast<float>(brush.faceCount);

  for (int i = 0; i < brush.faceCount; ++i) {
    const BrushFace& face = brush.faces[i];
    if (face.numPoints < 3) {
      MyAssertFailedLine("0", AssertSource, 728);
      continue;
    }
    // Mapped, every face gets its texture; otherwise large faces get no
    // texture lookup.
    FaceMapping mapping;
    const MappedTexture* mapped = nullptr;
    const bool mapFace = TextureMapping != TextureMappingOff;
    if (mapFace) mapped = MapFace(mesh, face, mapping);
    if (face.numPoints > 4) {
      AddPolygon(mesh, face.points, face.numPoints, mapFace ? &mapping : nullptr);
    } else {
      AddSmallFace(mesh, face, centre, mapFace ? &mapping : nullptr, mapped);
    }
  }
  if (mesh->numVerts == 0 || mesh->numFaces == 0) {
    delete mesh;
    return false;
  }
  mesh->WeldMesh(0.0f);
  mesh->Smooth(1);
  ImportedMeshList.Append(mesh);
  return true;
}

bool MaterialFromImage(const char* path) {
  cimage image;
  if (!image.Load(path)) return false;
  cmaterial* material = CreateNewMaterial();
  if (material == nullptr) {
    MyAssertFailedLine("mat", AssertSource, 670);
    return false;  // the image goes with this scope; the scene is unchanged
  }
  material->SetImage(image, 0);

  cbitarray unused(0);
  Interface::GetUnusedMaterials(unused);
  if (unused.NumBitsSet() == 0) {
    Interface::AddToScene(material, 0);
    return true;
  }
  // The first material that nothing uses takes the image over.
  int first = 0;
  while (first < unused.numBits && !unused[first]) ++first;
  cmaterial* target = Interface::GetMaterialAt(first);
  target->Copy(*material);
  if (std::strcmp(target->GetName(), material->GetName()) != 0) {
    UniqueNameForMaterial(material->GetName(), -1);
    target->SetName(material->GetName());
  }
  material->Delete();
  return true;
}

int cimpmapmodel::Import(const char* path) {
  MessageBoxA(nullptr, "This plugin is currently under development.\nUSE WITH CARE !",
              ImportCaption, MB_OK | MB_ICONEXCLAMATION);
  if (MessageBoxA(nullptr, "Reset materials and load shaders/textures from Mohaa ?",
                  ImportCaption, MB_YESNO) == IDYES) {
    LoadShaders();
  }

  static TextReader stream;
  if (!TextOpen(&stream, path)) return -1;
  // Each image is loaded once per import: the first face that names it does.
  ClearMappedTextures();
  OpenProgressWindow(ImportProgressProc, &ImportProgressWindow);

  int brush = -1;
  char line[LineSize];
  while (!TextAtEnd(&stream)) {
    if (!TextReadLine(&stream, line)) break;
    if (IsBrushMarker(line)) {
      ++brush;
      ReadBrush(&stream);  // a rejected brush counts all the same
    }
    if (brush >= BrushLimit) break;
    // Editors write "// entity 0" before the world's brushes: an entity line
    // ends the scan only once the world's brushes have begun.
    if (brush >= 0 && std::strstr(line, "entity") != nullptr) break;
  }
  TextClose(&stream);
  CloseProgressWindow(&ImportProgressWindow);
  CommitImportedMeshes();

  if (brush < 0) {
    MessageBoxA(nullptr, ".map file contains no brushes !", ImportCaption, MB_OK | MB_ICONINFORMATION);
    return 0;
  }
  char report[64];
  std::snprintf(report, sizeof report, ".map file contains %d brushes.", brush + 1);
  MessageBoxA(nullptr, report, ImportCaption, MB_OK | MB_ICONINFORMATION);
  return 1;
}
