// Convex decomposition: weld, split into connected parts, keep convex parts
// whole, cut the others by their own face planes (a binary space partition),
// merge neighbouring pieces while their union stays convex, and cut pieces
// whose plane count a brush cannot have. See decompose.h.
#include "decompose.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include "vector3.h"
#include "weld_mesh.h"

namespace tarnwick::decompose {

namespace {

constexpr double kTol = kCoplanarTolerance;

// A mesh with as many pieces as a quarter of its triangles is organic: its
// prisms serve a level designer as well as the pieces would.
constexpr int kOrganicTrianglesPerPiece = 4;
// Small meshes may need a few pieces for few triangles (a tetrahedron is two
// pieces of four triangles); below this many pieces nothing is organic.
constexpr int kFewPieces = 16;
// Grouping faces into planes grows with the square of the triangles: past
// this many (about a second) a mesh keeps its prisms unexamined. The
// buildings and props that the cut is for have far fewer.
constexpr size_t kMostTriangles = 10000;

// One side of a plane: inside means behind the normal, or in front of it
// when flipped.
struct Half {
  int plane = 0;
  bool flip = false;
  bool operator==(const Half&) const = default;
};

double Distance(const Plane& p, V q) {
  return Dot(p.n, q) - p.d;
}
double Outside(const std::vector<Plane>& planes, Half h, V q) {
  const double d = Distance(planes[static_cast<size_t>(h.plane)], q);
  return h.flip ? -d : d;
}

double PolygonArea(const std::vector<V>& pts) {
  V sum;
  for (size_t i = 1; i + 1 < pts.size(); ++i)
    sum = sum + Cross(pts[i] - pts[0], pts[i + 1] - pts[0]);
  return Length(sum) * 0.5;
}

// Keeps the part of a convex polygon where `side(p) <= 0`, cutting at 0.
template <typename Side>
std::vector<V> ClipPolygon(const std::vector<V>& pts, Side side, double onBand) {
  std::vector<V> out;
  const size_t count = pts.size();
  for (size_t i = 0; i < count; ++i) {
    const V a = pts[i];
    const V b = pts[(i + 1) % count];
    const double da = side(a);
    const double db = side(b);
    if (da <= onBand) out.push_back(a);
    if ((da < -onBand && db > onBand) || (da > onBand && db < -onBand)) {
      out.push_back(a + (b - a) * (da / (da - db)));
    }
  }
  return out;
}

// The convex polyhedron of a set of half spaces, one face per half space that
// bounds it; half spaces that touch it only in an edge or a corner have none.
struct Solid {
  std::vector<Half> halves;
  std::vector<std::vector<V>> faces;  // counter-clockwise seen from outside
  std::vector<V> corners;
  double volume = 0;
};

struct Part {
  int mostPlanes = kMaxPiecePlanes;  // of any one piece
  std::vector<Plane> planes;
  V lo, hi;              // a box around the part, with room to spare
  std::vector<V> verts;  // the part's own vertices
  // The whole mesh's corner tests so far, held against kCutBudget.
  size_t* cornerTests = nullptr;
};

// Faces of the box a solid starts as before its half spaces cut it; a solid
// that keeps one is not bounded by its half spaces.
constexpr int kBoxFace = -1;

std::vector<V> Corners(const std::vector<std::vector<V>>& faces) {
  std::vector<V> out;
  for (const auto& f : faces) {
    for (V q : f) {
      const bool known =
          std::any_of(out.begin(), out.end(), [&](V o) { return Length(o - q) <= kTol; });
      if (!known) out.push_back(q);
    }
  }
  return out;
}

struct Face {
  Half half;
  std::vector<V> pts;
};

std::vector<Face> BoxFaces(V lo, V hi) {
  auto at = [&](int x, int y, int z) {
    return V{x ? hi.x : lo.x, y ? hi.y : lo.y, z ? hi.z : lo.z};
  };
  const Half box{kBoxFace, false};
  // Counter-clockwise seen from outside.
  return {{box, {at(0, 0, 0), at(0, 0, 1), at(0, 1, 1), at(0, 1, 0)}},
          {box, {at(1, 0, 0), at(1, 1, 0), at(1, 1, 1), at(1, 0, 1)}},
          {box, {at(0, 0, 0), at(1, 0, 0), at(1, 0, 1), at(0, 0, 1)}},
          {box, {at(0, 1, 0), at(0, 1, 1), at(1, 1, 1), at(1, 1, 0)}},
          {box, {at(0, 0, 0), at(0, 1, 0), at(1, 1, 0), at(1, 0, 0)}},
          {box, {at(0, 0, 1), at(1, 0, 1), at(1, 1, 1), at(0, 1, 1)}}};
}

// Cuts a convex polyhedron down to one half space and closes it with the
// cut's polygon; a half space that cuts nothing off adds no face.
void ClipSolid(std::vector<Face>& faces, const Part& part, Half h, double band) {
  auto side = [&](V q) { return Outside(part.planes, h, q); };
  bool cuts = false;
  for (const Face& f : faces) {
    *part.cornerTests += f.pts.size();
    for (V q : f.pts) cuts = cuts || side(q) > band;
  }
  if (!cuts) return;
  std::vector<Face> kept;
  std::vector<V> cap;
  for (Face& f : faces) {
    std::vector<V> pts = ClipPolygon(f.pts, side, band);
    for (V q : pts) {
      if (std::fabs(side(q)) <= band) cap.push_back(q);
    }
    if (pts.size() >= 3) kept.push_back({f.half, std::move(pts)});
  }
  faces = std::move(kept);
  // The cut's corners in order around their centre, counter-clockwise seen
  // from outside, that is along the half space's outward normal.
  const Plane& p = part.planes[static_cast<size_t>(h.plane)];
  const V n = h.flip ? p.n * -1 : p.n;
  std::vector<V> ring;
  for (V q : cap) {
    if (std::none_of(ring.begin(), ring.end(), [&](V o) { return Length(o - q) <= band; })) {
      ring.push_back(q);
    }
  }
  if (ring.size() < 3) return;
  V centre;
  for (V q : ring) centre = centre + q;
  centre = centre * (1.0 / static_cast<double>(ring.size()));
  V u = Cross(n, std::fabs(n.x) < 0.6 ? V{1, 0, 0} : V{0, 1, 0});
  u = u * (1 / Length(u));
  const V v = Cross(n, u);
  auto angle = [&](V q) { return std::atan2(Dot(q - centre, v), Dot(q - centre, u)); };
  std::sort(ring.begin(), ring.end(), [&](V a, V b) { return angle(a) < angle(b); });
  faces.push_back({h, std::move(ring)});
}

double Band(const Part& part) {
  return 1e-9 * (Length(part.hi - part.lo) + 1);
}

// Faces narrower than this are edges or corners that a plane only touches.
constexpr double kDegenerateWidth = kTol * 1e-3;

// The solid of a polyhedron's faces, less those that are no faces.
// A face's points clipped from near-degenerate corners can lie within the
// tolerance of one another, and of a corner another face holds only once:
// each point becomes the solid's corner for its place, repeats are dropped,
// so that the faces close on shared corners, and a face left with fewer than
// three points goes with its plane.
Solid SolidOf(std::vector<Face> faces) {
  Solid solid;
  for (Face& f : faces) {
    double longest = 0;
    for (size_t k = 0; k < f.pts.size(); ++k) {
      longest = std::max(longest, Length(f.pts[(k + 1) % f.pts.size()] - f.pts[k]));
    }
    if (PolygonArea(f.pts) < kDegenerateWidth * longest) continue;
    solid.halves.push_back(f.half);
    solid.faces.push_back(std::move(f.pts));
  }
  solid.corners = Corners(solid.faces);
  size_t kept = 0;
  for (size_t i = 0; i < solid.faces.size(); ++i) {
    std::vector<V> pts;
    for (V q : solid.faces[i]) {
      const auto corner = std::find_if(solid.corners.begin(), solid.corners.end(),
                                       [&](V o) { return Length(o - q) <= kTol; });
      const V p = corner == solid.corners.end() ? q : *corner;
      if (pts.empty() || !(pts.back().x == p.x && pts.back().y == p.y && pts.back().z == p.z)) {
        pts.push_back(p);
      }
    }
    while (pts.size() > 1 && pts.front().x == pts.back().x && pts.front().y == pts.back().y &&
           pts.front().z == pts.back().z) {
      pts.pop_back();
    }
    if (pts.size() < 3) continue;
    solid.halves[kept] = solid.halves[i];
    solid.faces[kept] = std::move(pts);
    ++kept;
  }
  solid.halves.resize(kept);
  solid.faces.resize(kept);
  V centre;
  for (V q : solid.corners) centre = centre + q;
  if (!solid.corners.empty()) centre = centre * (1.0 / static_cast<double>(solid.corners.size()));
  for (const auto& f : solid.faces) {
    for (size_t k = 1; k + 1 < f.size(); ++k) {
      solid.volume += Dot(f[0] - centre, Cross(f[k] - centre, f[k + 1] - centre)) / 6;
    }
  }
  return solid;
}

// The convex polyhedron of a set of half spaces, one face for each that
// bounds it.
Solid BuildSolid(const Part& part, const std::vector<Half>& halves) {
  std::vector<Face> faces = BoxFaces(part.lo, part.hi);
  for (Half h : halves) {
    ClipSolid(faces, part, h, Band(part));
    if (faces.empty()) break;
  }
  return SolidOf(std::move(faces));
}

// The solid cut down by one more half space: the polyhedron BuildSolid gives
// for its half spaces and that one, clipped from the solid's own faces rather
// than from the box, so that a cut costs one clip, not one for each of the
// solid's planes.
Solid ClippedSolid(const Part& part, const Solid& solid, Half h) {
  std::vector<Face> faces;
  faces.reserve(solid.faces.size());
  for (size_t i = 0; i < solid.faces.size(); ++i)
    faces.push_back({solid.halves[i], solid.faces[i]});
  ClipSolid(faces, part, h, Band(part));
  return SolidOf(std::move(faces));
}

// ---- Welding and closedness -------------------------------------------------

using Mesh = WeldedMesh;

std::uint64_t EdgeKey(int a, int b) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) |
         static_cast<std::uint32_t>(b);
}

