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
};

struct BrushPlaneTableType {
  BrushPlane planes[MaxBrushPlanes];
  int count;
};

// The planes of one object at a time: gathered by the export loops, read by
// the convexity test and the one-brush writer, scratch space for face brushes.
extern BrushPlaneTableType BrushPlaneTable;

// Fills plane whole from the ordered triple a, b, c.
void MakeBrushPlane(BrushPlane* plane, const cpoint3& a, const cpoint3& b, const cpoint3& c);

// N . P + D, summed z, y, x, then D, in double precision.
double PlaneDistance(const cpoint3& P, const cpoint3& N, float D);

// 0: P lies beyond the tolerance on the positive side; 1: beyond it on the
// negative side; 2: on the plane (a distance that is not a number included).
int ClassifyPoint(const cpoint3& P, const cpoint3& N, float D);

// Index of the first table plane that P lies behind (ClassifyPoint 1), or -1.
int FirstPlaneBehind(const cpoint3& P);
