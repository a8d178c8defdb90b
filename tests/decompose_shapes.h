// Closed meshes for the decomposition's tests and benchmark: shapes a person
// would build from boxes, made of grid cells so that each knows which points
// lie inside it, turned and rounded as float input is; and a tetrahedron, a
// cylinder and a bumpy sphere.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace shapes {

struct P3 {
  double x = 0, y = 0, z = 0;
};

// Float positions and triangles wound counter-clockwise seen from outside.
struct TriMesh {
  std::vector<float> positions;
  std::vector<int> triangles;
};

// Cells of a grid with walls at xs, ys, zs; cell (i, j, k) spans xs[i] to
// xs[i + 1] and so on. The mesh is the boundary of the filled cells.
struct Blocks {
  std::string name;
  std::vector<double> xs, ys, zs;
  std::function<bool(int, int, int)> filled;
  int boxes = 0;  // the boxes a person would build it from

  bool Inside(P3 p) const;  // p in shape coordinates
  TriMesh Mesh() const;
};

Blocks LShape();
Blocks UShape();
Blocks Plus();
Blocks Stairs(int steps);
Blocks Frame();
Blocks RoomWithDoorway();
Blocks Cube();

// The shape's own coordinates turned by `degrees` about x, then y, then z,
// and moved by `offset`; Turn and Unturn are inverse.
struct Turn {
  std::array<double, 3> degrees{0, 0, 0};
  P3 offset;
  P3 Apply(P3 p) const;
  P3 Undo(P3 p) const;
};
TriMesh Turned(const TriMesh& mesh, const Turn& turn);
// Each coordinate rounded to `decimals` decimals.
TriMesh Rounded(TriMesh mesh, int decimals);

TriMesh Tetrahedron();
// A closed cylinder of `sides` sides, radius 8 and height 16.
TriMesh Cylinder(int sides);
// An icosahedron split in four `levels` times (20 * 4^levels triangles), its
// corners on a sphere of the radius.
TriMesh Icosphere(int levels, double radius);
// An icosahedron split in four `levels` times (20 * 4^levels triangles) with
// its corners pushed in and out at random: no two faces in one plane.
TriMesh BumpySphere(int levels, unsigned seed = 7);

double Volume(const TriMesh& mesh);

}  // namespace shapes
