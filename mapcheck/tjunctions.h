// The map compiler's T-junction step, foreseen on the faces it draws. To
// close cracks the compiler joins every drawn edge to a line of its own
// (any edge whose two ends lie within a quarter unit of an earlier line
// joins that line, whatever its direction) and gives each face a corner
// wherever another edge's end lies inside one of its edges. A face of many
// small neighbours along one edge gains a corner for each, and the compile
// stops when a face reaches kMostWindingPoints; its tables of lines and of
// slanted edges stop it too. Pure geometry on plain values, tested alone.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tarnwick::mapcheck {

// The compiler's tables of the step (MAX_ORIGINAL_EDGES, MAX_EDGE_LINES).
constexpr std::int64_t kMostSlantedEdges = 0x20000;
constexpr std::int64_t kMostEdgeLines = 0x10000;

struct JunctionFigures {
  std::int64_t slantedEdges = 0;  // edges not along an axis, 0.1 unit long or more
  std::int64_t edgeLines = 0;
  int mostCorners = 0;            // of any face once its T-junctions are mended
  std::int64_t addedCorners = 0;  // over all faces
  // The step stopped at a table's limit, so that the figures above are
  // those up to the stop: what the map needs at least.
  bool stopped = false;
};

// How an edge finds the first line near both its ends: the compiler scans
// every line made; the forecast looks only at the lines that cross the
// cells about it, and finds the same.
enum class Search { kLinesNearby, kEveryLine };

class JunctionForecast {
 public:
  // A face the compiler draws, its corners in winding order as it holds
  // them (floats).
  void AddFace(std::span<const std::array<float, 3>> corners);
  JunctionFigures Run(Search search = Search::kLinesNearby) const;
  bool Empty() const { return faces_.empty(); }

 private:
  std::vector<std::array<float, 3>> corners_;
  std::vector<std::uint32_t> faces_;  // each face's first corner; one past the last at the end
};

}  // namespace tarnwick::mapcheck
