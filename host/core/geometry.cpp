// cpoint3 arithmetic, the cross product and plane equations. Everything stays
// in single precision, as the host computes it, so that the plugin sees the
// same planes the host would.
#include <cmath>

#include "core.h"

cpoint3::cpoint3() : x(0.0f), y(0.0f), z(0.0f) {}
cpoint3::cpoint3(float px, float py, float pz) : x(px), y(py), z(pz) {}

cpoint3 cpoint3::operator+(const cpoint3& o) const {
  return {x + o.x, y + o.y, z + o.z};
}
cpoint3 cpoint3::operator-(const cpoint3& o) const {
  return {x - o.x, y - o.y, z - o.z};
}
cpoint3 cpoint3::operator-() const {
  return {-x, -y, -z};
}
cpoint3 cpoint3::operator*(float s) const {
  return {x * s, y * s, z * s};
}
cpoint3 cpoint3::operator/(float s) const {
  return {x / s, y / s, z / s};
}

void cpoint3::Normalize() {
  const float len = std::sqrt(x * x + y * y + z * z);
  // `len > 0` is false for zero and for NaN: such vectors are left as they are.
  if (len > 0.0f) {
    x /= len;
    y /= len;
    z /= len;
  }
}

cpoint3 CrossProd(const cpoint3& a, const cpoint3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

void PlaneEquation(const cpoint3& a, const cpoint3& b, const cpoint3& c, cpoint3& N, float* D) {
  N = CrossProd(b - a, c - a);
  N.Normalize();
  if (D != nullptr) *D = -(N.x * a.x + N.y * a.y + N.z * a.z);
}
