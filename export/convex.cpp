// The convexity test: an object passes when none of its face corners lies
// behind any plane of BrushPlaneTable by more than PlaneTolerance.
//
// The test's verdict, and the pair of faces it selects when a mesh fails, are
// those of the exhaustive loop over face pairs (i, j), corners m of i and k of
// j, and table planes t, that stops at the first corner found behind a plane.
// Running that loop costs faces squared times planes; the same first failure
// follows from one fact per corner, the first table plane that it lies behind:
//
// - A pair (i, j), j != i and not in one plane, fails exactly when a corner of
//   i or of j lies behind some plane. So the first failing pair is found from
//   the first faces with such a corner, without visiting the others.
// - Within a failing pair the loop meets corner 0 of i first, interleaved with
//   corner 0 of j plane by plane: if corner 0 of i lies behind a plane, the
//   loop stops at whichever of the two corners is behind an earlier plane (i
//   winning ties) and selects the pair only when it is j's. Otherwise every
//   corner of i is tested against all planes only after j's corners have
//   been, so a corner of j behind a plane selects the pair, and a corner of i
//   fails it without selection.
//
// An object whose faces do not close fails too, whatever its planes say: they
// bound no volume, and their brush would not be the object (closed.h). Faces
// are matched only after the planes passed, so a concave mesh pays nothing
// for it, and a closed mesh keeps the loop's verdict and pair.
#include "convex.h"

#include <cfloat>
#include <cmath>

#include "closed.h"
#include "plugin.h"

namespace {

// The corners and plane of one face, as the test sees it.
struct FacePlane {
  cpoint3 corner[3];
  cpoint3 N;
  float D;
};

template <class Object>
FacePlane MakeFacePlane(Object* object, int f) {
  FacePlane p;
  FaceCorners(object, f, p.corner);
  PlaneEquation(p.corner[0], p.corner[1], p.corner[2], p.N, &p.D);
  return p;
}

// Faces whose planes compare equal are never tested as a pair.
bool SamePlane(const FacePlane& p, const FacePlane& q) {
  return SamePlane(p.N, p.D, q.N, q.D);
}

bool HasCornerBehind(const FacePlane& p) {
  for (const cpoint3& corner : p.corner) {
    if (FirstPlaneBehind(corner) >= 0) return true;
  }
  return false;
}

// The loop's first failure, when there is one.
struct Failure {
  bool found;
  int i;
  int j;
  bool selects;
};

// How a failing pair ends: see the file comment.
bool PairSelects(const FacePlane& pi, const FacePlane& pj, bool jBehind) {
  int ti = FirstPlaneBehind(pi.corner[0]);
  if (ti < 0) return jBehind;
  int tj = FirstPlaneBehind(pj.corner[0]);
  return tj >= 0 && tj < ti;
}

template <class Object>
Failure FindFirstFailure(Object* object) {
  const int faces = object->numFaces;
  Failure none = {false, 0, 0, false};

  // b0: the first face with a corner behind a plane. Faces before it pass
  // every plane, so no pair of theirs fails on their own corners.
  int b0 = -1;
  FacePlane plane0 = {};
  for (int f = 0; f < faces; ++f) {
    FacePlane p = MakeFacePlane(object, f);
    if (HasCornerBehind(p)) {
      b0 = f;
      plane0 = p;
      break;
    }
  }
  if (b0 < 0) return none;

  // For a face i before b0 the first failing partner is the first face with
  // a corner behind a plane that is not in i's plane: b0, or, when i lies in
  // b0's plane, the first such face after b0 that is not in that plane
  // (found at most once, and only when needed).
  bool b1Known = false;
  int b1 = -1;
  for (int i = 0; i < b0; ++i) {
    FacePlane pi = MakeFacePlane(object, i);
    int j = b0;
    if (SamePlane(pi, plane0)) {
      if (!b1Known) {
        for (int f = b0 + 1; f < faces; ++f) {
          FacePlane p = MakeFacePlane(object, f);
          if (!SamePlane(p, plane0) && HasCornerBehind(p)) {
            b1 = f;
            break;
          }
        }
        b1Known = true;
      }
      j = b1;
    }
    if (j >= 0) return {true, i, j, true};
  }

  // Face b0 itself fails with the first face not in its plane, if any. No
  // face after b0 can come first: had b0 no partner, all faces would share
  // one plane and no pair would be tested at all.
  FacePlane first = MakeFacePlane(object, 0);
  int j = -1;
  if (b0 != 0 && !SamePlane(plane0, first)) {
    j = 0;
  } else {
    for (int f = 1; f < faces; ++f) {
      if (f == b0) continue;
      FacePlane p = MakeFacePlane(object, f);
      if (b0 == 0 ? !SamePlane(plane0, p) : !SamePlane(first, p)) {
        j = f;
        break;
      }
    }
  }
  if (j < 0) return none;
  FacePlane pj = MakeFacePlane(object, j);
  return {true, b0, j, PairSelects(plane0, pj, HasCornerBehind(pj))};
}

}  // namespace