std::string Counted(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "" when every edge joins exactly two triangles that run along it in
// opposite directions, as they do on a closed surface wound one way.
std::string WhyNotClosed(const Mesh& mesh) {
  std::unordered_map<std::uint64_t, int> directed;
  for (const auto& t : mesh.tris) {
    for (int k = 0; k < 3; ++k)
      ++directed[EdgeKey(t[static_cast<size_t>(k)], t[static_cast<size_t>((k + 1) % 3)])];
  }
  size_t open = 0, crowded = 0, unlike = 0;
  for (const auto& [edge, count] : directed) {
    const int a = static_cast<int>(edge >> 32), b = static_cast<int>(edge & 0xffffffffu);
    const auto back = directed.find(EdgeKey(b, a));
    const int reverse = back == directed.end() ? 0 : back->second;
    if (count + reverse > 2) {
      ++crowded;
    } else if (count == 2) {
      ++unlike;
    } else if (reverse == 0) {
      ++open;
    }
  }
  if (open > 0)
    return "it is not closed: " + Counted(open, "edge borders", "edges border") +
           " one triangle only";
  if (crowded > 0)
    return "it is not a plain surface: " + Counted(crowded, "edge is", "edges are") +
           " shared by more than two triangles";
  if (unlike > 0) return "its triangles are not wound alike";
  return "";
}

// A vertex that lies on another triangle's edge (a T-junction, where a
// modeller left a long edge against two short ones) splits that triangle,
// until every edge meets edges end to end. Only edges without a partner and
// the vertices at their ends can take part, and a mesh with more of them
// than this is too torn to mend.
constexpr size_t kMostOpenEdges = 4096;

void SplitAtTJunctions(Mesh& mesh) {
  // A triangle has three edges: three rounds mend every one of them.
  for (int round = 0; round < 3; ++round) {
    std::unordered_map<std::uint64_t, int> owner;
    for (size_t t = 0; t < mesh.tris.size(); ++t) {
      for (size_t k = 0; k < 3; ++k) {
        owner[EdgeKey(mesh.tris[t][k], mesh.tris[t][(k + 1) % 3])] = static_cast<int>(t);
      }
    }
    std::vector<std::pair<int, int>> open;
    std::vector<int> ends;
    for (const auto& [edge, t] : owner) {
      const int a = static_cast<int>(edge >> 32), b = static_cast<int>(edge & 0xffffffffu);
      if (owner.count(EdgeKey(b, a)) != 0) continue;
      open.push_back({a, b});
      ends.push_back(a);
      ends.push_back(b);
    }
    if (open.empty() || open.size() > kMostOpenEdges) return;
    std::sort(ends.begin(), ends.end());
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());

    std::vector<bool> replaced(mesh.tris.size(), false);
    std::vector<std::array<int, 3>> added;
    for (const auto& [a, b] : open) {
      const int t = owner[EdgeKey(a, b)];
      if (replaced[static_cast<size_t>(t)]) continue;  // next round
      const V pa = mesh.verts[static_cast<size_t>(a)], pb = mesh.verts[static_cast<size_t>(b)];
      const V edge = pb - pa;
      std::vector<std::pair<double, int>> on;
      for (int v : ends) {
        const V q = mesh.verts[static_cast<size_t>(v)];
        const double along = Dot(q - pa, edge) / Dot(edge, edge);
        if (v == a || v == b || along <= 0 || along >= 1) continue;
        if (Length(pa + edge * along - q) <= kTol) on.push_back({along, v});
      }
      if (on.empty()) continue;
      std::sort(on.begin(), on.end());
      const auto& tri = mesh.tris[static_cast<size_t>(t)];
      int c = tri[0];
      for (int corner : tri) {
        if (corner != a && corner != b) c = corner;
      }
      int from = a;
      for (const auto& [along, v] : on) {
        added.push_back({from, v, c});
        from = v;
      }
      added.push_back({from, b, c});
      replaced[static_cast<size_t>(t)] = true;
    }
    if (added.empty()) return;
    std::vector<std::array<int, 3>> kept;
    for (size_t t = 0; t < mesh.tris.size(); ++t) {
      if (!replaced[t]) kept.push_back(mesh.tris[t]);
    }
    kept.insert(kept.end(), added.begin(), added.end());
    mesh.tris = std::move(kept);
  }
}

