// The scene made ready for the plugin's export, in the order the command
// runs the steps: moved as the plugin would move it (MoveScene, with the
// plugin's arithmetic foreseen in place or centred, ForeseeKeptPositions,
// and for solids or any mesh, ForeseeSolidShells);
// each mesh of several closed shells parted into a mesh per shell, convex
// ones the plugin's float test would refuse fitted to it (PartSceneShells);
// concave meshes named and, on request, cut into convex pieces
// (SplitConcaveMeshes); face brushes the map compiler would drop left out;
// and the --scale that keeps what it drops as too small.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "file_entities.h"
#include "mesh_reader.h"
#include "whole_pieces.h"

namespace tarnwick {

// Moves every mesh of the scene by -by, as the plugin's export moves them
// by the scene's centre: a whole map's entities, exported one at a time,
// must all be moved by the one centre.
void MoveScene(const std::array<float, 3>& by);

struct ShellCounts {
  int meshesParted = 0;  // meshes of more than one shell
  int shells = 0;        // the meshes they became, the open rest of each included
  int fitted = 0;        // convex shells fitted to the plugin's float test
};

// Replaces each mesh of the scene that holds several closed shells by a mesh
// per closed shell (the faces of no closed shell kept together as one more
// mesh), each keeping its faces' materials and texture coordinates and its
// place among the origins. A convex shell that the plugin's single-precision
// test would turn down (a map's slanted faces read back in floats) is
// fitted to it, as convex pieces are, its corners keeping their texture
// coordinates. The plugin's frame (ForeseeKeptPositions) must be set.
// `imported`: the file is one the import wrote, whose brushes' corners meet
// only within its float steps and its merged corners.
ShellCounts PartSceneShells(std::vector<FileNodeOrigin>& origins, bool imported);

// Concave meshes: each one the plugin would write as one prism per face (or
// leave out with fewer than five planes, or write as one brush of more planes
// than a brush is read back with) is named in a summary line and, on request,
// cut into convex pieces that take its place in the scene, so that the
// plugin writes each piece as one brush.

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
