// The convex cutter: weld the mesh, check that it is closed, in one part and
// convex, gather its triangles into face planes, make one polygon of each
// face, and cut the solid those polygons bound until every piece has few
// enough planes. See convex_cut.h.
#include "convex_cut.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "vector3.h"
#include "weld_mesh.h"

namespace tarnwick::decompose {

namespace {

double Along(V p, int axis) {
  return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}
void SetAlong(V& p, int axis, double c) {
  (axis == 0 ? p.x : axis == 1 ? p.y : p.z) = c;
}
bool Same(V a, V b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}
bool Before(V a, V b) {
  if (a.x != b.x) return a.x < b.x;
  if (a.y != b.y) return a.y < b.y;
  return a.z < b.z;
}

constexpr double kTol = kCoplanarTolerance;

// More pieces than one for every two triangles would be no better than the
// mesh's own triangles as prisms; small meshes may need a few more (a
// tetrahedron is two pieces of four triangles).
constexpr size_t kTrianglesPerPiece = 2;
constexpr size_t kFewPieces = 8;
// The work of the cutting, in tests of a polygon corner against a cut (some
// 80 ns each with the polygons' copying): a sphere of 5,120 triangles takes
// about 700,000, one of 82,000 about 14 million. A mesh that spends this has
// corners that cutting does not reach, and stops within about two seconds.
constexpr size_t kCutWork = 30'000'000;
// Pieces of up to this many times the most planes have slabs cut off them;
// larger ones are halved, which takes one pass over their polygons rather
// than one for each piece that comes of them.
constexpr int kSlabPlanes = 3;

std::string Number(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", x);
  return text;
}

std::string Counted(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// ---- The mesh ----------------------------------------------------------------

using Mesh = WeldedMesh;

double SignedVolume(const Mesh& mesh) {
  double volume = 0;
  for (const auto& t : mesh.tris) {
    volume +=
        Dot(mesh.verts[static_cast<size_t>(t[0])],
            Cross(mesh.verts[static_cast<size_t>(t[1])], mesh.verts[static_cast<size_t>(t[2])])) /
        6;
  }
  return volume;
}

std::uint64_t EdgeKey(int a, int b) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) |
         static_cast<std::uint32_t>(b);
}

// The triangle across each edge of each triangle (edge k from corner k to
// k + 1); "" when every edge is run along once each way, as on a closed
// surface wound one way, else why not.
std::string Neighbours(const Mesh& mesh, std::vector<std::array<int, 3>>& across) {
  std::unordered_map<std::uint64_t, int> owner;
  owner.reserve(mesh.tris.size() * 3);
  size_t repeated = 0;
  for (size_t t = 0; t < mesh.tris.size(); ++t) {
    for (size_t k = 0; k < 3; ++k) {
      const auto [it, fresh] =
          owner.emplace(EdgeKey(mesh.tris[t][k], mesh.tris[t][(k + 1) % 3]), static_cast<int>(t));
      if (!fresh) ++repeated;
    }
  }
  size_t open = 0;
  across.assign(mesh.tris.size(), {-1, -1, -1});
  for (size_t t = 0; t < mesh.tris.size(); ++t) {
    for (size_t k = 0; k < 3; ++k) {
      const auto it = owner.find(EdgeKey(mesh.tris[t][(k + 1) % 3], mesh.tris[t][k]));
      if (it == owner.end()) {
        ++open;
      } else {
        across[t][k] = it->second;
      }
    }
  }
  if (open > 0)
    return "it is not closed: " + Counted(open, "edge borders", "edges border") +
           " one triangle only";
  if (repeated > 0)
    return "it is not a plain surface: " + Counted(repeated, "edge is", "edges are") +
           " run along twice the same way";
  return "";
}

// ---- Planes and polygons -----------------------------------------------------

// The same plane facing the other way.
Plane Flipped(const Plane& p) {
  return {p.n * -1, -p.d, {p.points[0], p.points[2], p.points[1]}};
}

double Distance(const Plane& p, V q) {
  return Dot(p.n, q) - p.d;
}

V AreaVector(const std::vector<V>& pts) {
  V sum;
  for (size_t i = 1; i + 1 < pts.size(); ++i)
    sum = sum + Cross(pts[i] - pts[0], pts[i + 1] - pts[0]);
  return sum * 0.5;
}

// Area over the longest side: a polygon narrower than a corner's tolerance
// is an edge that a plane only touches, no face.
double Width(const std::vector<V>& pts) {
  double longest = 0;
  for (size_t k = 0; k < pts.size(); ++k)
    longest = std::max(longest, Length(pts[(k + 1) % pts.size()] - pts[k]));
  return longest > 0 ? 2 * Length(AreaVector(pts)) / longest : 0;
}

// Two directions across a plane of normal n, u x v == n, so that
// counter-clockwise in (u, v) is counter-clockwise seen from where n points.
std::pair<V, V> Basis(V n) {
  const V helper = std::fabs(n.x) < 0.6 ? V{1, 0, 0} : V{0, 1, 0};
  V u = Cross(n, helper);
  u = u * (1 / Length(u));
  return {u, Cross(n, u)};
}

// The convex hull of points on a plane of normal n, counter-clockwise seen
// from where n points. Points on the hull's edges within `band` stay, so that
// a neighbour that has such a corner still meets this polygon corner to corner.
std::vector<V> HullOnPlane(std::vector<V> pts, V n, double band) {
  const std::pair<V, V> basis = Basis(n);
  const V u = basis.first, v = basis.second;
  std::sort(pts.begin(), pts.end(), [&](V a, V b) {
    const double au = Dot(a, u), bu = Dot(b, u);
    return au != bu ? au < bu : Dot(a, v) < Dot(b, v);
  });
  pts.erase(std::unique(pts.begin(), pts.end(), Same), pts.end());
  if (pts.size() < 3) return pts;
  // Turn of o -> a -> b, scaled to a distance of b from the line o a.
  auto turn = [&](V o, V a, V b) {
    const double au = Dot(a - o, u), av = Dot(a - o, v), bu = Dot(b - o, u), bv = Dot(b - o, v);
    const double length = std::hypot(au, av);
    return length > 0 ? (au * bv - av * bu) / length : 0;
  };
  std::vector<V> hull(2 * pts.size());
  size_t k = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    while (k >= 2 && turn(hull[k - 2], hull[k - 1], pts[i]) < -band) --k;
    hull[k++] = pts[i];
  }
  for (size_t i = pts.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && turn(hull[k - 2], hull[k - 1], pts[i]) < -band) --k;
    hull[k++] = pts[i];
  }
  hull.resize(k - 1);
  // Points kept on a straight edge can make the walk back over the same
  // points; a corner met twice closes the polygon there.
  std::vector<V> out;
  for (V p : hull) {
    if (std::any_of(out.begin(), out.end(), [&](V o) { return Same(o, p); })) break;
    out.push_back(p);
  }
  return out;
}

