// Convex pieces fitted to the plugin's single-precision convexity test; see
// whole_pieces.h.
#include "whole_pieces.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <unordered_set>

namespace tarnwick {

namespace {

// The plugin's own tolerance and cap: a corner may lie this far outside a
// plane, or a few float steps of the numbers compared where they are larger
// (kPluginRoundingSteps, see Slack), and its table holds this many planes.
constexpr double kPluginTolerance = 0.00001;
constexpr double kPluginRoundingSteps = 2;
constexpr size_t kPluginPlaneCap = 1000;
// In its solid-shells mode a face is a gathered plane when its normal is
// within the first of the plane's (summed over the axes) and its corners
// within the second of the plane.
constexpr double kSolidShellNormalReach = 0.001;
constexpr double kSolidShellPlaneReach = 0.01;
bool SolidShellsForeseen = false;

// Moves tried on one piece before it is left to the plugin as it is: enough
// for the pieces of a level-sized scene, and they are few beside a piece's
// fans, which are tried after every move.
constexpr int kMostMoves = 2000;
// Moves in a row that gained nothing before a search ends: a piece that
// does not fit soon seldom fits later.
constexpr int kMostIdleMoves = 300;
// Merging planes only shortens the brush, so it gets less: on a large model
// every turned piece would spend it.
constexpr int kMostIdleMergeMoves = 60;
// Corners measured against planes for one piece, at most, fans and moves
// together: a millisecond or two, so that the hundreds of pieces of a
// large model fit in a second or two; a box's search takes far fewer.
constexpr size_t kMostWork = 1000000;
// Fans tried for one face, from corners spread around it: a many-cornered
// face has many fans of a few triangles' difference.
constexpr size_t kMostFans = 6;
// Grid steps a box piece may be moved by on each axis to find a place where
// each of its faces is one plane; its corners stay within kMostSteps.
constexpr int kReachSteps = 3;

struct Plane {
  cpoint3 n;
  float d = 0;
  // What the plugin's tolerance needs of the triangle the plane came from:
  // its first corner, and how unsure its tilt is (see Slack). Planes are
  // still told apart by their bits alone.
  cpoint3 a;
  double tilt = 0;
  bool operator==(const Plane& o) const {
    return n.x == o.n.x && n.y == o.n.y && n.z == o.n.z && d == o.d;
  }
};

struct PlaneBits {
  size_t operator()(const Plane& p) const {
    const std::hash<float> h;
    size_t k = h(p.n.x);
    for (float f : {p.n.y, p.n.z, p.d}) k = k * 0x9E3779B97F4A7C15ull + h(f);
    return k;
  }
};

Plane PlaneOf(const cpoint3& a, const cpoint3& b, const cpoint3& c) {
  Plane p;
  PlaneEquation(a, b, c, p.n, &p.d);
  p.a = a;
  // (largest coordinate + longest edge) / least height, worked out as the
  // plugin does, term by term, so that the tolerance comes out to the bit.
  const cpoint3 corner[3] = {a, b, c};
  double largest = 0;
  double longest = 0;
  for (int m = 0; m < 3; ++m) {
    const cpoint3& u = corner[m];
    const cpoint3& w = corner[(m + 1) % 3];
    largest =
        std::fmax(largest, std::fmax(std::fabs(double(u.x)),
                                     std::fmax(std::fabs(double(u.y)), std::fabs(double(u.z)))));
    const double ex = double(w.x) - u.x, ey = double(w.y) - u.y, ez = double(w.z) - u.z;
    longest = std::fmax(longest, std::sqrt(ex * ex + ey * ey + ez * ez));
  }
  const double ux = double(b.x) - a.x, uy = double(b.y) - a.y, uz = double(b.z) - a.z;
  const double vx = double(c.x) - a.x, vy = double(c.y) - a.y, vz = double(c.z) - a.z;
  const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
  const double twiceArea = std::sqrt(cx * cx + cy * cy + cz * cz);
  if (twiceArea > 0 && std::isfinite(twiceArea)) p.tilt = (largest + longest) * longest / twiceArea;
  return p;
}

// N . P + D as the plugin sums it: z, y, x, then D, in double precision.
double Distance(const Plane& p, const cpoint3& q) {
  return double(q.z) * p.n.z + double(q.y) * p.n.y + double(q.x) * p.n.x + double(p.d);
}

// How far inside the plane the plugin's tolerance leaves q: its distance plus
// the tolerance, which grows past kPluginTolerance with the float steps of
// the terms compared and of the plane's unsure tilt over q's reach from the
// plane's first corner. The plugin takes the plane for q when this is at
// least 0; the sum keeps the sign of the comparison it makes.
double Slack(const Plane& p, const cpoint3& q) {
  const double d = Distance(p, q);
  if (d >= -kPluginTolerance) return d + kPluginTolerance;
  if (SolidShellsForeseen && d >= -kSolidShellPlaneReach) return d + kSolidShellPlaneReach;
  const double terms = std::fabs(double(q.z) * p.n.z) + std::fabs(double(q.y) * p.n.y) +
                       std::fabs(double(q.x) * p.n.x) + std::fabs(double(p.d));
  double tilt = 0;
  if (p.tilt > 0) {
    const double reach = std::fabs(double(q.x) - p.a.x) + std::fabs(double(q.y) - p.a.y) +
                         std::fabs(double(q.z) - p.a.z);
    tilt = p.tilt * reach;
  }
  const double steps =
      kPluginRoundingSteps * double(std::numeric_limits<float>::epsilon()) * (terms + tilt);
  return d + (steps > kPluginTolerance ? steps : kPluginTolerance);
}

// The least slack of any corner: the plugin takes the plane when it is at
// least 0.
double Margin(const Plane& p, std::span<const cpoint3> at) {
  double least = std::numeric_limits<double>::infinity();
  for (const cpoint3& q : at) least = std::min(least, Slack(p, q));
  return least;
}

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The distance from x to the next float away from zero.
float Ulp(float x) {
  return std::nextafter(std::fabs(x), kInfinity) - std::fabs(x);
}

// The finest grid of a level editor, in units: corners on it are where a
// designer put them.
constexpr float kEditorGrid = 0.125f;

bool OnGrid(float x) {
  return std::fmod(x, kEditorGrid) == 0;
}

float Middle(float low, float high) {
  return static_cast<float>((high - low) * 0.5 + low);
}

// One way to cut a face into triangles: a fan from one corner, each triangle
// turned to start at the corner that makes its plane pass.
struct Fan {
  std::vector<std::array<int, 3>> tris;
  std::vector<Plane> planes;                                 // of each triangle
  double margin = -std::numeric_limits<double>::infinity();  // of its worst triangle
  size_t distinct = 0;                                       // planes told apart by their bits
  bool Passes() const { return margin >= 0; }
};

// The state of a search: each face's best fan, how far they fall short of the
// tolerance in all (zero when the plugin takes the piece) and their planes.
struct Fit {
  std::vector<Fan> fans;
  double deficit = 0;
  size_t planes = 0;
};

class Fitter {
 public:
  Fitter(const decompose::Piece& piece, const ExportFrame& frame)
      : lo_(frame.lo), hi_(frame.hi), centre_(frame.Centre()) {
    for (const decompose::PieceFace& face : piece.faces) {
      std::vector<int> ring;
      for (const decompose::Point& p : face.corners) ring.push_back(Index(p));
      rings_.push_back(std::move(ring));
    }
    for (const cpoint3& v : verts_) at_.push_back(v - centre_);
    start_ = verts_;
    facesOf_.resize(verts_.size());
    for (size_t f = 0; f < rings_.size(); ++f) {
      for (int v : rings_[f]) facesOf_[static_cast<size_t>(v)].push_back(f);
    }
  }

