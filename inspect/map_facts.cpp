// A map's facts from its text; see inspect.h. The plugin's reading is
// foreseen by its own rules for a brush block (BSP/map.cpp): the block must
// follow a "// brush" comment with its "{" first on the line, each plane line
// must give its nine numbers to a scan that begins at the line's first byte,
// a brush needs four plane lines and is abandoned at its twentieth. Whether a
// brush has a solid at all, and whether the compiler keeps it, is mapcheck's
// replica of the map compiler's reading.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>

#include "compiler_rules.h"
#include "inspect.h"
#include "map_model.h"
#include "map_prep.h"
#include "shader_scripts.h"
#include "written_map.h"

namespace tarnwick::inspect {

namespace {

namespace mc = mapcheck;
namespace mp = mapprep;

// The plugin's rules for one brush block.
constexpr int kLeastPluginPlanes = 4;
constexpr int kPluginAbandonsAt = 20;

// A face's first square reaches past every corner the compiler keeps
// (65536 on each axis) before the other planes cut it down.
constexpr double kSquareReach = 65536.0 * 4.0;
// A corner this near a cutting plane lies on it: far below the compiler's
// own tolerances, far above the rounding of the doubles.
constexpr double kOnPlane = 1e-6;

using Point = std::array<double, 3>;

double Dot(const Point& a, const Point& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Point Cross(const Point& a, const Point& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// A plane as the compiler makes it of a plane line, (p0 - p1) x (p2 - p1):
// the brush lies where Dot(normal, p) <= dist.
struct Plane {
  Point normal{};
  double dist = 0;
};

std::optional<Plane> PlaneOf(const mc::PlaneLine& line) {
  const auto at = [&](size_t k) {
    return Point{line.points[k].x, line.points[k].y, line.points[k].z};
  };
  const Point a = at(0), b = at(1), c = at(2);
  Point n = Cross({a[0] - b[0], a[1] - b[1], a[2] - b[2]}, {c[0] - b[0], c[1] - b[1], c[2] - b[2]});
  const double length = std::sqrt(Dot(n, n));
  if (!(length > 0)) return std::nullopt;
  for (double& v : n) v /= length;
  return Plane{n, Dot(a, n)};
}

// The square on the plane, reaching kSquareReach from the plane's foot.
std::vector<Point> Square(const Plane& p) {
  const Point& n = p.normal;
  size_t axis = 0;
  for (size_t i = 1; i < 3; ++i) {
    if (std::fabs(n[i]) > std::fabs(n[axis])) axis = i;
  }
  Point up = axis == 2 ? Point{1, 0, 0} : Point{0, 0, 1};
  const double along = Dot(up, n);
  for (size_t i = 0; i < 3; ++i) up[i] -= n[i] * along;
  const double length = std::sqrt(Dot(up, up));
  for (double& v : up) v *= kSquareReach / length;
  const Point right = Cross(up, n);
  std::vector<Point> w;
  for (const auto& [r, u] : {std::pair{-1.0, 1.0}, {1.0, 1.0}, {1.0, -1.0}, {-1.0, -1.0}}) {
    Point q;
    for (size_t i = 0; i < 3; ++i) q[i] = n[i] * p.dist + right[i] * r + up[i] * u;
    w.push_back(q);
  }
  return w;
}

// The part of the polygon behind the plane (on the brush's side).
std::vector<Point> Behind(const std::vector<Point>& w, const Plane& p) {
  std::vector<Point> kept;
  for (size_t i = 0; i < w.size(); ++i) {
    const Point& a = w[i];
    const Point& b = w[(i + 1) % w.size()];
    const double da = Dot(a, p.normal) - p.dist, db = Dot(b, p.normal) - p.dist;
    if (da <= kOnPlane) kept.push_back(a);
    if ((da < -kOnPlane && db > kOnPlane) || (da > kOnPlane && db < -kOnPlane)) {
      const double t = da / (da - db);
      kept.push_back(
          {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])});
    }
  }
  return kept;
}

// The corners of the brush's faces: each plane's square cut by the others.
std::vector<Point> BrushCorners(const std::vector<Plane>& planes) {
  std::vector<Point> corners;
  for (size_t i = 0; i < planes.size(); ++i) {
    std::vector<Point> w = Square(planes[i]);
    for (size_t j = 0; j < planes.size() && !w.empty(); ++j) {
      if (j != i) w = Behind(w, planes[j]);
    }
    if (w.size() >= 3) corners.insert(corners.end(), w.begin(), w.end());
  }
  return corners;
}

void Extend(std::optional<Box>& box, const Point& p) {
  if (!box) box = Box{p, p};
  for (size_t i = 0; i < 3; ++i) {
    box->min[i] = std::min(box->min[i], p[i]);
    box->max[i] = std::max(box->max[i], p[i]);
  }
}

void SkipBlanks(std::string_view& s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' ||
                        s.front() == '\n' || s.front() == '\v' || s.front() == '\f')) {
    s.remove_prefix(1);
  }
}

