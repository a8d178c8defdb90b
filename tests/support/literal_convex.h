// The convexity test written as the exhaustive loop over face pairs: every
// pair of faces not in one plane, every corner of each against every table
// plane, stopping at the first corner behind a plane; and whether the faces
// close, written as the comparison of every edge with every other. Far too
// slow for real meshes; the oracles that the exporter must agree with exactly.
#pragma once

#include <cmath>
#include <ostream>
#include <vector>

#include "convex.h"

struct Verdict {
  bool convex;
  bool selects;  // the loop selects faces i and j when it fails on j's corner
  int i;
  int j;
  bool operator==(const Verdict&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Verdict& v) {
  if (v.convex) return os << "convex";
  os << "not convex at faces (" << v.i << ", " << v.j << ")";
  return os << (v.selects ? ", selected" : ", nothing selected");
}

template <class Object>
BrushPlane FaceRecord(Object* o, int f) {
  cface face = o->GetFace(f);
  BrushPlane r;
  MakeBrushPlane(&r, o->GetVertPoint(face.v[0]), o->GetVertPoint(face.v[1]),
                 o->GetVertPoint(face.v[2]));
  return r;
}

template <class Object>
Verdict LiteralIsConvex(Object* o) {
  const int faces = o->numFaces;
  for (int i = 0; i < faces; ++i) {
    BrushPlane ri = FaceRecord(o, i);
    for (int j = 0; j < faces; ++j) {
      if (j == i) continue;
      BrushPlane rj = FaceRecord(o, j);
      if (rj.N.x == ri.N.x && rj.N.y == ri.N.y && rj.N.z == ri.N.z && rj.D == ri.D) continue;
      for (int m = 0; m < 3; ++m) {
        for (int k = 0; k < 3; ++k) {
          for (int t = 0; t < BrushPlaneTable.count; ++t) {
            const BrushPlane& p = BrushPlaneTable.planes[t];
            const cpoint3& cm = ri.corners[m];
            const cpoint3& ck = rj.corners[k];
            if (ClassifyPoint(cm, p.N, p.D, RoundingTolerance(cm, p)) == 1)
              return {false, false, i, j};
            if (ClassifyPoint(ck, p.N, p.D, RoundingTolerance(ck, p)) == 1)
              return {false, true, i, j};
          }
        }
      }
    }
  }
  return {true, false, 0, 0};
}

// Corners within the tolerance of each other on every axis; a coordinate
// that is not a number is near nothing.
inline bool LiteralNear(const cpoint3& p, const cpoint3& q, double tolerance) {
  return std::fabs(double(p.x) - q.x) <= tolerance && std::fabs(double(p.y) - q.y) <= tolerance &&
         std::fabs(double(p.z) - q.z) <= tolerance;
}

// The faces with an edge that is not shared by exactly two faces, each edge
// compared with every edge of every face with area (no two corners near).
template <class Object>
std::vector<int> LiteralOpenFaces(Object* o, double tolerance) {
  const int faces = o->numFaces;
  auto corner = [&](int f, int m) { return o->GetVertPoint(o->GetFace(f).v[m]); };
  auto hasArea = [&](int f) {
    for (int m = 0; m < 3; ++m)
      if (LiteralNear(corner(f, m), corner(f, (m + 1) % 3), tolerance)) return false;
    return true;
  };
  std::vector<int> open;
  for (int f = 0; f < faces; ++f) {
    if (!hasArea(f)) continue;
    bool faceOpen = false;
    for (int m = 0; m < 3 && !faceOpen; ++m) {
      cpoint3 a = corner(f, m), b = corner(f, (m + 1) % 3);
      int shared = 0;
      for (int g = 0; g < faces; ++g) {
        if (!hasArea(g)) continue;
        for (int k = 0; k < 3; ++k) {
          cpoint3 c = corner(g, k), d = corner(g, (k + 1) % 3);
          if ((LiteralNear(a, c, tolerance) && LiteralNear(b, d, tolerance)) ||
              (LiteralNear(a, d, tolerance) && LiteralNear(b, c, tolerance)))
            ++shared;
        }
      }
      faceOpen = shared != 2;
    }
    if (faceOpen) open.push_back(f);
  }
  return open;
}