// ---- Solids and their cutting ------------------------------------------------

// A polygon on one plane. A solid is a closed set of them, one per plane,
// counter-clockwise seen from outside, neighbours holding their shared
// corners bit for bit.
struct Poly {
  int plane = 0;
  std::vector<V> pts;
  double width = 0;  // see Width
};

struct Solid {
  std::vector<Poly> polys;
};

struct Box {
  V lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
  void Add(V p) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
};

Box BoxOf(const Solid& s) {
  Box box;
  for (const Poly& p : s.polys) {
    for (V q : p.pts) box.Add(q);
  }
  return box;
}

struct Cutter {
  std::vector<Plane> planes;  // the mesh's face planes, then two for each cut
  int mostPlanes = kMaxPiecePlanes;
  // Points this near a cut lie in it; corners this near are one; faces
  // narrower than this are none. Relative to the mesh's size and place, so
  // that the rounding of its float coordinates stays below it.
  double band = 0;
  // A piece of too many planes narrower than this is a corner where that
  // many planes meet, and halving would only make it smaller.
  double narrowest = 0;
  size_t work = 0;
  // Mesh vertices where at least `busyPlanes` planes meet (the tip of a
  // cone, the pole of a sphere of rings), in order of x, with the vertices
  // they share an edge with. Halving leaves such a corner whole in the piece
  // that holds it.
  struct Busy {
    V at;
    std::vector<V> neighbours;
  };
  std::vector<Busy> busy;
  int busyPlanes = 0;
};

// The faces a solid has: its polygons that are not slivers.
int PlaneCount(const Cutter& cutter, const Solid& s) {
  int count = 0;
  for (const Poly& p : s.polys) count += p.width > cutter.band ? 1 : 0;
  return count;
}

// A cut: the planes of its two sides, the one below with its normal towards
// the one above, and the axis it runs across (or -1).
struct Cut {
  Plane below, above;
  int axis = -1;
};

Cut CutAlong(const Plane& below, int axis) {
  return {below, Flipped(below), axis};
}

// One side's share of a polygon, with which of its corners lie in the cut.
struct Share {
  std::vector<V> pts;
  std::vector<char> on;
  void Add(V p, bool inCut) {
    pts.push_back(p);
    on.push_back(inCut ? 1 : 0);
  }
  void Clear() {
    pts.clear();
    on.clear();
  }
};

// The loop of the cut's face from the edges that the side's polygons leave in
// the cut, each taken the other way round: the face then shares its corners
// with its neighbours. Empty when the edges make no single loop.
std::vector<V> ChainCap(std::vector<std::pair<V, V>> edges) {
  std::sort(edges.begin(), edges.end(),
            [](const auto& a, const auto& b) { return Before(a.first, b.first); });
  for (size_t i = 1; i < edges.size(); ++i) {
    if (Same(edges[i - 1].first, edges[i].first)) return {};
  }
  std::vector<V> loop;
  if (edges.empty()) return loop;
  V at = edges[0].first;
  for (size_t steps = 0; steps < edges.size(); ++steps) {
    loop.push_back(at);
    const auto next = std::lower_bound(edges.begin(), edges.end(), at,
                                       [](const auto& e, V p) { return Before(e.first, p); });
    if (next == edges.end() || !Same(next->first, at)) return {};
    at = next->second;
  }
  if (!Same(at, loop[0])) return {};
  return loop;
}

struct Halves {
  Solid below, above;
};

// The solid cut into the part behind `cut.below` and the part in front, each
// closed by the cut's polygon; the cut's planes join the cutter's. A cut
// along an axis puts its new corners exactly on it, and corners within the
// band of a cut are moved into it. The polygons clear of the cut move to
// their side. Nothing, and the solid as it was, when either part is empty or
// has fewer than four faces, or when the cut holds one of the solid's faces.
std::optional<Halves> Split(Cutter& cutter, Solid& s, const Cut& cut) {
  const Plane& plane = cut.below;
  const int belowPlane = static_cast<int>(cutter.planes.size()), abovePlane = belowPlane + 1;
  Halves out;
  struct Moved {
    size_t from;
    bool below;
    size_t at;
  };
  std::vector<Moved> moved;
  auto undo = [&] {
    for (const Moved& m : moved)
      s.polys[m.from] = std::move((m.below ? out.below : out.above).polys[m.at]);
    return std::nullopt;
  };
  std::vector<std::pair<V, V>> belowCap, aboveCap;
  std::vector<V> belowOn, aboveOn;
  bool anyBelow = false, anyAbove = false;
  std::vector<double> dist;
  auto snap = [&](V p, double d) {
    if (cut.axis >= 0) {
      SetAlong(p, cut.axis, plane.d * Along(plane.n, cut.axis));
      return p;
    }
    return p - plane.n * d;
  };
  // Keeps a share of at least three corners and notes the edges it leaves in
  // the cut. The shares are working space, used again for each polygon.
  Share pts, lower, upper;
  std::vector<char> kept;
  auto keep = [&](const Share& share, int on, std::vector<Poly>& into,
                  std::vector<std::pair<V, V>>& cap, std::vector<V>& inCut) {
    const size_t n = share.pts.size();
    std::vector<V> tidy;
    tidy.reserve(n);
    kept.clear();
    for (size_t i = 0; i < n; ++i) {
      if (Same(share.pts[i], share.pts[(i + 1) % n])) continue;
      tidy.push_back(share.pts[i]);
      kept.push_back(share.on[i]);
    }
    if (tidy.size() < 3) return;
    for (size_t i = 0; i < tidy.size(); ++i) {
      const size_t next = (i + 1) % tidy.size();
      if (kept[i]) inCut.push_back(tidy[i]);
      if (kept[i] && kept[next]) cap.push_back({tidy[next], tidy[i]});
    }
    const double width = Width(tidy);
    into.push_back({on, std::move(tidy), width});
  };
  for (size_t index = 0; index < s.polys.size(); ++index) {
    Poly& poly = s.polys[index];
    const size_t count = poly.pts.size();
    cutter.work += count;
    dist.resize(count);
    bool below = false, above = false, on = false;
    for (size_t i = 0; i < count; ++i) {
      const double d = Distance(plane, poly.pts[i]);
      if (std::fabs(d) <= cutter.band) {
        on = true;
      } else {
        below = below || d < 0;
        above = above || d > 0;
      }
      dist[i] = d;
    }
    if (!below && !above) return undo();
    anyBelow = anyBelow || below;
    anyAbove = anyAbove || above;
    if (!on && (!above || !below)) {
      Solid& side = above ? out.above : out.below;
      moved.push_back({index, !above, side.polys.size()});
      side.polys.push_back(std::move(poly));
      continue;
    }
    pts.Clear();
    for (size_t i = 0; i < count; ++i) {
      const bool inCut = std::fabs(dist[i]) <= cutter.band;
      pts.Add(inCut ? snap(poly.pts[i], dist[i]) : poly.pts[i], inCut);
      if (inCut) dist[i] = 0;
    }
    if (!above) {
      keep(pts, poly.plane, out.below.polys, belowCap, belowOn);
      continue;
    }
    if (!below) {
      keep(pts, poly.plane, out.above.polys, aboveCap, aboveOn);
      continue;
    }
    lower.Clear();
    upper.Clear();
    for (size_t i = 0; i < count; ++i) {
      const size_t j = (i + 1) % count;
      const double da = dist[i], db = dist[j];
      if (da <= 0) lower.Add(pts.pts[i], da == 0);
      if (da >= 0) upper.Add(pts.pts[i], da == 0);
      if ((da < 0 && db > 0) || (da > 0 && db < 0)) {
        // From the corner below to the one above, whichever polygon asks:
        // the two polygons of an edge get the very same point.
        const V p = da < 0 ? pts.pts[i] : pts.pts[j], q = da < 0 ? pts.pts[j] : pts.pts[i];
        const double dp = std::min(da, db), dq = std::max(da, db);
        V x = p + (q - p) * (dp / (dp - dq));
        if (cut.axis >= 0) x = snap(x, 0);
        lower.Add(x, true);
        upper.Add(x, true);
      }
    }
    keep(lower, poly.plane, out.below.polys, belowCap, belowOn);
    keep(upper, poly.plane, out.above.polys, aboveCap, aboveOn);
  }
  if (!anyBelow || !anyAbove) return undo();
  auto close = [&](Solid& side, std::vector<std::pair<V, V>> cap, std::vector<V> on, V n, int id) {
    std::vector<V> loop = ChainCap(std::move(cap));
    if (loop.size() < 3) loop = HullOnPlane(std::move(on), n, cutter.band);
    const double width = loop.size() < 3 ? 0 : Width(loop);
    if (width <= cutter.band) return false;
    side.polys.push_back({id, std::move(loop), width});
    return true;
  };
  if (!close(out.below, std::move(belowCap), std::move(belowOn), plane.n, belowPlane) ||
      !close(out.above, std::move(aboveCap), std::move(aboveOn), plane.n * -1, abovePlane) ||
      PlaneCount(cutter, out.below) < 4 || PlaneCount(cutter, out.above) < 4) {
    return undo();
  }
  cutter.planes.push_back(cut.below);
  cutter.planes.push_back(cut.above);
  return out;
}

