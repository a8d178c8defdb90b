// The merging of neighbouring pieces that share a plane while their union
// stays convex and within a brush's planes, so that a part's cells become
// few pieces.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "decompose_internal.h"

namespace tarnwick::decompose::detail {

namespace {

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

}  // namespace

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

}  // namespace tarnwick::decompose::detail
