// The faces the compiler draws; see drawn_faces.h. Its culling is followed
// as q3map2 2.5.17 does it: each pair of brushes whose bounds meet, in the
// order of its brush list (the map's brushes last first), culls the faces
// of one inside the other, then one face of each pair that coincide. It
// tries every pair; here the pairs are found through a grid of cells.
#include "drawn_faces.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tarnwick::mapcheck {

namespace {

// A corner within this of a plane lies on it.
constexpr double kOnPlane = 0.1;
// Two windings coincide when their first corners are one within this...
constexpr double kSameFirstCorner = 0.001;
// ...and every corner is within this of its match.
constexpr float kSameCorner = 0.1f;
// A brush whose bounds cover more cells than this is held against every
// brush instead.
constexpr double kMostCellsOfABrush = 512;

bool Same(const F3& a, const F3& b, double within) {
  for (size_t i = 0; i < 3; ++i) {
    if (std::fabs(a[i] - b[i]) > within) return false;
  }
  return true;
}

bool Meet(const F3& mins1, const F3& maxs1, const F3& mins2, const F3& maxs2) {
  for (size_t i = 0; i < 3; ++i) {
    if (mins1[i] > maxs2[i] || maxs1[i] < mins2[i]) return false;
  }
  return true;
}

}  // namespace

void DrawnFaces::AddBrush(std::span<const HeldSide> sides) {
  Brush b{{0, 0, 0}, {0, 0, 0}, std::uint32_t(sides_.size()), std::uint32_t(sides.size())};
  bool any = false;
  for (const HeldSide& s : sides) {
    sides_.push_back({s.normal, s.dist, s.plane, std::uint32_t(corners_.size()),
                      std::uint32_t(s.corners.size())});
    for (const F3& p : s.corners) {
      corners_.push_back(p);
      for (size_t i = 0; i < 3; ++i) {
        b.mins[i] = any ? std::min(b.mins[i], p[i]) : p[i];
        b.maxs[i] = any ? std::max(b.maxs[i], p[i]) : p[i];
      }
      any = true;
    }
  }
  if (any) brushes_.push_back(b);
}

