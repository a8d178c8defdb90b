// Concave meshes of the scene before an export: each one the plugin would
// write as one prism per face (or leave out with fewer than five planes, or
// write as one brush of more planes than a brush is read back with) is named
// in a summary line and, on request, cut into convex pieces that take its
// place in the scene, so that the plugin writes each piece as one brush.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "mesh_reader.h"

namespace tarnwick {

// One line for each mesh of the scene that is not one convex brush, such as
// "stairs: concave, 10 convex brushes instead of 70 face brushes". With
// split false the scene is left as it is.
std::vector<std::string> SplitConcaveMeshes(bool split);

// Leaves out of the meshes that the plugin will write face by face each
// face whose brush the map compiler would drop whatever the scale (a
// triangle its snapping folds onto a line), or stop on; returns how many.
int LeaveOutDegenerateFaceBrushes();

// The centre of the scene's box, which the plugin moves to the origin.
std::array<float, 3> SceneCentre();

// The least power-of-two multiple of `factor` (a factor of the run's
// scale) at which the map compiler reads the face brush of every thin face
// left out that the scale brings in, as it reads the map's other brushes at
// `factor`; 0 when no factor up to 2^20 does. A larger scale turns faces
// too thin to carry a plane into brushes, some of them too small to read.
double ScaleKeepingThinFaces(double factor, std::span<const ThinFace> thin,
                             const std::array<float, 3>& centre);

}  // namespace tarnwick
