// The partition of a concave part by its own face planes (a binary space
// partition): each cell split by the face plane that cuts the fewest of the
// faces in it, until no face is left in a cell, and the cells that lie inside
// the part kept as solids.
#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "decompose_internal.h"

namespace tarnwick::decompose::detail {

namespace {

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

}  // namespace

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

}  // namespace tarnwick::decompose::detail
