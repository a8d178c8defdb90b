// noisy_sphere: writes the closed concave mesh the export benchmark converts,
// as an OBJ file. An icosphere subdivided six times (20 * 4^6 = 81,920
// triangles) of radius 512, each vertex scaled by
// 1 + 0.08 sin(7x/r) cos(5y/r) sin(3z/r + 1): bumps enough that no plane of
// it holds the whole mesh in front, so the plugin writes one prism per face.
//
// usage: noisy_sphere OUT.obj
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

namespace {

constexpr int kLevels = 6;
constexpr double kRadius = 512;

using Point = std::array<double, 3>;
using Triangle = std::array<int, 3>;

Point Unit(Point p) {
  const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
  return {p[0] / length, p[1] / length, p[2] / length};
}

struct Sphere {
  std::vector<Point> points;    // on the unit sphere
  std::vector<Triangle> faces;  // counter-clockwise seen from outside, as OBJ winds
};

Sphere Icosahedron() {
  const double t = (1 + std::sqrt(5.0)) / 2;
  Sphere s;
  s.points = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
              {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
  for (Point& p : s.points) p = Unit(p);
  s.faces = {{0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
             {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
             {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
  return s;
}

// Each triangle becomes four; an edge's midpoint is made once and shared by
// both triangles on the edge, so the mesh stays closed.
void Subdivide(Sphere& s) {
  std::map<std::pair<int, int>, int> middles;
  auto middle = [&](int a, int b) {
    auto [it, fresh] = middles.try_emplace(std::minmax(a, b), 0);
    if (fresh) {
      const Point& p = s.points[static_cast<size_t>(a)];
      const Point& q = s.points[static_cast<size_t>(b)];
      s.points.push_back(Unit({p[0] + q[0], p[1] + q[1], p[2] + q[2]}));
      it->second = static_cast<int>(s.points.size()) - 1;
    }
    return it->second;
  };
  std::vector<Triangle> next;
  next.reserve(s.faces.size() * 4);
  for (const Triangle& f : s.faces) {
    const int ab = middle(f[0], f[1]);
    const int bc = middle(f[1], f[2]);
    const int ca = middle(f[2], f[0]);
    next.push_back({f[0], ab, ca});
    next.push_back({f[1], bc, ab});
    next.push_back({f[2], ca, bc});
    next.push_back({ab, bc, ca});
  }
  s.faces = std::move(next);
}

Point Bumped(const Point& unit) {
  const double scale =
      1 + 0.08 * std::sin(7 * unit[0]) * std::cos(5 * unit[1]) * std::sin(3 * unit[2] + 1);
  return {unit[0] * kRadius * scale, unit[1] * kRadius * scale, unit[2] * kRadius * scale};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: noisy_sphere OUT.obj\n");
    return 2;
  }
  Sphere s = Icosahedron();
  for (int level = 0; level < kLevels; ++level) Subdivide(s);

  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(out, "# icosphere, %d subdivisions, radius %g, bumped; %zu triangles\n", kLevels,
               kRadius, s.faces.size());
  // Nine significant digits give every float back exactly, whatever reads it.
  for (const Point& unit : s.points) {
    const Point p = Bumped(unit);
    std::fprintf(out, "v %.9g %.9g %.9g\n", static_cast<double>(static_cast<float>(p[0])),
                 static_cast<double>(static_cast<float>(p[1])),
                 static_cast<double>(static_cast<float>(p[2])));
  }
  for (const Triangle& f : s.faces) std::fprintf(out, "f %d %d %d\n", f[0] + 1, f[1] + 1, f[2] + 1);
  const bool failed = std::ferror(out) != 0;
  if (std::fclose(out) != 0 || failed) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
