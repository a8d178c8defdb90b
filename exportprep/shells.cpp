// Cutting a mesh into its shells; see shells.h. The positions are welded by
// decompose's Weld, the triangles at every edge gathered by sorting the
// edges by their corners, paired around the edge by the side their solids
// lie on (where overlapping solids leave that open, by the caller's own
// vertices and the shells joined so far), and the pairs joined by
// union-find: linear in the triangles but for the sorting within each
// corner's few edges. Only the convexity test
// is not, holding each closed shell's corners against its own planes; a
// large shell dented at an edge is refused before that.
#include "shells.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <utility>

#include "vector3.h"
#include "weld_mesh.h"

namespace tarnwick::exportprep {
namespace {

using decompose::Cross;
using decompose::Dot;
using decompose::Length;
using decompose::V;

// A position farther out on an axis is no corner: float steps there are
// 64 units, no mesh of a scene is that large, and the weld's cell numbers
// of such coordinates over its finest tolerance would not fit its integers.
constexpr double kFarthest = 1e9;
// The weld tolerances taken, for the same reason at the fine end; at the
// coarse end the two corners that bring out the weld (WeldCorners) stay
// farther apart than any tolerance.
constexpr double kFinestWeld = 1e-9;
constexpr double kCoarsestWeld = 1e8;
// The two corners of WeldCorners, beyond kFarthest on every axis.
constexpr double kFarCorner = 3e9;

// Float steps that rounding may cost a corner's distance from a plane made
// of three float corners: the export's convexity test allows as many.
constexpr double kRoundingSteps = 2;

constexpr int kNone = -1;

bool Usable(std::span<const float> positions, size_t v) {
  for (size_t k = 0; k < 3; ++k) {
    const double c = positions[3 * v + k];
    if (!(std::fabs(c) <= kFarthest)) return false;
  }
  return true;
}

std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9u;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebu;
  return h ^ (h >> 31);
}

// A power of two of at least twice n, so that open addressing stays short.
size_t TableSize(size_t n) {
  size_t size = 16;
  while (size < 2 * n) size *= 2;
  return size;
}

std::array<std::uint32_t, 3> Bits(std::span<const float> positions, size_t v) {
  return {std::bit_cast<std::uint32_t>(positions[3 * v]),
          std::bit_cast<std::uint32_t>(positions[3 * v + 1]),
          std::bit_cast<std::uint32_t>(positions[3 * v + 2])};
}

// The welded corner of every vertex (kNone for a vertex that is no corner)
// and the corners' positions. Vertices that are exact copies (a glTF file
// splits its vertices by material) are found first by their bits, one
// probe each, so that the weld's search of its cells sees every place once.
// Weld gives the welded triangles but not which vertex became which; one
// triangle per place with two far corners of its own, never dropped,
// brings that out.
std::vector<int> WeldCorners(std::span<const float> positions, double tolerance,
                             std::vector<V>* corners) {
  const size_t count = positions.size() / 3;
  std::vector<float> places;
  std::vector<int> place(count, kNone);
  std::vector<int> firstAt(TableSize(count), kNone);
  const size_t mask = firstAt.size() - 1;
  for (size_t v = 0; v < count; ++v) {
    if (!Usable(positions, v)) continue;
    const auto bits = Bits(positions, v);
    size_t s = Mix(Mix(bits[0]) ^ (std::uint64_t{bits[1]} << 32 | bits[2])) & mask;
    while (firstAt[s] != kNone && Bits(positions, static_cast<size_t>(firstAt[s])) != bits) {
      s = (s + 1) & mask;
    }
    if (firstAt[s] == kNone) {
      firstAt[s] = static_cast<int>(v);
      place[v] = static_cast<int>(places.size() / 3);
      places.insert(places.end(), {positions[3 * v], positions[3 * v + 1], positions[3 * v + 2]});
    } else {
      place[v] = place[static_cast<size_t>(firstAt[s])];
    }
  }
  const int distinct = static_cast<int>(places.size() / 3);
  const float far = static_cast<float>(kFarCorner);
  places.insert(places.end(), {far, far, far, -far, -far, -far});
  std::vector<int> probes;
  probes.reserve(3 * static_cast<size_t>(distinct));
  for (int p = 0; p < distinct; ++p) probes.insert(probes.end(), {p, distinct, distinct + 1});

  decompose::WeldedMesh welded = decompose::Weld(places, probes, tolerance);
  welded.verts.resize(welded.verts.size() - 2);  // the far two came last
  *corners = std::move(welded.verts);
  std::vector<int> corner(count, kNone);
  for (size_t v = 0; v < count; ++v) {
    if (place[v] != kNone) corner[v] = welded.tris[static_cast<size_t>(place[v])][0];
  }
  return corner;
}

// A triangle's plane, normal into its solid: n . p == offset on it.
struct FacePlane {
  V n;  // unit
  double offset = 0;
  double twiceArea = 0;
  std::array<V, 3> corners;
};

FacePlane MakeFacePlane(const std::array<V, 3>& p) {
  const V cross = Cross(p[1] - p[0], p[2] - p[0]);
  const double twiceArea = Length(cross);
  const V n = cross * (1 / twiceArea);
  return {n, Dot(n, p[0]), twiceArea, p};
}

// How far outside the plane p may lie and count as on it: kConvexTolerance,
// or the float steps the export's test allows once they pass it, those of
// the distance's terms and those by which the plane of three rounded
// corners is tilted: by the largest coordinate and longest edge over the
// triangle's least height, times p's reach from its first corner. Never
// less than the export allows, so a shell it takes as one brush is convex
// here too.
double ConvexAllowance(const FacePlane& f, V p) {
  const double terms = std::fabs(p.x * f.n.x) + std::fabs(p.y * f.n.y) + std::fabs(p.z * f.n.z) +
                       std::fabs(f.offset);
  double largest = 0, longest = 0;
  for (size_t m = 0; m < 3; ++m) {
    const V& q = f.corners[m];
    largest = std::max({largest, std::fabs(q.x), std::fabs(q.y), std::fabs(q.z)});
    longest = std::max(longest, Length(f.corners[(m + 1) % 3] - q));
  }
  const V r = p - f.corners[0];
  const double reach = std::fabs(r.x) + std::fabs(r.y) + std::fabs(r.z);
  const double tilt = (largest + longest) * longest / f.twiceArea * reach;
  return std::max(kConvexTolerance, kRoundingSteps * FLT_EPSILON * (terms + tilt));
}

// Most corners lie well inside most planes: the allowance is worked out
// only for those that kConvexTolerance alone would put outside.
bool Outside(const FacePlane& f, V p) {
  const double distance = Dot(f.n, p) - f.offset;
  return distance < -kConvexTolerance && distance < -ConvexAllowance(f, p);
}

using Triangles = std::vector<std::array<int, 3>>;

// A half-edge is 3 * triangle + corner, running from that corner to the
// next.
int Corner(const Triangles& tris, int h, int step) {
  return tris[static_cast<size_t>(h / 3)][static_cast<size_t>((h % 3 + step) % 3)];
}

// The half-edges of every edge, side by side: those of edge e are
// halfEdges[start[e]] up to halfEdges[start[e + 1]]. Bucketed by their lower
// corner, then sorted by the higher within each bucket, which holds only
// the few edges of one corner.
struct Edges {
  std::vector<int> halfEdges;
  std::vector<int> start;