std::vector<std::vector<int>> ConnectedParts(const Mesh& mesh) {
  std::vector<int> parent(mesh.tris.size());
  for (size_t i = 0; i < parent.size(); ++i) parent[i] = static_cast<int>(i);
  auto find = [&](int i) {
    while (parent[static_cast<size_t>(i)] != i) {
      parent[static_cast<size_t>(i)] = parent[static_cast<size_t>(parent[static_cast<size_t>(i)])];
      i = parent[static_cast<size_t>(i)];
    }
    return i;
  };
  std::unordered_map<std::uint64_t, int> owner;
  for (size_t t = 0; t < mesh.tris.size(); ++t) {
    for (int k = 0; k < 3; ++k) {
      int a = mesh.tris[t][static_cast<size_t>(k)],
          b = mesh.tris[t][static_cast<size_t>((k + 1) % 3)];
      const auto [it, fresh] =
          owner.emplace(EdgeKey(std::min(a, b), std::max(a, b)), static_cast<int>(t));
      if (!fresh) parent[static_cast<size_t>(find(static_cast<int>(t)))] = find(it->second);
    }
  }
  std::map<int, std::vector<int>> groups;
  for (size_t t = 0; t < mesh.tris.size(); ++t)
    groups[find(static_cast<int>(t))].push_back(static_cast<int>(t));
  std::vector<std::vector<int>> parts;
  for (auto& [root, tris] : groups) parts.push_back(std::move(tris));
  return parts;
}

double SignedVolume(const Mesh& mesh, const std::vector<int>& tris) {
  double volume = 0;
  for (int t : tris) {
    const auto& f = mesh.tris[static_cast<size_t>(t)];
    volume +=
        Dot(mesh.verts[static_cast<size_t>(f[0])],
            Cross(mesh.verts[static_cast<size_t>(f[1])], mesh.verts[static_cast<size_t>(f[2])])) /
        6;
  }
  return volume;
}