// The planes each side of a cut would have, counted without cutting: the
// polygons that reach past the band on that side, and the cut's own. None
// on either side when a polygon lies in the cut or a side is empty, where
// Split gives nothing.
std::pair<int, int> SidePlanes(Cutter& cutter, const Solid& s, const Plane& cut) {
  int below = 1, above = 1;
  bool anyBelow = false, anyAbove = false;
  for (const Poly& p : s.polys) {
    cutter.work += p.pts.size();
    bool b = false, a = false;
    for (V q : p.pts) {
      const double d = Distance(cut, q);
      b = b || d < -cutter.band;
      a = a || d > cutter.band;
    }
    if (!a && !b) return {0, 0};
    anyBelow = anyBelow || b;
    anyAbove = anyAbove || a;
    if (p.width > cutter.band) {
      below += b ? 1 : 0;
      above += a ? 1 : 0;
    }
  }
  if (!anyBelow || !anyAbove) return {0, 0};
  return {below, above};
}

// ---- Where to cut --------------------------------------------------------------

// Near `target`, within `slack`: on the whole grid, so that the cut's faces
// lie where the editor's grid does, or else on the eighth grid, or else the
// target itself.
double GridNear(double target, double slack) {
  for (double step : {1.0, 0.125}) {
    const double c = std::round(target / step) * step;
    if (std::fabs(c - target) <= slack) return c;
  }
  return target;
}

// The point of [lo, hi] on the whole grid nearest its middle, else on the
// eighth grid; nothing when neither grid has a point there.
std::optional<double> GridWithin(double lo, double hi) {
  const double middle = (lo + hi) / 2;
  for (double step : {1.0, 0.125}) {
    const double c = std::round(middle / step) * step;
    if (c >= lo && c <= hi) return c;
    const double down = std::floor(middle / step) * step, up = std::ceil(middle / step) * step;
    if (down >= lo) return down;
    if (up <= hi) return up;
  }
  return std::nullopt;
}

// The cut across `axis` at c, its planes through points on the whole grid
// around `box` (and c), wound so that the normal below points up the axis.
Cut AxisCut(int axis, double c, const Box& box) {
  const int ua = (axis + 1) % 3, va = (axis + 2) % 3;
  const double u0 = std::floor(Along(box.lo, ua)), v0 = std::floor(Along(box.lo, va));
  const double u1 = std::max(std::ceil(Along(box.hi, ua)), u0 + 1);
  const double v1 = std::max(std::ceil(Along(box.hi, va)), v0 + 1);
  V a, b, d, n;
  SetAlong(a, axis, c);
  SetAlong(a, ua, u0);
  SetAlong(a, va, v0);
  b = a;
  SetAlong(b, ua, u1);
  d = a;
  SetAlong(d, va, v1);
  SetAlong(n, axis, 1);
  // (b - a) x (d - a) runs along u x v, which is the axis.
  return CutAlong({n, c, {a, b, d}}, axis);
}

// The halving of a piece of too many planes: across its longest side at the
// middle, each side keeping at least a quarter; or across another side, or
// off the middle, where that leaves each side fewer planes than the piece
// (a long piece cut across keeps all its planes along it in each half) or
// where the first would leave a half of four planes, a tetrahedron, which is
// no brush. Then whether the cut leaves each side fewer planes.
std::optional<std::pair<Cut, bool>> HalveAcross(Cutter& cutter, const Solid& s, const Box& box,
                                                int planes) {
  std::array<int, 3> axes = {0, 1, 2};
  const V size = box.hi - box.lo;
  std::stable_sort(axes.begin(), axes.end(),
                   [&](int a, int b) { return Along(size, a) > Along(size, b); });
  std::optional<std::pair<Cut, bool>> best;
  int bestScore = 0;
  // A cut that leaves a tetrahedron cuts off a corner where three planes
  // meet; one farther along takes in more of them.
  for (const auto& [at, slack] : {std::pair{0.5, 0.25}, {0.375, 0.125}, {0.625, 0.125}}) {
    for (int axis : axes) {
      const double lo = Along(box.lo, axis), extent = Along(box.hi, axis) - lo;
      if (extent <= 4 * cutter.band) continue;
      const Cut cut = AxisCut(axis, GridNear(lo + extent * at, extent * slack), box);
      const auto [below, above] = SidePlanes(cutter, s, cut.below);
      if (below < 4 || above < 4) continue;
      const bool fewer = below < planes && above < planes;
      const bool brushes = below >= kMinPiecePlanes && above >= kMinPiecePlanes;
      const int score = 1 + (brushes ? 1 : 0) + (fewer ? 2 : 0);
      if (score > bestScore) {
        best = {cut, fewer};
        bestScore = score;
      }
      if (score == 4) return best;
    }
  }
  return best;
}