  size_t Count() const { return start.size() - 1; }
  std::span<const int> Of(size_t e) const {
    return std::span<const int>(halfEdges).subspan(static_cast<size_t>(start[e]),
                                                   static_cast<size_t>(start[e + 1] - start[e]));
  }
};

Edges GatherEdges(const Triangles& tris, const std::vector<char>& kept, size_t cornerCount) {
  std::vector<int> bucket(cornerCount + 1, 0);
  for (size_t t = 0; t < tris.size(); ++t) {
    if (!kept[t]) continue;
    for (size_t m = 0; m < 3; ++m) {
      ++bucket[static_cast<size_t>(std::min(tris[t][m], tris[t][(m + 1) % 3])) + 1];
    }
  }
  for (size_t c = 0; c < cornerCount; ++c) bucket[c + 1] += bucket[c];
  // Higher corner and half-edge in one number, so that one sort orders both.
  std::vector<std::uint64_t> sorted(static_cast<size_t>(bucket[cornerCount]));
  std::vector<int> fill(bucket.begin(), bucket.end() - 1);
  for (size_t t = 0; t < tris.size(); ++t) {
    if (!kept[t]) continue;
    for (size_t m = 0; m < 3; ++m) {
      const int a = tris[t][m], b = tris[t][(m + 1) % 3];
      sorted[static_cast<size_t>(fill[static_cast<size_t>(std::min(a, b))]++)] =
          static_cast<std::uint64_t>(std::max(a, b)) << 32 | (3 * t + m);
    }
  }
  Edges edges;
  edges.halfEdges.reserve(sorted.size());
  edges.start.reserve(sorted.size() / 2 + 1);
  for (size_t c = 0; c < cornerCount; ++c) {
    const auto from = sorted.begin() + bucket[c], to = sorted.begin() + bucket[c + 1];
    std::sort(from, to);
    for (auto it = from; it != to; ++it) {
      if (it == from || (*it >> 32) != (*(it - 1) >> 32)) {
        edges.start.push_back(static_cast<int>(edges.halfEdges.size()));
      }
      edges.halfEdges.push_back(static_cast<int>(*it & 0xffffffffu));
    }
  }
  edges.start.push_back(static_cast<int>(edges.halfEdges.size()));
  return edges;
}

// One triangle at an edge, seen along the edge from its lower corner to its
// higher: the direction to its third corner, across the edge, as a unit
// and a length, its angle in quarter turns, and whether its normal turns
// the way the angle grows (it runs the edge from the lower corner to the
// higher).
struct Fin {
  int halfEdge = kNone;
  bool turnsUp = false;
  V direction;
  double width = 0;
  double quarters = 0;  // [0, 4], 4 only a hair short of a full turn
};

// The angle of (x, y) from the x axis in quarter turns, by the ratio of its
// coordinates within the quadrant: the order of the true angle, for less.
double Quarters(double x, double y) {
  if (y >= 0) return x >= 0 ? y / (x + y) : 1 - x / (y - x);
  return x < 0 ? 2 - y / (-x - y) : 3 + x / (x - y);
}

// Edges whose fins do not take turns, one turning up, the next back:
// overlapping solids (their faces in one plane facing one way, or one
// solid's fins within another's wedge), or a stray triangle within a
// solid's wedge. The angles cannot tell which fins belong together, so
// these are paired once the clear edges have joined what they can
// (PairTangled); each edge's fins are kept in their order around it, with
// the caller's own vertices at the edge's lower and higher corner, and the
// first fin of the ones in one plane with it turning its way (a group),
// which any of them could stand for.
struct Tangled {
  std::vector<int> halfEdges;
  std::vector<char> turnsUp;
  std::vector<std::array<int, 2>> ends;
  std::vector<size_t> group;
  std::vector<size_t> start;  // per edge, and one past the last
};

// Pairs the triangles around one edge met by more than two. Each
// triangle's solid lies in the wedge its normal points into, up to the next
// fin that way, whose normal must point back into that wedge to close it;
// fins in one plane (faces of touching solids) are taken with their normals
// apart, since they bound different solids.
void PairAround(std::span<const int> halfEdges, const std::vector<V>& corners,
                const Triangles& tris, std::span<const int> vertices, double tolerance,
                std::vector<Fin>& fins, std::vector<char>& joined, std::vector<int>& partner,
                Tangled& tangled) {
  const int lo = std::min(Corner(tris, halfEdges[0], 0), Corner(tris, halfEdges[0], 1));
  const int hi = std::max(Corner(tris, halfEdges[0], 0), Corner(tris, halfEdges[0], 1));
  const V a = corners[static_cast<size_t>(lo)];
  const V axis = corners[static_cast<size_t>(hi)] - a;
  const V e = axis * (1 / Length(axis));
  fins.clear();
  for (int h : halfEdges) {
    Fin fin;
    fin.halfEdge = h;
    fin.turnsUp = Corner(tris, h, 0) == lo;
    const V d = corners[static_cast<size_t>(Corner(tris, h, 2))] - a;
    const V across = d - e * Dot(d, e);
    fin.width = Length(across);
    // A third corner on the edge's line as far as doubles tell gives no
    // side to pair by, and the edge stays open.
    if (!(fin.width > 0)) return;
    fin.direction = across * (1 / fin.width);
    fins.push_back(fin);
  }
  const V u = fins[0].direction;
  const V w = Cross(e, u);
  for (Fin& fin : fins) fin.quarters = Quarters(Dot(fin.direction, u), Dot(fin.direction, w));
  std::sort(fins.begin(), fins.end(), [](const Fin& p, const Fin& q) {
    if (p.quarters != q.quarters) return p.quarters < q.quarters;
    if (p.turnsUp != q.turnsUp) return !p.turnsUp;
    return p.halfEdge < q.halfEdge;
  });

  // Two fins are in one plane when the wider one's third corner lies within
  // the weld tolerance of the other's half-plane, or within kConvexTolerance,
  // as far as a brush's float corners may lie off its face planes: the
  // faces of touching brushes meet that loosely. The wider fin's angle is
  // the surer, and a sliver's narrowness alone must not put it in every
  // plane. Fins a quarter turn or more apart are in none.
  const double onPlane = std::max(tolerance, kConvexTolerance);
  const size_t n = fins.size();
  joined.assign(n, 0);  // fin k and the one after it in one plane
  size_t start = 0;     // after a gap, so that no run of fins in one plane wraps around
  for (size_t k = 0; k < n; ++k) {
    const Fin& p = fins[k];
    const Fin& q = fins[(k + 1) % n];
    const double quarters = q.quarters - p.quarters + (k + 1 == n ? 4 : 0);
    const double sine = std::fabs(Dot(Cross(p.direction, q.direction), e));
    joined[k] = quarters < 1 && sine * std::max(p.width, q.width) <= onPlane;
    if (!joined[k] && start == 0) start = (k + 1) % n;
  }
  std::rotate(fins.begin(), fins.begin() + static_cast<std::ptrdiff_t>(start), fins.end());
  std::rotate(joined.begin(), joined.begin() + static_cast<std::ptrdiff_t>(start), joined.end());
  // Within each run in one plane: first the fins turning back, which close
  // the wedge before it, then those turning up, which open the wedge after
  // it; each side in the order of its triangles, the lowest nearest the
  // run's middle, so that overlapping copies of a solid, written one after
  // the other, pair among themselves.
  for (size_t from = 0; from < n;) {
    size_t end = from + 1;
    while (end < n && joined[end - 1]) ++end;
    std::sort(fins.begin() + static_cast<std::ptrdiff_t>(from),
              fins.begin() + static_cast<std::ptrdiff_t>(end), [](const Fin& p, const Fin& q) {
                if (p.turnsUp != q.turnsUp) return !p.turnsUp;
                return p.turnsUp ? p.halfEdge > q.halfEdge : p.halfEdge < q.halfEdge;
              });
    from = end;
  }
  bool takingTurns = true;
  for (size_t k = 0; k < n && takingTurns; ++k)
    takingTurns = fins[k].turnsUp != fins[(k + 1) % n].turnsUp;
  if (takingTurns) {
    for (size_t k = 0; k < n; ++k) {
      const Fin& p = fins[k];
      const Fin& q = fins[(k + 1) % n];
      if (p.turnsUp) {
        partner[static_cast<size_t>(p.halfEdge)] = q.halfEdge;
        partner[static_cast<size_t>(q.halfEdge)] = p.halfEdge;
      }
    }
    return;
  }
  // Kept from where the fins turning back have most outrun those turning
  // up (the last such place), so that every wedge opens before it closes.
  int depth = 0, least = 0;
  size_t first = 0;
  for (size_t k = 0; k < n; ++k) {
    depth += fins[k].turnsUp ? 1 : -1;
    if (depth <= least) {
      least = depth;
      first = k + 1;
    }
  }
  for (size_t k = 0; k < n; ++k) {
    const size_t at = (first + k) % n;
    const Fin& fin = fins[at];
    const int from = vertices[static_cast<size_t>(fin.halfEdge)];
    const int to = vertices[static_cast<size_t>(3 * (fin.halfEdge / 3) + (fin.halfEdge + 1) % 3)];
    const bool grouped = k > 0 && joined[(at + n - 1) % n] && fin.turnsUp == tangled.turnsUp.back();
    tangled.group.push_back(grouped ? tangled.group.back() : tangled.halfEdges.size());
    tangled.halfEdges.push_back(fin.halfEdge);
    tangled.turnsUp.push_back(fin.turnsUp);
    tangled.ends.push_back(fin.turnsUp ? std::array{from, to} : std::array{to, from});
  }
  tangled.start.push_back(tangled.halfEdges.size());
}

int Root(std::vector<int>& parent, int t) {
  while (parent[static_cast<size_t>(t)] != t) {
    const int up = parent[static_cast<size_t>(parent[static_cast<size_t>(t)])];
    parent[static_cast<size_t>(t)] = up;
    t = up;
  }
  return t;
}

void Join(std::vector<int>& parent, int s, int t) {
  const int a = Root(parent, s), b = Root(parent, t);
  if (a != b) parent[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
}

void Pair(std::vector<int>& partner, std::vector<int>& parent, int p, int q) {
  partner[static_cast<size_t>(p)] = q;
  partner[static_cast<size_t>(q)] = p;
  Join(parent, p / 3, q / 3);
}

// Above this many fins at one edge (a pile of copies of one solid) the
// nesting goes by the order of the fins alone: telling them apart by their
// vertices compares each with every other. Overlapping brushes of a map
// bring a few.
constexpr size_t kMostFinsCompared = 32;

// What the nesting of one tangled edge works in, kept from edge to edge.
struct Nesting {
  std::vector<size_t> open;     // fins turning up not closed yet, the latest last
  std::vector<size_t> closing;  // the free fins of one group turning back
  std::vector<char> openSpare, closingSpare;
  std::vector<std::pair<size_t, size_t>> pairs;  // fin turning up, fin turning back
  bool compared = false;                         // the edge has few enough fins to compare them
};

// How many of the edge's two corners the triangles of fins a and b take
// from one vertex of the caller's. A file that keeps each solid's vertices
// apart, as the import's glTF keeps each brush's (mostly: not every face of
// a brush shares them), shares them within a solid only: where fins in one
// plane facing one way could stand for each other, that tells which is the
// solid's. A mesh with one vertex per place shares every one and tells
// nothing, as one with a vertex per triangle shares none.
int Shared(const Tangled& tangled, const Nesting& nesting, size_t a, size_t b) {
  if (!nesting.compared) return 0;
  return (tangled.ends[a][0] == tangled.ends[b][0] ? 1 : 0) +
         (tangled.ends[a][1] == tangled.ends[b][1] ? 1 : 0);
}

// Fins a and b share the edge's vertices with each other more than both do
// with some other fin of the edge [from, end): the vertices are not every
// fin's there, so they tell a solid.
bool Telling(const Tangled& tangled, const Nesting& nesting, size_t from, size_t end, size_t a,
             size_t b) {
  const int shared = Shared(tangled, nesting, a, b);
  if (shared == 0) return false;
  for (size_t x = from; x < end; ++x) {
    if (x != a && x != b && Shared(tangled, nesting, a, x) < shared &&
        Shared(tangled, nesting, b, x) < shared) {
      return true;
    }
  }
  return false;
}

// Closes the fins of one group turning back (nesting.closing) with the
// open ones, the latest group first, as many as either has. Which fin of a
// group closes which is free, since they lie in one plane facing one way:
// fins that share the edge's vertices go together first, then those that
// share them with no fin farther on, so that a fin which shares them with
// a later one is kept for it, then the latest open with the first closing,
// as the plain nesting has them. The edge's fins after the group are
// [later, end).
void CloseGroup(const Tangled& tangled, size_t later, size_t end, const std::vector<int>& partner,
                Nesting& nesting) {
  std::vector<size_t>& open = nesting.open;
  std::vector<size_t>& closing = nesting.closing;
  auto free = [&](size_t k) { return partner[static_cast<size_t>(tangled.halfEdges[k])] == kNone; };
  if (!nesting.compared) {
    for (size_t c = 0; c < closing.size() && !open.empty(); ++c) {
      nesting.pairs.emplace_back(open.back(), closing[c]);
      open.pop_back();
    }
    return;
  }
  while (!closing.empty() && !open.empty()) {
    size_t bottom = open.size() - 1;
    while (bottom > 0 && tangled.group[open[bottom - 1]] == tangled.group[open.back()]) --bottom;
    nesting.openSpare.assign(open.size() - bottom, 1);
    for (size_t i = bottom; i < open.size(); ++i) {
      for (size_t x = later; x < end && nesting.openSpare[i - bottom]; ++x) {
        if (!tangled.turnsUp[x] && free(x) && Shared(tangled, nesting, open[i], x) > 0) {
          nesting.openSpare[i - bottom] = 0;
        }
      }
    }
    nesting.closingSpare.assign(closing.size(), 1);
    for (size_t c = 0; c < closing.size(); ++c) {
      for (size_t i = 0; i < bottom && nesting.closingSpare[c]; ++i) {
        if (Shared(tangled, nesting, closing[c], open[i]) > 0) nesting.closingSpare[c] = 0;
      }
    }
    const size_t pairs = std::min(closing.size(), open.size() - bottom);
    for (size_t made = 0; made < pairs; ++made) {
      size_t bestOpen = open.size() - 1, bestClosing = 0;
      int best = -1;
      for (size_t i = open.size(); i-- > bottom;) {
        for (size_t c = 0; c < closing.size(); ++c) {
          // One shared vertex outweighs being spare on both sides.
          const int key = 4 * Shared(tangled, nesting, open[i], closing[c]) +
                          nesting.openSpare[i - bottom] + nesting.closingSpare[c];
          if (key > best) {
            best = key;
            bestOpen = i;
            bestClosing = c;
          }
        }
      }
      nesting.pairs.emplace_back(open[bestOpen], closing[bestClosing]);
      open.erase(open.begin() + static_cast<std::ptrdiff_t>(bestOpen));
      nesting.openSpare.erase(nesting.openSpare.begin() +
                              static_cast<std::ptrdiff_t>(bestOpen - bottom));
      closing.erase(closing.begin() + static_cast<std::ptrdiff_t>(bestClosing));
      nesting.closingSpare.erase(nesting.closingSpare.begin() +
                                 static_cast<std::ptrdiff_t>(bestClosing));
    }
  }
}

// The free fins of the edge [from, end) nested, into nesting.pairs: each
// group of fins turning back closing the latest ones still open, as the
// wedges of one solid within another's (CloseGroup). A fin turning back
// with none open leaves its edge open.
void Nest(const Tangled& tangled, size_t from, size_t end, const std::vector<int>& partner,
          Nesting& nesting) {
  auto free = [&](size_t k) { return partner[static_cast<size_t>(tangled.halfEdges[k])] == kNone; };
  nesting.compared = end - from <= kMostFinsCompared;
  nesting.open.clear();
  nesting.pairs.clear();
  for (size_t k = from; k < end;) {
    if (!free(k)) {
      ++k;
    } else if (tangled.turnsUp[k]) {
      nesting.open.push_back(k++);
    } else {
      const size_t group = tangled.group[k];
      nesting.closing.clear();
      for (; k < end && tangled.group[k] == group; ++k) {
        if (free(k)) nesting.closing.push_back(k);
      }
      CloseGroup(tangled, k, end, partner, nesting);
    }
  }
}

// The tangled edges, once the clear ones have joined what they can. First,
// at every edge, the fins that the nesting puts together and the caller's
// vertices tell are of one solid (Telling), so that they join their shells
// before anything is guessed. Then a fin turning up goes with the next fin
// turning back, round the edge, that is of its own shell already, and the
// rest are nested.
void PairTangled(const Tangled& tangled, std::vector<int>& partner, std::vector<int>& parent,
                 Nesting& nesting) {
  for (size_t e = 0; e + 1 < tangled.start.size(); ++e) {
    const size_t from = tangled.start[e], end = tangled.start[e + 1];
    Nest(tangled, from, end, partner, nesting);
    for (const auto& [up, back] : nesting.pairs) {
      if (Telling(tangled, nesting, from, end, up, back)) {
        Pair(partner, parent, tangled.halfEdges[up], tangled.halfEdges[back]);
      }
    }
  }
  for (size_t e = 0; e + 1 < tangled.start.size(); ++e) {
    const size_t from = tangled.start[e], end = tangled.start[e + 1];
    auto free = [&](size_t k) {
      return partner[static_cast<size_t>(tangled.halfEdges[k])] == kNone;
    };
    const size_t n = end - from;
    for (size_t k = from; k < end; ++k) {
      if (!tangled.turnsUp[k] || !free(k)) continue;
      const int shell = Root(parent, tangled.halfEdges[k] / 3);
      for (size_t step = 1; step < n; ++step) {
        const size_t j = from + (k - from + step) % n;
        if (!tangled.turnsUp[j] && free(j) && Root(parent, tangled.halfEdges[j] / 3) == shell) {
          Pair(partner, parent, tangled.halfEdges[k], tangled.halfEdges[j]);
          break;
        }
      }
    }
    Nest(tangled, from, end, partner, nesting);
    for (const auto& [up, back] : nesting.pairs) {
      Pair(partner, parent, tangled.halfEdges[up], tangled.halfEdges[back]);
    }
  }
}

// Above this many triangles a shell's corner across each edge is tried
// before every corner: a dent shows there at once, so a large concave
// shell costs no more than its edges. A small shell is quicker tried whole.
constexpr size_t kLargeShell = 64;

// What the convexity test of one shell works in, kept from shell to shell.
struct ConvexWork {
  std::vector<FacePlane> planes;  // per triangle of the shell
  std::vector<int> stamp;         // per corner: the last shell that took it
  std::vector<int> corners;       // the shell's corners
};

// Closed, and no corner of the shell outside one of its planes.
bool IsConvex(const Shell& shell, int shellId, const Triangles& tris,
              const std::vector<int>& partner, const std::vector<V>& corners, ConvexWork& work) {
  auto at = [&](int c) { return corners[static_cast<size_t>(c)]; };
  const bool large = shell.triangles.size() > kLargeShell;
  work.planes.clear();
  for (int t : shell.triangles) {
    const auto& tri = tris[static_cast<size_t>(t)];
    work.planes.push_back(MakeFacePlane({at(tri[0]), at(tri[1]), at(tri[2])}));
    for (int m = 0; m < 3 && large; ++m) {
      const int across = Corner(tris, partner[static_cast<size_t>(3 * t + m)], 2);
      if (Outside(work.planes.back(), at(across))) return false;
    }
  }
  work.corners.clear();
  for (int t : shell.triangles) {
    for (int c : tris[static_cast<size_t>(t)]) {
      if (work.stamp[static_cast<size_t>(c)] == shellId) continue;
      work.stamp[static_cast<size_t>(c)] = shellId;
      work.corners.push_back(c);
    }
  }
  for (const FacePlane& plane : work.planes) {
    for (int c : work.corners) {
      if (Outside(plane, at(c))) return false;
    }
  }
  return true;
}

}  // namespace

ShellParts PartShells(std::span<const float> positions, std::span<const int> triangles,
                      double weldTolerance) {
  ShellParts parts;
  double tolerance = weldTolerance > 0 ? weldTolerance : kDefaultWeldTolerance;
  tolerance = std::clamp(tolerance, kFinestWeld, kCoarsestWeld);

  std::vector<V> corners;
  const std::vector<int> corner = WeldCorners(positions, tolerance, &corners);
  parts.weldedVertices = static_cast<int>(corners.size());

  const size_t count = triangles.size() / 3;
  Triangles tris(count);
  std::vector<char> kept(count);
  for (size_t t = 0; t < count; ++t) {
    bool ok = true;
    for (size_t m = 0; m < 3 && ok; ++m) {
      const int v = triangles[3 * t + m];
      ok = v >= 0 && static_cast<size_t>(v) < corner.size() &&
           corner[static_cast<size_t>(v)] != kNone;
      if (ok) tris[t][m] = corner[static_cast<size_t>(v)];
    }
    ok = ok && tris[t][0] != tris[t][1] && tris[t][1] != tris[t][2] && tris[t][2] != tris[t][0];
    if (ok) {
      const V p = corners[static_cast<size_t>(tris[t][0])];
      ok = Length(Cross(corners[static_cast<size_t>(tris[t][1])] - p,
                        corners[static_cast<size_t>(tris[t][2])] - p)) > 0;
    }
    kept[t] = ok;
    if (!ok) ++parts.degenerateTriangles;
  }

  const Edges edges = GatherEdges(tris, kept, corners.size());
  std::vector<int> partner(3 * count, kNone);
  std::vector<Fin> fins;
  std::vector<char> joined;
  Tangled tangled;
  tangled.start.push_back(0);
  for (size_t e = 0; e < edges.Count(); ++e) {
    const std::span<const int> at = edges.Of(e);
    if (at.size() == 2) {
      // One each way joins them; both the same way leaves the edge open.
      if (Corner(tris, at[0], 0) != Corner(tris, at[1], 0)) {
        partner[static_cast<size_t>(at[0])] = at[1];
        partner[static_cast<size_t>(at[1])] = at[0];
      }
    } else if (at.size() > 2) {
      PairAround(at, corners, tris, triangles, tolerance, fins, joined, partner, tangled);
    }
  }

  std::vector<int> parent(count);
  for (size_t t = 0; t < count; ++t) parent[t] = static_cast<int>(t);
  Nesting nesting;
  for (size_t h = 0; h < partner.size(); ++h) {
    if (partner[h] != kNone) Join(parent, static_cast<int>(h / 3), partner[h] / 3);
  }
  PairTangled(tangled, partner, parent, nesting);
  std::vector<int> shellOf(count, kNone);
  for (size_t t = 0; t < count; ++t) {
    if (!kept[t]) continue;
    const size_t root = static_cast<size_t>(Root(parent, static_cast<int>(t)));
    if (shellOf[root] == kNone) {
      shellOf[root] = static_cast<int>(parts.shells.size());
      parts.shells.push_back({{}, true, false});
    }
    shellOf[t] = shellOf[root];
    Shell& shell = parts.shells[static_cast<size_t>(shellOf[t])];
    shell.triangles.push_back(static_cast<int>(t));
    for (size_t m = 0; m < 3; ++m) {
      if (partner[3 * t + m] == kNone) shell.closed = false;
    }
  }

  // A shell that meets itself at an edge (two of its edges there running
  // the same way) is not closed either: its faces do not make one surface.
  for (size_t e = 0; e < edges.Count(); ++e) {
    const std::span<const int> at = edges.Of(e);
    for (size_t i = 0; i < at.size(); ++i) {
      const int s = shellOf[static_cast<size_t>(at[i] / 3)];
      for (size_t j = i + 1; j < at.size(); ++j) {
        if (s == shellOf[static_cast<size_t>(at[j] / 3)] &&
            Corner(tris, at[i], 0) == Corner(tris, at[j], 0)) {
          parts.shells[static_cast<size_t>(s)].closed = false;
        }
      }
    }
  }

  ConvexWork work;
  work.stamp.assign(corners.size(), kNone);
  for (size_t s = 0; s < parts.shells.size(); ++s) {
    Shell& shell = parts.shells[s];
    shell.convex =
        shell.closed && IsConvex(shell, static_cast<int>(s), tris, partner, corners, work);
  }
  parts.weldedPositions.reserve(3 * corners.size());
  for (const V& c : corners) {
    // Each the double of an input float, so the float again exactly.
    parts.weldedPositions.insert(
        parts.weldedPositions.end(),
        {static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z)});
  }
  parts.weldedTriangles.reserve(3 * count);
  for (size_t t = 0; t < count; ++t) {
    for (int c : tris[t]) parts.weldedTriangles.push_back(kept[t] ? c : kNone);
  }
  return parts;
}

}  // namespace tarnwick::exportprep
