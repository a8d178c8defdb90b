// The export loops: how each mesh and skin of the scene goes into the file.
// An object's distinct face planes are gathered into BrushPlaneTable; with
// fewer than five it is left out, a convex one becomes one brush of those
// planes, any other one thin brush per face after a question the user can
// silence for the rest of the export.
#include <cmath>
#include <cstdio>

#include "brushwriter.h"
#include "convex.h"
#include "loops.h"
#include "plugin.h"
#include "progress.h"
#include "resource.h"

namespace {

constexpr int QuestionMax = 2048;
// A tetrahedron is a brush to the map compiler, but meshes of four planes
// are mostly not solids, so only a host that hands solids gets them.
int LeastPlanes() {
  return SolidShells ? 4 : 5;
}

double TwiceArea(const cpoint3 (&v)[3]) {
  const double ax = double(v[1].x) - v[0].x, ay = double(v[1].y) - v[0].y,
               az = double(v[1].z) - v[0].z;
  const double bx = double(v[2].x) - v[0].x, by = double(v[2].y) - v[0].y,
               bz = double(v[2].z) - v[0].z;
  const double cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
  return std::sqrt(cx * cx + cy * cy + cz * cz);
}

template <class Object>
double TwiceArea(Object* object, int f) {
  cpoint3 v[3];
  FaceCorners(object, f, v);
  return TwiceArea(v);
}

// Whether the face with corners v lies in the gathered plane p to within the
// float noise of a solid's corners: all of them near it, its normal near p's.
bool NearPlane(const BrushPlane& p, const cpoint3 (&v)[3], const cpoint3& N) {
  const double dn = std::fabs(double(N.x) - p.N.x) + std::fabs(double(N.y) - p.N.y) +
                    std::fabs(double(N.z) - p.N.z);
  if (!(dn <= SolidShellNormalReach)) return false;
  for (const cpoint3& corner : v) {
    if (!(std::fabs(PlaneDistance(corner, p.N, p.D)) <= SolidShellPlaneReach)) return false;
  }
  return true;
}

template <class Object>
void GatherObjectPlanes(Object* object) {
  BrushPlaneTable.count = 0;
  int faces = object->numFaces;
  for (int f = 0; f < faces; ++f) {
    cpoint3 v[3];
    FaceCorners(object, f, v);
    BrushPlane candidate;
    MakeBrushPlane(&candidate, v[0], v[1], v[2]);

    bool known = false;
    for (int t = 0; t < BrushPlaneTable.count && !known; ++t) {
      BrushPlane& p = BrushPlaneTable.planes[t];
      known = SamePlane(p.N, p.D, candidate.N, candidate.D) ||
              (SolidShells && NearPlane(p, v, candidate.N));
      // Of a solid's faces in one plane, the largest gives its points: its
      // corners tilt it least.
      if (known && SolidShells && TwiceArea(v) > TwiceArea(p.corners)) {
        const int face = p.face;
        p = candidate;
        p.face = face;
      }
      // A plane's texture is aligned from its largest face: a sliver's
      // texture coordinates, a float step off, would tilt the alignment
      // across the whole face.
      if (known && FaceTextures != FaceTexturesOff && p.face >= 0 &&
          TwiceArea(v) > TwiceArea(object, p.face)) {
        p.face = f;
      }
    }
    if (known) continue;

    candidate.face = f;
    BrushPlaneTable.planes[BrushPlaneTable.count] = candidate;
    if (++BrushPlaneTable.count == MaxBrushPlanes) return;
  }
}

// Asks whether to go on showing the question; a No silences it for the rest
// of this export, skins included.
void AskNotConvex(const char* format, cnode* node) {
  if (ShowConvexWarnings != 1) return;
  const char* name = node->GetNodeName();
  char question[QuestionMax];
  // The name is cut, never overflows, however long the host's name is.
  std::snprintf(question, sizeof question, format, name != nullptr ? name : "");
  if (MessageBoxA(nullptr, question, "Radiant .map Exporter", MB_YESNO | MB_ICONINFORMATION) ==
      IDNO) {
    ShowConvexWarnings = 0;
  }
}

const char MeshQuestion[] =
    "Mesh '%s' is NOT CONVEX !\n\nExporting each face as a brush - very wasteful\n\nContinue "
    "to see these warnings ?";
const char SkinQuestion[] =
    "Skin '%s' is NOT CONVEX !\n\nExporting each face as a brush - very wasteful\n\nContinue "
    "to see these warnings ?";

}  // namespace

void GatherPlanes(cmesh* mesh) {
  GatherObjectPlanes(mesh);
}
void GatherPlanes(cskin* skin) {
  GatherObjectPlanes(skin);
}

void cexpmapmodel::ExportMeshes(MapFile* stream) {
  ShowConvexWarnings = 1;
  SetDlgItemInt(ExportProgressWindow, IDC_MESH_COUNT, static_cast<UINT>(Interface::NumNodes()),
                FALSE);

  for (int i = 0; i < Interface::NumNodes(); ++i) {
    SetDlgItemInt(ExportProgressWindow, IDC_MESH_INDEX, static_cast<UINT>(i + 1), FALSE);
    cnode* node = Interface::GetNodeAt(i);
    if (node->GetNodeType() != NodeTypeMesh) continue;
    cmesh* mesh = static_cast<cmesh*>(node);

    // The window is repainted only after meshes that are left out; a written
    // mesh goes straight on to the next.
    if (mesh->numFaces <= 0) {
      PumpMessages();
      continue;
    }
    GatherPlanes(mesh);
    if (BrushPlaneTable.count < LeastPlanes()) {
      PumpMessages();
      continue;
    }

    if (IsConvex(mesh)) {
      ExportTableAsMeshBrush(stream, mesh);
    } else {
      AskNotConvex(MeshQuestion, mesh);
      ExportMeshAsFaces(stream, mesh);
    }
  }
}

void cexpmapmodel::ExportSkins(MapFile* stream) {
  for (int i = 0; i < Interface::NumNodes(); ++i) {
    cnode* node = Interface::GetNodeAt(i);
    if (node->GetNodeType() != NodeTypeSkin) continue;
    cskin* skin = static_cast<cskin*>(node);

    if (skin->numFaces <= 0) continue;
    GatherPlanes(skin);
    if (BrushPlaneTable.count < LeastPlanes()) continue;

    if (IsConvex(skin)) {
      ExportTableAsBrush(stream);
    } else {
      AskNotConvex(SkinQuestion, skin);
      ExportSkinAsFaces(stream, skin);
    }
  }
}
