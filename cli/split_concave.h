// Concave meshes of the scene before an export: each one the plugin would
// write as one prism per face is named in a summary line and, on request,
// cut into convex pieces that take its place in the scene, so that the
// plugin writes each piece as one brush of its planes.
#pragma once

#include <string>
#include <vector>

namespace tarnwick {

// One line for each mesh of the scene that is not one convex brush, such as
// "stairs: concave, 10 convex brushes instead of 70 face brushes". With
// split false the scene is left as it is.
std::vector<std::string> SplitConcaveMeshes(bool split);

}  // namespace tarnwick