// ---- Cutting one part --------------------------------------------------------

struct Fragment {
  int plane = 0;
  std::vector<V> pts;
  double area = 0;
};

// A cell of the partition: its polyhedron, cut down split by split, and the
// fragments of the part's faces inside it.
struct Cell {
  std::vector<Face> solid;
  std::vector<Fragment> fragments;
};

enum class SideOf { kBelow, kAbove, kOn, kBoth };

SideOf Classify(const Plane& p, const std::vector<V>& pts) {
  bool below = false, above = false;
  for (V q : pts) {
    const double d = Distance(p, q);
    if (d > kTol) above = true;
    if (d < -kTol) below = true;
  }
  if (below && above) return SideOf::kBoth;
  if (below) return SideOf::kBelow;
  if (above) return SideOf::kAbove;
  return SideOf::kOn;
}

// Of the planes with the largest faces in a cell, this many are weighed as
// splits: enough for any building, and it keeps an organic mesh's partition
// linear in its faces.
constexpr size_t kMostCandidates = 64;

// The plane of one of the cell's faces that cuts the fewest of its other
// faces, and of those the one with the largest face in the cell.
int ChooseSplit(const Part& part, const Cell& cell) {
  std::unordered_map<int, double> area;
  for (const Fragment& f : cell.fragments) area[f.plane] += f.area;
  std::vector<std::pair<double, int>> candidates;
  for (const auto& [plane, planeArea] : area) candidates.push_back({-planeArea, plane});
  std::sort(candidates.begin(), candidates.end());
  if (candidates.size() > kMostCandidates) candidates.resize(kMostCandidates);
  int best = -1;
  size_t bestSplits = 0;
  for (const auto& [negArea, plane] : candidates) {
    const Plane& p = part.planes[static_cast<size_t>(plane)];
    size_t splits = 0;
    for (const Fragment& f : cell.fragments) {
      if (f.plane == plane || Classify(p, f.pts) != SideOf::kBoth) continue;
      if (++splits >= bestSplits && best >= 0) break;  // no better than the best
    }
    // Largest first: a later plane must cut fewer to win.
    if (best < 0 || splits < bestSplits) {
      best = plane;
      bestSplits = splits;
    }
  }
  return best;
}

void AddFragment(std::vector<Fragment>& into, int plane, std::vector<V> pts) {
  if (pts.size() < 3) return;
  // Even a sliver is kept: a cell without fragments is taken for solid
  // throughout, and a lost sliver may be the only face that says otherwise.
  const double area = PolygonArea(pts);
  if (!(area > 0)) return;
  into.push_back({plane, std::move(pts), area});
}

// The cells that lie inside the part, as solids. A cell with no
// face fragments left in it is wholly inside or wholly outside; the face
// whose plane cut it off tells which, since the part lies behind its faces.
// Past `most` cells the partition stops: merging would not bring it down to
// a useful count, and the work grows with the cells. It stops as well once
// the mesh's cutting has spent its budget.
std::optional<std::vector<Solid>> InsideCells(const Part& part, Cell root, size_t most) {
  std::vector<Solid> inside;
  std::vector<Cell> stack;
  stack.push_back(std::move(root));
  while (!stack.empty()) {
    if (*part.cornerTests > kCutBudget) return std::nullopt;
    Cell cell = std::move(stack.back());
    stack.pop_back();
    const int split = ChooseSplit(part, cell);
    const Plane& p = part.planes[static_cast<size_t>(split)];
    Cell below{cell.solid, {}}, above{std::move(cell.solid), {}};
    ClipSolid(below.solid, part, {split, false}, Band(part));
    ClipSolid(above.solid, part, {split, true}, Band(part));
    for (Fragment& f : cell.fragments) {
      if (f.plane == split) continue;
      switch (Classify(p, f.pts)) {
        case SideOf::kOn:
          break;
        case SideOf::kBelow:
          below.fragments.push_back(std::move(f));
          break;
        case SideOf::kAbove:
          above.fragments.push_back(std::move(f));
          break;
        case SideOf::kBoth:
          AddFragment(below.fragments, f.plane,
                      ClipPolygon(
                          f.pts, [&](V q) { return Distance(p, q); }, 0));
          AddFragment(above.fragments, f.plane,
                      ClipPolygon(
                          f.pts, [&](V q) { return -Distance(p, q); }, 0));
          break;
      }
    }
    if (below.fragments.empty()) {
      inside.push_back(SolidOf(std::move(below.solid)));
      if (inside.size() > most) return std::nullopt;
    } else {
      stack.push_back(std::move(below));
    }
    if (!above.fragments.empty()) stack.push_back(std::move(above));
  }
  return inside;
}

bool InsideAll(const Part& part, const std::vector<Half>& halves, Half except,
               const std::vector<V>& pts) {
  for (Half h : halves) {
    if (h == except) continue;
    for (V q : pts) {
      if (Outside(part.planes, h, q) > kTol) return false;
    }
  }
  return true;
}

std::int64_t HalfKey(Half h) {
  return static_cast<std::int64_t>(h.plane) * 2 + (h.flip ? 1 : 0);
}

