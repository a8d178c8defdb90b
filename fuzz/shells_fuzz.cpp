// A mesh parted into its closed shells, from any positions and triangles:
// the first bytes say how many corners, the rest are their coordinates (as
// floats, so every bit pattern, NaN and infinity among them) and then the
// triangles' corner numbers (any integers, out of range too). Nothing may
// crash, and every triangle is in exactly one shell or counted degenerate.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>

#include "shells.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const size_t corners = std::min<size_t>(data[0] + 256u * data[1], (size - 2) / 12);
  std::vector<float> positions(corners * 3);
  if (!positions.empty()) {
    std::memcpy(positions.data(), data + 2, positions.size() * sizeof(float));
  }
  const size_t rest = size - 2 - positions.size() * sizeof(float);
  std::vector<int> triangles(rest / sizeof(int) / 3 * 3);
  if (!triangles.empty()) {
    std::memcpy(triangles.data(), data + 2 + positions.size() * sizeof(float),
                triangles.size() * sizeof(int));
  }
  const auto parts = tarnwick::exportprep::PartShells(positions, triangles);
  std::vector<int> seen(triangles.size() / 3, 0);
  for (const auto& shell : parts.shells) {
    for (const int t : shell.triangles) {
      if (t < 0 || static_cast<size_t>(t) >= seen.size() || seen[static_cast<size_t>(t)]++ != 0) {
        std::abort();
      }
    }
  }
  size_t inShells = 0;
  for (const int s : seen) inShells += static_cast<size_t>(s);
  if (inShells + static_cast<size_t>(parts.degenerateTriangles) != seen.size()) std::abort();
  return 0;
}
