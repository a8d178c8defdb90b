// Planes of the object being exported and the convexity test that decides
// whether those planes alone describe it as one brush.
#pragma once

#include "core.h"

// A corner within PlaneTolerance of a plane counts as on it: rounding in the
// host's plane equation must not make a convex mesh look concave. Measured in
// units of N . P + D, a distance for a unit normal.
constexpr double PlaneTolerance = 0.00001;

constexpr int MaxBrushPlanes = 1000;

// One plane, kept with the three points it was made from.
struct BrushPlane {
  cpoint3 a;
  cpoint3 b;
  cpoint3 c;
  cpoint3 corners[3];  // a, b, c again
  cpoint3 N;           // PlaneEquation of a, b, c, in this order
  float D;
  int face;  // the first of the object's faces in this plane, -1 for none
};

struct BrushPlaneTableType {
  BrushPlane planes[MaxBrushPlanes];
  int count;
};

// The planes of one object at a time: gathered by the export loops, read by
// the convexity test and the one-brush writer, scratch space for face brushes.
extern BrushPlaneTableType BrushPlaneTable;

// The corners of face f of a mesh or skin: the positions of its vertex
// indices 0, 1 and 2, in this order.
template <class Object>
void FaceCorners(Object* object, int f, cpoint3 corners[3]) {
  cface face = object->GetFace(f);
  for (int m = 0; m < 3; ++m) corners[m] = object->GetVertPoint(face.v[m]);
}

// Exact comparison of two planes, value by value: coplanar faces whose computed
// planes differ in the last bit are different planes, and a plane with a value
// that is not a number equals none, itself included.
inline bool SamePlane(const cpoint3& N1, float D1, const cpoint3& N2, float D2) {
  return N1.x == N2.x && N1.y == N2.y && N1.z == N2.z && D1 == D2;
}

// Fills plane whole from the ordered triple a, b, c, of no face.
void MakeBrushPlane(BrushPlane* plane, const cpoint3& a, const cpoint3& b, const cpoint3& c);

// N . P + D, summed z, y, x, then D, in double precision.
double PlaneDistance(const cpoint3& P, const cpoint3& N, float D);

// 0: P lies beyond the tolerance on the positive side; 1: beyond it on the
// negative side; 2: on the plane (a distance that is not a number included).
int ClassifyPoint(const cpoint3& P, const cpoint3& N, float D, double tolerance = PlaneTolerance);

// Float steps of the numbers compared that rounding may cost a distance:
// measured on convex meshes of every size and turn, fanned caps included, a
// corner never lay more than 0.7 of them behind a plane of its mesh, so two
// leave room and still refuse any dent worth the name.
constexpr double RoundingSteps = 2;

// How far behind the plane P may lie and still count as on it: PlaneTolerance,
// or more once the numbers are so large that their float steps pass it. Those
// are the steps of P's and the plane's own terms, and those by which the
// plane's tilt is unsure: its three corners were rounded to floats, and a
// plane through close or nearly collinear points swings the more the farther
// P lies from them. Without it a convex mesh of level size, turned, is
// refused as concave; a tolerance that is never below PlaneTolerance keeps
// every verdict of convex that the fixed one gave.
double RoundingTolerance(const cpoint3& P, const BrushPlane& plane);

// Index of the first table plane that P lies behind (ClassifyPoint 1 at its
// RoundingTolerance), or -1.
int FirstPlaneBehind(const cpoint3& P);
