// The compiler's vector arithmetic in the precision it works in: floats
// for points, normals and distances, doubles inside a normalization. A
// float sum is written as a float sum on purpose: the compiler's verdicts
// turn on the last bit of some of them. For the room's own sources only.
#pragma once

#include <array>
#include <cmath>

namespace tarnwick::mapcheck {

using F3 = std::array<float, 3>;
using D3 = std::array<double, 3>;

inline float DotF(const F3& a, const F3& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline double DotD(const D3& a, const D3& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline D3 CrossD(const D3& a, const D3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

inline D3 ToD(const F3& v) {
  return {static_cast<double>(v[0]), static_cast<double>(v[1]), static_cast<double>(v[2])};
}

inline F3 ToF(const D3& v) {
  return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

// The compiler normalizes a float vector in doubles; the length it gives
// back is a float.
inline float NormalizeF(F3& v) {
  const D3 d = ToD(v);
  const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (length == 0) {
    v = {0, 0, 0};
    return 0;
  }
  v = ToF({d[0] / length, d[1] / length, d[2] / length});
  return static_cast<float>(length);
}

}  // namespace tarnwick::mapcheck