// The union of two pieces that share a plane, one on each side of it, when
// the union is convex: when each lies inside all the other's planes but the
// shared one.
std::optional<Solid> Joined(const Part& part, const Solid& a, const Solid& b, Half shared) {
  const Half opposite{shared.plane, !shared.flip};
  if (!InsideAll(part, a.halves, shared, b.corners) ||
      !InsideAll(part, b.halves, opposite, a.corners)) {
    return std::nullopt;
  }
  std::vector<Half> halves;
  for (Half k : a.halves) {
    if (k != shared) halves.push_back(k);
  }
  for (Half k : b.halves) {
    if (k != opposite && std::find(halves.begin(), halves.end(), k) == halves.end()) {
      halves.push_back(k);
    }
  }
  Solid joined = BuildSolid(part, halves);
  if (static_cast<int>(joined.halves.size()) > part.mostPlanes) return std::nullopt;
  return joined;
}

// Merges neighbours while their union stays convex, each piece in turn
// growing as far as it can.
void MergeNeighbours(const Part& part, std::vector<Solid>& solids) {
  std::vector<bool> alive(solids.size(), true);
  std::unordered_map<std::int64_t, std::vector<size_t>> byHalf;
  for (size_t i = 0; i < solids.size(); ++i) {
    for (Half h : solids[i].halves) byHalf[HalfKey(h)].push_back(i);
  }
  for (size_t i = 0; i < solids.size(); ++i) {
    bool grew = alive[i];
    while (grew) {
      grew = false;
      for (size_t k = 0; k < solids[i].halves.size() && !grew; ++k) {
        const Half h = solids[i].halves[k];
        const auto it = byHalf.find(HalfKey({h.plane, !h.flip}));
        if (it == byHalf.end()) continue;
        for (size_t j : it->second) {
          if (j == i || !alive[j]) continue;
          std::optional<Solid> joined = Joined(part, solids[i], solids[j], h);
          if (!joined) continue;
          solids[i] = std::move(*joined);
          alive[j] = false;
          for (Half added : solids[i].halves) byHalf[HalfKey(added)].push_back(i);
          grew = true;
          break;
        }
      }
    }
  }
  std::vector<Solid> kept;
  for (size_t i = 0; i < solids.size(); ++i) {
    if (alive[i]) kept.push_back(std::move(solids[i]));
  }
  solids = std::move(kept);
}

// The planes the larger side of a cut keeps of a convex solid: each of the
// solid's faces that reaches past the cut on that side, and the cut itself.
// What ClipSolid would leave, less faces it would drop as slivers.
int PlanesLeft(const Part& part, const Solid& solid, const Plane& cut) {
  const double band = Band(part);
  int below = 1, above = 1;
  for (const std::vector<V>& face : solid.faces) {
    *part.cornerTests += face.size();
    bool reachesBelow = false, reachesAbove = false;
    for (V q : face) {
      const double d = Distance(cut, q);
      reachesBelow = reachesBelow || d < -band;
      reachesAbove = reachesAbove || d > band;
    }
    below += reachesBelow ? 1 : 0;
    above += reachesAbove ? 1 : 0;
  }
  return std::max(below, above);
}

// Cuts a solid in two by a plane through three of its corners, the cut that
// leaves the halves with the fewest planes; no halves when none does or the
// mesh's budget runs out.
std::pair<Solid, Solid> CutInTwo(Part& part, const Solid& solid, bool ownCorners) {
  // Cuts go through the mesh's own vertices where the piece has three, so
  // grid input stays on its grid.
  std::vector<V> corners;
  for (V c : solid.corners) {
    for (V v : part.verts) {
      if (Length(v - c) <= kTol) {
        corners.push_back(v);
        break;
      }
    }
  }
  if (!ownCorners) corners = solid.corners;
  std::vector<std::pair<double, std::pair<size_t, size_t>>> pairs;
  for (size_t i = 0; i < corners.size(); ++i) {
    for (size_t j = i + 1; j < corners.size(); ++j)
      pairs.push_back({-Length(corners[i] - corners[j]), {i, j}});
  }
  std::sort(pairs.begin(), pairs.end());
  pairs.resize(std::min<size_t>(pairs.size(), 4));
  // Each cut is weighed by the planes it would leave, which needs no solid
  // built; solids are built for the lightest cuts only, until one leaves two
  // halves of some volume.
  struct Weighed {
    int planes;
    Plane plane;
  };
  std::vector<Weighed> cuts;
  for (const auto& [length, ij] : pairs) {
    for (size_t k = 0; k < corners.size(); ++k) {
      if (k == ij.first || k == ij.second) continue;
      const auto plane = PlaneThrough(corners[ij.first], corners[ij.second], corners[k]);
      if (plane) cuts.push_back({PlanesLeft(part, solid, *plane), *plane});
    }
  }
  std::stable_sort(cuts.begin(), cuts.end(),
                   [](const Weighed& a, const Weighed& b) { return a.planes < b.planes; });
  const size_t cutIndex = part.planes.size();
  part.planes.emplace_back();
  for (const Weighed& cut : cuts) {
    if (*part.cornerTests > kCutBudget) break;
    part.planes[cutIndex] = cut.plane;
    Solid sa = ClippedSolid(part, solid, {static_cast<int>(cutIndex), false});
    Solid sb = ClippedSolid(part, solid, {static_cast<int>(cutIndex), true});
    if (sa.volume <= kTol * kTol * kTol || sb.volume <= kTol * kTol * kTol) continue;
    return {std::move(sa), std::move(sb)};
  }
  part.planes.pop_back();
  return {};
}