bool TakeFloat(std::string_view& s) {
  SkipBlanks(s);
  // The scan's %f takes a plus sign, which from_chars does not.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  float v = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (error != std::errc() && error != std::errc::result_out_of_range) return false;
  s.remove_prefix(static_cast<size_t>(end - s.data()));
  return true;
}

// Whether the plugin's "( %f %f %f ) ( %f %f %f ) ( %f %f %f )" scan gives
// its nine numbers: the first "(" must be the line's first byte.
bool PluginReadsPlaneLine(std::string_view line) {
  for (int group = 0; group < 3; ++group) {
    if (group > 0) SkipBlanks(line);
    if (line.empty() || line.front() != '(') return false;
    line.remove_prefix(1);
    for (int k = 0; k < 3; ++k) {
      if (!TakeFloat(line)) return false;
    }
    if (group == 2) return true;
    SkipBlanks(line);
    if (line.empty() || line.front() != ')') return false;
    line.remove_prefix(1);
  }
  return true;
}

std::string_view Trimmed(std::string_view s) {
  SkipBlanks(s);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// The texture of a plane line: the word after its third ")", or after a
// brush primitive's "( ( a b c ) ( d e f ) )" there.
std::string_view TextureOf(std::string_view line) {
  for (int parens = 0; parens < 3; ++parens) {
    const size_t close = line.find(')');
    if (close == std::string_view::npos) return {};
    line.remove_prefix(close + 1);
  }
  SkipBlanks(line);
  if (line.starts_with('(')) {
    int depth = 0;
    size_t i = 0;
    for (; i < line.size(); ++i) {
      if (line[i] == '(') ++depth;
      if (line[i] == ')' && --depth == 0) break;
    }
    line.remove_prefix(std::min(line.size(), i + 1));
    SkipBlanks(line);
  }
  size_t end = 0;
  while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r' &&
         line[end] != '\n') {
    ++end;
  }
  return line.substr(0, end);
}

std::string Lines(int n) {
  return std::to_string(n) + (n == 1 ? " plane line" : " plane lines");
}

// Why the plugin makes no brush of the block, or makes it without some of
// its planes; empty when it reads it whole.
std::string PluginFault(const std::vector<std::string_view>& lines, const mp::BrushBlock& block,
                        bool markerNeeded) {
  if (markerNeeded && block.marker == mp::kNoLine) return "no \"// brush\" comment before it";
  if (!lines[block.open].starts_with('{')) return "its \"{\" does not begin its line";
  std::vector<std::string> why;
  int planes = 0;
  for (size_t i = block.open + 1; i < block.close && !lines[i].starts_with('}'); ++i) {
    if (PluginReadsPlaneLine(lines[i])) {
      if (++planes == kPluginAbandonsAt) {
        return std::to_string(kPluginAbandonsAt) +
               " plane lines or more, it abandons a brush at its " +
               std::to_string(kPluginAbandonsAt) + "th";
      }
    } else if (Trimmed(lines[i]).starts_with('(')) {
      why.push_back("cannot read the plane line at line " + std::to_string(i + 1));
    }
  }
  if (planes < kLeastPluginPlanes) {
    why.insert(why.begin(), Lines(planes) + ", fewer than " + std::to_string(kLeastPluginPlanes));
  }
  std::string text;
  for (const std::string& w : why) text += (text.empty() ? "" : ", ") + w;
  return text;
}

// What the compiler's verdict means for the brush, in a few words.
std::string DropReason(const mc::BrushVerdict& v) {
  switch (v.fate) {
    case mc::Fate::kRead:
      return "";
    case mc::Fate::kTooSmall:
      return "too small, every edge under a tenth of a unit";
    case mc::Fate::kMirrored:
      return "two of its planes are one plane facing both ways";
    case mc::Fate::kOpen:
      return "open, a plane of three points on a line dropped and the rest enclosing nothing";
    case mc::Fate::kOutOfBounds:
      return "out of bounds, past +-65536";
    case mc::Fate::kStopsCompiler:
      if (v.sides > mc::kMostBrushSides) {
        return "stops the compiler, " + std::to_string(v.sides) +
               " sides with its bevels, more than " + std::to_string(mc::kMostBrushSides);
      }
      if (v.mostCorners >= mc::kMostWindingPoints) {
        return "stops the compiler, a face of " + std::to_string(v.mostCorners) + " corners";
      }
      return "stops the compiler, its first plane of three points on a line";
  }
  return mc::FateName(v.fate);
}

