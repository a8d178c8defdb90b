// The compiler's T-junction step; see tjunctions.h. It is followed as
// q3map2 2.5.17 runs it, in floats: edges along an axis join or make lines
// in the order of the faces, then the slanted ones in order of length, the
// shortest first, each joining the first line made that passes near both
// its ends. The compiler scans every line for each edge; here the lines
// are kept in a grid of cells, each cell listing in order of making the
// lines that cross it, so the first line near a point is found in the
// cells about it.
#include "tjunctions.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstddef>
#include <utility>

#include "compiler_float.h"

namespace tarnwick::mapcheck {

namespace {

// An edge shorter than this makes and joins no line.
constexpr double kShortestEdge = 0.1;
// An edge joins a line when each end lies this near it along both of the
// line's normals, and a point that near another on the line is that point.
constexpr double kOnLine = 0.25;
constexpr double kSamePoint = 0.25;
// A line's point gives an edge a corner when it lies this far inside the
// edge's ends.
constexpr double kInsideEdge = 0.1;
// Two corners of a mended face this near make it broken, and the compiler
// throws the face away.
constexpr double kDegenerate = 0.1;
// A mended face of this many corners stops the compile (MAX_SURFACE_VERTS).
constexpr int kMostSurfaceCorners = 256;
// A point near a line lies within this of it (kOnLine along both normals,
// with room for the rounding of the walk through the cells).
constexpr double kReach = 0.4;
constexpr double kLeastCell = 1.0;  // more than twice kReach
constexpr double kMostCellsPerAxis = 64;
// Corners are drawn on the grid of 1/kDrawGrid units.
constexpr float kDrawGrid = 8.0f;

struct Point {
  float intercept;
  F3 xyz;
};

struct Line {
  F3 origin{}, dir{}, normal1{}, normal2{};
  float dist1 = 0, dist2 = 0;
  std::vector<Point> points;  // by intercept, ascending
};

F3 Minus(const F3& a, const F3& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

float Intercept(const Line& line, const F3& v) {
  return DotF(Minus(v, line.origin), line.dir);
}

bool NearLine(const Line& line, const F3& v) {
  const float d1 = DotF(v, line.normal1) - line.dist1;
  if (d1 < -kOnLine || d1 > kOnLine) return false;
  const float d2 = DotF(v, line.normal2) - line.dist2;
  return !(d2 < -kOnLine || d2 > kOnLine);
}

// Two normals of the line's direction, made as the compiler makes them.
void MakeNormals(Line& line) {
  const F3& f = line.dir;
  F3 right{f[2], -f[0], f[1]};
  const float d = DotF(right, f);
  for (size_t i = 0; i < 3; ++i) right[i] = right[i] + -d * f[i];
  NormalizeF(right);
  line.normal1 = right;
  line.normal2 = {right[1] * f[2] - right[2] * f[1], right[2] * f[0] - right[0] * f[2],
                  right[0] * f[1] - right[1] * f[0]};
  line.dist1 = DotF(line.origin, line.normal1);
  line.dist2 = DotF(line.origin, line.normal2);
}

// A point is set once on a line: one within kSamePoint of a point before
// it, or of the first after it, is not added.
void InsertPoint(Line& line, const F3& v) {
  const Point p{Intercept(line, v), v};
  auto after = std::upper_bound(line.points.begin(), line.points.end(), p.intercept,
                                [](float t, const Point& q) { return t < q.intercept; });
  const auto same = [&](const Point& q) {
    const float d = p.intercept - q.intercept;
    return d > -kSamePoint && d < kSamePoint;
  };
  // The compiler looks through every point of the line for one that near;
  // with the points in order of intercept, and the float difference
  // growing with the distance, only the neighbours on either side can be.
  if (after != line.points.begin() && same(*std::prev(after))) return;
  if (after != line.points.end() && same(*after)) return;
  line.points.insert(after, p);
}

// The lines crossing each cell of the faces' bounds, in order of making.
class LineGrid {
 public:
  LineGrid(const F3& lo, const F3& hi, size_t edges) {
    double extent = 0;
    for (size_t i = 0; i < 3; ++i) {
      lo_[i] = double(lo[i]) - 1;
      extent = std::max(extent, double(hi[i]) + 1 - lo_[i]);
    }
    const double perAxis = std::clamp(std::cbrt(double(edges)), 1.0, kMostCellsPerAxis);
    size_ = std::max(extent / perAxis, kLeastCell);
    for (size_t i = 0; i < 3; ++i) {
      count_[i] = std::max(1, int(std::ceil((double(hi[i]) + 1 - lo_[i]) / size_)));
      hi_[i] = lo_[i] + count_[i] * size_;
    }
    cells_.resize(size_t(count_[0]) * size_t(count_[1]) * size_t(count_[2]));
  }

  // Walks the line's cells from where it enters the bounds to where it
  // leaves them.
  void Add(std::uint32_t index, const F3& origin, const F3& dir) {
    double enter = -1e300, leave = 1e300;
    D3 o = ToD(origin), d = ToD(dir);
    for (size_t i = 0; i < 3; ++i) {
      if (d[i] == 0) continue;
      const double a = (lo_[i] - o[i]) / d[i], b = (hi_[i] - o[i]) / d[i];
      enter = std::max(enter, std::min(a, b));
      leave = std::min(leave, std::max(a, b));
    }
    std::array<int, 3> cell{}, step{};
    D3 next{}, delta{};
    for (size_t i = 0; i < 3; ++i) {
      const double at = o[i] + enter * d[i];
      cell[i] = std::clamp(int(std::floor((at - lo_[i]) / size_)), 0, count_[i] - 1);
      if (d[i] == 0) {
        step[i] = 0;
        next[i] = delta[i] = 1e300;
        continue;
      }
      step[i] = d[i] > 0 ? 1 : -1;
      const double wall = lo_[i] + (cell[i] + (d[i] > 0 ? 1 : 0)) * size_;
      next[i] = (wall - o[i]) / d[i];
      delta[i] = size_ / std::fabs(d[i]);
    }
    for (int guard = count_[0] + count_[1] + count_[2] + 3; guard > 0; --guard) {
      cells_[Index(cell)].push_back(index);
      const size_t axis =
          next[0] < next[1] ? (next[0] < next[2] ? 0 : 2) : (next[1] < next[2] ? 1 : 2);
      if (next[axis] > leave) break;
      cell[axis] += step[axis];
      if (cell[axis] < 0 || cell[axis] >= count_[axis]) break;
      next[axis] += delta[axis];
    }
  }

  // The first line made (in order of making) for which `near` holds, of
  // the lines crossing the cells within kReach of v; -1 when none does.
  template <class Near>
  long First(const F3& v, Near near) const {
    std::array<int, 3> from{}, to{};
    for (size_t i = 0; i < 3; ++i) {
      const double at = double(v[i]) - lo_[i];
      const int c = std::clamp(int(std::floor(at / size_)), 0, count_[i] - 1);
      from[i] = std::max(0, at - c * size_ < kReach ? c - 1 : c);
      to[i] = std::min(count_[i] - 1, (c + 1) * size_ - at < kReach ? c + 1 : c);
    }
    long best = -1;
    for (int x = from[0]; x <= to[0]; ++x) {
      for (int y = from[1]; y <= to[1]; ++y) {
        for (int z = from[2]; z <= to[2]; ++z) {
          for (const std::uint32_t line : cells_[Index({x, y, z})]) {
            if (best >= 0 && long(line) >= best) break;
            if (near(line)) {
              best = long(line);
              break;
            }
          }
        }
      }
    }
    return best;
  }

 private:
  size_t Index(const std::array<int, 3>& c) const {
    return (size_t(c[2]) * size_t(count_[1]) + size_t(c[1])) * size_t(count_[0]) + size_t(c[0]);
  }

  D3 lo_{}, hi_{};
  double size_ = 1;
  std::array<int, 3> count_{};
  std::vector<std::vector<std::uint32_t>> cells_;
};

class Step {
 public:
  Step(const std::vector<F3>& corners, const std::vector<std::uint32_t>& faces, Search search)
      : corners_(corners),
        faces_(faces),
        search_(search),
        edgeLine_(corners.size(), -1),
        grid_(Grid()) {}

  JunctionFigures Run() {
    struct Slanted {
      float length;
      std::uint32_t edge;
    };
    std::vector<Slanted> slanted;
    for (size_t f = 0; f + 1 < faces_.size(); ++f) {
      for (std::uint32_t k = faces_[f]; k < faces_[f + 1]; ++k) {
        F3 dir = Minus(End(f, k), corners_[k]);
        const float length = NormalizeF(dir);
        if (length < kShortestEdge) continue;
        if (std::fabs(dir[0] + dir[1] + dir[2]) != 1.0f) {
          if (std::int64_t(slanted.size()) == kMostSlantedEdges) {
            figures_.slantedEdges = kMostSlantedEdges + 1;
            figures_.stopped = true;
            return figures_;
          }
          slanted.push_back({length, k});
          continue;
        }
        if (!Join(k, End(f, k), dir)) return figures_;
      }
    }
    figures_.slantedEdges = std::int64_t(slanted.size());
    std::stable_sort(slanted.begin(), slanted.end(),
                     [](const Slanted& a, const Slanted& b) { return a.length < b.length; });
    for (const Slanted& s : slanted) {
      const size_t f = FaceOf(s.edge);
      F3 dir = Minus(End(f, s.edge), corners_[s.edge]);
      NormalizeF(dir);
      if (!Join(s.edge, End(f, s.edge), dir)) return figures_;
    }
    for (size_t f = 0; f + 1 < faces_.size(); ++f) {
      const int corners = Mended(f);
      if (corners > kMostSurfaceCorners) {
        figures_.mostCorners = kMostSurfaceCorners + 1;
        figures_.stopped = true;
        return figures_;
      }
      figures_.mostCorners = std::max(figures_.mostCorners, corners);
      if (corners > 0) figures_.addedCorners += corners - std::int64_t(faces_[f + 1] - faces_[f]);
    }
    return figures_;
  }

 private:
  LineGrid Grid() const {
    F3 lo{0, 0, 0}, hi{0, 0, 0};
    for (size_t i = 0; i < corners_.size(); ++i) {
      for (size_t a = 0; a < 3; ++a) {
        lo[a] = i == 0 ? corners_[i][a] : std::min(lo[a], corners_[i][a]);
        hi[a] = i == 0 ? corners_[i][a] : std::max(hi[a], corners_[i][a]);
      }
    }
    return LineGrid(lo, hi, corners_.size());
  }

  size_t FaceOf(std::uint32_t corner) const {
    const auto it = std::upper_bound(faces_.begin(), faces_.end(), corner);
    return size_t(it - faces_.begin()) - 1;
  }

  const F3& End(size_t face, std::uint32_t k) const {
    return corners_[k + 1 == faces_[face + 1] ? faces_[face] : k + 1];
  }

  // The edge from corner k to v2 joins the first line near both its ends,
  // or makes a line of its own; false when the compiler's table is full.
  bool Join(std::uint32_t k, const F3& v2, const F3& dir) {
    const F3& v1 = corners_[k];
    const auto near = [&](size_t i) { return NearLine(lines_[i], v1) && NearLine(lines_[i], v2); };
    long found = -1;
    if (search_ == Search::kLinesNearby) {
      found = grid_.First(v1, near);
    } else {
      for (size_t i = 0; i < lines_.size() && found < 0; ++i) found = near(i) ? long(i) : -1;
    }
    if (found < 0) {
      if (std::int64_t(lines_.size()) >= kMostEdgeLines) {
        figures_.edgeLines = kMostEdgeLines + 1;
        figures_.stopped = true;
        return false;
      }
      Line line;
      line.origin = v1;
      line.dir = dir;
      MakeNormals(line);
      lines_.push_back(std::move(line));
      grid_.Add(std::uint32_t(lines_.size() - 1), v1, dir);
      figures_.edgeLines = std::int64_t(lines_.size());
    }
    const size_t index = found < 0 ? lines_.size() - 1 : size_t(found);
    InsertPoint(lines_[index], v1);
    InsertPoint(lines_[index], v2);
    edgeLine_[k] = long(index);
    return true;
  }

  // The face's corners once every line point inside one of its edges is
  // one of them too; 0 when two of them come too close and the compiler
  // throws the face away.
  int Mended(size_t f) {
    mended_.clear();
    for (std::uint32_t k = faces_[f]; k < faces_[f + 1]; ++k) {
      mended_.push_back(corners_[k]);
      if (edgeLine_[k] < 0) continue;
      const Line& line = lines_[size_t(edgeLine_[k])];
      const double start = Intercept(line, corners_[k]), end = Intercept(line, End(f, k));
      if (start < end) {
        for (const Point& p : line.points) {
          if (p.intercept > end - kInsideEdge) break;
          if (p.intercept > start + kInsideEdge) mended_.push_back(p.xyz);
        }
      } else {
        for (auto p = line.points.rbegin(); p != line.points.rend(); ++p) {
          if (p->intercept < end + kInsideEdge) break;
          if (p->intercept < start - kInsideEdge) mended_.push_back(p->xyz);
        }
      }
      if (mended_.size() > size_t(kMostSurfaceCorners)) return int(mended_.size());
    }
    // The compiler welds any two neighbours too close (a triangle it
    // leaves alone), and a face with a weld is broken.
    if (mended_.size() == 3) return 3;
    for (size_t i = 0; i < mended_.size(); ++i) {
      const F3 d = Minus(mended_[i], mended_[(i + 1) % mended_.size()]);
      float squared = 0.0f;
      for (const float c : d) squared += c * c;
      if (double(std::sqrt(squared)) < kDegenerate) return 0;
    }
    return int(mended_.size());
  }

  const std::vector<F3>& corners_;
  const std::vector<std::uint32_t>& faces_;
  Search search_;
  std::vector<long> edgeLine_;
  std::vector<Line> lines_;
  LineGrid grid_;
  std::vector<F3> mended_;
  JunctionFigures figures_;
};

}  // namespace

void JunctionForecast::AddFace(std::span<const std::array<float, 3>> corners) {
  if (corners.size() < 3) return;
  if (faces_.empty()) faces_.push_back(0);
  // The compiler draws each corner on the grid of an eighth of a unit.
  for (const F3& c : corners) {
    F3 snapped;
    for (size_t i = 0; i < 3; ++i) {
      snapped[i] = static_cast<float>(std::floor(c[i] * kDrawGrid + 0.5f) / double(kDrawGrid));
    }
    corners_.push_back(snapped);
  }
  faces_.push_back(std::uint32_t(corners_.size()));
}

JunctionFigures JunctionForecast::Run(Search search) const {
  if (faces_.empty()) return {};
  return Step(corners_, faces_, search).Run();
}

}  // namespace tarnwick::mapcheck
