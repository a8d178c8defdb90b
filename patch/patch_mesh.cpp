// A patch made into triangles; see patch_mesh.h. The vertices form one grid
// over the whole patch: each piece column has as many steps along a row as
// its most curved row needs, each piece row as many down a column as its
// most curved column needs (a curved row needs no more anywhere between
// the control rows, as the surface's rows there blend the control rows).
// A border that needs fewer steps than its piece has keeps its own: the
// grid's points on it lie on its own polyline.
#include "patch_mesh.h"

#include <algorithm>
#include <cmath>

namespace tarnwick::patch {

namespace {

// Control points all within this of one line (or one point) make no surface.
constexpr double kFlat = 1e-4;
// A triangle of less area than this, relative to the patch's size squared,
// is no triangle (where a row of the grid meets at a pole).
constexpr double kLeastArea = 1e-12;
// Where the surface's derivatives vanish the normal is taken this far into
// the piece instead, as a fraction of it.
constexpr double kNormalNudge = 1e-3;
// The most vertices one patch makes: the largest grid the compiler reads
// (32 x 32 control points) cut as finely as a piece ever is.
constexpr size_t kMostVertices = size_t(16 * kMostSteps + 1) * size_t(16 * kMostSteps + 1);

using V5 = std::array<double, 5>;  // x y z s t

V5 Of(const ControlPoint& p) {
  return {p.x, p.y, p.z, p.s, p.t};
}

double Dot3(const V5& a, const V5& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

std::array<double, 3> Cross3(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double Length3(const std::array<double, 3>& a) {
  return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
}

// The quadratic Bezier curve at t, summed the same way whichever end the
// curve is read from, so that two patches sharing a border in opposite
// directions get the same points to the bit.
V5 Curve(const V5& p0, const V5& p1, const V5& p2, double t) {
  const double r = 1 - t, a = r * r, b = 2 * t * r, c = t * t;
  V5 out;
  for (size_t i = 0; i < 5; ++i) out[i] = (a * p0[i] + c * p2[i]) + b * p1[i];
  return out;
}

// The curve's derivative at t.
V5 CurveSlope(const V5& p0, const V5& p1, const V5& p2, double t) {
  V5 out;
  for (size_t i = 0; i < 5; ++i) out[i] = 2 * ((1 - t) * (p1[i] - p0[i]) + t * (p2[i] - p1[i]));
  return out;
}

// Equal steps that keep every chord of the curve within `tolerance` of it:
// a chord of a step h strays from a quadratic by |P0 - 2 P1 + P2| h^2 / 4
// at most, and only its part across the curve counts. A power of two, so
// that a border's steps always divide its piece's.
int StepsFor(const V5& p0, const V5& p1, const V5& p2, double tolerance) {
  const V5 d{p0[0] - 2 * p1[0] + p2[0], p0[1] - 2 * p1[1] + p2[1], p0[2] - 2 * p1[2] + p2[2]};
  const std::array<double, 3> d3{d[0], d[1], d[2]};
  double across = 0;
  for (const double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
    const V5 slope = CurveSlope(p0, p1, p2, t);
    const std::array<double, 3> s3{slope[0], slope[1], slope[2]};
    const double length = Length3(s3);
    across = std::max(across, length > 0 ? Length3(Cross3(d3, s3)) / length : Length3(d3));
  }
  int steps = 1;
  while (steps < kMostSteps && across / (4.0 * steps * steps) > tolerance) steps *= 2;
  return steps;
}

bool Finite(const ControlPoint& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(p.s) &&
         std::isfinite(p.t);
}

// Whether every control point lies within kFlat of one line.
bool OnOneLine(const std::vector<ControlPoint>& points) {
  // The line through the first point and the one farthest from it.
  const V5 a = Of(points.front());
  V5 far = a;
  double farthest = 0;
  for (const ControlPoint& p : points) {
    const V5 q = Of(p);
    const V5 d{q[0] - a[0], q[1] - a[1], q[2] - a[2], 0, 0};
    if (Dot3(d, d) > farthest) {
      farthest = Dot3(d, d);
      far = q;
    }
  }
  if (std::sqrt(farthest) <= kFlat) return true;
  const std::array<double, 3> axis{far[0] - a[0], far[1] - a[1], far[2] - a[2]};
  const double length = Length3(axis);
  for (const ControlPoint& p : points) {
    const std::array<double, 3> d{p.x - a[0], p.y - a[1], p.z - a[2]};
    if (Length3(Cross3(d, axis)) / length > kFlat) return false;
  }
  return true;
}

class Grid {
 public:
  Grid(const ControlGrid& g, double tolerance) : g_(g) {
    const int pieceColumns = (g.columns - 1) / 2, pieceRows = (g.rows - 1) / 2;
    // Steps along a row, piece column by piece column; down a column, piece
    // row by piece row; and the borders' own.
    for (int j = 0; j < pieceColumns; ++j) {
      int most = 1;
      for (int r = 0; r < g.rows; ++r) most = std::max(most, RowSteps(r, j, tolerance));
      uSteps_.push_back(most);
      firstBorder_.push_back(RowSteps(0, j, tolerance));
      lastBorder_.push_back(RowSteps(g.rows - 1, j, tolerance));
    }
    for (int i = 0; i < pieceRows; ++i) {
      int most = 1;
      for (int c = 0; c < g.columns; ++c) most = std::max(most, ColumnSteps(c, i, tolerance));
      vSteps_.push_back(most);
      leftBorder_.push_back(ColumnSteps(0, i, tolerance));
      rightBorder_.push_back(ColumnSteps(g.columns - 1, i, tolerance));
    }
  }

  // The vertices Build makes.
  size_t VertexCount() const {
    size_t width = 1, height = 1;
    for (const int n : uSteps_) width += size_t(n);
    for (const int n : vSteps_) height += size_t(n);
    return width * height;
  }

  Mesh Build() const {
    // Each grid line's piece and its place in it.
    std::vector<std::pair<int, double>> us, vs;
    for (size_t j = 0; j < uSteps_.size(); ++j) {
      for (int k = 0; k < uSteps_[j]; ++k) us.push_back({int(j), double(k) / uSteps_[j]});
    }
    us.push_back({int(uSteps_.size()) - 1, 1.0});
    for (size_t i = 0; i < vSteps_.size(); ++i) {
      for (int k = 0; k < vSteps_[i]; ++k) vs.push_back({int(i), double(k) / vSteps_[i]});
    }
    vs.push_back({int(vSteps_.size()) - 1, 1.0});

    Mesh mesh;
    const size_t width = us.size(), height = vs.size();
    mesh.vertices.reserve(width * height);
    for (size_t b = 0; b < height; ++b) {
      for (size_t a = 0; a < width; ++a) {
        const auto [j, u] = us[a];
        const auto [i, v] = vs[b];
        V5 p = Surface(i, j, u, v);
        if (b == 0 || b + 1 == height) {
          const int row = b == 0 ? 0 : g_.rows - 1;
          p = OnBorder(RowPoints(row, j), (b == 0 ? firstBorder_ : lastBorder_)[size_t(j)],
                       uSteps_[size_t(j)], u);
        } else if (a == 0 || a + 1 == width) {
          const int column = a == 0 ? 0 : g_.columns - 1;
          p = OnBorder(ColumnPoints(column, i), (a == 0 ? leftBorder_ : rightBorder_)[size_t(i)],
                       vSteps_[size_t(i)], v);
        }
        Vertex vertex;
        vertex.position = {p[0], p[1], p[2]};
        vertex.s = p[3];
        vertex.t = p[4];
        vertex.normal = Normal(i, j, u, v);
        mesh.vertices.push_back(vertex);
      }
    }

    double size = 0;
    for (const ControlPoint& c : g_.points) {
      size = std::max({size, std::fabs(c.x - g_.points[0].x), std::fabs(c.y - g_.points[0].y),
                       std::fabs(c.z - g_.points[0].z)});
    }
    const auto index = [&](size_t a, size_t b) { return std::uint32_t(b * width + a); };
    const auto add = [&](std::uint32_t p, std::uint32_t q, std::uint32_t r) {
      const auto& P = mesh.vertices[p].position;
      const auto& Q = mesh.vertices[q].position;
      const auto& R = mesh.vertices[r].position;
      const std::array<double, 3> n =
          Cross3({Q[0] - P[0], Q[1] - P[1], Q[2] - P[2]}, {R[0] - P[0], R[1] - P[1], R[2] - P[2]});
      if (Length3(n) / 2 > kLeastArea * size * size) mesh.triangles.push_back({p, q, r});
    };
    for (size_t b = 0; b + 1 < height; ++b) {
      for (size_t a = 0; a + 1 < width; ++a) {
        // Counter-clockwise about the normal.
        add(index(a, b), index(a, b + 1), index(a + 1, b + 1));
        add(index(a, b), index(a + 1, b + 1), index(a + 1, b));
      }
    }
    return mesh;
  }

 private:
  std::array<V5, 3> RowPoints(int row, int j) const {
    return {Of(g_.At(row, 2 * j)), Of(g_.At(row, 2 * j + 1)), Of(g_.At(row, 2 * j + 2))};
  }
  std::array<V5, 3> ColumnPoints(int column, int i) const {
    return {Of(g_.At(2 * i, column)), Of(g_.At(2 * i + 1, column)), Of(g_.At(2 * i + 2, column))};
  }
  int RowSteps(int row, int j, double tolerance) const {
    if (g_.rowSteps > 0) return std::min(g_.rowSteps, kMostSteps);
    const auto p = RowPoints(row, j);
    return StepsFor(p[0], p[1], p[2], tolerance);
  }
  int ColumnSteps(int column, int i, double tolerance) const {
    if (g_.columnSteps > 0) return std::min(g_.columnSteps, kMostSteps);
    const auto p = ColumnPoints(column, i);
    return StepsFor(p[0], p[1], p[2], tolerance);
  }

  // The border's point at t of a piece cut into `steps`, on the polyline of
  // the border's own `own` steps.
  static V5 OnBorder(const std::array<V5, 3>& p, int own, int steps, double t) {
    if (own >= steps) return Curve(p[0], p[1], p[2], t);
    const int per = steps / own;
    const int k = static_cast<int>(std::lround(t * steps));
    const int from = k / per * per;
    if (from == k) return Curve(p[0], p[1], p[2], double(k) / steps);
    const V5 a = Curve(p[0], p[1], p[2], double(from) / steps);
    const V5 b = Curve(p[0], p[1], p[2], double(from + per) / steps);
    const double f = double(k - from) / per;
    V5 out;
    for (size_t i = 0; i < 5; ++i) out[i] = a[i] + f * (b[i] - a[i]);
    return out;
  }

  // The piece's control rows blended down the column at v, then along.
  V5 Surface(int i, int j, double u, double v) const {
    std::array<V5, 3> blended;
    for (int k = 0; k < 3; ++k) {
      const auto c = ColumnPoints(2 * j + k, i);
      blended[size_t(k)] = Curve(c[0], c[1], c[2], v);
    }
    return Curve(blended[0], blended[1], blended[2], u);
  }

  std::array<double, 3> Slopes(int i, int j, double u, double v) const {
    std::array<V5, 3> alongV, slopeV;
    for (int k = 0; k < 3; ++k) {
      const auto c = ColumnPoints(2 * j + k, i);
      alongV[size_t(k)] = Curve(c[0], c[1], c[2], v);
      slopeV[size_t(k)] = CurveSlope(c[0], c[1], c[2], v);
    }
    const V5 du = CurveSlope(alongV[0], alongV[1], alongV[2], u);
    const V5 dv = Curve(slopeV[0], slopeV[1], slopeV[2], u);
    // The compiler and the game light a patch on the side of the slope
    // down a column crossed with the slope along a row.
    return Cross3({dv[0], dv[1], dv[2]}, {du[0], du[1], du[2]});
  }

  std::array<double, 3> Normal(int i, int j, double u, double v) const {
    std::array<double, 3> n = Slopes(i, j, u, v);
    // At a pole or a fold the slopes vanish: the normal a little inside
    // the piece stands for it.
    if (Length3(n) == 0) {
      n = Slopes(i, j, u + (u < 0.5 ? kNormalNudge : -kNormalNudge),
                 v + (v < 0.5 ? kNormalNudge : -kNormalNudge));
    }
    const double length = Length3(n);
    if (length == 0) return {0, 0, 0};
    return {n[0] / length, n[1] / length, n[2] / length};
  }

  const ControlGrid& g_;
  std::vector<int> uSteps_, vSteps_, firstBorder_, lastBorder_, leftBorder_, rightBorder_;
};

}  // namespace

Tessellation Tessellate(const ControlGrid& grid, double tolerance) {
  Tessellation out;
  const auto fits = [](int n) { return n >= 3 && n % 2 == 1; };
  if (!fits(grid.rows) || !fits(grid.columns)) {
    out.fault = "its grid of " + std::to_string(grid.rows) + " x " + std::to_string(grid.columns) +
                " is not of odd counts of 3 or more";
    return out;
  }
  if (grid.points.size() != size_t(grid.rows) * size_t(grid.columns)) {
    out.fault = "its grid holds " + std::to_string(grid.points.size()) + " points, not " +
                std::to_string(grid.rows * grid.columns);
    return out;
  }
  if (!std::all_of(grid.points.begin(), grid.points.end(), Finite)) {
    out.fault = "a control point is not a finite number";
    return out;
  }
  if (OnOneLine(grid.points)) {
    out.fault = "its control points lie on one line";
    return out;
  }
  const Grid cut(grid, tolerance > 0 ? tolerance : kDefaultTolerance);
  if (cut.VertexCount() > kMostVertices) {
    out.fault = "it would make " + std::to_string(cut.VertexCount()) + " vertices, more than " +
                std::to_string(kMostVertices);
    return out;
  }
  out.mesh = cut.Build();
  if (out.mesh.triangles.empty()) out.fault = "it has no area";
  return out;
}

}  // namespace tarnwick::patch
