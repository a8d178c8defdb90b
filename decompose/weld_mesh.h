// A triangle soup welded into a mesh, for this folder's own stages: each
// vertex within the tolerance of an earlier one becomes that one, so that a
// mesh whose faces were written with vertices of their own still closes,
// and a triangle left with two corners in one is dropped.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "vector3.h"

namespace tarnwick::decompose {

struct WeldedMesh {
  std::vector<V> verts;
  std::vector<std::array<int, 3>> tris;
};

WeldedMesh Weld(std::span<const float> positions, std::span<const int> triangles, double tolerance);

}  // namespace tarnwick::decompose
