// The views' directions, framing a scene into the picture, and projection.
#include "camera.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

namespace tarnwick::render {

std::optional<View> ViewNamed(std::string_view name) {
  struct Named {
    std::string_view name;
    View view;
  };
  static constexpr Named kNames[] = {{"top", View::Top},
                                     {"front", View::Front},
                                     {"side", View::Side},
                                     {"iso", View::Iso},
                                     {"three-quarter", View::ThreeQuarter}};
  for (const Named& n : kNames) {
    if (n.name == name) return n.view;
  }
  return std::nullopt;
}

}  // namespace tarnwick::render

namespace tarnwick::render::detail {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegrees = kPi / 180;

// The three-quarter and isometric views look from the front (-Y) right (+X)
// side, between the Front and Side views, so that all three name the same
// faces of a box.
constexpr double kAzimuth = -45 * kDegrees;
constexpr double kThreeQuarterElevation = 30 * kDegrees;
// atan(1 / sqrt 2): the three axes foreshorten alike.
const double kIsoElevation = std::atan(1 / std::sqrt(2.0));
constexpr double kHalfVerticalField = 20 * kDegrees;

// The picture's border left clear on every side, as a fraction of its size;
// at least the reach of a marker so that a marker on the bounds stays inside.
constexpr double kMarginFraction = 0.05;
constexpr double kLeastMarginPixels = 4;
// A scene with no extent (one marker) still needs a size to frame, in world
// units; far below any model's size, so that only such a scene uses it.
constexpr double kLeastExtent = 1e-3;

// How far the light leans, in the camera's frame, from straight along the
// view: up and to the left.
constexpr double kLightUp = 0.5;
constexpr double kLightRight = -0.35;

Vec3 LookingFrom(double azimuth, double elevation) {
  return {std::cos(elevation) * std::cos(azimuth), std::cos(elevation) * std::sin(azimuth),
          std::sin(elevation)};
}

struct Axes {
  Vec3 right, up, forward;
};

Axes AxesOf(View view) {
  Vec3 forward{};
  switch (view) {
    case View::Top:
      // Straight down, where forward x Z has no direction: +X right, +Y up.
      return {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
    case View::Front:
      forward = {0, 1, 0};
      break;
    case View::Side:
      forward = {-1, 0, 0};
      break;
    case View::Iso:
      forward = Scaled(LookingFrom(kAzimuth, kIsoElevation), -1);
      break;
    case View::ThreeQuarter:
      forward = Scaled(LookingFrom(kAzimuth, kThreeQuarterElevation), -1);
      break;
  }
  const Vec3 right = Normalized(Cross(forward, {0, 0, 1}));
  return {right, Cross(right, forward), forward};
}

// The corner's coordinates on the picture's plane before scaling: along
// right and up, divided by depth under perspective.
std::array<double, 2> PlaneOf(const Camera& c, const Vec3& p) {
  const Vec3 d = Sub(p, c.eye);
  const double a = Dot(d, c.right), b = Dot(d, c.up);
  if (!c.perspective) return {a, b};
  const double depth = Dot(d, c.forward);
  return {a / depth, b / depth};
}

}  // namespace

Vec3 Normalized(const Vec3& a) {
  const double length = std::sqrt(Dot(a, a));
  if (!(length > 0)) return {0, 0, 0};
  return Scaled(a, 1 / length);
}

void Bounds::Add(const Vec3& p) {
  if (empty) {
    lo = hi = p;
    empty = false;
    return;
  }
  for (std::size_t i = 0; i < 3; ++i) {
    lo[i] = std::min(lo[i], p[i]);
    hi[i] = std::max(hi[i], p[i]);
  }
}

Camera Frame(View view, const Bounds& bounds, int width, int height) {
  const Axes axes = AxesOf(view);
  Camera c;
  c.perspective = view == View::ThreeQuarter;
  c.right = axes.right;
  c.up = axes.up;
  c.forward = axes.forward;
  c.halfWidth = width / 2.0;
  c.halfHeight = height / 2.0;

  const Vec3 centre = Scaled(
      {bounds.lo[0] + bounds.hi[0], bounds.lo[1] + bounds.hi[1], bounds.lo[2] + bounds.hi[2]}, 0.5);
  const double radius =
      std::max(std::sqrt(Dot(Sub(bounds.hi, centre), Sub(bounds.hi, centre))), kLeastExtent / 2);
  // Perspective: far enough that the bounding sphere fills the field, which
  // keeps every corner well in front of the eye. Orthographic: the eye
  // stands off the same way so that depths are positive too.
  const double distance = c.perspective ? radius / std::sin(kHalfVerticalField) : 2 * radius;
  c.eye = Sub(centre, Scaled(c.forward, distance));

  double loA = 0, hiA = 0, loB = 0, hiB = 0;
  for (int corner = 0; corner < 8; ++corner) {
    const Vec3 p{(corner & 1) ? bounds.hi[0] : bounds.lo[0],
                 (corner & 2) ? bounds.hi[1] : bounds.lo[1],
                 (corner & 4) ? bounds.hi[2] : bounds.lo[2]};
    const auto [a, b] = PlaneOf(c, p);
    if (corner == 0) {
      loA = hiA = a;
      loB = hiB = b;
    } else {
      loA = std::min(loA, a);
      hiA = std::max(hiA, a);
      loB = std::min(loB, b);
      hiB = std::max(hiB, b);
    }
  }
  c.centreA = (loA + hiA) / 2;
  c.centreB = (loB + hiB) / 2;
  const double leastSpan = c.perspective ? kLeastExtent / distance : kLeastExtent;
  const double spanA = std::max(hiA - loA, leastSpan), spanB = std::max(hiB - loB, leastSpan);
  const auto room = [](int side) {
    const double margin = std::max(kMarginFraction * side, kLeastMarginPixels);
    return std::max(side - 2 * margin, 1.0);
  };
  c.scale = std::min(room(width) / spanA, room(height) / spanB);
  return c;
}

Vec3 LightDirection(const Camera& c) {
  return Normalized({-c.forward[0] + kLightUp * c.up[0] + kLightRight * c.right[0],
                     -c.forward[1] + kLightUp * c.up[1] + kLightRight * c.right[1],
                     -c.forward[2] + kLightUp * c.up[2] + kLightRight * c.right[2]});
}

bool FacesViewer(const Camera& c, const Vec3& n, const Vec3& p) {
  if (c.perspective) return Dot(n, Sub(c.eye, p)) > 0;
  return Dot(n, c.forward) < 0;
}

}  // namespace tarnwick::render::detail
