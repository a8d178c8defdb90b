// The convex solid of a brush: each face starts as a large square in its plane
// and is cut down by every other plane; faces that keep no polygon are dropped.
#include <cmath>
#include <cstring>

#include "brush.h"

namespace {

// A point within this distance of a plane lies on it.
constexpr double ClipTolerance = 0.01;
// A coordinate this close to its truncated integer value takes that value,
// so that axis-aligned brushes come out on their integer grid.
constexpr double SnapTolerance = 0.01;
// Neighbouring polygon points closer than this on every axis are one point.
constexpr double DuplicateTolerance = 0.1;
// Half the side of every face's starting square: larger than any map.
constexpr float BaseSquareHalfSize = 8192.0f;
constexpr int LeastFacePoints = 3;
constexpr int LeastSolidFaces = 4;

enum Side { Front, Behind, OnPlane };

// Truncation toward zero that stays defined for values beyond int's range
// (and for values that are not numbers): those are left as they are.
void Snap(float& c) {
  double t = std::trunc(static_cast<double>(c));
  if (std::fabs(t - static_cast<double>(c)) < SnapTolerance) c = static_cast<float>(t);
}

bool SamePoint(const cpoint3& a, const cpoint3& b) {
  return std::fabs(double(a.x) - double(b.x)) < DuplicateTolerance &&
         std::fabs(double(a.y) - double(b.y)) < DuplicateTolerance &&
         std::fabs(double(a.z) - double(b.z)) < DuplicateTolerance;
}

void RemovePoint(BrushFace& face, int index) {
  for (int k = index; k + 1 < face.numPoints; ++k) face.points[k] = face.points[k + 1];
  --face.numPoints;
}

// Merges neighbouring points that are one point, wrapping around.
void RemoveRepeatedPoints(BrushFace& face) {
  int m = 0;
  while (m < face.numPoints) {
    int next = (m + 1) % face.numPoints;
    if (!SamePoint(face.points[m], face.points[next])) {
      ++m;
      continue;
    }
    // The last point's successor is point 0: then the last point goes.
    RemovePoint(face, m == face.numPoints - 1 ? m : m + 1);
  }
  if (face.numPoints < LeastFacePoints) face.status = FaceDiscarded;
}

float Coordinate(const cpoint3& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

// The point where the edge from a to b crosses the plane, da and db their
// signed distances, into out. On an axis whose normal component is exactly 1
// or -1 the coordinate is the plane's own, so axis-aligned cuts land exactly.
// Written field by field: a returned point would run cpoint3's constructor,
// which lives in Core, for every crossing.
void Crossing(const cpoint3& a, const cpoint3& b, double da, double db, const cpoint3& M, float E,
              cpoint3& out) {
  double t = da / (da - db);
  float c[3];
  for (int axis = 0; axis < 3; ++axis) {
    float m = Coordinate(M, axis);
    if (m == 1.0f) {
      c[axis] = E;
    } else if (m == -1.0f) {
      c[axis] = -E;
    } else {
      float pa = Coordinate(a, axis);
      float delta = Coordinate(b, axis) - pa;
      c[axis] = static_cast<float>(pa + t * delta);
    }
  }
  out.x = c[0];
  out.y = c[1];
  out.z = c[2];
}

}  // namespace

void AddFacePoint(BrushFace& face, const cpoint3& p) { face.points[face.numPoints++] = p; }

bool RemoveBrushFace(BrushRecord& brush, int index) {
  if (brush.faceCount <= 0) return false;
  for (int k = index; k + 1 < brush.faceCount; ++k) brush.faces[k] = brush.faces[k + 1];
  --brush.faceCount;
  return true;
}

bool MakeBaseSquare(BrushFace& face) {
  const cpoint3& N = face.normal;
  float best = -99999.0f;
  int axis = -1;
  for (int a = 0; a < 3; ++a) {
    float v = std::fabs(Coordinate(N, a));
    if (v > best) {
      best = v;
      axis = a;
    }
  }
  if (axis < 0) return false;

  cpoint3 up = axis == 2 ? cpoint3(1, 0, 0) : cpoint3(0, 0, 1);
  up = up - N * (up.x * N.x + up.y * N.y + up.z * N.z);
  up.Normalize();
  cpoint3 origin = N * face.dist;
  cpoint3 right = CrossProd(up, N);
  up = up * BaseSquareHalfSize;
  right = right * BaseSquareHalfSize;

  // Clockwise seen from in front of the plane; cutting keeps the order.
  face.numPoints = 0;
  AddFacePoint(face, origin - right + up);
  AddFacePoint(face, origin + right + up);
  AddFacePoint(face, origin + right - up);
  AddFacePoint(face, origin - right - up);
  return true;
}

int ClipFaceByPlane(BrushFace& face, const cpoint3& M, float E) {
  const int n = face.numPoints;
  if (n > MaxFacePoints) return ClipFailed;

  double d[MaxFacePoints];
  Side side[MaxFacePoints];
  int front = 0, behind = 0, on = 0;
  for (int i = 0; i < n; ++i) {
    const cpoint3& p = face.points[i];
    d[i] = (double(M.z) * p.z + double(M.x) * p.x) + double(M.y) * p.y - double(E);
    if (d[i] > ClipTolerance) {
      side[i] = Front;
      ++front;
    } else if (d[i] < -ClipTolerance) {
      side[i] = Behind;
      ++behind;
    } else {
      side[i] = OnPlane;
      d[i] = 0;
      ++on;
    }
  }
  if (on > 0 && front == 0 && behind == 0) return ClipOnPlane;
  if (behind > 0 && front == 0) return ClipBehind;
  if (front > 0 && behind == 0) return ClipInFront;

  // Filled before it is read, so one buffer serves every cut: a local array
  // would run cpoint3's constructor, which lives in Core, for each point.
  static cpoint3 kept[MaxFacePoints];
  int count = 0;
  int crossings = 0;
  for (int i = 0; i < n; ++i) {
    int k = i + 1 < n ? i + 1 : 0;
    if (side[i] == OnPlane) {
      if (count == MaxFacePoints) return ClipFailed;
      kept[count++] = face.points[i];
      if (crossings == 2 || side[k] == OnPlane) return ClipFailed;
      ++crossings;
      continue;
    }
    if (side[i] == Front) {
      if (count == MaxFacePoints) return ClipFailed;
      kept[count++] = face.points[i];
    }
    if (side[k] != OnPlane && side[k] != side[i]) {
      if (count == MaxFacePoints) return ClipFailed;
      Crossing(face.points[i], face.points[k], d[i], d[k], M, E, kept[count++]);
      if (crossings == 2) return ClipFailed;
      ++crossings;
    }
  }
  if (crossings != 2) return ClipFailed;
  std::memcpy(face.points, kept, sizeof(cpoint3) * static_cast<size_t>(count));
  face.numPoints = count;
  return ClipSplit;
}

bool BuildBrushSolid(BrushRecord& brush) {
  for (int i = 0; i < brush.faceCount; ++i) brush.faces[i].status = FaceKept;

  // The polygon being cut: making the square and cutting read only the
  // plane and the polygon, so the rest of the face is not copied in.
  static BrushFace work;
  for (int i = 0; i < brush.faceCount; ++i) {
    const BrushFace& plane = brush.faces[i];
    work.normal = plane.normal;
    work.dist = plane.dist;
    // Without a square the face's own polygon (empty as read) is cut, and
    // the first cut of an empty one fails.
    if (!MakeBaseSquare(work)) {
      work.numPoints = plane.numPoints;
      std::memcpy(work.points, plane.points, sizeof(cpoint3) * static_cast<size_t>(plane.numPoints));
    }

    // Only faces already marked as lying in another face's plane are left out
    // of the cutting; of two faces in one plane the first one met is marked.
    unsigned char verdict = FaceKept;
    for (int j = 0; j < brush.faceCount && verdict == FaceKept; ++j) {
      if (j == i || brush.faces[j].status == FaceCoplanar) continue;
      switch (ClipFaceByPlane(work, -brush.faces[j].normal, -brush.faces[j].dist)) {
        case ClipOnPlane: verdict = FaceCoplanar; break;
        case ClipBehind:
        case ClipFailed: verdict = FaceDiscarded; break;
        default: break;
      }
    }
    BrushFace& face = brush.faces[i];
    face.status = verdict;
    if (verdict != FaceKept) continue;

    std::memcpy(face.points, work.points, sizeof(cpoint3) * static_cast<size_t>(work.numPoints));
    face.numPoints = work.numPoints;
    for (int k = 0; k < face.numPoints; ++k) {
      Snap(face.points[k].x);
      Snap(face.points[k].y);
      Snap(face.points[k].z);
    }
  }

  for (int i = 0; i < brush.faceCount; ++i) {
    if (brush.faces[i].status == FaceKept) RemoveRepeatedPoints(brush.faces[i]);
  }
  for (int i = brush.faceCount - 1; i >= 0; --i) {
    if (brush.faces[i].status != FaceKept) RemoveBrushFace(brush, i);
  }
  if (brush.faceCount < LeastSolidFaces) return false;

  for (int i = 0; i < brush.faceCount; ++i) {
    BrushFace& face = brush.faces[i];
    cpoint3 sum(0, 0, 0);
    for (int k = 0; k < face.numPoints; ++k) sum = sum + face.points[k];
    face.center = sum * (1.0f / static_cast<float>(face.numPoints));
  }
  return true;
}
