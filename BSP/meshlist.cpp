// Handing the imported meshes to the scene at the end of an import. Above 500
// meshes they are merged in groups of 100, so that a large map does not flood
// the scene with thousands of small objects.
#include "brush.h"
#include "plugin.h"

namespace {
constexpr int MergeAbove = 500;
constexpr int GroupSize = 100;
}  // namespace

void CommitImportedMeshes() {
  const int n = ImportedMeshList.Count();
  if (n > MergeAbove) {
    for (int head = 0; head < n; head += GroupSize) {
      cmesh* merged = ImportedMeshList[head];
      for (int k = head + 1; k < head + GroupSize && k < n; ++k) {
        cmesh* part = ImportedMeshList[k];
        merged->AddMesh(part, 0);
        delete part;
      }
      Interface::AddToScene(merged, 0);
    }
  } else {
    for (int i = 0; i < n; ++i) Interface::AddToScene(ImportedMeshList[i], 0);
  }
  ImportedMeshList.Free();
}