// A tetrahedron has four planes, one fewer than a brush needs: the plane
// through the midpoints of the four edges that join two of its corners to
// the other two leaves two wedges of five planes each.
std::pair<Solid, Solid> CutTetrahedron(Part& part, const Solid& solid) {
  const std::vector<V>& c = solid.corners;
  assert(c.size() == 4);
  const V m1 = (c[0] + c[2]) * 0.5, m2 = (c[0] + c[3]) * 0.5, m3 = (c[1] + c[2]) * 0.5;
  const int cut = static_cast<int>(part.planes.size());
  part.planes.push_back(*PlaneThrough(m1, m2, m3));
  return {ClippedSolid(part, solid, {cut, false}), ClippedSolid(part, solid, {cut, true})};
}

Point Out(V v) {
  return {v.x, v.y, v.z};
}

Piece ToPiece(const Part& part, const Solid& solid) {
  Piece piece;
  piece.volume = solid.volume;
  for (size_t i = 0; i < solid.halves.size(); ++i) {
    const Half h = solid.halves[i];
    const Plane& p = part.planes[static_cast<size_t>(h.plane)];
    PiecePlane out;
    out.normal = Out(h.flip ? p.n * -1 : p.n);
    out.offset = h.flip ? -p.d : p.d;
    out.points = {Out(p.points[0]), Out(p.points[h.flip ? 2 : 1]), Out(p.points[h.flip ? 1 : 2])};
    piece.planes.push_back(out);
    PieceFace face;
    face.plane = static_cast<int>(i);
    for (V q : solid.faces[i]) face.corners.push_back(Out(q));
    piece.faces.push_back(std::move(face));
  }
  return piece;
}

struct PartResult {
  std::vector<Piece> pieces;
  std::string reason;
};

// The plane through the three of these points that lie farthest apart,
// facing as `facing` does: the best-shaped plane that a face's own vertices
// give.
Plane WidestPlane(const std::vector<V>& pts, V facing) {
  auto farthest = [&](auto distance) {
    size_t best = 0;
    for (size_t i = 1; i < pts.size(); ++i) {
      if (distance(pts[i]) > distance(pts[best])) best = i;
    }
    return pts[best];
  };
  const V b = farthest([&](V q) { return Length(q - pts[0]); });
  const V a = farthest([&](V q) { return Length(q - b); });
  const V c = farthest([&](V q) { return Length(Cross(q - a, b - a)); });
  std::optional<Plane> p = PlaneThrough(a, b, c);
  if (!p) return {facing, 0, {a, b, c}};
  if (Dot(p->n, facing) < 0) p = PlaneThrough(a, c, b);
  return *p;
}

// Each face plane was taken from the largest triangle of its face; far from
// that triangle, rounding may have left some of the face to a plane of its
// own. Each plane is taken again through its face's widest vertices, and two
// planes in which each other's faces lie become one. The planes still in
// use, in order.
std::vector<int> RefitFacePlanes(Part& part, std::vector<Fragment>& fragments) {
  const size_t count = part.planes.size();
  std::vector<std::vector<V>> pts(count);
  for (const Fragment& f : fragments) {
    auto& into = pts[static_cast<size_t>(f.plane)];
    into.insert(into.end(), f.pts.begin(), f.pts.end());
  }
  std::vector<int> into(count);
  for (size_t k = 0; k < count; ++k) {
    into[k] = static_cast<int>(k);
    if (!pts[k].empty()) part.planes[k] = WidestPlane(pts[k], part.planes[k].n);
  }
  for (size_t g = 0; g < count; ++g) {
    if (into[g] != static_cast<int>(g) || pts[g].empty()) continue;
    for (size_t h = g + 1; h < count; ++h) {
      if (into[h] != static_cast<int>(h) || pts[h].empty()) continue;
      const Plane& pg = part.planes[g];
      const Plane& ph = part.planes[h];
      if (Dot(pg.n, ph.n) < 0.5 || Classify(pg, pts[h]) != SideOf::kOn ||
          Classify(ph, pts[g]) != SideOf::kOn) {
        continue;
      }
      into[h] = static_cast<int>(g);
      pts[g].insert(pts[g].end(), pts[h].begin(), pts[h].end());
      pts[h].clear();
      part.planes[g] = WidestPlane(pts[g], part.planes[g].n);
    }
  }
  for (Fragment& f : fragments) f.plane = into[static_cast<size_t>(f.plane)];
  std::vector<int> used;
  for (size_t k = 0; k < count; ++k) {
    if (into[k] == static_cast<int>(k) && !pts[k].empty()) used.push_back(static_cast<int>(k));
  }
  return used;
}

std::string Organic(size_t pieces, size_t triangles, const char* more = "") {
  return "it is organic: " + std::string(more) + Counted(pieces, "piece", "pieces") + " for " +
         Counted(triangles, "triangle", "triangles");
}

std::string OverBudget(size_t triangles) {
  return "it is organic: cutting " + Counted(triangles, "triangle", "triangles") +
         " took more than the budget of " + std::to_string(kCutBudget) + " corner tests";
}