// A long piece whose planes run along it (a column turned off the axes) has
// all of them on each side of a cut across it: it is cut along its length
// instead, through the middle of its corners, across their widest spread
// but one. Nothing unless that leaves both sides fewer than `planes`.
std::optional<Cut> CutLengthwise(Cutter& cutter, const Solid& s, int planes) {
  V centre;
  size_t count = 0;
  for (const Poly& p : s.polys) {
    for (V q : p.pts) centre = centre + q;
    count += p.pts.size();
  }
  if (count == 0) return std::nullopt;
  cutter.work += 2 * count;
  centre = centre * (1.0 / static_cast<double>(count));
  std::array<std::array<double, 3>, 3> spread{};
  for (const Poly& p : s.polys) {
    for (V q : p.pts) {
      const V d = q - centre;
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
          spread[static_cast<size_t>(i)][static_cast<size_t>(j)] += Along(d, i) * Along(d, j);
      }
    }
  }
  auto times = [&](V v) {
    V out;
    for (int i = 0; i < 3; ++i) {
      const auto& row = spread[static_cast<size_t>(i)];
      SetAlong(out, i, row[0] * v.x + row[1] * v.y + row[2] * v.z);
    }
    return out;
  };
  // The directions of widest spread by repeated products, the second kept
  // square to the first.
  auto widest = [&](V start, const V* squareTo) {
    V v = start;
    for (int round = 0; round < 32; ++round) {
      if (squareTo) v = v - *squareTo * Dot(v, *squareTo);
      const V next = times(v);
      const double length = Length(next);
      if (!(length > 0)) break;
      v = next * (1 / length);
    }
    if (squareTo) v = v - *squareTo * Dot(v, *squareTo);
    return v * (1 / Length(v));
  };
  const V along = widest({0.57, 0.58, 0.59}, nullptr);
  const V helper = std::fabs(along.x) < 0.6 ? V{1, 0, 0} : V{0, 1, 0};
  const V across = widest(Cross(along, helper), &along);
  const Box box = BoxOf(s);
  const double reach = Length(box.hi - box.lo);
  const std::optional<Plane> middle =
      PlaneThrough(centre, centre + along * reach, centre + Cross(across, along) * reach);
  if (!middle) return std::nullopt;
  // Through three of the piece's corners near that plane where they serve,
  // the two farthest apart along the piece and the one farthest from their
  // line: on a column, the mesh's own vertices at the ends of its edges.
  std::vector<std::pair<double, V>> near;
  for (const Poly& p : s.polys) {
    for (V q : p.pts) near.push_back({std::fabs(Distance(*middle, q)), q});
  }
  constexpr size_t kNear = 16;
  const size_t keep = std::min(near.size(), kNear);
  std::partial_sort(near.begin(), near.begin() + static_cast<std::ptrdiff_t>(keep), near.end(),
                    [](const auto& a, const auto& b) { return a.first < b.first; });
  near.resize(keep);
  V first = near[0].second, last = near[0].second;
  for (const auto& [d, q] : near) {
    if (Dot(q, along) < Dot(first, along)) first = q;
    if (Dot(q, along) > Dot(last, along)) last = q;
  }
  V third = first;
  for (const auto& [d, q] : near) {
    if (Length(Cross(q - first, last - first)) > Length(Cross(third - first, last - first)))
      third = q;
  }
  std::vector<Plane> tries;
  if (std::optional<Plane> corners = PlaneThrough(first, last, third)) tries.push_back(*corners);
  tries.push_back(*middle);
  for (const Plane& plane : tries) {
    const Cut cut = CutAlong(plane, -1);
    const auto [nb, na] = SidePlanes(cutter, s, cut.below);
    if (nb >= 4 && na >= 4 && nb < planes && na < planes) return cut;
  }
  return std::nullopt;
}

// A piece of not many more planes than a brush may have: halving it would
// leave two pieces of well under the most planes, and their halves again, so
// it is cut where one side keeps as many of its polygons as a brush can hold
// (both sides, where one cut can do that), the side whose other part loses the
// most polygons. Counted from each polygon's extent along the axis; nothing
// when no such cut takes at least two polygons away.
std::optional<Cut> CutOffSlab(Cutter& cutter, const Solid& s, const Box& box) {
  const size_t count = s.polys.size();
  const size_t room = static_cast<size_t>(cutter.mostPlanes) - 1;  // beside the cut's own
  if (count <= room) return std::nullopt;
  struct Option {
    int axis = -1;
    double c = 0;
    size_t removed = 0;
  };
  std::vector<Option> options;
  std::vector<Box> extents(count);
  for (size_t i = 0; i < count; ++i) {
    for (V q : s.polys[i].pts) extents[i].Add(q);
    cutter.work += s.polys[i].pts.size();
  }
  std::vector<double> lows(count), highs(count);
  for (int axis = 0; axis < 3; ++axis) {
    for (size_t i = 0; i < count; ++i) {
      lows[i] = Along(extents[i].lo, axis);
      highs[i] = Along(extents[i].hi, axis);
    }
    const double from = Along(box.lo, axis), to = Along(box.hi, axis);
    const double margin = std::max(16 * cutter.band, (to - from) / 32);
    std::vector<double> up = lows, down = highs;
    std::sort(up.begin(), up.end());
    std::sort(down.begin(), down.end(), std::greater<>());
    // Below c the cut side holds the polygons that start below it; above, those
    // that end above it.
    const double belowAtMost = std::min(up[room], to - margin);
    const double aboveAtLeast = std::max(down[room], from + margin);
    if (aboveAtLeast <= belowAtMost) {
      if (const auto c = GridWithin(aboveAtLeast, belowAtMost)) {
        options.push_back({axis, *c, count});
        continue;
      }
    }
    // The slab's cut on the grid, clear of the piece's ends; off the grid a
    // slab is not worth its brush.
    auto snapped = [&](double c, bool downward) -> std::optional<double> {
      for (double step : {1.0, 0.125}) {
        const double g = (downward ? std::floor(c / step) : std::ceil(c / step)) * step;
        if (g > from + margin && g < to - margin) return g;
      }
      return std::nullopt;
    };
    if (const auto below = snapped(belowAtMost, true)) {
      size_t removed = 0;
      for (double h : highs) removed += h <= *below + cutter.band ? 1 : 0;
      options.push_back({axis, *below, removed});
    }
    if (const auto above = snapped(aboveAtLeast, false)) {
      size_t removed = 0;
      for (double l : lows) removed += l >= *above - cutter.band ? 1 : 0;
      options.push_back({axis, *above, removed});
    }
  }
  std::stable_sort(options.begin(), options.end(),
                   [](const Option& a, const Option& b) { return a.removed > b.removed; });
  // The best that leaves no tetrahedron.
  for (const Option& option : options) {
    if (option.removed < 2) break;
    const Cut cut = AxisCut(option.axis, option.c, box);
    const auto [below, above] = SidePlanes(cutter, s, cut.below);
    if (below >= kMinPiecePlanes && above >= kMinPiecePlanes) return cut;
  }
  return std::nullopt;
}

