// What a mesh file says of a map's entities and patches beside its meshes:
// the keys and patch grids that our import puts in a glTF's node extras, and
// the entity numbers in the object names of an OBJ it wrote. The mesh reader
// fills these in its report (mesh_reader.h).
#pragma once

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class cnode;
struct aiNode;
struct aiScene;

namespace tarnwick {

struct FileEntity {
  // The file node's name (assimp's for an unnamed one); for an OBJ, "classname_N".
  std::string node;
  // classname first, then the others as the file orders them.
  std::vector<std::pair<std::string, std::string>> keys;
  int mapNumber = -1;  // its number in the map, where the file names it (OBJ)
  bool point = false;  // its node holds no triangle mesh, itself or below
  // Where its node stands, in the map's +Z-up frame, scaled as the meshes are.
  std::array<double, 3> origin{};
};

// A patch's control grid as the import wrote it: the map's own points
// (x, y, z, s, t) in the order the map lists them, in its frame and units.
struct FilePatch {
  std::string texture;
  int rows = 0, columns = 0;
  int rowSteps = 0, columnSteps = 0;  // a patchDef3's; 0 for a patchDef2
  double tolerance = 0;               // the chord tolerance its mesh was cut by; 0 if not told
  std::vector<std::array<double, 5>> points;
};

// For every scene node the file made.
struct FileNodeOrigin {
  cnode* node = nullptr;
  int entity = -1;  // into the entities: its own or its nearest ancestor's; -1 none
  std::optional<FilePatch> patch;
  bool patchWithoutGrid = false;  // a patch's mesh, whose grid the file does not carry (OBJ)
};

// In the assimp library: what the file marks on assimp's nodes, for the
// reader to place. A node in entityOf is its entity's and so are those below
// it, unless they are marked themselves.
struct FileMarks {
  bool writtenByTarnwick = false;
  std::vector<FileEntity> entities;   // origin and point still to be found
  std::vector<const aiNode*> owners;  // each entity's own node, or null (OBJ)
  std::map<const aiNode*, int> entityOf;
  std::map<const aiNode*, FilePatch> patchOf;
  std::set<const aiNode*> gridless;
  int unreadable = 0;                 // nodes whose extras are read as none
  std::vector<std::string> problems;  // the first of them, each naming its node
  std::vector<std::string> warnings;  // the file's extras as a whole
};

FileMarks ReadFileMarks(const std::string& path, const aiScene& scene);

}  // namespace tarnwick
