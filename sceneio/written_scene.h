// The host's scene as a mesh file names it, gathered once for every writer
// (assimp's and our own plain ones): the objects to write with their names,
// their faces grouped by material and their texture coordinates, and each
// material's name and image reference.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "core.h"

namespace tarnwick {

// The geometry of one node; only meshes carry normals in the host. Read
// straight from the node's arrays, which stay as they are while a file is
// written: indices from 0 to numVerts (numFaces) only.
struct NodeGeometry {
  int numVerts = 0;
  int numFaces = 0;
  cmesh* mesh = nullptr;
  cskin* skin = nullptr;
  const cpoint3* verts = nullptr;
  const cpoint3* tverts = nullptr;   // meshes only
  const cpoint3* normals = nullptr;  // meshes only
  const cface* faces = nullptr;

  cpoint3 Vert(int i) const { return verts[i]; }
  cface Face(int i) const { return faces[i]; }
  bool HasNormals() const { return mesh != nullptr; }
  cpoint3 Normal(int i) const { return normals[i]; }
  // Whether the faces map their corners with texture vertices (only meshes
  // carry them in the host). Texture vertices live per vertex: a vertex's
  // coordinates are GetTVert of its own index, v counted up from the
  // image's bottom edge, as OBJ counts it.
  bool textured = false;
  cpoint3 TVert(int i) const { return tverts[i]; }
};

struct WrittenMaterial {
  std::string name;     // unique among the file's materials
  std::string texture;  // the diffuse image as the file names it, or ""
  std::string image;    // the image file's own path, or ""
};

// The faces of an object that show one material, in face order.
struct FaceGroup {
  unsigned material = 0;  // into WrittenScene::materials
  std::vector<int> faces;
};

// An entity of the map, written where the format has nodes as a node of its
// own that holds its objects, with its keys as the node's extras (strings).
struct WrittenEntity {
  std::string name;
  std::vector<std::pair<std::string, std::string>> keys;
  // A point entity is a node without a mesh at its origin (the map's +Z-up
  // frame, scaled as the meshes are), turned by its angles (pitch, yaw,
  // roll in degrees, as the game reads them).
  bool point = false;
  std::array<double, 3> origin{};
  std::array<double, 3> angles{};
};

struct WrittenObject {
  std::string name;
  int entity = -1;     // into WrittenScene::entities, or none
  std::string extras;  // a JSON object for its node's extras, or ""
  NodeGeometry geometry;
  unsigned material = 0;  // its first group's
  // Its faces by material, in the order their first faces come: one group
  // of every face when the faces show the node's material.
  std::vector<FaceGroup> groups;
};

struct WrittenScene {
  std::vector<WrittenMaterial> materials;  // never empty once gathered
  std::vector<WrittenObject> objects;      // each with faces
  std::vector<WrittenEntity> entities;     // none: the objects stand alone
};

// The map is +Z up. A +Y-up file gets (x, y, z) -> (x, z, -y): a rotation, so
// that the winding and handedness stay, and the exact inverse of the turn the
// mesh reader gives a +Y-up file, so that a glTF file read and written again
// stands as it stood.
inline cpoint3 Placed(const cpoint3& p, bool yUp) {
  return yUp ? cpoint3(p.x, p.z, -p.y) : p;
}

// The host winds clockwise seen from outside, the files counter-clockwise:
// a face's corners in the order a file lists them.
inline void FileCorners(const cface& face, unsigned (&corners)[3]) {
  corners[0] = static_cast<unsigned>(face.v[0]);
  corners[1] = static_cast<unsigned>(face.v[2]);
  corners[2] = static_cast<unsigned>(face.v[1]);
}

}  // namespace tarnwick