// The corners of a solid, those within the band of one another as one.
std::vector<V> CornersOf(const Cutter& cutter, const Solid& s) {
  std::vector<V> corners;
  for (const Poly& p : s.polys) {
    for (V q : p.pts) {
      if (std::none_of(corners.begin(), corners.end(),
                       [&](V o) { return Length(o - q) <= cutter.band; })) {
        corners.push_back(q);
      }
    }
  }
  return corners;
}

// A tetrahedron in two pieces of five planes: a cut that leaves two of its
// corners on each side crosses all four faces. Across the axis on which the
// corners stand widest apart two and two, on the grid where it can; else
// through the middles of the four edges that join the pairs.
std::optional<Cut> CutTetrahedron(const Cutter& cutter, const Solid& s) {
  const std::vector<V> c = CornersOf(cutter, s);
  if (c.size() != 4) return std::nullopt;
  int bestAxis = -1;
  double bestGap = 0, lo = 0, hi = 0;
  for (int axis = 0; axis < 3; ++axis) {
    std::array<double, 4> at{};
    for (size_t k = 0; k < 4; ++k) at[k] = Along(c[k], axis);
    std::sort(at.begin(), at.end());
    if (at[2] - at[1] > bestGap) {
      bestAxis = axis;
      bestGap = at[2] - at[1];
      lo = at[1];
      hi = at[2];
    }
  }
  if (bestAxis >= 0 && bestGap > 4 * cutter.band)
    return AxisCut(bestAxis, GridNear((lo + hi) / 2, (hi - lo) / 4), BoxOf(s));
  // Corners 0 and 1 below, 2 and 3 above.
  const V m1 = (c[0] + c[2]) * 0.5, m2 = (c[0] + c[3]) * 0.5, m3 = (c[1] + c[2]) * 0.5;
  std::optional<Plane> below = PlaneThrough(m1, m2, m3);
  if (!below) return std::nullopt;
  if (Distance(*below, c[0]) > 0) below = Flipped(*below);
  return CutAlong(*below, -1);
}

// The busy vertex at a corner of the solid with the most of its polygons
// around it, at least `busyPlanes`, and where the solid has it (a cut may
// have moved it within the band).
std::optional<std::pair<V, const Cutter::Busy*>> BusyCorner(const Cutter& cutter, const Solid& s,
                                                            const Box& box) {
  const double band = cutter.band;
  auto first = std::lower_bound(cutter.busy.begin(), cutter.busy.end(), box.lo.x - band,
                                [](const Cutter::Busy& b, double x) { return b.at.x < x; });
  std::optional<std::pair<V, const Cutter::Busy*>> best;
  int bestAround = cutter.busyPlanes - 1;
  for (auto b = first; b != cutter.busy.end() && b->at.x <= box.hi.x + band; ++b) {
    const V at = b->at;
    if (at.y < box.lo.y - band || at.z < box.lo.z - band || at.y > box.hi.y + band ||
        at.z > box.hi.z + band) {
      continue;
    }
    int around = 0;
    V corner = at;
    for (const Poly& p : s.polys) {
      for (V q : p.pts) {
        if (Length(q - at) <= band) {
          corner = q;
          ++around;
          break;
        }
      }
    }
    if (around > bestAround) {
      best = {corner, &*b};
      bestAround = around;
    }
  }
  return best;
}

// A corner where many planes meet is cut through, by a plane that leaves
// about half its faces on each side: no halving would take them apart. The
// plane runs along the mesh's edges from the corner, through the mesh's own
// vertices where those edges are whole in the piece. `v` is the corner as
// the piece has it.
std::optional<Cut> CutThroughCorner(Cutter& cutter, const Solid& s, V v, const Cutter::Busy& busy) {
  // Each face at the corner runs from `from` to the corner to `to`,
  // counter-clockwise seen from outside; the next face round starts where
  // this one goes.
  struct Around {
    V from, to;
  };
  std::vector<Around> around;
  for (const Poly& p : s.polys) {
    const size_t n = p.pts.size();
    for (size_t k = 0; k < n; ++k) {
      if (Same(p.pts[k], v)) {
        around.push_back({p.pts[(k + n - 1) % n], p.pts[(k + 1) % n]});
        break;
      }
    }
  }
  std::vector<V> edges;  // the far ends of the corner's edges, in order round it
  std::vector<char> taken(around.size(), 0);
  size_t face = 0;
  for (size_t step = 0; step < around.size(); ++step) {
    edges.push_back(around[face].from);
    taken[face] = 1;
    if (step + 1 == around.size()) break;
    size_t next = around.size();
    for (size_t j = 0; j < around.size() && next == around.size(); ++j) {
      if (!taken[j] && Same(around[j].from, around[face].to)) next = j;
    }
    if (next == around.size()) return std::nullopt;
    face = next;
  }
  const size_t m = edges.size();
  if (m < 4) return std::nullopt;
  const V at = busy.at;
  // An edge's far end in the piece is a mesh vertex or a point cut from the
  // edge; the plane is the same through the mesh's vertex at the edge's end,
  // unless the edge is no mesh edge (where an earlier cut runs through the
  // corner).
  std::vector<std::optional<V>> ends(m);
  for (size_t i = 0; i < m; ++i) {
    for (V n : busy.neighbours) {
      const V edge = n - at;
      const double along = std::clamp(Dot(edges[i] - at, edge) / Dot(edge, edge), 0.0, 1.0);
      if (Length(at + edge * along - edges[i]) <= cutter.band) ends[i] = n;
    }
  }
  // The plane through the corner, the mesh vertex at the end of one of its
  // edges and one more vertex: at the end of another edge from the corner
  // (across a cone's tip) or another busy one (a sphere's other pole, which a
  // plane through three vertices near one pole misses by more than the
  // band). Of those, the one that leaves the most of the corner's faces on
  // its emptier side; then the one through two mesh vertices rather than a
  // cut point; then the one farthest from a line.
  std::vector<V> others = busy.neighbours;
  // Few busy vertices are corners of many planes; many are a mesh cut to few
  // planes, where the edges serve.
  constexpr size_t kFewBusy = 16;
  if (cutter.busy.size() <= kFewBusy) {
    for (const Cutter::Busy& other : cutter.busy) {
      if (!Same(other.at, at)) others.push_back(other.at);
    }
  }
  auto unit = [&](V w) { return (w - at) * (1 / Length(w - at)); };
  V a = at, b = at;
  std::tuple<size_t, int, double> bestScore{0, 0, 0};
  // Every edge of a corner of a few dozen; of more, evenly spread samples,
  // so that the weighing stays near linear in the edges.
  constexpr size_t kSamples = 48;
  const size_t edgeStep = std::max<size_t>(1, m / kSamples);
  const size_t otherStep = std::max<size_t>(1, others.size() / kSamples);
  for (size_t i = 0; i < m; i += edgeStep) {
    const V from = ends[i].value_or(edges[i]);
    for (size_t o = 0; o < others.size(); o += otherStep) {
      const V other = others[o];
      cutter.work += m;
      const V n = Cross(from - at, other - at);
      const double length = Length(n);
      if (!(length > 0)) continue;
      size_t left = 0, right = 0;
      for (V w : edges) {
        const double d = Dot(n, w - at) / length;
        left += d < -cutter.band ? 1 : 0;
        right += d > cutter.band ? 1 : 0;
      }
      const std::tuple<size_t, int, double> score{std::min(left, right), ends[i] ? 1 : 0,
                                                  Length(Cross(unit(from), unit(other)))};
      if (score > bestScore) {
        bestScore = score;
        a = from;
        b = other;
      }
    }
  }
  if (std::get<0>(bestScore) == 0) return std::nullopt;
  const std::optional<Plane> below = PlaneThrough(at, a, b);
  if (!below) return std::nullopt;
  return CutAlong(*below, -1);
}

