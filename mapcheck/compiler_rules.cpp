// The map compiler's rules; see compiler_rules.h. Each step does what
// q3map2 2.5.17 does as it reads a brush, in the precision it does it in:
// points, normals and distances are floats, the plane's normal and every
// winding are worked in doubles, and the bevels in floats again. A float
// sum is written as a float sum on purpose: the compiler's verdict turns on
// the last bit of some of them.
#include "compiler_rules.h"

#include "compiler_float.h"
#include "drawn_faces.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

namespace tarnwick::mapcheck {

namespace {

// A normal component nearer 0 than this is made 0, and two planes whose
// normals differ by less in every component are one plane.
constexpr double kNormalEpsilon = 0.00005;
// Two planes whose distances differ by less are one plane, and an axial
// plane's distance this near a whole number becomes it.
constexpr double kDistanceEpsilon = 0.005;
// The comparison of two planes holds its tolerances in floats.
constexpr float kSameNormal = static_cast<float>(kNormalEpsilon);
constexpr float kSameDistance = static_cast<float>(kDistanceEpsilon);
// A winding edge shorter than this is welded to a point.
constexpr double kDegenerateEdge = 0.1;
// A welded coordinate this near a whole number becomes it.
constexpr double kWeldSnap = 0.01;
// A corner this near a cutting plane is on it: half a float step at 1.
constexpr double kOnPlane = FLT_EPSILON * 0.5;
// Every face starts as a square reaching this far along two directions in
// its plane: past any corner of the world.
constexpr double kBaseReach = 65536.0 * 4.0;
// A brush's bounds must stay within the world.
constexpr float kWorldCoord = 65536.0f;
// An edge shorter than this gets no bevel, and a bevel plane may have
// corners this far in front of it and still hold the brush.
constexpr float kBevelEdge = 0.5f;
constexpr float kBevelSlack = 0.1f;
// A winding is allocated for the corners in front plus two, and the
// compiler stops when that reaches kMostWindingPoints.
constexpr int kWindingSlack = 2;

// The T-junction step runs on faces the compiler's BSP has split, and so
// has more to mend than the forecast, which cannot follow the BSP, sees:
// on every model of assimp-testmodels the compiler's figure was at most
// this many times the forecast's (2.6 for a face's corners, on a sliver of
// a face along a line crowded with small faces).
constexpr double kCornerGrowth = 2.6;
constexpr double kEdgeLineGrowth = 1.5;
constexpr double kSlantedEdgeGrowth = 1.15;

constexpr std::int64_t kMostMapPlanes = 0x100000;
constexpr std::int64_t kMostMapBrushes = 0x10000;
constexpr std::int64_t kMostMapBrushSides = 0x100000;

// A float plane of the compiler's table, with its hash bin.
struct Plane {
  F3 normal{};
  float dist = 0;
  std::int64_t bin = 0;
};

// The compiler hashes a plane by the whole part of |dist|, modulo 8192, and
// looks in that bin and both beside it. Two planes that match are never
// more than one whole unit apart, so bins without the modulo find the same
// planes in the same order. A distance past int's range converts to
// INT_MIN on the compiler's machine: one bin for all of them.
constexpr std::int64_t kHugeBin = std::int64_t(1) << 40;

std::int64_t BinOf(float dist) {
  const double a = std::fabs(static_cast<double>(dist));
  if (!(a < 2147483648.0)) return kHugeBin;
  return static_cast<std::int64_t>(a);
}

// Near-zero normal components are made zero (and the normal made whole
// again); true when any was.
bool SnapNormal(F3& n) {
  bool snapped = false;
  for (float& c : n) {
    if (c != 0.0f && -kNormalEpsilon < c && c < kNormalEpsilon) {
      c = 0;
      snapped = true;
    }
  }
  if (snapped) NormalizeF(n);
  return snapped;
}

bool OnAxis(const F3& n) {
  return (n[0] == 0.0f ? 1 : 0) + (n[1] == 0.0f ? 1 : 0) + (n[2] == 0.0f ? 1 : 0) > 1;
}

float RoundF(float v) {
  return static_cast<float>(std::floor(static_cast<double>(v) + 0.5));
}

// A snapped normal moves the plane, so its distance is taken again through
// the middle of the points that made it; only an axial plane's distance is
// rounded.
void SnapPlane(F3& n, float& dist, std::span<const F3> points) {
  if (SnapNormal(n) && !points.empty()) {
    F3 centre{0, 0, 0};
    for (const F3& p : points) {
      for (int i = 0; i < 3; ++i) centre[size_t(i)] = centre[size_t(i)] + p[size_t(i)];
    }
    const float count = static_cast<float>(points.size());
    for (float& c : centre) c = c / count;
    dist = DotF(n, centre);
  }
  if (OnAxis(n)) {
    const float whole = RoundF(dist);
    const float off = dist - whole;
    if (-kDistanceEpsilon < off && off < kDistanceEpsilon) dist = whole;
  }
}

bool PlaneEqual(const Plane& p, const F3& n, float dist) {
  const auto near = [](float a, float b, float tolerance) {
    return a == b || std::fabs(a - b) < tolerance;
  };
  return near(p.dist, dist, kSameDistance) && near(p.normal[0], n[0], kSameNormal) &&
         near(p.normal[1], n[1], kSameNormal) && near(p.normal[2], n[2], kSameNormal);
}

// The planes of one brush alone, as if it were the only brush of its map:
// a few dozen at most, so a plain array. Of the planes that match, the
// compiler's search finds the one in the lowest of its three bins, the
// newest there.
class BrushPlanes {
 public:
  void Clear() { planes_.clear(); }
  const Plane& At(int i) const { return planes_[size_t(i)]; }
  int Size() const { return static_cast<int>(planes_.size()); }