JunctionForecast DrawnFaces::Culled() const {
  const size_t n = brushes_.size();
  // The compiler's list: each brush read goes to its head.
  const auto brush = [&](size_t at) -> const Brush& { return brushes_[n - 1 - at]; };
  std::vector<char> culled(sides_.size(), 0);
  const auto winding = [&](const Side& s) {
    return std::span<const F3>(corners_).subspan(s.first, s.corners);
  };

  const auto sideInBrush = [&](size_t side, const Brush& b) {
    const Side& s = sides_[side];
    if (s.corners == 0 || culled[side]) return;
    for (std::uint32_t t = b.first; t < b.first + b.sides; ++t) {
      // Any corner in front: the face is in front or crosses.
      for (const F3& p : winding(s)) {
        if (DotF(p, sides_[t].normal) - sides_[t].dist > kOnPlane) return;
      }
    }
    culled[side] = 1;
  };

  const auto coincide = [&](const Side& s1, const Side& s2) {
    const auto w1 = winding(s1), w2 = winding(s2);
    const size_t count = w1.size();
    size_t first = count;
    for (size_t k = 0; k < count && first == count; ++k) {
      if (Same(w1[0], w2[k], kSameFirstCorner)) first = k;
    }
    if (first == count) return false;
    int dir = 0;
    if (Same(w1[1], w2[first + 1 < count ? first + 1 : 0], double(kSameCorner))) {
      dir = 1;
    } else if (Same(w1[1], w2[first > 0 ? first - 1 : count - 1], double(kSameCorner))) {
      dir = -1;
    }
    if (dir == 0) return false;
    size_t l = first;
    for (size_t k = 0; k < count; ++k) {
      if (!Same(w1[k], w2[l], double(kSameCorner))) return false;
      l = dir > 0 ? (l + 1 == count ? 0 : l + 1) : (l == 0 ? count - 1 : l - 1);
    }
    return true;
  };

  const auto cullPair = [&](const Brush& b1, const Brush& b2) {
    for (std::uint32_t i = b1.first; i < b1.first + b1.sides; ++i) sideInBrush(i, b2);
    for (std::uint32_t i = b2.first; i < b2.first + b2.sides; ++i) sideInBrush(i, b1);
    for (std::uint32_t i = b1.first; i < b1.first + b1.sides; ++i) {
      const Side& s1 = sides_[i];
      if (s1.corners == 0) continue;
      for (std::uint32_t j = b2.first; j < b2.first + b2.sides; ++j) {
        const Side& s2 = sides_[j];
        if (s2.corners != s1.corners || (culled[i] && culled[j])) continue;
        if ((s1.plane & ~1) != (s2.plane & ~1) || !coincide(s1, s2)) continue;
        if (!culled[j]) culled[i] = 1;
        if (s1.plane == s2.plane && culled[i]) continue;
        if (!culled[i]) culled[j] = 1;
      }
    }
  };

  // The cells: about twice the usual brush across.
  std::vector<float> sizes;
  F3 lo = n ? brushes_[0].mins : F3{}, hi = n ? brushes_[0].maxs : F3{};
  for (const Brush& b : brushes_) {
    float size = 0;
    for (size_t i = 0; i < 3; ++i) {
      size = std::max(size, b.maxs[i] - b.mins[i]);
      lo[i] = std::min(lo[i], b.mins[i]);
      hi[i] = std::max(hi[i], b.maxs[i]);
    }
    sizes.push_back(size);
  }
  std::nth_element(sizes.begin(), sizes.begin() + std::ptrdiff_t(n / 2), sizes.end());
  double cell = std::max(2.0 * double(n ? sizes[n / 2] : 1.0f), 1.0);
  for (size_t i = 0; i < 3; ++i) cell = std::max(cell, (double(hi[i]) - lo[i]) / 1024);
  const auto cellOf = [&](float v, size_t axis) {
    return static_cast<std::int64_t>(std::floor((double(v) - lo[axis]) / cell));
  };
  std::array<std::int64_t, 3> count{};
  for (size_t i = 0; i < 3; ++i) count[i] = cellOf(hi[i], i) + 1;

  // Each cell's brushes, by place in the compiler's list, and each
  // brush's cells.
  std::vector<std::pair<std::int64_t, std::uint32_t>> entries;
  std::vector<std::uint32_t> big;
  std::vector<std::uint32_t> cellsOf(n + 1, 0);
  std::vector<std::int64_t> cellList;
  for (size_t at = 0; at < n; ++at) {
    const Brush& b = brush(at);
    std::array<std::int64_t, 3> from{}, to{};
    double cells = 1;
    for (size_t i = 0; i < 3; ++i) {
      from[i] = cellOf(b.mins[i], i);
      to[i] = cellOf(b.maxs[i], i);
      cells *= double(to[i] - from[i] + 1);
    }
    cellsOf[at] = std::uint32_t(cellList.size());
    if (cells > kMostCellsOfABrush) {
      big.push_back(std::uint32_t(at));
      continue;
    }
    for (std::int64_t z = from[2]; z <= to[2]; ++z) {
      for (std::int64_t y = from[1]; y <= to[1]; ++y) {
        for (std::int64_t x = from[0]; x <= to[0]; ++x) {
          const std::int64_t key = (z * count[1] + y) * count[0] + x;
          entries.push_back({key, std::uint32_t(at)});
          cellList.push_back(key);
        }
      }
    }
  }
  cellsOf[n] = std::uint32_t(cellList.size());
  std::sort(entries.begin(), entries.end());

  // Brush by brush in the list's order, the later brushes it meets in
  // order: the pairs in the order the compiler takes them.
  std::vector<std::uint32_t> seen(n, std::uint32_t(-1)), later;
  for (std::uint32_t a = 0; a < n; ++a) {
    later.clear();
    const auto consider = [&](std::uint32_t b) {
      if (b <= a || seen[b] == a) return;
      seen[b] = a;
      if (Meet(brush(a).mins, brush(a).maxs, brush(b).mins, brush(b).maxs)) later.push_back(b);
    };
    if (cellsOf[a] == cellsOf[a + 1]) {
      for (std::uint32_t b = a + 1; b < n; ++b) consider(b);
    } else {
      for (std::uint32_t c = cellsOf[a]; c < cellsOf[a + 1]; ++c) {
        auto it = std::lower_bound(entries.begin(), entries.end(),
                                   std::pair<std::int64_t, std::uint32_t>{cellList[c], a + 1});
        for (; it != entries.end() && it->first == cellList[c]; ++it) consider(it->second);
      }
      for (const std::uint32_t b : big) consider(b);
    }
    std::sort(later.begin(), later.end());
    for (const std::uint32_t b : later) cullPair(brush(a), brush(b));
  }

  JunctionForecast forecast;
  for (size_t at = 0; at < n; ++at) {
    const Brush& b = brush(at);
    for (std::uint32_t i = b.first; i < b.first + b.sides; ++i) {
      if (sides_[i].corners >= 3 && !culled[i]) forecast.AddFace(winding(sides_[i]));
    }
  }
  return forecast;
}

}  // namespace tarnwick::mapcheck
