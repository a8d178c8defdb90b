// Triangulate: ear clipping of simple 2-D polygons. The input is first checked
// to be simple (no edge touches a non-adjacent edge, no edge folds back on its
// neighbour, no repeated point), since ear clipping would otherwise "succeed"
// on a self-intersecting contour with overlapping triangles. Ears are only
// taken at strictly convex corners whose closed triangle holds no other
// vertex, so every triangle has positive area and the polygon left over stays
// simple; collinear corners simply wait until a neighbour's clip makes them
// convex. Geometric tests run in double on the float input: differences and
// products of floats are then exact or nearly so, and collinear input tests as
// exactly collinear.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core.h"

namespace {

struct P {
  double x, y;
};

double Orient(const P& a, const P& b, const P& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

int Sign(double v) {
  return (v > 0.0) - (v < 0.0);
}

std::vector<P> Points(const Array<Vertex2d>& contour) {
  std::vector<P> pts(static_cast<size_t>(std::max(contour.count, 0)));
  for (size_t i = 0; i < pts.size(); ++i) {
    pts[i] = {contour.data[i].x, contour.data[i].y};
  }
  return pts;
}

// Twice the signed area, as a fan from the first point (less cancellation than
// the textbook shoelace far from the origin; the same value in exact terms).
double TwiceArea(const std::vector<P>& p) {
  double sum = 0.0;
  for (size_t i = 1; i + 1 < p.size(); ++i) sum += Orient(p[0], p[i], p[i + 1]);
  return sum;
}

// c lies on the closed segment ab, given that the three are collinear.
bool WithinBox(const P& a, const P& b, const P& c) {
  return std::min(a.x, b.x) <= c.x && c.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= c.y &&
         c.y <= std::max(a.y, b.y);
}

// The closed segments ab and cd share a point.
bool SegmentsTouch(const P& a, const P& b, const P& c, const P& d) {
  const int d1 = Sign(Orient(c, d, a));
  const int d2 = Sign(Orient(c, d, b));
  const int d3 = Sign(Orient(a, b, c));
  const int d4 = Sign(Orient(a, b, d));
  if (d1 * d2 < 0 && d3 * d4 < 0) return true;
  return (d1 == 0 && WithinBox(c, d, a)) || (d2 == 0 && WithinBox(c, d, b)) ||
         (d3 == 0 && WithinBox(a, b, c)) || (d4 == 0 && WithinBox(a, b, d));
}

// Edges i and j are neighbours meeting at s, with far ends a and b: they
// overlap when b lies on the same ray from s as a.
bool FoldsBack(const P& a, const P& s, const P& b) {
  return Orient(a, s, b) == 0.0 && (a.x - s.x) * (b.x - s.x) + (a.y - s.y) * (b.y - s.y) > 0.0;
}

// Sweeps the edges by their left end, so only edges whose x ranges overlap are
// compared: close to linear for ordinary outlines.
bool IsSimple(const std::vector<P>& p) {
  const int n = static_cast<int>(p.size());
  auto at = [&](int i) -> const P& { return p[static_cast<size_t>(i)]; };
  auto end = [&](int i) -> const P& { return at((i + 1) % n); };
  for (int i = 0; i < n; ++i) {
    if (at(i).x == end(i).x && at(i).y == end(i).y) return false;
  }
  std::vector<int> order(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
  auto minX = [&](int e) { return std::min(at(e).x, end(e).x); };
  auto maxX = [&](int e) { return std::max(at(e).x, end(e).x); };
  std::sort(order.begin(), order.end(), [&](int l, int r) { return minX(l) < minX(r); });

  for (size_t oi = 0; oi < order.size(); ++oi) {
    const int e = order[oi];
    for (size_t oj = oi + 1; oj < order.size() && minX(order[oj]) <= maxX(e); ++oj) {
      const int f = order[oj];
      const bool fFollows = f == (e + 1) % n;
      const bool eFollows = e == (f + 1) % n;
      if (fFollows && FoldsBack(at(e), end(e), end(f))) return false;
      if (eFollows && FoldsBack(at(f), end(f), end(e))) return false;
      if (fFollows || eFollows) continue;
      if (SegmentsTouch(at(e), end(e), at(f), end(f))) return false;
    }
  }
  return true;
}

}  // namespace

float Triangulate::Area(const Array<Vertex2d>& contour) {
  if (contour.count < 3 || contour.data == nullptr) return 0.0f;
  return static_cast<float>(TwiceArea(Points(contour)) * 0.5);
}

bool Triangulate::Process(const Array<Vertex2d>& contour, Array<Triangle2d>& triangles) {
  const int n = contour.count;
  if (n < 3 || contour.data == nullptr) return false;
  const std::vector<P> p = Points(contour);
  for (const P& q : p) {
    if (!std::isfinite(q.x) || !std::isfinite(q.y)) return false;
  }
  const int s = Sign(TwiceArea(p));
  if (s == 0 || !IsSimple(p)) return false;

  auto pt = [&](int i) -> const P& { return p[static_cast<size_t>(i)]; };
  std::vector<int> prev(static_cast<size_t>(n));
  std::vector<int> next(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    prev[static_cast<size_t>(i)] = (i + n - 1) % n;
    next[static_cast<size_t>(i)] = (i + 1) % n;
  }
  auto prevOf = [&](int i) { return prev[static_cast<size_t>(i)]; };
  auto nextOf = [&](int i) { return next[static_cast<size_t>(i)]; };

  auto isEar = [&](int v) {
    const int u = prevOf(v);
    const int w = nextOf(v);
    const P& a = pt(u);
    const P& b = pt(v);
    const P& c = pt(w);
    if (s * Sign(Orient(a, b, c)) <= 0) return false;
    const double x0 = std::min({a.x, b.x, c.x});
    const double x1 = std::max({a.x, b.x, c.x});
    const double y0 = std::min({a.y, b.y, c.y});
    const double y1 = std::max({a.y, b.y, c.y});
    for (int q = nextOf(w); q != u; q = nextOf(q)) {
      const P& r = pt(q);
      if (r.x < x0 || r.x > x1 || r.y < y0 || r.y > y1) continue;
      // Closed test: a vertex on the diagonal uw would pinch the rest.
      if (s * Sign(Orient(a, b, r)) >= 0 && s * Sign(Orient(b, c, r)) >= 0 &&
          s * Sign(Orient(c, a, r)) >= 0)
        return false;
    }
    return true;
  };

  std::vector<Triangle2d> out;
  out.reserve(static_cast<size_t>(n - 2));
  auto emit = [&](int u, int v, int w) {
    out.push_back(s > 0 ? Triangle2d{u, v, w} : Triangle2d{w, v, u});
  };

  // Round robin: after a clip the search resumes at the clipped corner's
  // successor; a full lap without an ear means the contour defeated us.
  int remaining = n;
  int v = 0;
  int stop = 0;
  while (remaining > 3) {
    if (isEar(v)) {
      const int u = prevOf(v);
      const int w = nextOf(v);
      emit(u, v, w);
      next[static_cast<size_t>(u)] = w;
      prev[static_cast<size_t>(w)] = u;
      --remaining;
      v = w;
      stop = w;
      continue;
    }
    v = nextOf(v);
    if (v == stop) return false;
  }
  if (s * Sign(Orient(pt(prevOf(v)), pt(v), pt(nextOf(v)))) <= 0) return false;
  emit(prevOf(v), v, nextOf(v));

  for (const Triangle2d& t : out) triangles.Append(t);
  return true;
}
