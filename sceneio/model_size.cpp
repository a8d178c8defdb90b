// The scene's typical edge and the advice for models too small to keep; see
// model_size.h.
#include "model_size.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core.h"

namespace tarnwick {

namespace {

// "A few units" for the median edge after scaling: well above the compiler's
// limit, and small enough that the model keeps the size it was made at
// within a factor of two.
constexpr double kFewUnits = 2.0;

template <class Object>
void AddEdgeLengths(const Object& object, std::vector<double>& lengths) {
  for (int f = 0; f < object.numFaces; ++f) {
    const cface face = object.GetFace(f);
    for (int m = 0; m < 3; ++m) {
      const cpoint3 a = object.GetVertPoint(face.v[m]);
      const cpoint3 b = object.GetVertPoint(face.v[(m + 1) % 3]);
      const double dx = double(a.x) - b.x, dy = double(a.y) - b.y, dz = double(a.z) - b.z;
      const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
      if (std::isfinite(length) && length > 0) lengths.push_back(length);
    }
  }
}

}  // namespace

std::optional<double> MedianEdgeLength() {
  std::vector<double> lengths;
  for (int i = 0; i < Interface::NumNodes(); ++i) {
    cnode* node = Interface::GetNodeAt(i);
    if (node == nullptr) continue;
    if (node->GetNodeType() == NodeTypeMesh) AddEdgeLengths(*static_cast<cmesh*>(node), lengths);
    if (node->GetNodeType() == NodeTypeSkin) AddEdgeLengths(*static_cast<cskin*>(node), lengths);
  }
  if (lengths.empty()) return std::nullopt;
  const auto middle = lengths.begin() + std::ptrdiff_t(lengths.size() / 2);
  std::nth_element(lengths.begin(), middle, lengths.end());
  return *middle;
}

std::string SmallModelAdvice(std::optional<double> medianEdge) {
  if (!medianEdge || *medianEdge >= kShortestKeptEdge) return "";
  // A power of two scales every float coordinate exactly, so the planes of
  // the scaled model are those of the model, only larger.
  double scale = 2;
  while (*medianEdge * scale < kFewUnits) scale *= 2;
  char line[256];
  std::snprintf(line, sizeof line,
                "the model is small: its median edge is %.3g units, and the map compiler deletes "
                "edges under %g with their brushes; --scale %.0f makes it %.3g units",
                *medianEdge, kShortestKeptEdge, scale, *medianEdge * scale);
  return line;
}

}  // namespace tarnwick
