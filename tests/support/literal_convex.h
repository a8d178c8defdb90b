// The convexity test written as the exhaustive loop over face pairs: every
// pair of faces not in one plane, every corner of each against every table
// plane, stopping at the first corner behind a plane. Far too slow for real
// meshes; the oracle that the exporter's test must agree with exactly.
#pragma once

#include <ostream>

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
            if (ClassifyPoint(ri.corners[m], p.N, p.D) == 1) return {false, false, i, j};
            if (ClassifyPoint(rj.corners[k], p.N, p.D) == 1) return {false, true, i, j};
          }
        }
      }
    }
  }
  return {true, false, 0, 0};
}