  FloatMesh Run() {
    // A piece on the editor's grid stays there when the plugin takes it as
    // it is, whatever its plane lines.
    const bool onGrid = std::all_of(verts_.begin(), verts_.end(), [](const cpoint3& v) {
      return OnGrid(v.x) && OnGrid(v.y) && OnGrid(v.z);
    });
    Fit fit;
    for (size_t f = 0; f < rings_.size(); ++f) fit.fans.push_back(BestFan(rings_[f]));
    Total(fit);
    if (onGrid && fit.deficit == 0) return MeshOf(fit.fans);
    // A box tried and not placed is left where it was, so the fans hold.
    if (std::optional<FloatMesh> box = Parallelepiped()) return *box;
    // First moves until the plugin takes the piece, then, while it still
    // does, moves that bring a face's triangles onto one plane's bits, so
    // that the brush has fewer plane lines. A move that makes matters no
    // worse is kept, so that the search does not stall where every single
    // step looks alike; either search ends once many moves in a row gained
    // nothing.
    for (int move = 0, idle = 0;
         fit.deficit > 0 && move < kMostMoves && idle < kMostIdleMoves && work_ < kMostWork;
         ++move) {
      const double deficit = fit.deficit;
      TryMove(fit, WorstFace(fit.fans),
              [](const Fit& now, const Fit& was) { return now.deficit <= was.deficit; });
      idle = fit.deficit < deficit ? 0 : idle + 1;
    }
    for (int move = 0, idle = 0;
         fit.deficit == 0 && fit.planes > rings_.size() && move < kMostMoves &&
         idle < kMostIdleMergeMoves && work_ < kMostWork;
         ++move) {
      std::vector<size_t> split;
      for (size_t f = 0; f < fit.fans.size(); ++f) {
        if (fit.fans[f].distinct > 1) split.push_back(f);
      }
      const size_t planes = fit.planes;
      TryMove(fit, split[Draw(split.size())], [](const Fit& now, const Fit& was) {
        return now.deficit == 0 && now.planes <= was.planes;
      });
      idle = fit.planes < planes ? 0 : idle + 1;
    }
    return MeshOf(fit.fans);
  }

