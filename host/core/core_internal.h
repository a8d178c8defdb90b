// What Core's own sources share and neither the plugin nor the host sees: the
// scene's membership queries (materials and nodes must know whether the scene
// owns them before they let themselves be destroyed) and the mesh storage.
#pragma once

#include <cstddef>
#include <vector>

#include "core.h"

namespace core::detail {

bool SceneHoldsMaterial(const cmaterial* material);
// Told by a material whenever its images change, so that the scene knows its
// empty materials without looking at every one.
void MaterialImagesChanged(const cmaterial* material);
// Called by a node's destructor so that the scene never keeps a dangling node.
// Returns true when the scene held it.
bool ForgetNode(const cnode* node);

// strlen that reads at most limit characters.
inline size_t BoundedLength(const char* s, size_t limit) {
  size_t n = 0;
  while (n < limit && s[n] != '\0') ++n;
  return n;
}

}  // namespace core::detail

// Shared by cmesh and cskin. Texture vertices and normals are kept per vertex
// index, so the three vectors always have the same length.
struct GeometryImpl {
  std::vector<cpoint3> verts;
  std::vector<cpoint3> tverts;
  std::vector<cpoint3> normals;
  std::vector<cface> faces;
  std::vector<cmaterial*> materialSlots;  // a face's material id indexes these
  cbitarray selection;
  int parts = 1;  // meshes merged into this one, itself included

  int NumVerts() const { return static_cast<int>(verts.size()); }
  int NumFaces() const { return static_cast<int>(faces.size()); }
  bool ValidVert(int i) const { return i >= 0 && i < NumVerts(); }
  bool ValidFace(int i) const { return i >= 0 && i < NumFaces(); }

  cpoint3 Vert(int i) const;
  void SetVert(int i, const cpoint3& p);
  cface Face(int i) const;
  int AddVert(const cpoint3& p);
  int AddFace(const cface& f);
};