// Cuts what a brush cannot hold: more than the most planes, or a
// tetrahedron's four. Empty, with `done` filled, unless a piece could not be
// cut, the mesh's cutting spent its budget, or the pieces, `taken` of them
// before these, grew past `organic`; then the reason.
std::string CutToSize(Part& part, std::vector<Solid> solids, size_t organic, size_t taken,
                      size_t triangles, std::vector<Solid>& done) {
  const size_t& cornerTests = *part.cornerTests;
  while (!solids.empty()) {
    if (cornerTests > kCutBudget) return OverBudget(triangles);
    Solid s = std::move(solids.back());
    solids.pop_back();
    const int planes = static_cast<int>(s.halves.size());
    const std::string uncut = "a piece of " +
                              Counted(static_cast<size_t>(planes), "plane", "planes") +
                              " could not be cut";
    // Fewer than four planes bound no solid: a sliver that no cut mends.
    if (planes < 4) return uncut;
    if (planes >= kMinPiecePlanes && planes <= part.mostPlanes) {
      done.push_back(std::move(s));
      continue;
    }
    // Four planes with more than four corners is a sliver of one, which
    // the halving of any other solid cuts.
    auto halves =
        planes == 4 && s.corners.size() == 4 ? CutTetrahedron(part, s) : CutInTwo(part, s, true);
    if (halves.first.faces.empty()) halves = CutInTwo(part, s, false);
    if (cornerTests > kCutBudget) return OverBudget(triangles);
    if (halves.first.faces.empty() || halves.second.faces.empty()) return uncut;
    solids.push_back(std::move(halves.first));
    solids.push_back(std::move(halves.second));
    // Each cut adds a piece and none goes away: past the organic count the
    // mesh stays organic however the rest is cut.
    if (taken + done.size() + solids.size() > organic) {
      return Organic(organic, triangles, "more than ");
    }
  }
  return "";
}

// Cuts one connected part; `organic` pieces in all are as many as the mesh
// may have, `taken` of them already gone to the parts before, and
// `cornerTests` counts the mesh's work against kCutBudget.
PartResult DecomposePart(const Mesh& mesh, const std::vector<int>& tris, size_t organic,
                         size_t taken, size_t& cornerTests) {
  Part part;
  part.cornerTests = &cornerTests;
  V lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
  for (int t : tris) {
    for (int v : mesh.tris[static_cast<size_t>(t)]) {
      const V q = mesh.verts[static_cast<size_t>(v)];
      lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
      hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
    }
  }
  const V pad = V{1, 1, 1} * (Length(hi - lo) * 0.1 + 1);
  part.lo = lo - pad;
  part.hi = hi + pad;
  {
    std::vector<int> seen;
    for (int t : tris) {
      for (int v : mesh.tris[static_cast<size_t>(t)]) seen.push_back(v);
    }
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    for (int v : seen) part.verts.push_back(mesh.verts[static_cast<size_t>(v)]);
  }

  // Face planes, largest triangles first so that each plane is taken from
  // its best-shaped triangle; a triangle joins a plane when its corners lie
  // in it and it faces the same way.
  std::vector<std::pair<double, int>> bySize;
  for (int t : tris) {
    const auto& f = mesh.tris[static_cast<size_t>(t)];
    const V a = mesh.verts[static_cast<size_t>(f[0])], b = mesh.verts[static_cast<size_t>(f[1])],
            c = mesh.verts[static_cast<size_t>(f[2])];
    bySize.push_back({-Length(Cross(b - a, c - a)), t});
  }
  std::sort(bySize.begin(), bySize.end());
  Cell root;
  for (const auto& [negArea, t] : bySize) {
    const auto& f = mesh.tris[static_cast<size_t>(t)];
    const std::vector<V> pts = {mesh.verts[static_cast<size_t>(f[0])],
                                mesh.verts[static_cast<size_t>(f[1])],
                                mesh.verts[static_cast<size_t>(f[2])]};
    const auto own = PlaneThrough(pts[0], pts[1], pts[2]);
    if (!own || -negArea * 0.5 <= kTol * kTol) continue;  // no area: no face
    int plane = -1;
    for (size_t k = 0; k < part.planes.size() && plane < 0; ++k) {
      const Plane& p = part.planes[k];
      if (Dot(p.n, own->n) > 0.5 && Classify(p, pts) == SideOf::kOn) plane = static_cast<int>(k);
    }
    if (plane < 0) {
      plane = static_cast<int>(part.planes.size());
      part.planes.push_back(*own);
    }
    AddFragment(root.fragments, plane, pts);
  }
  const std::vector<int> facePlanes = RefitFacePlanes(part, root.fragments);

  std::vector<Half> all;
  for (int k : facePlanes) all.push_back({k, false});
  std::vector<Solid> cells;
  if (InsideAll(part, all, Half{kBoxFace, false}, part.verts)) {
    cells.push_back(BuildSolid(part, all));  // convex: the part itself
  } else {
    root.solid = BoxFaces(part.lo, part.hi);
    // Merging seldom joins more than a few cells into one piece.
    constexpr size_t kCellsPerPiece = 4;
    auto inside = InsideCells(part, std::move(root), kCellsPerPiece * organic);
    if (!inside && cornerTests > kCutBudget) return {{}, OverBudget(mesh.tris.size())};
    if (!inside) return {{}, Organic(kCellsPerPiece * organic, tris.size(), "more than ")};
    cells = std::move(*inside);
  }

  std::vector<Solid> solids;
  for (Solid& s : cells) {
    for (Half h : s.halves) {
      if (h.plane == kBoxFace) return {{}, "a piece reaches beyond the mesh"};
    }
    if (s.faces.size() >= 4 && s.volume > 0) solids.push_back(std::move(s));
  }
  MergeNeighbours(part, solids);
  if (taken + solids.size() > organic) {
    return {{}, Organic(taken + solids.size(), mesh.tris.size())};
  }

  std::vector<Solid> done;
  if (std::string why = CutToSize(part, std::move(solids), organic, taken, mesh.tris.size(), done);
      !why.empty()) {
    return {{}, std::move(why)};
  }

  PartResult result;
  double volume = 0;
  for (const Solid& s : done) {
    volume += s.volume;
    result.pieces.push_back(ToPiece(part, s));
  }
  const double expected = SignedVolume(mesh, tris);
  if (std::fabs(volume - expected) > 1e-4 * expected + kTol * kTol) {
    return {{},
            "the pieces do not fill the mesh (volume " + std::to_string(volume) + " of " +
                std::to_string(expected) + ")"};
  }
  return result;
}

}  // namespace