  int Find(const F3& n, float dist) const {
    const std::int64_t bin = BinOf(dist);
    int best = -1;
    for (int i = Size() - 1; i >= 0; --i) {
      const Plane& p = planes_[size_t(i)];
      if (p.bin < bin - 1 || p.bin > bin + 1 || (best >= 0 && p.bin >= At(best).bin)) continue;
      if (PlaneEqual(p, n, dist)) best = i;
    }
    return best;
  }

  void Append(const Plane& p) { planes_.push_back(p); }

 private:
  std::vector<Plane> planes_;
};

// The planes of a whole map. The compiler's bins hold hundreds of planes
// each on a large map, so they are indexed here by cells of distance and
// of the normal's x, and a search looks in the cells that a matching plane
// can be in (mostly one); of the planes that match, the compiler's search
// finds the one in its lowest bin, the newest there.
class MapPlanes {
 public:
  const Plane& At(int i) const { return planes_[size_t(i)]; }
  int Size() const { return static_cast<int>(planes_.size()); }

  int Find(const F3& n, float dist) const {
    const std::int64_t bin = BinOf(dist);
    const Cell lo = CellOf(dist - kReach, n[0] - kReachX, n[1] - kReachX);
    const Cell hi = CellOf(dist + kReach, n[0] + kReachX, n[1] + kReachX);
    int best = -1;
    std::int64_t bestBin = 0;
    for (std::int64_t dc = lo.dist; dc <= hi.dist; ++dc) {
      for (std::int64_t xc = lo.x; xc <= hi.x; ++xc) {
        for (std::int64_t yc = lo.y; yc <= hi.y; ++yc) {
          for (int i = Head({dc, xc, yc}); i >= 0; i = next_[size_t(i)]) {
            const Plane& p = planes_[size_t(i)];
            if (p.bin < bin - 1 || p.bin > bin + 1 || !PlaneEqual(p, n, dist)) continue;
            if (best < 0 || p.bin < bestBin || (p.bin == bestBin && i > best)) {
              best = i;
              bestBin = p.bin;
            }
          }
        }
      }
    }
    return best;
  }

  void Append(const Plane& p) {
    const Cell c = CellOf(p.dist, p.normal[0], p.normal[1]);
    int& head = Insert(c);
    next_.push_back(head);
    head = Size();
    planes_.push_back(p);
  }

 private:
  struct Cell {
    std::int64_t dist = 0, x = 0, y = 0;
    bool operator==(const Cell&) const = default;
  };
  // A slot holds its cell by a 64-bit mix of it, not the cell: two thirds
  // of the memory, so that more of a large map's table stays in the caches.
  // Two cells of one mix would only share a chain, whose planes are
  // compared one by one anyway.
  struct Slot {
    std::uint64_t key = 0;
    int head = -1;  // the newest plane in the cell; -1: the slot is free
  };