  FloatMesh MeshOf(const std::vector<Fan>& fans) const {
    FloatMesh mesh;
    mesh.verts = verts_;
    for (const Fan& fan : fans) mesh.tris.insert(mesh.tris.end(), fan.tris.begin(), fan.tris.end());
    return mesh;
  }

 private:
  // A box piece (eight corners, six faces of four) built again as a
  // parallelepiped that is exact in floats as the plugin sees it: a corner
  // and three edges on a grid coarse enough that every sum and difference of
  // them is exact. Then the two triangles of a face, started at opposite
  // corners, have edges equal to the bit and so one normal; their planes are
  // one when the offsets from those corners round alike, which one of the
  // box's small moves along the grid soon gives for all six faces. Nothing
  // when the piece is no box, touches the scene's box, or no move fits.
  std::optional<FloatMesh> Parallelepiped() {
    if (verts_.size() != 8 || rings_.size() != 6) return std::nullopt;
    for (const std::vector<int>& ring : rings_) {
      if (ring.size() != 4) return std::nullopt;
    }
    // Corner 0's three neighbours along the faces' edges, and the corner
    // opposite each.
    std::vector<int> next;
    for (const std::vector<int>& ring : rings_) {
      for (size_t k = 0; k < 4; ++k) {
        if (ring[k] != 0) continue;
        for (int n : {ring[(k + 1) % 4], ring[(k + 3) % 4]}) {
          if (std::find(next.begin(), next.end(), n) == next.end()) next.push_back(n);
        }
      }
    }
    if (next.size() != 3) return std::nullopt;
    // Each corner as 0 plus a sum of the three edges: the corner nearest to it.
    std::array<std::array<double, 3>, 3> edge{};
    for (size_t e = 0; e < 3; ++e) {
      const cpoint3& to = verts_[static_cast<size_t>(next[e])];
      edge[e] = {double(to.x) - verts_[0].x, double(to.y) - verts_[0].y,
                 double(to.z) - verts_[0].z};
    }
    std::array<std::array<int, 3>, 8> steps{};
    for (size_t v = 0; v < 8; ++v) {
      double best = std::numeric_limits<double>::infinity();
      for (int code = 0; code < 8; ++code) {
        double far = 0;
        for (int axis = 0; axis < 3; ++axis) {
          double at = Axis(verts_[0], axis);
          for (size_t e = 0; e < 3; ++e) at += (code >> e & 1) * edge[e][static_cast<size_t>(axis)];
          far = std::max(far, std::fabs(at - Axis(verts_[v], axis)));
        }
        if (far < best) {
          best = far;
          steps[v] = {code & 1, code >> 1 & 1, code >> 2 & 1};
        }
      }
    }
    // Each edge as the mean of its four, and corner 0 where the corners put
    // it on average, so that rounding them to the grid moves no corner far.
    std::array<int, 8> ofCode{};
    for (size_t v = 0; v < 8; ++v)
      ofCode[static_cast<size_t>(steps[v][0] | steps[v][1] << 1 | steps[v][2] << 2)] =
          static_cast<int>(v);
    for (size_t e = 0; e < 3; ++e) {
      edge[e] = {0, 0, 0};
      for (int code = 0; code < 8; ++code) {
        if ((code >> e & 1) == 0) continue;
        const cpoint3& to = verts_[static_cast<size_t>(ofCode[static_cast<size_t>(code)])];
        const cpoint3& from =
            verts_[static_cast<size_t>(ofCode[static_cast<size_t>(code & ~(1 << e))])];
        for (int axis = 0; axis < 3; ++axis) {
          edge[e][static_cast<size_t>(axis)] += (double(Axis(to, axis)) - Axis(from, axis)) / 4;
        }
      }
    }
    std::array<double, 3> origin{};
    for (int axis = 0; axis < 3; ++axis) {
      for (size_t v = 0; v < 8; ++v) {
        double at = Axis(verts_[v], axis);
        for (size_t e = 0; e < 3; ++e) at -= steps[v][e] * edge[e][static_cast<size_t>(axis)];
        origin[static_cast<size_t>(axis)] += at / 8;
      }
    }
    // The grid on each axis: the coarsest float step among the corners in
    // the scene, and of the centre, so that the corners and their moves by
    // the centre are exact.
    std::array<double, 3> grid{};
    for (int axis = 0; axis < 3; ++axis) {
      float g = Ulp(Axis(centre_, axis));
      for (size_t v = 0; v < 8; ++v) {
        g = std::max({g, Ulp(Axis(verts_[v], axis)), Ulp(Axis(at_[v], axis))});
      }
      grid[static_cast<size_t>(axis)] = g;
    }
    const std::vector<cpoint3> was = verts_, wasAt = at_;
    for (int r = 0; r <= kReachSteps; ++r) {
      for (int dx = -r; dx <= r; ++dx) {
        for (int dy = -r; dy <= r; ++dy) {
          for (int dz = -r; dz <= r; ++dz) {
            if (std::max({std::abs(dx), std::abs(dy), std::abs(dz)}) != r) continue;
            const std::array<int, 3> shift = {dx, dy, dz};
            if (!PlaceBox(origin, edge, steps, grid, shift)) continue;
            std::vector<Fan> fans;
            bool whole = true;
            for (const std::vector<int>& ring : rings_) {
              fans.push_back(BestFan(ring));
              whole = whole && fans.back().Passes() && fans.back().distinct == 1;
            }
            if (!whole) continue;
            return MeshOf(fans);
          }
        }
      }
    }
    verts_ = was;
    at_ = wasAt;
    return std::nullopt;
  }

