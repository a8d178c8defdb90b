// The convex solids the decomposition's stages cut: a polyhedron as the
// intersection of half spaces, built by clipping a box around the part, one
// face for each half space that bounds it; a solid cut down by one more half
// space; and the polygon clipping and areas beneath them.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "decompose_internal.h"

namespace tarnwick::decompose::detail {

namespace {

std::vector<V> Corners(const std::vector<std::vector<V>>& faces) {
  std::vector<V> out;
  for (const auto& f : faces) {
    for (V q : f) {
      const bool known =
          std::any_of(out.begin(), out.end(), [&](V o) { return Length(o - q) <= kTol; });
      if (!known) out.push_back(q);
    }
  }
  return out;
}

// Faces narrower than this are edges or corners that a plane only touches.
constexpr double kDegenerateWidth = kTol * 1e-3;

}  // namespace

double PolygonArea(const std::vector<V>& pts) {
  V sum;
  for (size_t i = 1; i + 1 < pts.size(); ++i)
    sum = sum + Cross(pts[i] - pts[0], pts[i + 1] - pts[0]);
  return Length(sum) * 0.5;
}

std::vector<Face> BoxFaces(V lo, V hi) {
  auto at = [&](int x, int y, int z) {
    return V{x ? hi.x : lo.x, y ? hi.y : lo.y, z ? hi.z : lo.z};
  };
  const Half box{kBoxFace, false};
  // Counter-clockwise seen from outside.
  return {{box, {at(0, 0, 0), at(0, 0, 1), at(0, 1, 1), at(0, 1, 0)}},
          {box, {at(1, 0, 0), at(1, 1, 0), at(1, 1, 1), at(1, 0, 1)}},
          {box, {at(0, 0, 0), at(1, 0, 0), at(1, 0, 1), at(0, 0, 1)}},
          {box, {at(0, 1, 0), at(0, 1, 1), at(1, 1, 1), at(1, 1, 0)}},
          {box, {at(0, 0, 0), at(0, 1, 0), at(1, 1, 0), at(1, 0, 0)}},
          {box, {at(0, 0, 1), at(1, 0, 1), at(1, 1, 1), at(0, 1, 1)}}};
}

// Cuts a convex polyhedron down to one half space and closes it with the
// cut's polygon; a half space that cuts nothing off adds no face.
void ClipSolid(std::vector<Face>& faces, const Part& part, Half h, double band) {
  auto side = [&](V q) { return Outside(part.planes, h, q); };
  bool cuts = false;
  for (const Face& f : faces) {
    *part.cornerTests += f.pts.size();
    for (V q : f.pts) cuts = cuts || side(q) > band;
  }
  if (!cuts) return;
  std::vector<Face> kept;
  std::vector<V> cap;
  for (Face& f : faces) {
    std::vector<V> pts = ClipPolygon(f.pts, side, band);
    for (V q : pts) {
      if (std::fabs(side(q)) <= band) cap.push_back(q);
    }
    if (pts.size() >= 3) kept.push_back({f.half, std::move(pts)});
  }
  faces = std::move(kept);
  // The cut's corners in order around their centre, counter-clockwise seen
  // from outside, that is along the half space's outward normal.
  const Plane& p = part.planes[static_cast<size_t>(h.plane)];
  const V n = h.flip ? p.n * -1 : p.n;
  std::vector<V> ring;
  for (V q : cap) {
    if (std::none_of(ring.begin(), ring.end(), [&](V o) { return Length(o - q) <= band; })) {
      ring.push_back(q);
    }
  }
  if (ring.size() < 3) return;
  V centre;
  for (V q : ring) centre = centre + q;
  centre = centre * (1.0 / static_cast<double>(ring.size()));
  V u = Cross(n, std::fabs(n.x) < 0.6 ? V{1, 0, 0} : V{0, 1, 0});
  u = u * (1 / Length(u));
  const V v = Cross(n, u);
  auto angle = [&](V q) { return std::atan2(Dot(q - centre, v), Dot(q - centre, u)); };
  std::sort(ring.begin(), ring.end(), [&](V a, V b) { return angle(a) < angle(b); });
  faces.push_back({h, std::move(ring)});
}

double Band(const Part& part) {
  return 1e-9 * (Length(part.hi - part.lo) + 1);
}

// The solid of a polyhedron's faces, less those that are no faces.
// A face's points clipped from near-degenerate corners can lie within the
// tolerance of one another, and of a corner another face holds only once:
// each point becomes the solid's corner for its place, repeats are dropped,
// so that the faces close on shared corners, and a face left with fewer than
// three points goes with its plane.
Solid SolidOf(std::vector<Face> faces) {
  Solid solid;
  for (Face& f : faces) {
    double longest = 0;
    for (size_t k = 0; k < f.pts.size(); ++k) {
      longest = std::max(longest, Length(f.pts[(k + 1) % f.pts.size()] - f.pts[k]));
    }
    if (PolygonArea(f.pts) < kDegenerateWidth * longest) continue;
    solid.halves.push_back(f.half);
    solid.faces.push_back(std::move(f.pts));
  }
  solid.corners = Corners(solid.faces);
  size_t kept = 0;
  for (size_t i = 0; i < solid.faces.size(); ++i) {
    std::vector<V> pts;
    for (V q : solid.faces[i]) {
      const auto corner = std::find_if(solid.corners.begin(), solid.corners.end(),
                                       [&](V o) { return Length(o - q) <= kTol; });
      const V p = corner == solid.corners.end() ? q : *corner;
      if (pts.empty() || !(pts.back().x == p.x && pts.back().y == p.y && pts.back().z == p.z)) {
        pts.push_back(p);
      }
    }
    while (pts.size() > 1 && pts.front().x == pts.back().x && pts.front().y == pts.back().y &&
           pts.front().z == pts.back().z) {
      pts.pop_back();
    }
    if (pts.size() < 3) continue;
    solid.halves[kept] = solid.halves[i];
    solid.faces[kept] = std::move(pts);
    ++kept;
  }
  solid.halves.resize(kept);
  solid.faces.resize(kept);
  V centre;
  for (V q : solid.corners) centre = centre + q;
  if (!solid.corners.empty()) centre = centre * (1.0 / static_cast<double>(solid.corners.size()));
  for (const auto& f : solid.faces) {
    for (size_t k = 1; k + 1 < f.size(); ++k) {
      solid.volume += Dot(f[0] - centre, Cross(f[k] - centre, f[k + 1] - centre)) / 6;
    }
  }
  return solid;
}

// The convex polyhedron of a set of half spaces, one face for each that
// bounds it.
Solid BuildSolid(const Part& part, const std::vector<Half>& halves) {
  std::vector<Face> faces = BoxFaces(part.lo, part.hi);
  for (Half h : halves) {
    ClipSolid(faces, part, h, Band(part));
    if (faces.empty()) break;
  }
  return SolidOf(std::move(faces));
}

// The solid cut down by one more half space: the polyhedron BuildSolid gives
// for its half spaces and that one, clipped from the solid's own faces rather
// than from the box, so that a cut costs one clip, not one for each of the
// solid's planes.
Solid ClippedSolid(const Part& part, const Solid& solid, Half h) {
  std::vector<Face> faces;
  faces.reserve(solid.faces.size());
  for (size_t i = 0; i < solid.faces.size(); ++i)
    faces.push_back({solid.halves[i], solid.faces[i]});
  ClipSolid(faces, part, h, Band(part));
  return SolidOf(std::move(faces));
}

}  // namespace tarnwick::decompose::detail