// ---- The pieces --------------------------------------------------------------

Point Out(V v) {
  return {v.x, v.y, v.z};
}

// The piece of a solid: one face for each plane (polygons of one plane joined
// by their hull), corners within the band of one another made one so that
// the faces still meet corner to corner, slivers left out.
Piece ToPiece(const Cutter& cutter, const Solid& s) {
  std::vector<std::pair<int, std::vector<V>>> byPlane;
  for (const Poly& p : s.polys) {
    auto it = std::find_if(byPlane.begin(), byPlane.end(),
                           [&](const auto& f) { return f.first == p.plane; });
    if (it == byPlane.end()) {
      byPlane.push_back({p.plane, p.pts});
    } else {
      it->second.insert(it->second.end(), p.pts.begin(), p.pts.end());
      it->second = HullOnPlane(std::move(it->second), cutter.planes[static_cast<size_t>(p.plane)].n,
                               cutter.band);
    }
  }
  // Neighbouring faces hold their shared corners bit for bit; corners that
  // differ but lie within the band are one, the first in order of x.
  std::vector<V> corners;
  for (const auto& [plane, pts] : byPlane) corners.insert(corners.end(), pts.begin(), pts.end());
  std::sort(corners.begin(), corners.end(), Before);
  corners.erase(std::unique(corners.begin(), corners.end(), Same), corners.end());
  std::vector<V> one = corners;
  const double near = cutter.band * cutter.band;
  for (size_t i = 0; i < corners.size(); ++i) {
    for (size_t j = i + 1; j < corners.size() && corners[j].x - corners[i].x <= cutter.band; ++j) {
      if (Same(one[j], corners[j]) && Dot(corners[j] - corners[i], corners[j] - corners[i]) <= near)
        one[j] = one[i];
    }
  }
  auto corner = [&](V q) {
    return one[static_cast<size_t>(std::lower_bound(corners.begin(), corners.end(), q, Before) -
                                   corners.begin())];
  };
  std::vector<std::pair<int, std::vector<V>>> looped;
  for (auto& [plane, pts] : byPlane) {
    std::vector<V> loop;
    for (V q : pts) {
      const V p = corner(q);
      if (loop.empty() || !Same(loop.back(), p)) loop.push_back(p);
    }
    while (loop.size() > 1 && Same(loop.front(), loop.back())) loop.pop_back();
    looped.push_back({plane, std::move(loop)});
  }
  // A corner of two faces only lies on the edge between them, no corner of
  // the brush: a mesh vertex on a face's edge, or where a cut crossed it.
  // Both faces leave it out, and still meet corner to corner.
  std::vector<V> all;
  for (const auto& [plane, loop] : looped) all.insert(all.end(), loop.begin(), loop.end());
  std::sort(all.begin(), all.end(), Before);
  auto faces = [&](V q) {
    const auto [from, to] = std::equal_range(all.begin(), all.end(), q, Before);
    return to - from;
  };
  Piece piece;
  std::vector<std::vector<V>> kept;
  for (const auto& [plane, loop] : looped) {
    std::vector<V> face;
    for (V q : loop) {
      if (faces(q) >= 3) face.push_back(q);
    }
    if (face.size() < 3 || Width(face) <= cutter.band) continue;
    const Plane& from = cutter.planes[static_cast<size_t>(plane)];
    PiecePlane out;
    out.points = {Out(from.points[0]), Out(from.points[1]), Out(from.points[2])};
    out.normal = Out(from.n);
    out.offset = from.d;
    piece.planes.push_back(out);
    kept.push_back(std::move(face));
  }
  V centre;
  for (V q : corners) centre = centre + q;
  if (!corners.empty()) centre = centre * (1.0 / static_cast<double>(corners.size()));
  for (size_t i = 0; i < kept.size(); ++i) {
    PieceFace face;
    face.plane = static_cast<int>(i);
    const std::vector<V>& f = kept[i];
    for (size_t k = 1; k + 1 < f.size(); ++k)
      piece.volume += Dot(f[0] - centre, Cross(f[k] - centre, f[k + 1] - centre)) / 6;
    for (V q : f) face.corners.push_back(Out(q));
    piece.faces.push_back(std::move(face));
  }
  return piece;
}

// Cuts pieces until each has a brush's planes. "" with `done` filled, or why
// it stopped.
std::string CutAll(Cutter& cutter, Solid whole, size_t mostPieces, std::vector<Piece>& done) {
  std::vector<Solid> stack;
  stack.push_back(std::move(whole));
  while (!stack.empty()) {
    if (cutter.work > kCutWork)
      return "cutting it took more than the budget of " + std::to_string(kCutWork) +
             " corner tests";
    if (done.size() + stack.size() > mostPieces)
      return "it would take more than " + Counted(mostPieces, "piece", "pieces");
    Solid s = std::move(stack.back());
    stack.pop_back();
    const int planes = PlaneCount(cutter, s);
    std::optional<Halves> halves;
    auto attempt = [&](std::optional<Cut> cut) {
      if (!halves && cut) halves = Split(cutter, s, *cut);
    };
    if (planes <= cutter.mostPlanes) {
      Piece piece = ToPiece(cutter, s);
      const size_t kept = piece.planes.size();
      if (kept >= static_cast<size_t>(kMinPiecePlanes)) {
        done.push_back(std::move(piece));
        continue;
      }
      if (kept == 4) attempt(CutTetrahedron(cutter, s));
      // Slivers left out can leave more corners than a tetrahedron's.
      if (!halves && kept == 4) {
        if (const auto across = HalveAcross(cutter, s, BoxOf(s), planes)) attempt(across->first);
      }
      if (!halves) return "a piece of " + Counted(kept, "plane", "planes") + " could not be cut";
    } else {
      const Box box = BoxOf(s);
      const V size = box.hi - box.lo;
      if (const auto busy = BusyCorner(cutter, s, box))
        attempt(CutThroughCorner(cutter, s, busy->first, *busy->second));
      if (!halves && planes <= kSlabPlanes * cutter.mostPlanes) attempt(CutOffSlab(cutter, s, box));
      if (!halves && std::max({size.x, size.y, size.z}) < cutter.narrowest)
        return Counted(static_cast<size_t>(planes), "plane meets", "planes meet") + " within " +
               Number(cutter.narrowest) + " units, more than a piece may have (" +
               std::to_string(cutter.mostPlanes) + ")";
      if (!halves) {
        const auto across = HalveAcross(cutter, s, box, planes);
        if (!across || !across->second) attempt(CutLengthwise(cutter, s, planes));
        if (across) attempt(across->first);
      }
      if (!halves)
        return "a piece of " + Counted(static_cast<size_t>(planes), "plane", "planes") +
               " could not be cut";
    }
    stack.push_back(std::move(halves->below));
    stack.push_back(std::move(halves->above));
  }
  return "";
}

