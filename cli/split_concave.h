// Concave meshes of the scene before an export: each one the plugin would
// write as one prism per face (or leave out with fewer than five planes, or
// write as one brush of more planes than a brush is read back with) is named
// in a summary line and, on request, cut into convex pieces that take its
// place in the scene, so that the plugin writes each piece as one brush.
#pragma once

#include <string>
#include <vector>

namespace tarnwick {

// One line for each mesh of the scene that is not one convex brush, such as
// "stairs: concave, 10 convex brushes instead of 70 face brushes". With
// split false the scene is left as it is.
std::vector<std::string> SplitConcaveMeshes(bool split);

// Leaves out of the meshes that the plugin will write face by face each
// face whose brush the map compiler would drop whatever the scale (a
// triangle its snapping folds onto a line), or stop on; returns how many.
int LeaveOutDegenerateFaceBrushes();

}  // namespace tarnwick
