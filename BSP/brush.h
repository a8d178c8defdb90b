// One imported brush and its faces, and the stages that turn it into a host
// mesh: reading its block, building its convex solid, assembling the mesh.
#pragma once

#include "core.h"
#include "texmap.h"
#include "textreader.h"

constexpr int MaxFacePoints = 64;
constexpr int TextureSize = 260;

// Face status after the solid construction.
constexpr unsigned char FaceKept = 0;
constexpr unsigned char FaceDiscarded = 1;
constexpr unsigned char FaceCoplanar = 2;

// Clip results of ClipFaceByPlane.
constexpr int ClipSplit = 0;       // points on both sides: the front part is kept
constexpr int ClipBehind = -1;     // nothing in front, something behind
constexpr int ClipInFront = -2;    // nothing behind: unchanged
constexpr int ClipFailed = -3;     // no points, too many, or not a clean cut
constexpr int ClipOnPlane = -4;    // every point on the plane

// One plane of a brush and, once the solid is built, its face polygon.
struct BrushFace {
  unsigned char status;
  cpoint3 planePoints[3];  // P1, P2, P3 of the plane line
  cpoint3 normal;          // unit (P2 - P1) x (P2 - P3): points out of the solid
  float dist;              // N . P1: inside the solid N . p < dist
  cpoint3 points[MaxFacePoints];
  int numPoints;
  cpoint3 center;
  char texture[TextureSize];
  // What the plane line says after the texture name; read only when the host
  // asked for texture mapping, zero otherwise.
  TextureProjection projection;
};

struct BrushRecord {
  int faceCount;
  BrushFace* faces;  // grown by one for each plane line; owned by ReadBrush
};

// The face of the plane line with points P1, P2, P3: its unit normal, which
// points out of the solid, its distance, an empty polygon and no texture.
void MakeBrushFace(BrushFace& face, const cpoint3& p1, const cpoint3& p2, const cpoint3& p3);
// The texture name of a plane line: the word after its third ")". The first
// blank after it is passed over and the second ends the name; so does the end
// of the line, whose line feed is then part of the name. Cut to fit texture
// (TextureSize characters).
void PlaneTextureName(const char* line, char* texture);

// Reads the block after a brush marker (the stream is on the line after the
// marker) and files its mesh. False when the brush was rejected.
bool ReadBrush(TextReader* stream);

// Cuts every face's base square down by all other planes; true when at least
// four faces remain, and then the record holds only those.
bool BuildBrushSolid(BrushRecord& brush);
// A square of half size 8192 in the face's plane; false when the normal has no
// usable component.
bool MakeBaseSquare(BrushFace& face);
// Keeps the part of the face's polygon in front of the plane (M . p > E).
int ClipFaceByPlane(BrushFace& face, const cpoint3& M, float E);
void AddFacePoint(BrushFace& face, const cpoint3& p);
bool RemoveBrushFace(BrushRecord& brush, int index);

// Triangulates the brush's faces into a new mesh and files it in
// ImportedMeshList; false when no mesh was filed. With texture mapping on,
// every vertex gets its face's texture coordinates and every face the
// material of its texture.
bool MeshFromBrush(const BrushRecord& brush);
// Appends one planar polygon of five or more points as vertices with a common
// normal and count - 2 triangles; false when nothing was added.
bool TriangulatePolygon(cmesh* mesh, const cpoint3* points, int count);

// Loads the image into a new scene material, or into the first unused one.
bool MaterialFromImage(const char* path);

// Hands the imported meshes to the scene (merged in groups of 100 above 500)
// and leaves the list empty.
void CommitImportedMeshes();
