// Whether an object's faces close around a volume. A brush made of a mesh's
// planes is that mesh only when the mesh is closed: the planes of an open one
// enclose nothing, and the map compiler drops such a brush without a word.
#pragma once

#include "convex.h"
#include "core.h"

// Two corners within CornerTolerance of each other on every axis are one
// point. Hosts split vertices at seams of texture or shading, so a closed mesh
// shares positions, not always vertex indices. The plane tolerance, so that
// what the convexity test takes for one place is one place here too.
constexpr double CornerTolerance = PlaneTolerance;

// True when every edge of the faces is shared by exactly two faces, an edge
// being known by the positions of its two ends, in either order. corners
// holds three points per face. A face with two corners in one place has no
// area and bounds nothing, so its edges are left out; a corner that is not a
// finite number is in no place and matches no other.
//
// When open is given, sized to faceCount, the faces with an edge that is not
// shared by exactly two faces are set in it. A buffer the host cannot give
// is reported through array_assert, and the faces then count as open: the
// per-face brushes are right for any mesh.
bool IsClosed(const cpoint3* corners, int faceCount, cbitarray* open);

// The same for the faces of a mesh or skin, their corners as FaceCorners
// gives them.
bool IsClosed(cmesh* mesh, cbitarray* open);
bool IsClosed(cskin* skin, cbitarray* open);