void MakeBrushPlane(BrushPlane* plane, const cpoint3& a, const cpoint3& b, const cpoint3& c) {
  plane->a = a;
  plane->b = b;
  plane->c = c;
  plane->corners[0] = a;
  plane->corners[1] = b;
  plane->corners[2] = c;
  PlaneEquation(a, b, c, plane->N, &plane->D);
  plane->face = -1;
}

double PlaneDistance(const cpoint3& P, const cpoint3& N, float D) {
  return static_cast<double>(P.z) * N.z + static_cast<double>(P.y) * N.y +
         static_cast<double>(P.x) * N.x + static_cast<double>(D);
}

int ClassifyPoint(const cpoint3& P, const cpoint3& N, float D, double tolerance) {
  double d = PlaneDistance(P, N, D);
  if (d > tolerance) return 0;
  if (d < -tolerance) return 1;
  return 2;
}

double RoundingTolerance(const cpoint3& P, const BrushPlane& plane) {
  const cpoint3& N = plane.N;
  const double terms = std::fabs(double(P.z) * N.z) + std::fabs(double(P.y) * N.y) +
                       std::fabs(double(P.x) * N.x) + std::fabs(double(plane.D));
  // The tilt's share: (largest coordinate + longest edge) / least height of
  // the corners' triangle, times P's reach from corner a. A triangle of no
  // area gives no measure of its tilt and adds nothing.
  const cpoint3 corner[3] = {plane.a, plane.b, plane.c};
  double largest = 0;
  double longest = 0;
  for (int m = 0; m < 3; ++m) {
    const cpoint3& p = corner[m];
    const cpoint3& q = corner[(m + 1) % 3];
    largest =
        std::fmax(largest, std::fmax(std::fabs(double(p.x)),
                                     std::fmax(std::fabs(double(p.y)), std::fabs(double(p.z)))));
    const double ex = double(q.x) - p.x, ey = double(q.y) - p.y, ez = double(q.z) - p.z;
    longest = std::fmax(longest, std::sqrt(ex * ex + ey * ey + ez * ez));
  }
  const double ux = double(plane.b.x) - plane.a.x, uy = double(plane.b.y) - plane.a.y,
               uz = double(plane.b.z) - plane.a.z;
  const double vx = double(plane.c.x) - plane.a.x, vy = double(plane.c.y) - plane.a.y,
               vz = double(plane.c.z) - plane.a.z;
  const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
  const double twiceArea = std::sqrt(cx * cx + cy * cy + cz * cz);
  double tilt = 0;
  if (twiceArea > 0 && std::isfinite(twiceArea)) {
    const double reach = std::fabs(double(P.x) - plane.a.x) + std::fabs(double(P.y) - plane.a.y) +
                         std::fabs(double(P.z) - plane.a.z);
    tilt = (largest + longest) * longest / twiceArea * reach;
  }
  const double steps = RoundingSteps * FLT_EPSILON * (terms + tilt);
  // Not a number (a corner or plane that is not finite): the fixed tolerance.
  return steps > PlaneTolerance ? steps : PlaneTolerance;
}

int FirstPlaneBehind(const cpoint3& P) {
  for (int t = 0; t < BrushPlaneTable.count; ++t) {
    const BrushPlane& plane = BrushPlaneTable.planes[t];
    // Most corners lie clear of most planes: the wider tolerance is worked
    // out only for those the fixed one would put behind. A solid's corners
    // may stray as far as its faces may from their planes.
    if (ClassifyPoint(P, plane.N, plane.D) == 1 &&
        ClassifyPoint(P, plane.N, plane.D, RoundingTolerance(P, plane)) == 1 &&
        (!SolidShells || ClassifyPoint(P, plane.N, plane.D, SolidShellPlaneReach) == 1)) {
      return t;
    }
  }
  return -1;
}

bool cexpmapmodel::IsConvex(cmesh* mesh) {
  Failure failure = FindFirstFailure(mesh);
  if (!failure.found) {
    // Convex planes make the mesh's brush only when its faces close; the
    // question then comes up in front of the faces along the gap.
    cbitarray open(mesh->numFaces);
    if (IsClosed(mesh, &open)) return true;
    mesh->SelectFaceSet(open);
    Interface::UpdateViews();
    return false;
  }
  if (failure.selects) {
    // The question that follows comes up in front of views showing the two
    // faces that gave the mesh away.
    cbitarray faces(mesh->numFaces);
    faces.Set(failure.i);
    faces.Set(failure.j);
    mesh->SelectFaceSet(faces);
    Interface::UpdateViews();
  }
  return false;
}

bool cexpmapmodel::IsConvex(cskin* skin) {
  // The host offers no face selection for skins.
  return !FindFirstFailure(skin).found && IsClosed(skin, nullptr);
}