  // Cells eight times the match tolerances wide, searched as far as a
  // little more than the tolerances reach; a distance too large for them
  // (or not a number) has a cell of its own.
  static constexpr float kReach = 0.006f, kReachX = 0.00006f;
  // Cells of the normal's x and y both: planes alike in their distance and
  // x alone (every side plane of a model's face brushes through its middle
  // has a distance near 0) would share a cell by the hundred thousand.
  static Cell CellOf(float dist, float x, float y) {
    const double d = static_cast<double>(dist) / 0.04;
    const std::int64_t dc =
        std::fabs(d) < 1e15 ? static_cast<std::int64_t>(std::floor(d)) : std::int64_t(1) << 60;
    const double nx = static_cast<double>(x) / 0.0004;
    const std::int64_t xc = std::fabs(nx) < 1e6 ? static_cast<std::int64_t>(std::floor(nx)) : 0;
    const double ny = static_cast<double>(y) / 0.0004;
    const std::int64_t yc = std::fabs(ny) < 1e6 ? static_cast<std::int64_t>(std::floor(ny)) : 0;
    return {dc, xc, yc};
  }

  static std::uint64_t Mix(std::uint64_t v) {
    v ^= v >> 30;
    v *= 0xBF58476D1CE4E5B9ull;
    v ^= v >> 27;
    v *= 0x94D049BB133111EBull;
    return v ^ (v >> 31);
  }
  static std::uint64_t KeyOf(const Cell& c) {
    return Mix(static_cast<std::uint64_t>(c.dist) +
               Mix(static_cast<std::uint64_t>(c.x) + Mix(static_cast<std::uint64_t>(c.y))));
  }
  size_t SlotOf(std::uint64_t key) const { return static_cast<size_t>(key) & (slots_.size() - 1); }

  int Head(const Cell& c) const {
    if (slots_.empty()) return -1;
    const std::uint64_t key = KeyOf(c);
    for (size_t i = SlotOf(key);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i].head < 0) return -1;
      if (slots_[i].key == key) return slots_[i].head;
    }
  }

  int& Insert(const Cell& c) {
    if (2 * (used_ + 1) > slots_.size()) Grow();
    const std::uint64_t key = KeyOf(c);
    for (size_t i = SlotOf(key);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i].head < 0) {
        ++used_;
        slots_[i].key = key;
        return slots_[i].head;
      }
      if (slots_[i].key == key) return slots_[i].head;
    }
  }

  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<size_t>(64, 2 * old.size()), Slot{});
    for (const Slot& s : old) {
      if (s.head < 0) continue;
      for (size_t i = SlotOf(s.key);; i = (i + 1) & (slots_.size() - 1)) {
        if (slots_[i].head < 0) {
          slots_[i] = s;
          break;
        }
      }
    }
  }

  std::vector<Plane> planes_;
  std::vector<int> next_;
  std::vector<Slot> slots_;
  size_t used_ = 0;
};

// A new plane takes two entries, itself and its flip, an axial one with
// the positive normal first; the number returned is the one asked for.
template <class Table>
int CreatePlane(Table& table, const F3& n, float dist) {
  if (std::sqrt(DotD(ToD(n), ToD(n))) < 0.5) return -1;
  Plane p{n, dist, BinOf(dist)};
  Plane flip{{0.0f - n[0], 0.0f - n[1], 0.0f - n[2]}, -dist, p.bin};
  const bool axial = n[0] == 1.0f || n[0] == -1.0f || n[1] == 1.0f || n[1] == -1.0f ||
                     n[2] == 1.0f || n[2] == -1.0f;
  const int first = table.Size();
  if (axial && (n[0] < 0 || n[1] < 0 || n[2] < 0)) {
    table.Append(flip);
    table.Append(p);
    return first + 1;
  }
  table.Append(p);
  table.Append(flip);
  return first;
}

// The plane of the table within the compiler's tolerances of this one, or
// a new one. `points` must lie within kDistanceEpsilon of the snapped plane
// for any match: a plane whose normal snapping tilted it away from its own
// points is always new.
template <class Table>
int FindPlane(Table& table, F3 n, float dist, std::span<const F3> points) {
  SnapPlane(n, dist, points);
  for (const F3& p : points) {
    const float off = std::fabs(DotF(p, n) - dist);
    if (off != 0.0f && off >= kDistanceEpsilon) return CreatePlane(table, n, dist);
  }
  const int found = table.Find(n, dist);
  return found >= 0 ? found : CreatePlane(table, n, dist);
}