  // The box's corners on the grid, corner 0 moved by `shift` grid steps;
  // false when a corner would leave the scene's box or move off it, or move
  // further than kMostSteps grid steps, or when the scene coordinate of a corner does not give
  // back its coordinate as the plugin sees it.
  bool PlaceBox(const std::array<double, 3>& mean, const std::array<std::array<double, 3>, 3>& edge,
                const std::array<std::array<int, 3>, 8>& steps, const std::array<double, 3>& grid,
                const std::array<int, 3>& shift) {
    for (int axis = 0; axis < 3; ++axis) {
      const size_t a = static_cast<size_t>(axis);
      const double g = grid[a];
      std::array<double, 3> e{};
      for (size_t k = 0; k < 3; ++k) e[k] = std::round(edge[k][a] / g) * g;
      // A corner on the scene's box holds the lattice there, off the grid if
      // need be; then the box may not move along this axis.
      // A second one, on the other side, sets the edge that leads to it.
      double origin = std::round(mean[a] / g) * g + shift[a] * g;
      int first = -1;
      size_t fixed = 3;  // the edge a second corner on the box sets
      for (size_t v = 0; v < 8; ++v) {
        const float start = Axis(start_[v], axis);
        if (start > Axis(lo_, axis) && start < Axis(hi_, axis)) continue;
        if (first < 0) {
          first = static_cast<int>(v);
          continue;
        }
        const std::array<int, 3>& from = steps[static_cast<size_t>(first)];
        size_t k = 0;
        while (k < 3 && steps[v][k] == from[k]) ++k;
        if (k == 3 || start == Axis(start_[static_cast<size_t>(first)], axis)) continue;
        double rest = double(start) - Axis(start_[static_cast<size_t>(first)], axis);
        for (size_t j = 0; j < 3; ++j) {
          if (j != k) rest -= (steps[v][j] - from[j]) * e[j];
        }
        e[k] = rest / (steps[v][k] - from[k]);
        fixed = k;
        break;
      }
      if (first >= 0) {
        // Held on this axis, the box's moves along it are moves of an edge
        // that no second corner on the scene's box holds.
        e[fixed == 0 ? 1 : 0] += shift[a] * g;
        origin = Axis(start_[static_cast<size_t>(first)], axis);
        for (size_t k = 0; k < 3; ++k) origin -= steps[static_cast<size_t>(first)][k] * e[k];
      }
      for (size_t v = 0; v < 8; ++v) {
        double at = origin;
        for (size_t k = 0; k < 3; ++k) at += steps[v][k] * e[k];
        const float scene = static_cast<float>(at);
        const float centre = Axis(centre_, axis);
        const float seen = scene - centre;
        const float start = Axis(start_[v], axis);
        // A corner on the scene's box keeps its place there.
        const bool onBox = start <= Axis(lo_, axis) || start >= Axis(hi_, axis);
        const bool inBox =
            onBox ? scene == start : scene > Axis(lo_, axis) && scene < Axis(hi_, axis);
        if (double(scene) != at || double(seen) != double(scene) - double(centre) || !inBox ||
            std::fabs(double(scene) - double(start)) > kMostSteps * g) {
          return false;
        }
        Axis(verts_[v], axis) = scene;
        Axis(at_[v], axis) = seen;
      }
    }
    return true;
  }

