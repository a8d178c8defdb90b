// The double-precision vector arithmetic and the plane through three points
// that the decomposition's stages share: plain values, inline, for this
// folder's own files.
#pragma once

#include <array>
#include <cmath>
#include <optional>

namespace tarnwick::decompose {

struct V {
  double x = 0, y = 0, z = 0;
};
inline V operator+(V a, V b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline V operator-(V a, V b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline V operator*(V a, double s) {
  return {a.x * s, a.y * s, a.z * s};
}
inline double Dot(V a, V b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline V Cross(V a, V b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Length(V a) {
  return std::sqrt(Dot(a, a));
}

// n . p == d, n of unit length, pointing out of the solid for face planes;
// through three points wound counter-clockwise seen from the side n points to.
struct Plane {
  V n;
  double d = 0;
  std::array<V, 3> points;
};

inline std::optional<Plane> PlaneThrough(V a, V b, V c) {
  const V cross = Cross(b - a, c - a);
  const double length = Length(cross);
  if (!(length > 0)) return std::nullopt;
  const V n = cross * (1 / length);
  return Plane{n, Dot(n, a), {a, b, c}};
}

}  // namespace tarnwick::decompose
