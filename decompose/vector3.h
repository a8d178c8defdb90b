// The double-precision vector arithmetic that the decomposition's stages
// share: plain values, inline, for this folder's own files.
#pragma once

#include <cmath>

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

}  // namespace tarnwick::decompose
