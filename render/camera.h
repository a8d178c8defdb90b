// The renderer's camera, private to it: where each view looks from and how a
// scene's bounding box is fitted into the picture, and world points taken to
// pixels and depth.
#pragma once

#include <array>

#include "render.h"

namespace tarnwick::render::detail {

using Vec3 = std::array<double, 3>;

inline Vec3 Sub(const Vec3& a, const Vec3& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline double Dot(const Vec3& a, const Vec3& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline Vec3 Scaled(const Vec3& a, double s) {
  return {a[0] * s, a[1] * s, a[2] * s};
}
// The unit vector along `a`, or zero when `a` has no length.
Vec3 Normalized(const Vec3& a);
inline Vec3 ToVec(const std::array<float, 3>& a) {
  return {a[0], a[1], a[2]};
}

struct Bounds {
  Vec3 lo{}, hi{};
  bool empty = true;

  void Add(const Vec3& p);
};

struct Camera {
  bool perspective = false;
  Vec3 eye{};                       // depth is measured from here along `forward`
  Vec3 right{}, up{}, forward{};    // unit, right-handed: up = right x forward
  double scale = 1;                 // pixels per unit of plane coordinate
  double centreA = 0, centreB = 0;  // the plane coordinates at the picture's centre
  double halfWidth = 0, halfHeight = 0;
};

// A point on the picture: x right and y down in pixels (a pixel's centre at
// +0.5), and its depth in front of the eye, always positive for a point in
// the framed bounds.
struct ScreenPoint {
  double x = 0, y = 0, depth = 0;
};

// The view's camera, fitted so that all eight corners of `bounds` land in the
// picture inside a margin, centred. `bounds` must not be empty.
Camera Frame(View view, const Bounds& bounds, int width, int height);

// Inline: the fill projects every corner.
inline ScreenPoint Project(const Camera& c, const Vec3& p) {
  const Vec3 d = Sub(p, c.eye);
  const double depth = Dot(d, c.forward);
  const double toPlane = c.perspective ? 1 / depth : 1;
  return {c.halfWidth + c.scale * (Dot(d, c.right) * toPlane - c.centreA),
          c.halfHeight - c.scale * (Dot(d, c.up) * toPlane - c.centreB), depth};
}

// Towards the light: over the viewer's left shoulder, so that faces turned
// differently shade differently in every view.
Vec3 LightDirection(const Camera& camera);

// Whether a face with normal `n` through `p` is seen from the side `n`
// points to.
bool FacesViewer(const Camera& camera, const Vec3& n, const Vec3& p);

}  // namespace tarnwick::render::detail