// ---- From the mesh to its solid ----------------------------------------------

// Face planes, grown from the largest triangles across their edges: a
// triangle joins its neighbour's plane when its corners lie within kTol of
// it and it faces the same way. On a convex mesh a face's triangles are all
// joined by their edges, so no plane need be compared with the whole mesh.
// Each plane goes through its largest triangle, three of the mesh's own
// vertices. The triangles of each plane, or nothing when a triangle without
// area lies in none.
std::optional<std::vector<std::vector<int>>> FacePlanes(
    const Mesh& mesh, const std::vector<std::array<int, 3>>& across, std::vector<Plane>& planes,
    std::vector<int>& planeOf) {
  auto corners = [&](int t) {
    const auto& f = mesh.tris[static_cast<size_t>(t)];
    return std::array<V, 3>{mesh.verts[static_cast<size_t>(f[0])],
                            mesh.verts[static_cast<size_t>(f[1])],
                            mesh.verts[static_cast<size_t>(f[2])]};
  };
  std::vector<std::pair<double, int>> bySize;
  bySize.reserve(mesh.tris.size());
  for (size_t t = 0; t < mesh.tris.size(); ++t) {
    const auto c = corners(static_cast<int>(t));
    bySize.push_back({-Length(Cross(c[1] - c[0], c[2] - c[0])), static_cast<int>(t)});
  }
  std::sort(bySize.begin(), bySize.end());
  planeOf.assign(mesh.tris.size(), -1);
  std::vector<std::vector<int>> planeTris;
  for (const auto& [negArea, seed] : bySize) {
    if (planeOf[static_cast<size_t>(seed)] >= 0) continue;
    const auto c = corners(seed);
    const std::optional<Plane> plane = PlaneThrough(c[0], c[1], c[2]);
    // A triangle without area is part of whatever plane its neighbours give.
    if (!plane || -negArea <= kTol * kTol) continue;
    const int id = static_cast<int>(planes.size());
    planes.push_back(*plane);
    std::vector<int> members = {seed};
    planeOf[static_cast<size_t>(seed)] = id;
    for (size_t i = 0; i < members.size(); ++i) {
      for (int n : across[static_cast<size_t>(members[i])]) {
        if (planeOf[static_cast<size_t>(n)] >= 0) continue;
        const auto nc = corners(n);
        const std::optional<Plane> own = PlaneThrough(nc[0], nc[1], nc[2]);
        const bool facing = !own || Dot(own->n, plane->n) > 0.5;
        const bool in = std::all_of(nc.begin(), nc.end(),
                                    [&](V q) { return std::fabs(Distance(*plane, q)) <= kTol; });
        if (!facing || !in) continue;
        planeOf[static_cast<size_t>(n)] = id;
        members.push_back(n);
      }
    }
    planeTris.push_back(std::move(members));
  }
  if (std::any_of(planeOf.begin(), planeOf.end(), [](int p) { return p < 0; })) return std::nullopt;
  return planeTris;
}

bool OnePart(const std::vector<std::array<int, 3>>& across) {
  std::vector<char> seen(across.size(), 0);
  std::vector<int> queue = {0};
  seen[0] = 1;
  for (size_t i = 0; i < queue.size(); ++i) {
    for (int n : across[static_cast<size_t>(queue[i])]) {
      if (!seen[static_cast<size_t>(n)]) {
        seen[static_cast<size_t>(n)] = 1;
        queue.push_back(n);
      }
    }
  }
  return queue.size() == across.size();
}

// The edges between two planes across which a triangle's far corner lies in
// front of the other's plane by more than `fold`. A closed surface of one
// part that folds outward at every edge bounds a convex solid.
size_t InwardFolds(const Mesh& mesh, const std::vector<std::array<int, 3>>& across,
                   const std::vector<Plane>& planes, const std::vector<int>& planeOf, double fold) {
  auto behind = [&](size_t t, size_t n) {
    const Plane& plane = planes[static_cast<size_t>(planeOf[t])];
    return std::all_of(mesh.tris[n].begin(), mesh.tris[n].end(), [&](int v) {
      return Distance(plane, mesh.verts[static_cast<size_t>(v)]) <= fold;
    });
  };
  size_t folds = 0;
  for (size_t t = 0; t < mesh.tris.size(); ++t) {
    for (int other : across[t]) {
      const size_t n = static_cast<size_t>(other);
      if (n < t || planeOf[n] == planeOf[t]) continue;
      if (!behind(t, n) || !behind(n, t)) ++folds;
    }
  }
  return folds;
}

// The mesh's vertices where at least `planes` of its face planes meet, in
// order of x.
std::vector<Cutter::Busy> BusyVertices(const Mesh& mesh, const std::vector<int>& planeOf,
                                       int planes) {
  std::vector<std::vector<int>> planesAt(mesh.verts.size());
  for (size_t t = 0; t < mesh.tris.size(); ++t) {
    for (int v : mesh.tris[t]) planesAt[static_cast<size_t>(v)].push_back(planeOf[t]);
  }
  std::vector<int> slot(mesh.verts.size(), -1);
  std::vector<Cutter::Busy> busy;
  for (size_t v = 0; v < planesAt.size(); ++v) {
    auto& at = planesAt[v];
    if (at.size() < static_cast<size_t>(planes)) continue;
    std::sort(at.begin(), at.end());
    if (std::unique(at.begin(), at.end()) - at.begin() < planes) continue;
    slot[v] = static_cast<int>(busy.size());
    busy.push_back({mesh.verts[v], {}});
  }
  for (const auto& t : mesh.tris) {
    for (size_t k = 0; k < 3; ++k) {
      const int s = slot[static_cast<size_t>(t[k])];
      if (s >= 0) {
        busy[static_cast<size_t>(s)].neighbours.push_back(
            mesh.verts[static_cast<size_t>(t[(k + 1) % 3])]);
      }
    }
  }
  std::sort(busy.begin(), busy.end(),
            [](const Cutter::Busy& a, const Cutter::Busy& b) { return a.at.x < b.at.x; });
  return busy;
}

