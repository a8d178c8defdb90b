// The Quake III map compiler's rules, as the command holds what it writes
// against them: a brush the compiler stops on loses the whole level it is
// put in, and one it drops as it reads the map is lost without a word. The
// compiler reads each point as a float, makes each plane from three of them,
// snaps and merges planes within its own tolerances, cuts each face's
// winding by the other planes and welds away every edge shorter than a
// tenth of a unit; a brush left with no extent is dropped. Pure geometry on
// plain values, tested alone.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tarnwick::mapcheck {

// The sides one brush may have as the compiler builds it, its bevels
// included (MAX_BUILD_SIDES).
constexpr int kMostBrushSides = 300;
// A face winding of this many corners stops the compiler as it reads the
// map (MAX_POINTS_ON_WINDING); one of kMostSafeCorners + 1 or more can stop
// it later, when a split adds corners to it.
constexpr int kMostWindingPoints = 64;
constexpr int kMostSafeCorners = 59;

struct Point3 {
  double x = 0, y = 0, z = 0;
};

// One plane line of a brush: its three points as written.
struct PlaneLine {
  std::array<Point3, 3> points;
};

enum class Fate {
  kRead,           // the brush counts among the compiler's brushes
  kTooSmall,       // every face welds away: edges under a tenth of a unit
  kMirrored,       // two of its planes are one plane facing both ways
  kOpen,           // a plane of no normal was dropped, and the rest enclose nothing
  kOutOfBounds,    // past the compiler's +-65536 on some axis
  kStopsCompiler,  // the first plane has no normal, a face too many corners,
                   // or too many sides: the compile ends with an ERROR
};

// Whether the compiler keeps the brush for good; kTooSmall alone is mended
// by a larger scale.
const char* FateName(Fate fate);

struct BrushVerdict {
  Fate fate = Fate::kRead;
  int sides = 0;        // after merging, bevels included, as held to kMostBrushSides
                        // (of more plane lines than that: their number)
  int mostCorners = 0;  // of any face's winding before welding
};

// What the compiler makes of one brush as it reads the map, as though it
// were the map's only brush.
BrushVerdict ReadAsCompiler(std::span<const PlaneLine> brush);

// The brush as it would be written from the scene scaled by `scale` about
// the origin: the plugin's face brush (a triangle, its copy 2 units along the
// normal, three sides) keeps its thickness, any other brush scales whole.
std::vector<PlaneLine> Scaled(std::span<const PlaneLine> brush, double scale);

// The least power of two from 2 to 2^20 at which the brush is read, or 0
// when none is.
double KeepingScale(std::span<const PlaneLine> brush);

// The map's figures that the compiler holds to limits of its own, added up
// brush by brush as they are written.
class MapTally {
 public:
  // The brush with its verdict alone: counted when that is kRead, its
  // planes (its bevels' too) taken as the map's table takes them.
  void Add(std::span<const PlaneLine> brush, const BrushVerdict& verdict);
  // The brush read after those added so far, and added: the compiler merges
  // its planes with theirs, so this verdict is ReadAsCompiler's but for a
  // rare sliver that another brush's plane keeps or drops. One reading
  // where ReadAsCompiler and Add take two.
  BrushVerdict Read(std::span<const PlaneLine> brush);

  struct Limit {
    std::string name;  // the compiler's, such as "MAX_MAP_PLANES"
    std::int64_t most = 0;
    std::int64_t figure = 0;  // what this map would need, at least
    std::string what;         // what the figure counts, when not plain
    std::string remedy;       // a compiler option that passes it, if any
    // The compiler's own figure may be this many times `figure`: the limit
    // may be passed when figure <= most.
    double growth = 1;
  };
  // The limits the map passes or may pass, in the compiler's order of
  // checking; its T-junction step is foreseen on the faces it draws.
  std::vector<Limit> Passed() const;

  std::int64_t brushes = 0;
  std::int64_t planeEntries = 0;  // two for every distinct plane, bevels' too
  std::int64_t brushSides = 0;    // bevels included

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace tarnwick::mapcheck