  int Index(const decompose::Point& p) {
    const cpoint3 q(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
    for (size_t i = 0; i < verts_.size(); ++i) {
      if (verts_[i].x == q.x && verts_[i].y == q.y && verts_[i].z == q.z) {
        return static_cast<int>(i);
      }
    }
    verts_.push_back(q);
    return static_cast<int>(verts_.size() - 1);
  }

  // Moves are drawn from a fixed sequence, so that a piece always fits the
  // same way.
  size_t Draw(size_t n) {
    draw_ ^= draw_ << 13;
    draw_ ^= draw_ >> 17;
    draw_ ^= draw_ << 5;
    return draw_ % n;
  }

  // Moves one corner of the face a step along one axis and keeps the move
  // when `keep` approves the new state over the old.
  template <class Keep>
  void TryMove(Fit& fit, size_t face, Keep keep) {
    const std::vector<int>& ring = rings_[face];
    const size_t v = static_cast<size_t>(ring[Draw(ring.size())]);
    const int axis = static_cast<int>(Draw(3));
    const int dir = Draw(2) == 0 ? 1 : -1;
    const cpoint3 was = verts_[v];
    if (!Move(v, axis, dir)) return;
    // Only the fans of the corner's own faces change; the planes of the
    // others stay, and only the moved corner's distance to them is new. The
    // state is changed in place and put back when the move is not kept.
    const Fit before{{}, fit.deficit, fit.planes};
    std::vector<std::pair<size_t, Fan>> mine;
    for (size_t f : facesOf_[v]) {
      mine.emplace_back(f, std::move(fit.fans[f]));
      fit.fans[f] = BestFan(rings_[f]);
    }
    margins_.clear();
    for (size_t f = 0; f < fit.fans.size(); ++f) {
      Fan& fan = fit.fans[f];
      margins_.push_back(fan.margin);
      if (std::find(facesOf_[v].begin(), facesOf_[v].end(), f) != facesOf_[v].end()) continue;
      for (const Plane& p : fan.planes) fan.margin = std::min(fan.margin, Slack(p, at_[v]));
    }
    Total(fit);
    if (keep(fit, before)) return;
    for (size_t f = 0; f < fit.fans.size(); ++f) fit.fans[f].margin = margins_[f];
    for (auto& [f, fan] : mine) fit.fans[f] = std::move(fan);
    fit.deficit = before.deficit;
    fit.planes = before.planes;
    verts_[v] = was;
    at_[v] = was - centre_;
  }

  static float& Axis(cpoint3& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }
  static float Axis(const cpoint3& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

  // One float step of the corner's coordinate as the plugin sees it, in
  // direction dir, or of its scene coordinate where that step is the
  // coarser; false when the step would leave the scene's box or change its
  // bounds, or take the corner further than kMostSteps from where it was.
  bool Move(size_t v, int axis, int dir) {
    cpoint3 scene = verts_[v];
    const float low = Axis(lo_, axis), high = Axis(hi_, axis);
    float& coordinate = Axis(scene, axis);
    if (coordinate <= low || coordinate >= high) return false;
    const float seen = Axis(at_[v], axis), centre = Axis(centre_, axis);
    const float toward = dir > 0 ? high : low;
    float moved = std::nextafter(coordinate, toward);
    if (Ulp(coordinate) < Ulp(seen)) {
      // The scene coordinate that the export's move turns into the next
      // coordinate the plugin can see: the sum, or a step beside it.
      const float target = std::nextafter(seen, dir > 0 ? kInfinity : -kInfinity);
      moved = target + centre;
      for (float candidate : {moved, std::nextafter(moved, low), std::nextafter(moved, high)}) {
        if (candidate - centre == target) {
          moved = candidate;
          break;
        }
      }
    }
    const float start = Axis(start_[v], axis);
    const float most = float(kMostSteps) * std::max(Ulp(start), Ulp(start - centre));
    if (moved - centre == seen || std::fabs(moved - start) > most || moved <= low ||
        moved >= high) {
      return false;
    }
    coordinate = moved;
    verts_[v] = scene;
    at_[v] = scene - centre_;
    return true;
  }

  // Of the fans of a face, the best: passing, then fewest planes, then the
  // widest margin.
  Fan BestFan(const std::vector<int>& ring) const {
    Fan chosen;
    const size_t fans = std::min(ring.size(), kMostFans);
    for (size_t k = 0; k < fans; ++k) {
      const size_t apex = k * ring.size() / fans;
      Fan fan = FanFrom(ring, apex);
      const bool better = chosen.tris.empty() || (fan.Passes() && !chosen.Passes()) ||
                          (fan.Passes() == chosen.Passes() &&
                           (fan.distinct < chosen.distinct ||
                            (fan.distinct == chosen.distinct && fan.margin > chosen.margin)));
      if (better) chosen = std::move(fan);
    }
    return chosen;
  }

  Fan FanFrom(const std::vector<int>& ring, size_t apex) const {
    Fan fan;
    fan.margin = std::numeric_limits<double>::infinity();
    const size_t n = ring.size();
    for (size_t k = 1; k + 1 < n; ++k) {
      const std::array<int, 3> t = {ring[apex], ring[(apex + k + 1) % n], ring[(apex + k) % n]};
      // Of the three turns, one whose plane the fan already has and that
      // passes, else the one of the widest margin.
      std::array<int, 3> chosen = t;
      Plane plane;
      double margin = -std::numeric_limits<double>::infinity();
      bool shared = false;
      for (size_t r = 0; r < 3 && !shared; ++r) {
        const std::array<int, 3> turned = {t[r], t[(r + 1) % 3], t[(r + 2) % 3]};
        const Plane p = PlaneOf(At(turned[0]), At(turned[1]), At(turned[2]));
        const double m = Margin(p, at_);
        work_ += at_.size();
        const bool known = std::find(fan.planes.begin(), fan.planes.end(), p) != fan.planes.end();
        shared = known && m >= 0;
        if (shared || m > margin) {
          chosen = turned;
          plane = p;
          margin = m;
        }
      }
      if (std::find(fan.planes.begin(), fan.planes.end(), plane) == fan.planes.end()) {
        ++fan.distinct;
      }
      fan.planes.push_back(plane);
      fan.tris.push_back(chosen);
      fan.margin = std::min(fan.margin, margin);
    }
    return fan;
  }

  const cpoint3& At(int v) const { return at_[static_cast<size_t>(v)]; }

  static void Total(Fit& fit) {
    fit.deficit = 0;
    fit.planes = 0;
    for (const Fan& fan : fit.fans) {
      fit.deficit += std::max(0.0, -fan.margin);
      fit.planes += fan.distinct;
    }
  }

  static size_t WorstFace(const std::vector<Fan>& fans) {
    size_t worst = 0;
    for (size_t f = 1; f < fans.size(); ++f) {
      if (fans[f].margin < fans[worst].margin) worst = f;
    }
    return worst;
  }

  cpoint3 lo_, hi_, centre_;
  std::vector<cpoint3> verts_;  // scene coordinates
  std::vector<cpoint3> at_;     // as the plugin sees them, moved by the centre
  std::vector<cpoint3> start_;  // where the corners were before any move
  std::vector<std::vector<int>> rings_;
  std::vector<std::vector<size_t>> facesOf_;  // of each corner
  std::uint32_t draw_ = 2463534242u;
  mutable size_t work_ = 0;      // corners measured against planes so far
  std::vector<double> margins_;  // of every fan before a move
};

}  // namespace

void ExportFrame::Extend(const cpoint3& p) {
  lo = cpoint3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
  hi = cpoint3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
}

bool ExportFrame::SameBox(const ExportFrame& o) const {
  return lo.x == o.lo.x && lo.y == o.lo.y && lo.z == o.lo.z && hi.x == o.hi.x && hi.y == o.hi.y &&
         hi.z == o.hi.z;
}

namespace {
bool PositionsKept = false;
}  // namespace

void ForeseeKeptPositions(bool kept) {
  PositionsKept = kept;
}

cpoint3 ExportFrame::Centre() const {
  if (PositionsKept) return cpoint3(0, 0, 0);
  return cpoint3(Middle(lo.x, hi.x), Middle(lo.y, hi.y), Middle(lo.z, hi.z));
}

namespace {

double TwiceArea(const cpoint3& a, const cpoint3& b, const cpoint3& c) {
  const double ux = double(b.x) - a.x, uy = double(b.y) - a.y, uz = double(b.z) - a.z;
  const double vx = double(c.x) - a.x, vy = double(c.y) - a.y, vz = double(c.z) - a.z;
  const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
  return std::sqrt(cx * cx + cy * cy + cz * cz);
}

// The plugin's gathered planes of a mesh moved to `at`, each as the
// triangle whose corners give it, in the order it gathers them. A hash of
// the planes' bits keeps a mesh of many faces linear; solids' faces are
// matched to the planes by nearness too, the largest giving the points.
std::vector<std::array<int, 3>> GatheredPlanes(std::span<const cpoint3> at,
                                               std::span<const std::array<int, 3>> tris) {
  std::vector<std::array<int, 3>> gathered;
  std::vector<Plane> planes;
  std::unordered_set<Plane, PlaneBits> seen;
  const auto corner = [&](int v) -> const cpoint3& { return at[static_cast<size_t>(v)]; };
  for (const std::array<int, 3>& t : tris) {
    if (planes.size() >= kPluginPlaneCap) break;
    const Plane p = PlaneOf(corner(t[0]), corner(t[1]), corner(t[2]));
    if (!seen.insert(p).second) continue;
    bool near = false;
    if (SolidShellsForeseen) {
      for (size_t k = 0; k < planes.size() && !near; ++k) {
        const Plane& q = planes[k];
        const double dn = std::fabs(double(p.n.x) - q.n.x) + std::fabs(double(p.n.y) - q.n.y) +
                          std::fabs(double(p.n.z) - q.n.z);
        near = dn <= kSolidShellNormalReach;
        for (int m = 0; m < 3 && near; ++m) {
          near = std::fabs(Distance(q, corner(t[static_cast<size_t>(m)]))) <= kSolidShellPlaneReach;
        }
        if (!near) continue;
        const std::array<int, 3>& g = gathered[k];
        if (TwiceArea(corner(t[0]), corner(t[1]), corner(t[2])) >
            TwiceArea(corner(g[0]), corner(g[1]), corner(g[2]))) {
          planes[k] = p;
          gathered[k] = t;
        }
      }
    }
    if (near) continue;
    planes.push_back(p);
    gathered.push_back(t);
  }
  return gathered;
}
}  // namespace

void ForeseeSolidShells(bool solid) {
  SolidShellsForeseen = solid;
}

size_t LeastPluginPlanes() {
  return SolidShellsForeseen ? 4 : 5;
}

PluginView ViewOf(std::span<const cpoint3> verts, std::span<const std::array<int, 3>> tris,
                  const cpoint3& centre) {
  std::vector<cpoint3> at;
  at.reserve(verts.size());
  for (const cpoint3& v : verts) at.push_back(v - centre);
  std::vector<Plane> planes;
  for (const std::array<int, 3>& t : GatheredPlanes(at, tris)) {
    planes.push_back(PlaneOf(at[static_cast<size_t>(t[0])], at[static_cast<size_t>(t[1])],
                             at[static_cast<size_t>(t[2])]));
  }
  PluginView view;
  view.planes = planes.size();
  if (view.planes < LeastPluginPlanes()) return view;
  for (const Plane& p : planes) {
    if (Margin(p, at) < 0) {
      view.convex = false;
      break;
    }
  }
  return view;
}

std::vector<PlanePoints> BrushAsWritten(std::span<const cpoint3> verts,
                                        std::span<const std::array<int, 3>> tris,
                                        const cpoint3& centre) {
  std::vector<cpoint3> at;
  at.reserve(verts.size());
  for (const cpoint3& v : verts) at.push_back(v - centre);
  std::vector<PlanePoints> lines;
  for (const std::array<int, 3>& t : GatheredPlanes(at, tris)) {
    lines.push_back({at[static_cast<size_t>(t[0])], at[static_cast<size_t>(t[1])],
                     at[static_cast<size_t>(t[2])]});
  }
  return lines;
}

std::array<PlanePoints, 5> FaceBrushAsWritten(const cpoint3& v0, const cpoint3& v1,
                                              const cpoint3& v2, const cpoint3& centre) {
  const cpoint3 a = v0 - centre, b = v1 - centre, c = v2 - centre;
  cpoint3 n;
  PlaneEquation(a, b, c, n, nullptr);
  // The normal is doubled first, then added, as the plugin does.
  const cpoint3 offset = n * 2.0f;
  const cpoint3 wa = a + offset, wb = b + offset, wc = c + offset;
  return {{{a, b, c}, {wa, wc, wb}, {a, wa, wb}, {b, wb, wc}, {c, wc, wa}}};
}

FloatMesh FitPiece(const decompose::Piece& piece, const ExportFrame& frame) {
  return Fitter(piece, frame).Run();
}

}  // namespace tarnwick
