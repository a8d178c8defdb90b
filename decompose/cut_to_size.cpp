// The cutting of pieces whose plane count a brush cannot have: a piece of
// too many planes halved by the plane through three of its corners that
// leaves the fewest, a tetrahedron cut into two wedges; and the reasons a
// mesh gives up as organic, past its pieces or its budget of work.
#include <algorithm>
#include <cassert>
#include <string>
#include <utility>
#include <vector>

#include "decompose_internal.h"

namespace tarnwick::decompose::detail {

namespace {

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

}  // namespace

std::string Organic(size_t pieces, size_t triangles, const char* more) {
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

}  // namespace tarnwick::decompose::detail