std::vector<Tally> MostFirst(const std::map<std::string, int>& counts) {
  std::vector<Tally> out;
  for (const auto& [name, count] : counts) out.push_back({name, count});
  std::stable_sort(out.begin(), out.end(),
                   [](const Tally& a, const Tally& b) { return a.count > b.count; });
  return out;
}

// Counts each texture under its key, keeping the first spelling met.
class TextureCounter {
 public:
  void Add(std::string_view name, bool patch) {
    if (name.empty()) return;
    const auto [at, fresh] = index_.try_emplace(mp::TextureKey(name), uses_.size());
    if (fresh) uses_.push_back({std::string(name), 0, 0, false, false});
    ++(patch ? uses_[at->second].patches : uses_[at->second].faces);
  }
  std::vector<TextureUse> MostUsed() && {
    std::stable_sort(uses_.begin(), uses_.end(), [](const TextureUse& a, const TextureUse& b) {
      return a.faces + a.patches > b.faces + b.patches;
    });
    return std::move(uses_);
  }

 private:
  std::map<std::string, size_t> index_;
  std::vector<TextureUse> uses_;
};

}  // namespace

MapFacts ReadMapFacts(std::string_view text) {
  const std::vector<std::string_view> lines = mp::SplitLines(text);
  const mp::MapOutline outline = mp::Outline(lines);
  const mp::MapModel model = mp::ReadMapModel(lines, outline);
  // Without a single comment the command adds them all; with some, a world
  // brush without one is passed over.
  const bool markerNeeded = !mp::NeedsBrushComments(text, outline);

  MapFacts facts;
  facts.entities = static_cast<int>(model.entities.size());
  facts.problems = model.problems;
  std::map<std::string, int> points, brushed;
  TextureCounter textures;
  mc::MapTally compiler;  // one plane table for the whole map, as the compiler's
  for (size_t e = 0; e < model.entities.size() && e < outline.entities.size(); ++e) {
    const mp::EntityModel& entity = model.entities[e];
    if (e == 0) {
      facts.worldBrushes = static_cast<int>(entity.brushes.size());
    } else {
      facts.entityBrushes += static_cast<int>(entity.brushes.size());
      if (!entity.brushes.empty()) ++facts.entitiesWithBrushes;
      const bool point = entity.brushes.empty() && entity.patches.empty();
      ++(point ? points : brushed)[entity.ClassName()];
    }
    facts.patches += static_cast<int>(entity.patches.size());
    for (const mp::PatchBlock& patch : entity.patches) {
      textures.Add(patch.texture, true);
      for (const auto& p : patch.points) Extend(facts.bounds, {p[0], p[1], p[2]});
    }
    for (const size_t b : entity.brushes) {
      const mp::BrushBlock& block = outline.entities[e].brushes[b];
      const size_t line = block.open + 1;
      std::string unread = PluginFault(lines, block, markerNeeded && e == 0);
      std::vector<mc::PlaneLine> planeLines;
      for (size_t i = block.open + 1; i < block.close; ++i) {
        mc::PlaneLine plane;
        if (!mc::ParsePlaneLine(lines[i], plane)) continue;
        planeLines.push_back(plane);
        textures.Add(TextureOf(lines[i]), false);
      }
      const mc::BrushVerdict verdict = compiler.Read(planeLines);
      // The plugin's solid falls short of four faces where the compiler
      // finds nothing to keep.
      if (unread.empty() &&
          (verdict.fate == mc::Fate::kTooSmall || verdict.fate == mc::Fate::kMirrored)) {
        unread = std::string("no solid of four faces, ") + mc::FateName(verdict.fate);
      }
      if (!unread.empty()) facts.pluginCannotRead.push_back({line, std::move(unread)});
      if (verdict.fate != mc::Fate::kRead) {
        facts.compilerDrops.push_back({line, DropReason(verdict)});
        continue;
      }
      std::vector<Plane> planes;
      for (const mc::PlaneLine& l : planeLines) {
        if (const std::optional<Plane> p = PlaneOf(l)) planes.push_back(*p);
      }
      for (const Point& p : BrushCorners(planes)) Extend(facts.bounds, p);
    }
  }
  facts.pointClasses = MostFirst(points);
  facts.brushClasses = MostFirst(brushed);
  facts.textures = std::move(textures).MostUsed();
  return facts;
}

}  // namespace tarnwick::inspect
