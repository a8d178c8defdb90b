// The faces of a map that the compiler draws: every face of every brush it
// reads, but those it culls before drawing, a face inside another brush
// (a face on the other's boundary included) and one of two faces that
// coincide. The compiler mends T-junctions on these faces alone, so that
// its tables fill with theirs. For the room's own sources only.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "compiler_float.h"
#include "tjunctions.h"

namespace tarnwick::mapcheck {

// One side of a brush as the compiler holds it: its plane (the number in
// the map's plane table, odd for the flipped one) and its face's corners
// (none for a bevel).
struct HeldSide {
  F3 normal{};
  float dist = 0;
  int plane = -1;
  std::span<const F3> corners;
};

class DrawnFaces {
 public:
  void AddBrush(std::span<const HeldSide> sides);
  bool Empty() const { return brushes_.empty(); }
  // The faces left once the compiler has culled, in the order in which it
  // draws them.
  JunctionForecast Culled() const;

 private:
  struct Side {
    F3 normal;
    float dist;
    int plane;
    std::uint32_t first, corners;
  };
  struct Brush {
    F3 mins, maxs;
    std::uint32_t first, sides;
  };
  std::vector<Side> sides_;
  std::vector<F3> corners_;
  std::vector<Brush> brushes_;
};

}  // namespace tarnwick::mapcheck