std::vector<Piece> CutDown(const Piece& piece, int mostPlanes) {
  assert(mostPlanes >= kFewestMostPlanes && mostPlanes <= kMaxPiecePlanes);
  Part part;
  part.mostPlanes = mostPlanes;
  V lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
  for (const PieceFace& face : piece.faces) {
    for (const Point& p : face.corners) {
      const V q{p.x, p.y, p.z};
      lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
      hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
      if (std::none_of(part.verts.begin(), part.verts.end(),
                       [&](V o) { return Length(o - q) <= kTol; })) {
        part.verts.push_back(q);
      }
    }
  }
  const V pad = V{1, 1, 1} * (Length(hi - lo) * 0.1 + 1);
  part.lo = lo - pad;
  part.hi = hi + pad;
  std::vector<Half> halves;
  for (const PiecePlane& p : piece.planes) {
    const auto in = [](Point q) { return V{q.x, q.y, q.z}; };
    halves.push_back({static_cast<int>(part.planes.size()), false});
    part.planes.push_back(
        {in(p.normal), p.offset, {in(p.points[0]), in(p.points[1]), in(p.points[2])}});
  }
  // Halving never needs more pieces than the planes it starts from.
  size_t cornerTests = 0;
  part.cornerTests = &cornerTests;
  std::vector<Solid> done;
  if (!CutToSize(part, {BuildSolid(part, halves)}, 4 * piece.planes.size(), 0, 0, done).empty()) {
    return {};
  }
  std::vector<Piece> pieces;
  for (const Solid& s : done) pieces.push_back(ToPiece(part, s));
  return pieces;
}

bool Contains(const Piece& piece, Point p, double tolerance) {
  for (const PiecePlane& plane : piece.planes) {
    const double d =
        plane.normal.x * p.x + plane.normal.y * p.y + plane.normal.z * p.z - plane.offset;
    if (d > tolerance) return false;
  }
  return true;
}

namespace {

// A mesh ready to be cut: welded, closed, wound outward, split into its
// connected parts.
struct Prepared {
  Mesh mesh;
  std::vector<std::vector<int>> parts;
};

// The checks that come before any cut; false, with out.reason set, when the
// mesh cannot be cut.
bool Prepare(std::span<const float> positions, std::span<const int> triangles, Decomposition& out,
             Prepared& ready) {
  for (int index : triangles) {
    if (index < 0 || static_cast<size_t>(index) >= positions.size() / 3) {
      out.reason = "a triangle names vertex " + std::to_string(index) + ", which it does not have";
      return false;
    }
  }
  if (triangles.size() / 3 > kMostTriangles) {
    out.reason = "it has " + Counted(triangles.size() / 3, "triangle", "triangles") +
                 ", more than the " + std::to_string(kMostTriangles) + " that are cut";
    return false;
  }
  Mesh& mesh = ready.mesh;
  mesh = Weld(positions, triangles, kTol);
  if (mesh.tris.empty()) {
    out.reason = "it has no triangles with three distinct corners";
    return false;
  }
  if (!WhyNotClosed(mesh).empty()) SplitAtTJunctions(mesh);
  out.reason = WhyNotClosed(mesh);
  if (!out.reason.empty()) return false;
  out.closed = true;

  std::vector<int> all(mesh.tris.size());
  for (size_t t = 0; t < all.size(); ++t) all[t] = static_cast<int>(t);
  const double volume = SignedVolume(mesh, all);
  if (std::fabs(volume) <= kTol * kTol * kTol) {
    out.reason = "it encloses no volume";
    return false;
  }
  if (volume < 0) {
    for (auto& t : mesh.tris) std::swap(t[1], t[2]);
  }
  ready.parts = ConnectedParts(mesh);
  out.parts = static_cast<int>(ready.parts.size());
  for (const auto& part : ready.parts) {
    if (SignedVolume(mesh, part) <= 0) {
      out.reason = "it has a hollow inside: one of its surfaces lies within another";
      return false;
    }
  }
  return true;
}

}  // namespace

Decomposition Examine(std::span<const float> positions, std::span<const int> triangles) {
  Decomposition out;
  Prepared ready;
  Prepare(positions, triangles, out, ready);
  return out;
}

Decomposition Decompose(std::span<const float> positions, std::span<const int> triangles) {
  Decomposition out;
  Prepared ready;
  if (!Prepare(positions, triangles, out, ready)) return out;
  const Mesh& mesh = ready.mesh;
  // Past this many pieces the prisms serve as well.
  const size_t limit = std::max<size_t>(kFewPieces, mesh.tris.size() / kOrganicTrianglesPerPiece);
  std::vector<Piece> pieces;
  for (const auto& part : ready.parts) {
    PartResult result = DecomposePart(mesh, part, limit, pieces.size(), out.cornerTests);
    if (!result.reason.empty()) {
      out.reason = std::move(result.reason);
      return out;
    }
    for (Piece& p : result.pieces) pieces.push_back(std::move(p));
  }
  if (pieces.size() > limit) {
    out.reason = Organic(pieces.size(), mesh.tris.size());
    return out;
  }
  out.pieces = std::move(pieces);
  return out;
}

}  // namespace tarnwick::decompose