// The plane through three points as the compiler reads them: normal
// (p0 - p1) x (p2 - p1), -1 when that is zero.
template <class Table>
int PlaneFromLine(Table& table, const PlaneLine& line) {
  std::array<F3, 3> p;
  for (size_t k = 0; k < 3; ++k) {
    p[k] = {static_cast<float>(line.points[k].x), static_cast<float>(line.points[k].y),
            static_cast<float>(line.points[k].z)};
  }
  const D3 a = ToD(p[0]), b = ToD(p[1]), c = ToD(p[2]);
  D3 n = CrossD({a[0] - b[0], a[1] - b[1], a[2] - b[2]}, {c[0] - b[0], c[1] - b[1], c[2] - b[2]});
  const double length = std::sqrt(DotD(n, n));
  if (length == 0) {
    n = {0, 0, 0};
  } else {
    n = {n[0] / length, n[1] / length, n[2] / length};
  }
  return FindPlane(table, ToF(n), static_cast<float>(DotD(a, n)), p);
}

struct Side {
  int plane = -1;
  bool bevel = false;
  int first = 0;    // its winding's corners in Scratch::corners
  int corners = 0;  // 0: no winding
};

// What one brush needs while it is read, kept from brush to brush so that
// reading one allocates nothing once the first few are read.
struct Scratch {
  std::vector<Side> sides;
  std::vector<F3> corners;
  std::vector<D3> winding, chopped;
  std::vector<double> dists;
  std::vector<int> where;
  BrushPlanes planes;
};

// The huge square on the plane that the brush's other planes cut down.
bool BaseWinding(const Plane& plane, std::vector<D3>& w) {
  const F3& n = plane.normal;
  float most = 0.56f;  // some component of a unit normal is larger
  int axis = -1;
  for (int i = 0; i < 3; ++i) {
    const float v = std::fabs(n[size_t(i)]);
    if (v > most) {
      axis = i;
      most = v;
    }
  }
  if (axis < 0) return false;
  D3 right = axis < 2 ? D3{-static_cast<double>(n[1]), static_cast<double>(n[0]), 0}
                      : D3{0, -static_cast<double>(n[2]), static_cast<double>(n[1])};
  for (double& c : right) c *= kBaseReach;
  const D3 nd = ToD(n);
  const D3 up = CrossD(nd, right);
  const double d = static_cast<double>(plane.dist);
  const D3 org{nd[0] * d, nd[1] * d, nd[2] * d};
  w.resize(4);
  for (size_t i = 0; i < 3; ++i) {
    w[0][i] = org[i] - right[i] + up[i];
    w[1][i] = org[i] + right[i] + up[i];
    w[2][i] = org[i] + right[i] - up[i];
    w[3][i] = org[i] - right[i] - up[i];
  }
  return true;
}

enum class Chop { kKept, kGone };

// Keeps the part of `w` in front of the plane; kGone when nothing is
// strictly in front. `stops` is set where the compiler would run out of
// winding points; the winding is cut on regardless, for the figures.
Chop ChopWinding(std::vector<D3>& w, const Plane& plane, Scratch& s, bool& stops) {
  enum { kFront, kBack, kOn };
  const D3 n = ToD(plane.normal);
  const double dist = static_cast<double>(plane.dist);
  const size_t count = w.size();
  s.dists.resize(count + 1);
  s.where.resize(count + 1);
  int front = 0, back = 0;
  for (size_t i = 0; i < count; ++i) {
    const double d = DotD(w[i], n) - dist;
    s.dists[i] = d;
    s.where[i] = d > kOnPlane ? kFront : d < -kOnPlane ? kBack : kOn;
    if (s.where[i] == kFront) ++front;
    if (s.where[i] == kBack) ++back;
  }
  s.dists[count] = s.dists[0];
  s.where[count] = s.where[0];
  if (front == 0) return Chop::kGone;
  if (back == 0) return Chop::kKept;

  int room = front + kWindingSlack;
  if (room >= kMostWindingPoints) stops = true;
  const auto add = [&](const D3& p) {
    const int have = static_cast<int>(s.chopped.size());
    if (have >= kMostWindingPoints) stops = true;
    if (have >= room) {
      if (have + 1 >= kMostWindingPoints) stops = true;
      ++room;
    }
    s.chopped.push_back(p);
  };
  s.chopped.clear();
  for (size_t i = 0; i < count; ++i) {
    const D3& p1 = w[i];
    if (s.where[i] != kBack) {
      add(p1);
      if (s.where[i] == kOn) continue;
    }
    if (s.where[i + 1] == kOn || s.where[i + 1] == s.where[i]) continue;
    const D3& p2 = w[i + 1 == count ? 0 : i + 1];
    const double t = s.dists[i] / (s.dists[i] - s.dists[i + 1]);
    D3 mid;
    for (size_t j = 0; j < 3; ++j) {
      // The compiler puts a corner on an axial plane exactly.
      if (plane.normal[j] == 1.0f) {
        mid[j] = dist;
      } else if (plane.normal[j] == -1.0f) {
        mid[j] = -dist;
      } else {
        mid[j] = p1[j] + t * (p2[j] - p1[j]);
      }
    }
    add(mid);
  }
  std::swap(w, s.chopped);
  return Chop::kKept;
}

