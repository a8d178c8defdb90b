// Texture alignments from texture coordinates; see alignment.h.
//
// The standard projection of a plane whose axes are the coordinate axes s
// and t (signs ss and st) gives a point with x = P[s], y = P[t], turned by
// the rotation r and divided by the scales:
//   S = ss (cos r x + sin r y) / scaleS + offsetS
//   T = st (-sin r x + cos r y) / scaleT + offsetT
// so its texel changes per unit of x and y are the rows k1 (cos r, sin r) and
// k2 (-sin r, cos r), with the gains k1 = ss / scaleS and k2 = st / scaleT:
// two orthogonal rows. A mapping holds exactly when its own rows are
// orthogonal; any sign of the gains is a scale's sign.
#include "alignment.h"

#include <cmath>

#include "texmap.h"

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double DegreesPerRadian = 180.0 / Pi;
// Halving the bracket of a root this often leaves it at a double's step.
constexpr int RootHalvings = 200;

double Dot3(const double a[3], const double b[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void Cross3(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

bool Finite(double x) {
  return std::isfinite(x);
}

bool FiniteFloat(double x) {
  return std::isfinite(static_cast<float>(x));
}

// Two edges, of squared lengths ll1 and ll2 and cross product of length or
// area cross, in one line (a point included).
bool Collapsed(double cross, double ll1, double ll2) {
  return !(std::fabs(cross) > CollapseSine * std::sqrt(ll1) * std::sqrt(ll2));
}

// The standard projection's two coordinates and their signs.
struct AxisPlane {
  int s, t;
  double signS, signT;
};

int LargestComponent(const double a[3]) {
  int k = 0;
  for (int i = 1; i < 3; ++i) {
    if (std::fabs(a[i]) > std::fabs(a[k])) k = i;
  }
  return k;
}

bool MakeAxisPlane(const double u[3], const double v[3], AxisPlane& plane) {
  plane.s = LargestComponent(u);
  plane.t = LargestComponent(v);
  plane.signS = u[plane.s] < 0 ? -1.0 : 1.0;
  plane.signT = v[plane.t] < 0 ? -1.0 : 1.0;
  return plane.s != plane.t && u[plane.s] != 0 && v[plane.t] != 0;
}

// An angle in radians into (-pi / 2, pi / 2]: the half turn is the same
// alignment with both gains negated, and the smaller angle the more precise
// float.
double HalfTurnAngle(double radians) {
  double a = std::remainder(radians, Pi);
  if (a <= -Pi / 2) a += Pi;
  return a;
}

double ReduceIntoImage(double offset, double size) {
  double r = offset - std::floor(offset / size) * size;
  // A value a rounding step below size rounds up to it as a float.
  if (!(static_cast<float>(r) < static_cast<float>(size))) r = 0;
  return r;
}

// The gains, as the scales to be written, and the offsets that put the
// points' texels best (their mean error is nought) under the rotation and
// scales as written.
bool FinishAlignment(const AxisPlane& plane, float rotation, double k1, double k2,
                     const double xy[][2], const double texels[][2], int count, int width,
                     int height, StandardAlignment& out) {
  if (!Finite(k1) || !Finite(k2)) return false;
  if (std::fabs(k1) < LeastTexelGain) k1 = k1 < 0 ? -LeastTexelGain : LeastTexelGain;
  if (std::fabs(k2) < LeastTexelGain) k2 = k2 < 0 ? -LeastTexelGain : LeastTexelGain;
  const double scaleS = plane.signS / k1;
  const double scaleT = plane.signT / k2;
  if (!FiniteFloat(scaleS) || !FiniteFloat(scaleT)) return false;
  out.rotation = rotation;
  out.scale[0] = static_cast<float>(scaleS);
  out.scale[1] = static_cast<float>(scaleT);
  if (out.scale[0] == 0 || out.scale[1] == 0) return false;  // read back as 1

  double s, c;
  RotationSinCos(rotation, s, c);
  const double g1 = plane.signS / static_cast<double>(out.scale[0]);
  const double g2 = plane.signT / static_cast<double>(out.scale[1]);
  double sumS = 0, sumT = 0;
  for (int i = 0; i < count; ++i) {
    const double x = xy[i][0], y = xy[i][1];
    sumS += texels[i][0] - g1 * (c * x + s * y);
    sumT += texels[i][1] - g2 * (-s * x + c * y);
  }
  const double offsetS = ReduceIntoImage(sumS / count, width);
  const double offsetT = ReduceIntoImage(sumT / count, height);
  if (!FiniteFloat(offsetS) || !FiniteFloat(offsetT)) return false;
  out.offset[0] = static_cast<float>(offsetS);
  out.offset[1] = static_cast<float>(offsetT);
  return true;
}

// The root on x > 0 of p(x) = a s x^4 + a c x^3 + b c x - b s, for a, b, s > 0
// and c >= 0: p(0) < 0, and p grows on x > 0, so there is one.
double PositiveRoot(double a, double b, double c, double s) {
  auto p = [&](double x) { return ((a * s * x + a * c) * x * x + b * c) * x - b * s; };
  double lo = 0, hi = 1;
  while (p(hi) <= 0 && hi < 1e300) {
    lo = hi;
    hi *= 2;
  }
  for (int i = 0; i < RootHalvings; ++i) {
    const double mid = 0.5 * (lo + hi);
    if (mid <= lo || mid >= hi) break;
    (p(mid) <= 0 ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

// With the edge along the first axis and across at the angle delta from it, a
// rotation at the angle beta from the edge has, once its gains hold the edge's
// texel changes gS and gT, the squared change along across (over
// |across|^2 / |edge|^2)
//   f = gS^2 (cos delta + tan beta sin delta)^2 + gT^2 (sin delta / tan beta - cos delta)^2.
// f' = 0 where tan beta is a root of gS^2 s x^4 + gS^2 c x^3 + gT^2 c x - gT^2 s
// (c = cos delta, s = sin delta), one on each side of 0: for x < 0, x = -1 / y
// gives the same polynomial in y with gS and gT swapped. Returns beta.
double LeastChangeAngle(double gS, double gT, double delta) {
  const double a = gS * gS, b = gT * gT;
  if (a == 0 && b == 0) return 0;
  if (a == 0) return delta;           // t alone changes: along across, nothing
  if (b == 0) return delta - Pi / 2;  // s alone
  double c = std::cos(delta), s = std::sin(delta);
  // f is the same for delta and delta + pi, and mirrored in tan beta for
  // -delta: solved for c >= 0 and s > 0.
  if (s < 0) c = -c, s = -s;
  const double mirror = c < 0 ? -1.0 : 1.0;
  c = std::fabs(c);
  auto f = [&](double x) {
    const double m = c + x * s, n = s / x - c;
    return a * m * m + b * n * n;
  };
  const double up = PositiveRoot(a, b, c, s);
  const double down = -1.0 / PositiveRoot(b, a, c, s);
  const double best = f(up) <= f(down) ? up : down;
  return std::atan(mirror * best);
}

}  // namespace

bool MakeTexelMap(const double corners[3][3], const double texels[3][2], TexelMap& map) {
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < 3; ++i) {
      if (!Finite(corners[k][i])) return false;
    }
    if (!Finite(texels[k][0]) || !Finite(texels[k][1])) return false;
  }
  double e1[3], e2[3], n[3];
  for (int i = 0; i < 3; ++i) {
    e1[i] = corners[1][i] - corners[0][i];
    e2[i] = corners[2][i] - corners[0][i];
  }
  Cross3(e1, e2, n);
  const double g11 = Dot3(e1, e1), g12 = Dot3(e1, e2), g22 = Dot3(e2, e2);
  if (Collapsed(std::sqrt(Dot3(n, n)), g11, g22)) return false;
  double d1[2], d2[2];
  for (int i = 0; i < 2; ++i) {
    d1[i] = texels[1][i] - texels[0][i];
    d2[i] = texels[2][i] - texels[0][i];
  }
  if (Collapsed(d1[0] * d2[1] - d1[1] * d2[0], d1[0] * d1[0] + d1[1] * d1[1],
                d2[0] * d2[0] + d2[1] * d2[1]))
    return false;

  // The gradient g = alpha e1 + beta e2 with g . e1 = d1 and g . e2 = d2,
  // through the Gram matrix, whose determinant is |e1 x e2|^2.
  const double det = g11 * g22 - g12 * g12;
  for (int i = 0; i < 3; ++i) map.origin[i] = corners[0][i];
  for (int r = 0; r < 2; ++r) {
    map.texel[r] = texels[0][r];
    const double alpha = (g22 * d1[r] - g12 * d2[r]) / det;
    const double beta = (g11 * d2[r] - g12 * d1[r]) / det;
    for (int i = 0; i < 3; ++i) map.gradient[r][i] = alpha * e1[i] + beta * e2[i];
  }
  for (int r = 0; r < 2; ++r) {
    for (int i = 0; i < 3; ++i) {
      if (!Finite(map.gradient[r][i])) return false;
    }
  }
  return true;
}

void MapTexel(const TexelMap& map, const double p[3], double texel[2]) {
  const double d[3] = {p[0] - map.origin[0], p[1] - map.origin[1], p[2] - map.origin[2]};
  for (int r = 0; r < 2; ++r) texel[r] = map.texel[r] + Dot3(map.gradient[r], d);
}

bool AlignOnPoints(const double u[3], const double v[3], const double points[3][3],
                   const double texels[3][2], int width, int height, StandardAlignment& out) {
  AxisPlane plane;
  if (!MakeAxisPlane(u, v, plane)) return false;
  double xy[3][2];
  for (int k = 0; k < 3; ++k) {
    xy[k][0] = points[k][plane.s];
    xy[k][1] = points[k][plane.t];
  }
  const double e1[2] = {xy[1][0] - xy[0][0], xy[1][1] - xy[0][1]};
  const double e2[2] = {xy[2][0] - xy[0][0], xy[2][1] - xy[0][1]};
  const double det = e1[0] * e2[1] - e1[1] * e2[0];
  if (Collapsed(det, e1[0] * e1[0] + e1[1] * e1[1], e2[0] * e2[0] + e2[1] * e2[1])) return false;

  // The mapping's rows (A, B) and (C, D): texel changes per unit of x and y.
  double row[2][2];
  for (int r = 0; r < 2; ++r) {
    const double d1 = texels[1][r] - texels[0][r];
    const double d2 = texels[2][r] - texels[0][r];
    row[r][0] = (d1 * e2[1] - d2 * e1[1]) / det;
    row[r][1] = (d2 * e1[0] - d1 * e2[0]) / det;
  }
  const double A = row[0][0], B = row[0][1], C = row[1][0], D = row[1][1];
  // |(A, B) - k1 e|^2 + |(C, D) - k2 e'|^2 with e = (cos r, sin r) and
  // e' = (-sin r, cos r) is least, for a given r, at k1 = (A, B) . e and
  // k2 = (D, -C) . e; what is left is least where e is the leading
  // eigenvector of (A, B)(A, B)^T + (D, -C)(D, -C)^T.
  const double p = A * A + D * D, q = B * B + C * C, m = A * B - C * D;
  const double angle = HalfTurnAngle(0.5 * std::atan2(2 * m, p - q));
  const float rotation = static_cast<float>(angle * DegreesPerRadian);
  double s, c;
  RotationSinCos(rotation, s, c);
  const double k1 = A * c + B * s;
  const double k2 = D * c - C * s;
  return FinishAlignment(plane, rotation, k1, k2, xy, texels, 3, width, height, out);
}

bool AlignOnSide(const double u[3], const double v[3], const double edge[2][3],
                 const double texels[2][2], const double across[3], int width, int height,
                 StandardAlignment& out) {
  AxisPlane plane;
  if (!MakeAxisPlane(u, v, plane)) return false;
  double xy[2][2];
  for (int k = 0; k < 2; ++k) {
    xy[k][0] = edge[k][plane.s];
    xy[k][1] = edge[k][plane.t];
  }
  const double e[2] = {xy[1][0] - xy[0][0], xy[1][1] - xy[0][1]};
  const double n[2] = {across[plane.s], across[plane.t]};
  const double ee = e[0] * e[0] + e[1] * e[1], nn = n[0] * n[0] + n[1] * n[1];
  const double cross = e[0] * n[1] - e[1] * n[0];
  if (Collapsed(cross, ee, nn)) return false;

  const double gS = texels[1][0] - texels[0][0];
  const double gT = texels[1][1] - texels[0][1];
  const double edgeAngle = std::atan2(e[1], e[0]);
  const double delta = std::atan2(cross, e[0] * n[0] + e[1] * n[1]);
  const double angle = HalfTurnAngle(edgeAngle + LeastChangeAngle(gS, gT, delta));
  const float rotation = static_cast<float>(angle * DegreesPerRadian);
  double s, c;
  RotationSinCos(rotation, s, c);
  // The gains that hold the edge's changes under the rotation as written.
  const double alongS = c * e[0] + s * e[1];
  const double alongT = -s * e[0] + c * e[1];
  const double k1 = gS == 0 ? 0 : gS / alongS;
  const double k2 = gT == 0 ? 0 : gT / alongT;
  return FinishAlignment(plane, rotation, k1, k2, xy, texels, 2, width, height, out);
}

bool PrimitiveMatrix(const double axisX[3], const double axisY[3], const double points[3][3],
                     const double texels[3][2], int width, int height, float matrix[2][3]) {
  double xy[3][2];
  for (int k = 0; k < 3; ++k) {
    xy[k][0] = Dot3(points[k], axisX);
    xy[k][1] = Dot3(points[k], axisY);
  }
  const double e1[2] = {xy[1][0] - xy[0][0], xy[1][1] - xy[0][1]};
  const double e2[2] = {xy[2][0] - xy[0][0], xy[2][1] - xy[0][1]};
  const double det = e1[0] * e2[1] - e1[1] * e2[0];
  if (Collapsed(det, e1[0] * e1[0] + e1[1] * e1[1], e2[0] * e2[0] + e2[1] * e2[1])) return false;

  const double size[2] = {static_cast<double>(width), static_cast<double>(height)};
  for (int r = 0; r < 2; ++r) {
    const double d1 = (texels[1][r] - texels[0][r]) / size[r];
    const double d2 = (texels[2][r] - texels[0][r]) / size[r];
    const double a = (d1 * e2[1] - d2 * e1[1]) / det;
    const double b = (d2 * e1[0] - d1 * e2[0]) / det;
    if (!FiniteFloat(a) || !FiniteFloat(b)) return false;
    matrix[r][0] = static_cast<float>(a);
    matrix[r][1] = static_cast<float>(b);
    // The constant from the entries as written, so that their rounding costs
    // only across the face, not across the face's distance from the origin.
    double sum = 0;
    for (int k = 0; k < 3; ++k) {
      sum += texels[k][r] / size[r] - matrix[r][0] * xy[k][0] - matrix[r][1] * xy[k][1];
    }
    const double constant = ReduceIntoImage(sum / 3, 1.0);
    if (!FiniteFloat(constant)) return false;
    matrix[r][2] = static_cast<float>(constant);
  }
  return true;
}

double TexelDifference(double a, double b, double size) {
  const double d = a - b;
  return d - size * std::nearbyint(d / size);
}
