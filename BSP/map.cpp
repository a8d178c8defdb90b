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
    // The rest of an abandoned block is left for the driver, which skips it.
    if (++brush.faceCount == MaxBrushPlanes) return false;
  }
  return false;
}

cface Triangle(int a, int b, int c) {
  cface f;
  f.info = 2;
  f.flags = 56;
  f.v[0] = a;
  f.v[1] = b;
  f.v[2] = c;
  f.tv[0] = f.tv[1] = f.tv[2] = -1;
  f.material = 0;
  f.group = 0;
  return f;
}

float Dot(const cpoint3& a, const cpoint3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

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

// A face of three or four points: its triangles, turned so that they face
// away from the brush's centre.
void AddSmallFace(cmesh* mesh, const BrushFace& face, const cpoint3& brushCentre) {
  const cpoint3* p = face.points;
  int base = mesh->numVerts;
  for (int k = 0; k < face.numPoints; ++k) mesh->AddVert(p[k]);
  if (face.texture[0] != '\0') LoadFaceTexture(face.texture);

  cpoint3 out = face.center - brushCentre;
  out.Normalize();
  cpoint3 n = CrossProd(p[0] - p[1], p[2] - p[1]);
  n.Normalize();
  mesh->AddFace(Dot(n, out) > 0 ? Triangle(base, base + 1, base + 2)
                                : Triangle(base + 2, base + 1, base));
  if (face.numPoints == 4) {
    n = CrossProd(p[0] - p[2], p[3] - p[2]);
    n.Normalize();
    mesh->AddFace(Dot(n, out) > 0 ? Triangle(base, base + 2, base + 3)
                                  : Triangle(base + 3, base + 2, base));
  }
}

}  // namespace

void PlaneTextureName(const char* line, char* texture) {
  char gathered[LineSize];
  int n = 0;
  int parens = 0;
  int blanks = 0;
  for (const char* p = line; *p != '\0' && n < LineSize - 1; ++p) {
    if (parens < 3) {
      if (*p == ')') ++parens;
      continue;
    }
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
    mesh->AddVert(p[i]);
    mesh->SetNormal(base + i, flip ? -normal : normal);
  }
  for (int t = 0; t < triangles.Count(); ++t) {
    const Triangle2d& tri = triangles[t];
    mesh->AddFace(flip ? Triangle(base + tri.a, base + tri.b, base + tri.c)
                       : Triangle(base + tri.c, base + tri.b, base + tri.a));
  }
  contour.Free();
  triangles.Free();
  return true;
}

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
    } else if (face.numPoints > 4) {
      // Large faces get no texture lookup.
      TriangulatePolygon(mesh, face.points, face.numPoints);
    } else {
      AddSmallFace(mesh, face, centre);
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