// Of two corners being welded, each coordinate is the one nearer a whole
// number, and that whole number when near enough.
D3 SnapWeld(const D3& a, const D3& b) {
  D3 out;
  for (size_t i = 0; i < 3; ++i) {
    const double ai = std::floor(a[i] + 0.5), bi = std::floor(b[i] + 0.5);
    const double ad = std::fabs(ai - a[i]), bd = std::fabs(bi - b[i]);
    if (ad < bd) {
      out[i] = ad < kWeldSnap ? ai : a[i];
    } else {
      out[i] = bd < kWeldSnap ? bi : b[i];
    }
  }
  return out;
}

// Welds the first short edge and starts again, until none is left.
void WeldShortEdges(std::vector<D3>& w) {
  for (bool again = true; again && w.size() >= 2;) {
    again = false;
    for (size_t i = 0; i < w.size(); ++i) {
      const size_t j = i + 1 == w.size() ? 0 : i + 1;
      const D3 e{w[i][0] - w[j][0], w[i][1] - w[j][1], w[i][2] - w[j][2]};
      if (std::sqrt(DotD(e, e)) < kDegenerateEdge) {
        w[i] = SnapWeld(w[i], w[j]);
        w.erase(w.begin() + static_cast<std::ptrdiff_t>(j));
        again = true;
        break;
      }
    }
  }
}

// Each side's face: its plane's square cut by every other side, welded,
// kept as floats when three corners or more are left.
template <class Table>
void MakeWindings(const Table& table, Scratch& s, BrushVerdict& v, bool& stops) {
  s.corners.clear();
  for (size_t i = 0; i < s.sides.size(); ++i) {
    Side& side = s.sides[i];
    side.corners = 0;
    if (!BaseWinding(table.At(side.plane), s.winding)) {
      stops = true;  // a normal with no dominant axis ends the compile
      continue;
    }
    bool gone = false;
    for (size_t j = 0; j < s.sides.size() && !gone; ++j) {
      const Side& other = s.sides[j];
      if (j == i || other.plane == (side.plane ^ 1) || other.bevel) continue;
      gone = ChopWinding(s.winding, table.At(other.plane ^ 1), s, stops) == Chop::kGone;
    }
    if (gone) continue;
    v.mostCorners = std::max(v.mostCorners, static_cast<int>(s.winding.size()));
    WeldShortEdges(s.winding);
    if (s.winding.size() < 3) continue;
    if (static_cast<int>(s.winding.size()) >= kMostWindingPoints) stops = true;
    side.first = static_cast<int>(s.corners.size());
    side.corners = static_cast<int>(s.winding.size());
    for (const D3& p : s.winding) s.corners.push_back(ToF(p));
  }
}

struct Bounds {
  F3 mins{99999, 99999, 99999};
  F3 maxs{-99999, -99999, -99999};
};

Bounds BoundsOf(const Scratch& s) {
  Bounds b;
  for (const F3& p : s.corners) {
    for (size_t i = 0; i < 3; ++i) {
      if (p[i] < b.mins[i]) b.mins[i] = p[i];
      if (p[i] > b.maxs[i]) b.maxs[i] = p[i];
    }
  }
  return b;
}

// Whether a plane through a brush edge holds every corner of the brush
// behind it (within kBevelSlack) without being one of its planes. The
// compiler asks side by side; any one side says no, so the corners, which
// mostly do, are asked first.
template <class Table>
bool ProperBevel(const Table& table, const Scratch& s, const F3& n, float dist) {
  for (const Side& side : s.sides) {
    if (side.corners == 0) continue;
    float deepest = 0.0f;
    for (int l = 0; l < side.corners; ++l) {
      const float d = DotF(s.corners[size_t(side.first + l)], n) - dist;
      if (d > kBevelSlack) return false;
      deepest = std::min(deepest, d);
    }
    if (deepest > -kBevelSlack) return false;  // the face lies on the bevel
  }
  for (const Side& side : s.sides) {
    if (PlaneEqual(table.At(side.plane), n, dist)) return false;
  }
  return true;
}

