// The export driver: warns the user, keeps the progress window up, measures
// and recentres the scene (unless the host keeps the meshes' positions), and
// writes the world entity around the brushes that the loops write.
#include "brushwriter.h"
#include "mapformat.h"
#include "plugin.h"
#include "progress.h"

namespace {

const char ExportCaption[] = "Radiant .map Exporter";
const char ExportWarning[] =
    "This plugin is currently under development.\nIt might screw up if you try to export any "
    "meshes/skins that are concave.\nIt will try to export concave mehshes/skins as 1 brush per "
    "face, which is not good ;)\nUSE WITH CARE !";

constexpr float BoundsStart = 1000000000.0f;

// Both tests strict and independent: a coordinate equal to a bound changes
// nothing, and one that is not a number changes neither.
void ExtendBounds(const cpoint3& p) {
  if (p.x < SceneMin.x) SceneMin.x = p.x;
  if (p.x > SceneMax.x) SceneMax.x = p.x;
  if (p.y < SceneMin.y) SceneMin.y = p.y;
  if (p.y > SceneMax.y) SceneMax.y = p.y;
  if (p.z < SceneMin.z) SceneMin.z = p.z;
  if (p.z > SceneMax.z) SceneMax.z = p.z;
}

void MeasureScene() {
  SceneMin = cpoint3(BoundsStart, BoundsStart, BoundsStart);
  SceneMax = cpoint3(-BoundsStart, -BoundsStart, -BoundsStart);
  for (int i = 0; i < Interface::NumNodes(); ++i) {
    cnode* node = Interface::GetNodeAt(i);
    if (node->GetNodeType() == NodeTypeMesh) {
      cmesh* mesh = static_cast<cmesh*>(node);
      for (int v = 0; v < mesh->numVerts; ++v) ExtendBounds(mesh->GetVertPoint(v));
    }
    if (node->GetNodeType() == NodeTypeSkin) {
      cskin* skin = static_cast<cskin*>(node);
      for (int v = 0; v < skin->numVerts; ++v) ExtendBounds(skin->GetVertPoint(v));
    }
  }
}

float Middle(float low, float high) {
  return static_cast<float>((high - low) * 0.5 + low);
}

// Meshes are moved in the scene for good; skins are measured but stay put.
void RecentreMeshes() {
  for (int i = 0; i < Interface::NumNodes(); ++i) {
    cnode* node = Interface::GetNodeAt(i);
    if (node->GetNodeType() != NodeTypeMesh) continue;
    cmesh* mesh = static_cast<cmesh*>(node);
    for (int v = 0; v < mesh->numVerts; ++v) {
      mesh->SetVert(v, mesh->GetVertPoint(v) - SceneCentre);
    }
  }
}

// The export's file: a record with a megabyte of buffer is kept out of the
// host's stack.
MapFile ExportFile;

}  // namespace

int cexpmapmodel::Export(const char* path) {
  for (int& count : FaceTextureCounts) count = 0;
  MessageBoxA(nullptr, ExportWarning, ExportCaption, MB_OK | MB_ICONEXCLAMATION);
  OpenProgressWindow(ExportProgressProc, &ExportProgressWindow);

  MapFile& stream = ExportFile;
  if (!MapOpen(&stream, path)) {
    CloseProgressWindow(&ExportProgressWindow);
    return -1;
  }
  MapWriteText(&stream, "{\n");
  MapWriteText(&stream, "\"classname\" \"worldspawn\"\n");

  BrushCounter = -1;
  MeasureScene();
  SceneCentre = cpoint3(Middle(SceneMin.x, SceneMax.x), Middle(SceneMin.y, SceneMax.y),
                        Middle(SceneMin.z, SceneMax.z));
  if (KeepPosition == 0) RecentreMeshes();
  Interface::FocusViews(4, 0);

  ExportMeshes(&stream);
  ExportSkins(&stream);

  MapWriteText(&stream, "}\n");
  // A failed write or close (a full disk) is a failed export, not a success.
  bool written = MapClose(&stream);

  if (BrushCounter < 0) {
    // Nothing worth keeping: leave an empty file rather than an empty world.
    if (MapOpen(&stream, path) && !MapClose(&stream)) written = false;
  }

  CloseProgressWindow(&ExportProgressWindow);
  return written ? 1 : -1;
}
