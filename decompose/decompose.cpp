// Convex decomposition: weld, split into connected parts, keep convex parts
// whole, cut the others by their own face planes (a binary space partition),
// merge neighbouring pieces while their union stays convex, and cut pieces
// whose plane count a brush cannot have. This file owns Decompose and the
// cutting of one part, from its face planes to its pieces, in that order;
// the stages it calls are in examine.cpp (the checks before the first cut),
// partition.cpp, merge.cpp, cut_to_size.cpp, and solids.cpp (the convex
// solids they all cut). See decompose.h.
#include "decompose.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "decompose_internal.h"

namespace tarnwick::decompose {

using namespace detail;

namespace {

// A mesh with as many pieces as a quarter of its triangles is organic: its
// prisms serve a level designer as well as the pieces would.
constexpr int kOrganicTrianglesPerPiece = 4;
// Small meshes may need a few pieces for few triangles (a tetrahedron is two
// pieces of four triangles); below this many pieces nothing is organic.
constexpr int kFewPieces = 16;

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