// The compiler's bevels: an axial plane for each axis direction no side
// faces exactly, moved to the first six places, then a plane through each
// slanted edge of a slanted face that leans on an axis.
template <class Table>
void AddBevels(Table& table, Scratch& s, const Bounds& bounds) {
  int order = 0;
  for (size_t axis = 0; axis < 3; ++axis) {
    for (int dir = -1; dir <= 1; dir += 2, ++order) {
      const float want = static_cast<float>(dir);
      size_t i = 0;
      while (i < s.sides.size() && table.At(s.sides[i].plane).normal[axis] != want) ++i;
      if (i == s.sides.size()) {
        F3 n{0, 0, 0};
        n[axis] = want;
        const float dist = dir > 0 ? bounds.maxs[axis] : -bounds.mins[axis];
        s.sides.push_back({FindPlane(table, n, dist, {}), true, 0, 0});
      }
      std::swap(s.sides[size_t(order)], s.sides[i]);
    }
  }
  if (s.sides.size() == 6) return;

  for (size_t i = 6; i < s.sides.size(); ++i) {
    const Side face = s.sides[i];
    for (int j = 0; j < face.corners; ++j) {
      const int k = (j + 1) % face.corners;
      const F3& p = s.corners[size_t(face.first + j)];
      const F3& q = s.corners[size_t(face.first + k)];
      F3 edge{p[0] - q[0], p[1] - q[1], p[2] - q[2]};
      if (NormalizeF(edge) < kBevelEdge) continue;
      SnapNormal(edge);
      bool axial = false;
      for (size_t c = 0; c < 3; ++c) {
        axial = axial || edge[c] == -1.0f || edge[c] == 1.0f ||
                (edge[c] == 0.0f && edge[(c + 1) % 3] == 0.0f);
      }
      if (axial) continue;
      for (size_t axis = 0; axis < 3; ++axis) {
        for (int dir = -1; dir <= 1; dir += 2) {
          F3 a{0, 0, 0};
          a[axis] = static_cast<float>(dir);
          F3 n{edge[1] * a[2] - edge[2] * a[1], edge[2] * a[0] - edge[0] * a[2],
               edge[0] * a[1] - edge[1] * a[0]};
          if (NormalizeF(n) < kBevelEdge) continue;
          const float dist = DotF(p, n);
          if (!ProperBevel(table, s, n, dist)) continue;
          s.sides.push_back({FindPlane(table, n, dist, std::span<const F3>(&p, 1)), true, 0, 0});
        }
      }
    }
  }
}

// The compiler's whole reading of one brush against a plane table.
template <class Table>
BrushVerdict ReadBrush(std::span<const PlaneLine> brush, Table& table, Scratch& s) {
  BrushVerdict v;
  s.sides.clear();
  for (const PlaneLine& line : brush) s.sides.push_back({PlaneFromLine(table, line), false, 0, 0});
  // More plane lines than that end the compile as they are read.
  if (brush.size() > size_t(kMostBrushSides)) {
    v.sides = static_cast<int>(brush.size());
    v.fate = Fate::kStopsCompiler;
    return v;
  }

  // A plane of no normal is dropped (but not the first side's), a plane
  // twice over is kept once, and a plane both ways drops the brush.
  bool dropped = false;
  for (size_t i = 1; i < s.sides.size(); ++i) {
    if (s.sides[i].plane == -1) {
      s.sides.erase(s.sides.begin() + static_cast<std::ptrdiff_t>(i--));
      dropped = true;
      continue;
    }
    for (size_t j = 0; j < i; ++j) {
      if (s.sides[i].plane == s.sides[j].plane) {
        s.sides.erase(s.sides.begin() + static_cast<std::ptrdiff_t>(i--));
        break;
      }
      if (s.sides[i].plane == (s.sides[j].plane ^ 1)) {
        v.sides = static_cast<int>(s.sides.size());
        v.fate = Fate::kMirrored;
        return v;
      }
    }
  }
  // The first side's plane of no normal is kept, and its face cannot be
  // made: the compiler ends there.
  if (!s.sides.empty() && s.sides[0].plane == -1) {
    v.sides = static_cast<int>(s.sides.size());
    v.fate = Fate::kStopsCompiler;
    return v;
  }

  // A face of too many corners ends the compile; the brush is followed on
  // to give its figures.
  bool stops = false;
  MakeWindings(table, s, v, stops);
  const Bounds b = BoundsOf(s);
  bool outside = false, flat = false;
  for (size_t i = 0; i < 3; ++i) {
    outside = outside || b.mins[i] < -kWorldCoord || b.maxs[i] > kWorldCoord;
    flat = flat || b.mins[i] >= b.maxs[i];
  }
  v.sides = static_cast<int>(s.sides.size());
  if (stops) {
    v.fate = Fate::kStopsCompiler;
    if (outside || flat) return v;
  } else if (outside) {
    v.fate = dropped ? Fate::kOpen : Fate::kOutOfBounds;
    return v;
  } else if (outside || flat) {
    v.fate = Fate::kTooSmall;
    return v;
  }

  AddBevels(table, s, b);
  v.sides = static_cast<int>(s.sides.size());
  if (v.sides > kMostBrushSides) v.fate = Fate::kStopsCompiler;
  return v;
}

