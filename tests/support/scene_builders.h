// Small scenes for the plugin's tests: meshes and skins built from vertex and
// face lists, boxes and blocks in the host's winding, and printers so that a
// failing comparison shows readable values.
#pragma once

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "core.h"

using Tri = std::array<int, 3>;

// Faces are taken as given: the host winds them clockwise seen from outside,
// so PlaneEquation's normals point into a closed object.
cmesh* MakeMesh(const std::vector<cpoint3>& verts, const std::vector<Tri>& faces,
                const std::string& name = "mesh");
cskin* MakeSkin(const std::vector<cpoint3>& verts, const std::vector<Tri>& faces,
                const std::string& name = "skin");

struct Solid {
  std::vector<cpoint3> verts;
  std::vector<Tri> faces;
};

// A closed box from lo to hi, 12 triangles in the host's winding (normals
// inward); inward = false winds it the other way.
Solid Box(cpoint3 lo, cpoint3 hi, bool inward = true);
// An L-shaped closed block: an L of size 2 x 2 with a 1 x 1 notch, extruded
// from z = 0 to z = 1, in the host's winding.
Solid LBlock(float scale = 1.0f);
// A tetrahedron in the host's winding: four distinct planes.
Solid Tetrahedron();
// A convex sphere of radius r: an icosahedron whose faces are split in four
// `levels` times, 20 * 4^levels triangles in the host's winding, every face in
// a plane of its own.
Solid Icosphere(int levels, float r = 1.0f);
// Reverses every face's winding.
Solid Reversed(Solid s);
// A convex dome over an octagon of radius 1, rounded by a second ring of
// corners between rim and top, in the host's winding. Open along its rim, as
// a modelled eye is; closed = true fills its base.
Solid Cap(bool closed);
// Every face with corners of its own, as hosts split vertices at seams.
Solid SplitVertices(Solid s);
// The solid without the faces listed.
Solid WithoutFaces(Solid s, std::vector<int> faces);

// Adds the solid to the scene as a mesh (skin) and returns it.
cmesh* AddMesh(const Solid& s, const std::string& name = "mesh");
cskin* AddSkin(const Solid& s, const std::string& name = "skin");

void PrintTo(const cpoint3& p, std::ostream* os);
std::ostream& operator<<(std::ostream& os, const cpoint3& p);
bool operator==(const cpoint3& a, const cpoint3& b);

// Reads a whole file as bytes; "" when it cannot be read.
std::string ReadFileBytes(const std::string& path);
// The first line (1-based) at which two texts differ, with both lines, for
// failure messages; "" when they are equal.
std::string FirstDifference(const std::string& expected, const std::string& actual);
