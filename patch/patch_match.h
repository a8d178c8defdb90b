// Whether a mesh is still the patch it was made from. A patch read from a map
// becomes the vertices its tessellation makes; a modeller that did not edit
// the mesh writes those same positions back, in any order and often each
// several times (a glTF writer splits a vertex per face corner or material).
// Such a mesh is written back as its patch; one with any position moved,
// added or taken away is an edited mesh and is written as brushes.
#pragma once

#include <array>
#include <span>

#include "patch_mesh.h"

namespace tarnwick::patch {

// Whether the positions, as a set, are the vertices of Tessellate(grid,
// tolerance): every position within epsilon of a vertex of the tessellation
// and every vertex within epsilon of a position. False for a grid that gives
// no mesh, for no positions, and for a position that is not finite.
bool MeshIsPatch(const ControlGrid& grid, double tolerance,
                 std::span<const std::array<double, 3>> positions, double epsilon);

}  // namespace tarnwick::patch