Scratch& ThreadScratch() {
  thread_local Scratch scratch;
  return scratch;
}

// A coordinate as the plugin's "%f" gives it (but for a rare tie).
double SixDecimals(double v) {
  return std::nearbyint(v * 1e6) / 1e6;
}

Point3 Minus(const Point3& a, const Point3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}

bool Same(const Point3& a, const Point3& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The plugin's face brush: its thickness, 2 units along the face's normal.
constexpr double kFaceThickness = 2.0;
// Six decimals of text leave the copy's offset this uncertain.
constexpr double kOffsetTolerance = 1e-3;

// The triangle's corners and their copies, when the brush is the plugin's
// face brush: the copy's face (W0, W2, W1) and the sides (V0, W0, W1),
// (V1, W1, W2), (V2, W2, W0), after the triangle's own plane line.
bool FaceBrush(std::span<const PlaneLine> brush, std::array<Point3, 3>& v,
               std::array<Point3, 3>& w) {
  if (brush.size() != 5) return false;
  const auto& copy = brush[1].points;
  w = {copy[0], copy[2], copy[1]};
  for (size_t k = 0; k < 3; ++k) {
    const auto& side = brush[2 + k].points;
    if (!Same(side[1], w[k]) || !Same(side[2], w[(k + 1) % 3])) return false;
    v[k] = side[0];
  }
  for (const Point3& p : brush[0].points) {
    if (!Same(p, v[0]) && !Same(p, v[1]) && !Same(p, v[2])) return false;
  }
  const Point3 first = Minus(w[0], v[0]);
  for (size_t k = 0; k < 3; ++k) {
    const Point3 o = Minus(w[k], v[k]);
    const double length = std::sqrt(o.x * o.x + o.y * o.y + o.z * o.z);
    if (std::fabs(length - kFaceThickness) > kOffsetTolerance) return false;
    if (std::fabs(o.x - first.x) > kOffsetTolerance ||
        std::fabs(o.y - first.y) > kOffsetTolerance ||
        std::fabs(o.z - first.z) > kOffsetTolerance) {
      return false;
    }
  }
  return true;
}

}  // namespace

const char* FateName(Fate fate) {
  switch (fate) {
    case Fate::kRead:
      return "read";
    case Fate::kTooSmall:
      return "too small";
    case Fate::kMirrored:
      return "mirrored plane";
    case Fate::kOpen:
      return "open";
    case Fate::kOutOfBounds:
      return "out of bounds";
    case Fate::kStopsCompiler:
      return "stops the compiler";
  }
  return "?";
}

BrushVerdict ReadAsCompiler(std::span<const PlaneLine> brush) {
  Scratch& s = ThreadScratch();
  s.planes.Clear();
  return ReadBrush(brush, s.planes, s);
}