// The polygon of a face plane's triangles: the loop of the edges they share
// with other planes' triangles, corner for corner as the neighbours have
// them, or the hull of their corners when the edges make no single loop.
std::vector<V> FacePolygon(const Mesh& mesh, const std::vector<int>& tris,
                           const std::vector<int>& planeOf,
                           const std::vector<std::array<int, 3>>& across, const Plane& plane,
                           double band) {
  if (tris.size() == 1) {
    const auto& t = mesh.tris[static_cast<size_t>(tris[0])];
    return {mesh.verts[static_cast<size_t>(t[0])], mesh.verts[static_cast<size_t>(t[1])],
            mesh.verts[static_cast<size_t>(t[2])]};
  }
  const int self = planeOf[static_cast<size_t>(tris[0])];
  std::unordered_map<int, int> next;
  bool single = true;
  for (int t : tris) {
    const auto& f = mesh.tris[static_cast<size_t>(t)];
    for (size_t k = 0; k < 3; ++k) {
      if (planeOf[static_cast<size_t>(across[static_cast<size_t>(t)][k])] == self) continue;
      single = next.emplace(f[k], f[(k + 1) % 3]).second && single;
    }
  }
  if (single && !next.empty()) {
    std::vector<V> loop;
    const int start = next.begin()->first;
    int at = start;
    for (size_t steps = 0; steps < next.size(); ++steps) {
      loop.push_back(mesh.verts[static_cast<size_t>(at)]);
      at = next.count(at) ? next.at(at) : start;
      if (at == start) break;
    }
    if (at == start && loop.size() == next.size()) return loop;
  }
  std::vector<V> pts;
  for (int t : tris) {
    for (int v : mesh.tris[static_cast<size_t>(t)])
      pts.push_back(mesh.verts[static_cast<size_t>(v)]);
  }
  return HullOnPlane(std::move(pts), plane.n, band);
}

}  // namespace

ConvexCut CutConvex(std::span<const float> positions, std::span<const int> triangles,
                    int mostPlanes) {
  ConvexCut out;
  if (mostPlanes < kFewestMostPlanes || mostPlanes > kMaxPiecePlanes) {
    out.reason = "pieces of at most " + std::to_string(mostPlanes) + " planes cannot be cut";
    return out;
  }
  if (triangles.size() % 3 != 0) {
    out.reason = "its triangle list holds " + std::to_string(triangles.size()) +
                 " indices, not three for each triangle";
    return out;
  }
  if (triangles.size() / 3 > kMostConvexCutTriangles) {
    out.reason = "it has " + Counted(triangles.size() / 3, "triangle", "triangles") +
                 ", more than the " + std::to_string(kMostConvexCutTriangles) + " that are cut";
    return out;
  }
  for (int index : triangles) {
    if (index < 0 || static_cast<size_t>(index) >= positions.size() / 3) {
      out.reason = "a triangle names vertex " + std::to_string(index) + ", which it does not have";
      return out;
    }
  }
  // Beyond this no level reaches, and the weld's grid of kTol cells would
  // count past its integers.
  constexpr double kFarthest = 1e9;
  for (size_t i = 0; i < positions.size(); ++i) {
    if (!(std::fabs(positions[i]) <= kFarthest)) {
      out.reason = "vertex " + std::to_string(i / 3) + " lies at " + Number(positions[i]) +
                   ", beyond " + Number(kFarthest);
      return out;
    }
  }
  Mesh mesh = Weld(positions, triangles, kTol);
  if (mesh.tris.empty()) {
    out.reason = "it has no triangles with three distinct corners";
    return out;
  }
  const double volume = SignedVolume(mesh);
  if (volume < 0) {
    for (auto& t : mesh.tris) std::swap(t[1], t[2]);
  }
  std::vector<std::array<int, 3>> across;
  out.reason = Neighbours(mesh, across);
  if (!out.reason.empty()) return out;
  if (std::fabs(volume) <= kTol * kTol * kTol) {
    out.reason = "it encloses no volume";
    return out;
  }

  Box box;
  for (V p : mesh.verts) box.Add(p);
  const V size = box.hi - box.lo;
  const double scale = std::max({1.0, size.x, size.y, size.z, std::fabs(box.lo.x),
                                 std::fabs(box.lo.y), std::fabs(box.lo.z), std::fabs(box.hi.x),
                                 std::fabs(box.hi.y), std::fabs(box.hi.z)});
  Cutter cutter;
  cutter.mostPlanes = mostPlanes;
  cutter.band = std::min(kTol, 1e-6 * scale);
  cutter.narrowest = std::max(16 * kTol, 1e-5 * scale);

  std::vector<int> planeOf;
  const auto planeTris = FacePlanes(mesh, across, cutter.planes, planeOf);
  if (!planeTris) {
    out.reason = "it has triangles without area that no face holds";
    return out;
  }
  if (!OnePart(across)) {
    out.reason = "it is not in one part: a convex mesh has one surface";
    return out;
  }
  // Far from the origin the float coordinates themselves are rounded by more
  // than kTol.
  if (const size_t folds =
          InwardFolds(mesh, across, cutter.planes, planeOf, std::max(kTol, 1e-6 * scale));
      folds > 0) {
    out.reason = "it is not convex: " + Counted(folds, "edge folds inward", "edges fold inward");
    return out;
  }
  cutter.busyPlanes = std::max(4, mostPlanes / 2 + 1);
  cutter.busy = BusyVertices(mesh, planeOf, cutter.busyPlanes);

  Solid whole;
  whole.polys.reserve(planeTris->size());
  double area = 0;
  for (size_t p = 0; p < planeTris->size(); ++p) {
    std::vector<V> pts =
        FacePolygon(mesh, (*planeTris)[p], planeOf, across, cutter.planes[p], cutter.band);
    area += Length(AreaVector(pts));
    const double width = Width(pts);
    whole.polys.push_back({static_cast<int>(p), std::move(pts), width});
  }
  const size_t mostPieces = std::max(kFewPieces, mesh.tris.size() / kTrianglesPerPiece);
  std::vector<Piece> pieces;
  out.reason = CutAll(cutter, std::move(whole), mostPieces, pieces);
  if (!out.reason.empty()) return out;

  // The pieces are the mesh's own polygons shared out: their volumes add up
  // to the mesh's but for corners moved within the band and faces of a plane
  // that bend within kTol.
  double sum = 0;
  for (const Piece& p : pieces) sum += p.volume;
  if (std::fabs(sum - std::fabs(volume)) > 1e-6 * std::fabs(volume) + kTol * area) {
    out.reason = "the pieces do not fill it (volume " + Number(sum) + " of " +
                 Number(std::fabs(volume)) + ")";
    return out;
  }
  out.pieces = std::move(pieces);
  return out;
}

}  // namespace tarnwick::decompose
