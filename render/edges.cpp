// FeatureEdges: the edges of a set of triangles worth drawing on brushes,
// found by matching each triangle edge with the others at the same corners.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "camera.h"

namespace tarnwick::render {

namespace {

using detail::Vec3;

constexpr double kDegrees = 3.14159265358979323846 / 180;

// A corner's exact position, -0 taken as 0 so that the two match.
struct Point {
  std::array<float, 3> p;

  bool operator==(const Point& o) const = default;
  bool operator<(const Point& o) const { return p < o.p; }
};

Point PointOf(const std::array<float, 3>& p) {
  return {{p[0] + 0.0f, p[1] + 0.0f, p[2] + 0.0f}};
}

struct EdgeKey {
  Point lo, hi;
  bool operator==(const EdgeKey& o) const = default;
};

struct EdgeHash {
  std::size_t operator()(const EdgeKey& k) const {
    std::uint64_t h = 1469598103934665603ull;
    for (const Point* point : {&k.lo, &k.hi}) {
      for (float f : point->p) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        h = (h ^ bits) * 1099511628211ull;
      }
    }
    return static_cast<std::size_t>(h);
  }
};

struct EdgeUse {
  Segment segment;
  Vec3 normal;  // the first face's, turned as if that face ran the edge lo -> hi
  int faces = 0;
  bool crease = false;
};

}  // namespace

std::vector<Segment> FeatureEdges(std::span<const Triangle> triangles, float creaseDegrees) {
  const double creaseCos = std::cos(static_cast<double>(creaseDegrees) * kDegrees);
  std::vector<EdgeUse> uses;
  std::unordered_map<EdgeKey, std::size_t, EdgeHash> index;
  index.reserve(triangles.size() * 2);
  for (const Triangle& t : triangles) {
    bool finite = true;
    for (const auto& p : t.p)
      finite = finite && std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
    if (!finite) continue;
    const Vec3 p0 = detail::ToVec(t.p[0]);
    const Vec3 normal = detail::Normalized(detail::Cross(detail::Sub(detail::ToVec(t.p[1]), p0),
                                                         detail::Sub(detail::ToVec(t.p[2]), p0)));
    if (normal == Vec3{0, 0, 0}) continue;  // no area, no face to outline
    for (std::size_t k = 0; k < 3; ++k) {
      const Point a = PointOf(t.p[k]), b = PointOf(t.p[(k + 1) % 3]);
      // Two faces wound alike run their shared edge in opposite directions;
      // the normal is taken as if this face ran it lo -> hi, so that a face
      // wound the other way round compares as its neighbours do.
      const bool forward = a < b;
      const EdgeKey key = forward ? EdgeKey{a, b} : EdgeKey{b, a};
      const Vec3 turned = forward ? normal : detail::Scaled(normal, -1);
      const auto [at, added] = index.try_emplace(key, uses.size());
      if (added) {
        uses.push_back({{key.lo.p, key.hi.p}, turned, 1, false});
        continue;
      }
      EdgeUse& use = uses[at->second];
      ++use.faces;
      // Faces on one side of an edge have their lo -> hi normals pointing
      // opposite ways when the surface goes on flat across it.
      if (-detail::Dot(use.normal, turned) < creaseCos) use.crease = true;
    }
  }
  std::vector<Segment> out;
  for (const EdgeUse& use : uses) {
    if (use.faces == 1 || use.crease) out.push_back(use.segment);
  }
  return out;
}

}  // namespace tarnwick::render