std::vector<PlaneLine> Scaled(std::span<const PlaneLine> brush, double scale) {
  std::vector<PlaneLine> out(brush.begin(), brush.end());
  const auto written = [](const Point3& p) {
    return Point3{SixDecimals(p.x), SixDecimals(p.y), SixDecimals(p.z)};
  };
  std::array<Point3, 3> v, w;
  if (!FaceBrush(brush, v, w)) {
    for (PlaneLine& line : out) {
      for (Point3& p : line.points) p = written({p.x * scale, p.y * scale, p.z * scale});
    }
    return out;
  }
  // The copy's offset is one vector, read back from three roundings.
  Point3 offset{};
  for (size_t k = 0; k < 3; ++k) {
    const Point3 o = Minus(w[k], v[k]);
    offset = {offset.x + o.x / 3, offset.y + o.y / 3, offset.z + o.z / 3};
  }
  std::array<Point3, 3> sv, sw;
  for (size_t k = 0; k < 3; ++k) {
    const Point3 s{v[k].x * scale, v[k].y * scale, v[k].z * scale};
    sv[k] = written(s);
    sw[k] = written({s.x + offset.x, s.y + offset.y, s.z + offset.z});
  }
  for (Point3& p : out[0].points) {
    for (size_t k = 0; k < 3; ++k) {
      if (Same(p, v[k])) {
        p = sv[k];
        break;
      }
    }
  }
  out[1].points = {sw[0], sw[2], sw[1]};
  for (size_t k = 0; k < 3; ++k) out[2 + k].points = {sv[k], sw[k], sw[(k + 1) % 3]};
  return out;
}

double KeepingScale(std::span<const PlaneLine> brush) {
  for (double scale = 2; scale <= 1 << 20; scale *= 2) {
    if (ReadAsCompiler(Scaled(brush, scale)).fate == Fate::kRead) return scale;
  }
  return 0;
}

struct MapTally::Impl {
  MapPlanes planes;
  Scratch scratch;
  DrawnFaces drawn;
  std::vector<HeldSide> held;

  // The brush just read, its bevels too, for the faces the compiler draws.
  void Drawn() {
    held.clear();
    for (const Side& side : scratch.sides) {
      const Plane& plane = planes.At(side.plane);
      held.push_back(
          {plane.normal, plane.dist, side.plane,
           std::span<const F3>(scratch.corners).subspan(size_t(side.first), size_t(side.corners))});
    }
    drawn.AddBrush(held);
  }
};

void MapTally::Add(std::span<const PlaneLine> brush, const BrushVerdict& verdict) {
  if (!impl_) impl_ = std::make_shared<Impl>();
  // Read against the map's planes whatever the verdict alone, so that the
  // planes count as the compiler takes them.
  ReadBrush(brush, impl_->planes, impl_->scratch);
  planeEntries = impl_->planes.Size();
  if (verdict.fate == Fate::kRead) {
    impl_->Drawn();
    ++brushes;
    brushSides += verdict.sides;
  }
}

BrushVerdict MapTally::Read(std::span<const PlaneLine> brush) {
  if (!impl_) impl_ = std::make_shared<Impl>();
  const BrushVerdict verdict = ReadBrush(brush, impl_->planes, impl_->scratch);
  planeEntries = impl_->planes.Size();
  if (verdict.fate == Fate::kRead) {
    impl_->Drawn();
    ++brushes;
    brushSides += verdict.sides;
  }
  return verdict;
}

std::vector<MapTally::Limit> MapTally::Passed() const {
  std::vector<Limit> passed;
  const auto check = [&](const char* name, std::int64_t most, std::int64_t figure) {
    if (figure > most) passed.push_back({name, most, figure, {}, {}});
  };
  check("MAX_MAP_PLANES", kMostMapPlanes, planeEntries);
  check("MAX_MAP_BRUSHES", kMostMapBrushes, brushes);
  check("MAX_MAP_BRUSHSIDES", kMostMapBrushSides, brushSides);
  // The step runs only when the compiler gets past reading, and stops it
  // at its first full table.
  if (!passed.empty() || !impl_ || impl_->drawn.Empty()) return passed;

  const JunctionFigures j = impl_->drawn.Culled().Run();
  const char* skip = "-notjunc, which leaves T-junctions as they are";
  const auto junction = [&](const char* name, std::int64_t most, std::int64_t figure, double growth,
                            const char* what) {
    if (double(figure) * growth > double(most)) {
      passed.push_back({name, most, figure, what, skip, growth});
    }
  };
  junction("MAX_ORIGINAL_EDGES", kMostSlantedEdges, j.slantedEdges, kSlantedEdgeGrowth,
           "slanted edges as it mends T-junctions");
  junction("MAX_EDGE_LINES", kMostEdgeLines, j.edgeLines, kEdgeLineGrowth,
           "edge lines as it mends T-junctions");
  junction("MAX_POINTS_ON_WINDING", kMostWindingPoints - 1, j.mostCorners, kCornerGrowth,
           "corners of a face once its T-junctions are mended");
  return passed;
}

}  // namespace tarnwick::mapcheck
