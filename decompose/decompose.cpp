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

namespace tarnwick::decompose {

namespace {

struct V {
  double x = 0, y = 0, z = 0;
};
V operator+(V a, V b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V operator-(V a, V b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V operator*(V a, double s) {
  return {a.x * s, a.y * s, a.z * s};
}
double Dot(V a, V b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
V Cross(V a, V b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Length(V a) {
  return std::sqrt(Dot(a, a));
}

constexpr double kTol = kCoplanarTolerance;

// A mesh with as many pieces as a quarter of its triangles is organic: its
// prisms serve a level designer as well as the pieces would.
constexpr int kOrganicTrianglesPerPiece = 4;
// Small meshes may need a few pieces for few triangles (a tetrahedron is two
// pieces of four triangles); below this many pieces nothing is organic.
constexpr int kFewPieces = 16;

// n . p == d, n of unit length, pointing out of the solid for face planes;
// through three points wound counter-clockwise seen from the side n points to.
struct Plane {
  V n;
  double d = 0;
  std::array<V, 3> points;
};

std::optional<Plane> PlaneThrough(V a, V b, V c) {
  const V cross = Cross(b - a, c - a);
  const double length = Length(cross);
  if (!(length > 0)) return std::nullopt;
  const V n = cross * (1 / length);
  return Plane{n, Dot(n, a), {a, b, c}};
}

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
// bounds it; half spaces that touch it only in an edge or a sliver narrower
// than the tolerance are left out.
struct Solid {
  std::vector<Half> halves;
  std::vector<std::vector<V>> faces;  // counter-clockwise seen from outside
  std::vector<V> corners;
  double volume = 0;
};

struct Part {
  std::vector<Plane> planes;
  double size = 1;  // a length beyond the part's extent
  V centre;
  std::vector<V> verts;    // the part's own vertices
  int firstBoxPlane = -1;  // the six planes of the box the cells start as
  bool IsBox(int plane) const {
    return firstBoxPlane >= 0 && plane >= firstBoxPlane && plane < firstBoxPlane + 6;
  }
};

std::vector<V> BigSquare(const Plane& p, Half h, V around, double size) {
  V n = h.flip ? p.n * -1 : p.n;
  const V axis = std::fabs(n.x) < 0.6 ? V{1, 0, 0} : V{0, 1, 0};
  V u = Cross(n, axis);
  u = u * (size / Length(u));
  V v = Cross(n, u);  // |n| = 1, so |v| = size
  const V c = around - p.n * Distance(p, around);
  // Counter-clockwise seen from the side n points to: u, v, n right-handed.
  return {c - u - v, c + u - v, c + u + v, c - u + v};
}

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

Solid BuildSolid(const Part& part, std::vector<Half> halves) {
  for (;;) {
    Solid solid;
    bool dropped = false;
    std::vector<Half> kept;
    for (size_t i = 0; i < halves.size(); ++i) {
      std::vector<V> face = BigSquare(part.planes[static_cast<size_t>(halves[i].plane)], halves[i],
                                      part.centre, part.size);
      for (size_t j = 0; j < halves.size() && face.size() >= 3; ++j) {
        if (j == i) continue;
        const Half other = halves[j];
        face = ClipPolygon(
            face, [&](V q) { return Outside(part.planes, other, q); }, 1e-12 * part.size);
      }
      if (face.size() < 3) continue;
      double longest = 0;
      for (size_t k = 0; k < face.size(); ++k) {
        longest = std::max(longest, Length(face[(k + 1) % face.size()] - face[k]));
      }
      if (PolygonArea(face) < kTol * longest) {
        dropped = true;
        continue;
      }
      kept.push_back(halves[i]);
      solid.faces.push_back(std::move(face));
    }
    if (dropped) {
      halves = std::move(kept);
      continue;
    }
    solid.halves = std::move(kept);
    solid.corners = Corners(solid.faces);
    V centre;
    size_t n = 0;
    for (const auto& f : solid.faces) {
      for (V q : f) centre = centre + q, ++n;
    }
    if (n > 0) centre = centre * (1.0 / static_cast<double>(n));
    for (const auto& f : solid.faces) {
      for (size_t k = 1; k + 1 < f.size(); ++k) {
        solid.volume += Dot(f[0] - centre, Cross(f[k] - centre, f[k + 1] - centre)) / 6;
      }
    }
    return solid;
  }
}

// ---- Welding and closedness -------------------------------------------------

struct Mesh {
  std::vector<V> verts;
  std::vector<std::array<int, 3>> tris;
};

Mesh Weld(std::span<const float> positions, std::span<const int> triangles) {
  Mesh mesh;
  std::unordered_map<std::uint64_t, std::vector<int>> cells;
  auto cellOf = [](double c) { return static_cast<std::int64_t>(std::floor(c / kTol)); };
  auto key = [](std::int64_t x, std::int64_t y, std::int64_t z) {
    return (static_cast<std::uint64_t>(x) * 73856093u) ^
           (static_cast<std::uint64_t>(y) * 19349663u) ^
           (static_cast<std::uint64_t>(z) * 83492791u);
  };
  std::vector<int> remap(positions.size() / 3);
  for (size_t i = 0; i < remap.size(); ++i) {
    const V p{positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]};
    const std::int64_t cx = cellOf(p.x), cy = cellOf(p.y), cz = cellOf(p.z);
    int found = -1;
    for (std::int64_t dx = -1; dx <= 1 && found < 0; ++dx) {
      for (std::int64_t dy = -1; dy <= 1 && found < 0; ++dy) {
        for (std::int64_t dz = -1; dz <= 1 && found < 0; ++dz) {
          const auto it = cells.find(key(cx + dx, cy + dy, cz + dz));
          if (it == cells.end()) continue;
          for (int v : it->second) {
            if (Length(mesh.verts[static_cast<size_t>(v)] - p) <= kTol) {
              found = v;
              break;
            }
          }
        }
      }
    }
    if (found < 0) {
      found = static_cast<int>(mesh.verts.size());
      mesh.verts.push_back(p);
      cells[key(cx, cy, cz)].push_back(found);
    }
    remap[i] = found;
  }
  for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
    const std::array<int, 3> tri = {remap[static_cast<size_t>(triangles[t])],
                                    remap[static_cast<size_t>(triangles[t + 1])],
                                    remap[static_cast<size_t>(triangles[t + 2])]};
    if (tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2]) continue;
    mesh.tris.push_back(tri);
  }
  return mesh;
}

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

struct Cell {
  std::vector<Half> halves;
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

// The plane of one of the cell's faces that cuts the fewest of its other
// faces, and of those the one with the largest face in the cell.
int ChooseSplit(const Part& part, const Cell& cell) {
  std::unordered_map<int, double> area;
  for (const Fragment& f : cell.fragments) area[f.plane] += f.area;
  int best = -1;
  size_t bestSplits = 0;
  double bestArea = 0;
  for (const auto& [plane, planeArea] : area) {
    const Plane& p = part.planes[static_cast<size_t>(plane)];
    size_t splits = 0;
    for (const Fragment& f : cell.fragments) {
      if (f.plane != plane && Classify(p, f.pts) == SideOf::kBoth) {
        if (best >= 0 && ++splits > bestSplits) break;
      }
    }
    const bool better =
        best < 0 || splits < bestSplits ||
        (splits == bestSplits && (planeArea > bestArea || (planeArea == bestArea && plane < best)));
    if (better) {
      best = plane;
      bestSplits = splits;
      bestArea = planeArea;
    }
  }
  return best;
}

void AddFragment(std::vector<Fragment>& into, int plane, std::vector<V> pts) {
  if (pts.size() < 3) return;
  const double area = PolygonArea(pts);
  if (area <= kTol * kTol) return;
  into.push_back({plane, std::move(pts), area});
}

// The cells that lie inside the part, as lists of half spaces. A cell with no
// face fragments left in it is wholly inside or wholly outside; the face
// whose plane cut it off tells which, since the part lies behind its faces.
std::vector<std::vector<Half>> InsideCells(const Part& part, Cell root) {
  std::vector<std::vector<Half>> inside;
  std::vector<Cell> stack;
  stack.push_back(std::move(root));
  while (!stack.empty()) {
    Cell cell = std::move(stack.back());
    stack.pop_back();
    const int split = ChooseSplit(part, cell);
    const Plane& p = part.planes[static_cast<size_t>(split)];
    Cell below{cell.halves, {}}, above{cell.halves, {}};
    below.halves.push_back({split, false});
    above.halves.push_back({split, true});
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
      inside.push_back(std::move(below.halves));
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
  if (static_cast<int>(joined.halves.size()) > kMaxPiecePlanes) return std::nullopt;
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

// Cuts a solid in two by a plane through three of its corners, the cut that
// leaves the halves with the fewest planes.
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
  int bestPlanes = 1 << 30;
  std::pair<Solid, Solid> best;
  Plane bestPlane;
  const size_t cutIndex = part.planes.size();
  part.planes.emplace_back();
  for (const auto& [length, ij] : pairs) {
    for (size_t k = 0; k < corners.size(); ++k) {
      if (k == ij.first || k == ij.second) continue;
      const auto plane = PlaneThrough(corners[ij.first], corners[ij.second], corners[k]);
      if (!plane) continue;
      part.planes[cutIndex] = *plane;
      std::vector<Half> a = solid.halves, b = solid.halves;
      a.push_back({static_cast<int>(cutIndex), false});
      b.push_back({static_cast<int>(cutIndex), true});
      Solid sa = BuildSolid(part, a), sb = BuildSolid(part, b);
      if (sa.volume <= kTol * kTol * kTol || sb.volume <= kTol * kTol * kTol) continue;
      const int planes = static_cast<int>(std::max(sa.halves.size(), sb.halves.size()));
      if (planes < bestPlanes) {
        bestPlanes = planes;
        best = {std::move(sa), std::move(sb)};
        bestPlane = *plane;
      }
    }
  }
  part.planes[cutIndex] = bestPlane;
  return best;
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
  std::vector<Half> a = solid.halves, b = solid.halves;
  a.push_back({cut, false});
  b.push_back({cut, true});
  return {BuildSolid(part, a), BuildSolid(part, b)};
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

std::string Organic(size_t pieces, size_t triangles) {
  return "it is organic: " + Counted(pieces, "piece", "pieces") + " for " +
         Counted(triangles, "triangle", "triangles");
}

PartResult DecomposePart(const Mesh& mesh, const std::vector<int>& tris, size_t organic) {
  Part part;
  V lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
  for (int t : tris) {
    for (int v : mesh.tris[static_cast<size_t>(t)]) {
      const V q = mesh.verts[static_cast<size_t>(v)];
      lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
      hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
    }
  }
  part.size = 4 * (Length(hi - lo) + 1);
  part.centre = (lo + hi) * 0.5;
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
  const int facePlanes = static_cast<int>(part.planes.size());

  std::vector<std::vector<Half>> cells;
  std::vector<Half> all;
  for (int k = 0; k < facePlanes; ++k) all.push_back({k, false});
  if (InsideAll(part, all, Half{-1, false}, part.verts)) {
    cells.push_back(all);  // convex: the part itself
  } else {
    // The cells start as a box around the part, on planes of their own.
    const V pad{1, 1, 1};
    const V box[2] = {lo - pad, hi + pad};
    const V axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    part.firstBoxPlane = static_cast<int>(part.planes.size());
    for (int k = 0; k < 3; ++k) {
      for (int s = 0; s < 2; ++s) {
        const V n = s == 0 ? axes[k] * -1 : axes[k];
        root.halves.push_back({static_cast<int>(part.planes.size()), false});
        part.planes.push_back({n, Dot(n, box[s]), {}});
      }
    }
    cells = InsideCells(part, std::move(root));
  }

  std::vector<Solid> solids;
  for (auto& halves : cells) {
    Solid s = BuildSolid(part, std::move(halves));
    if (s.faces.size() >= 4 && s.volume > 0) solids.push_back(std::move(s));
  }
  MergeNeighbours(part, solids);
  if (solids.size() > organic) return {{}, Organic(solids.size(), tris.size())};

  // Cut what a brush cannot hold: more than the most planes, or a
  // tetrahedron's four.
  std::vector<Solid> done;
  while (!solids.empty()) {
    Solid s = std::move(solids.back());
    solids.pop_back();
    const int planes = static_cast<int>(s.halves.size());
    if (planes >= kMinPiecePlanes && planes <= kMaxPiecePlanes) {
      done.push_back(std::move(s));
      continue;
    }
    auto halves = planes == 4 ? CutTetrahedron(part, s) : CutInTwo(part, s, true);
    if (halves.first.faces.empty()) halves = CutInTwo(part, s, false);
    if (halves.first.faces.empty() || halves.second.faces.empty()) {
      return {{},
              "a piece of " + Counted(static_cast<size_t>(planes), "plane", "planes") +
                  " could not be cut"};
    }
    solids.push_back(std::move(halves.first));
    solids.push_back(std::move(halves.second));
  }

  PartResult result;
  double volume = 0;
  for (const Solid& s : done) {
    for (Half h : s.halves) {
      if (part.IsBox(h.plane)) return {{}, "a piece reaches beyond the mesh"};
    }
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

bool Contains(const Piece& piece, Point p, double tolerance) {
  for (const PiecePlane& plane : piece.planes) {
    const double d =
        plane.normal.x * p.x + plane.normal.y * p.y + plane.normal.z * p.z - plane.offset;
    if (d > tolerance) return false;
  }
  return true;
}

Decomposition Decompose(std::span<const float> positions, std::span<const int> triangles) {
  Decomposition out;
  for (int index : triangles) {
    if (index < 0 || static_cast<size_t>(index) >= positions.size() / 3) {
      out.reason = "a triangle names vertex " + std::to_string(index) + ", which it does not have";
      return out;
    }
  }
  Mesh mesh = Weld(positions, triangles);
  if (mesh.tris.empty()) {
    out.reason = "it has no triangles with three distinct corners";
    return out;
  }
  out.reason = WhyNotClosed(mesh);
  if (!out.reason.empty()) return out;

  std::vector<int> all(mesh.tris.size());
  for (size_t t = 0; t < all.size(); ++t) all[t] = static_cast<int>(t);
  const double volume = SignedVolume(mesh, all);
  if (std::fabs(volume) <= kTol * kTol * kTol) {
    out.reason = "it encloses no volume";
    return out;
  }
  if (volume < 0) {
    for (auto& t : mesh.tris) std::swap(t[1], t[2]);
  }
  const std::vector<std::vector<int>> parts = ConnectedParts(mesh);
  out.parts = static_cast<int>(parts.size());
  for (const auto& part : parts) {
    if (SignedVolume(mesh, part) <= 0) {
      out.reason = "it has a hollow inside: one of its surfaces lies within another";
      return out;
    }
  }
  // Past this many pieces the prisms serve as well.
  const size_t limit = std::max<size_t>(kFewPieces, mesh.tris.size() / kOrganicTrianglesPerPiece);
  std::vector<Piece> pieces;
  for (const auto& part : parts) {
    PartResult result = DecomposePart(mesh, part, limit);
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
