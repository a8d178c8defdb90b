// A mesh file's facts from the host scene; see inspect.h. What the export
// makes of an object is foreseen with the export's own steps: the scene's
// shells parted as the export parts them (PartSceneShells), each mesh then
// judged by the plugin's view of its planes (ViewOf) and the decomposition's
// examination of its closure, and a closed concave one cut as
// --split-concave would cut it, to count its pieces.
#include <unordered_map>

#include "core.h"
#include "decompose.h"
#include "inspect.h"
#include "model_size.h"
#include "scene_prep.h"
#include "whole_pieces.h"

namespace tarnwick::inspect {

namespace {

namespace dc = decompose;

template <class Object>
void Measure(Object* object, std::optional<Box>& box) {
  for (int v = 0; v < object->numVerts; ++v) {
    const cpoint3 p = object->GetVertPoint(v);
    const std::array<double, 3> q = {p.x, p.y, p.z};
    if (!box) box = Box{q, q};
    for (size_t i = 0; i < 3; ++i) {
      box->min[i] = std::min(box->min[i], q[i]);
      box->max[i] = std::max(box->max[i], q[i]);
    }
  }
}

template <class Object>
Foresight OutcomeOf(Object* object, bool splittable, const cpoint3& centre) {
  Foresight part;
  if (object->numFaces <= 0) return part;
  std::vector<cpoint3> verts;
  std::vector<float> positions;
  for (int v = 0; v < object->numVerts; ++v) {
    const cpoint3 p = object->GetVertPoint(v);
    verts.push_back(p);
    positions.insert(positions.end(), {p.x, p.y, p.z});
  }
  std::vector<std::array<int, 3>> tris;
  std::vector<int> triangles;
  for (int f = 0; f < object->numFaces; ++f) {
    const cface face = object->GetFace(f);
    tris.push_back({face.v[0], face.v[1], face.v[2]});
    triangles.insert(triangles.end(), {face.v[0], face.v[1], face.v[2]});
  }
  const PluginView view = ViewOf(verts, tris, centre);
  if (view.planes < LeastPluginPlanes()) {
    part.outcome = Outcome::kFewPlanes;
    return part;
  }
  const bool closed = dc::Examine(positions, triangles).closed;
  if (closed && view.OneBrush()) {
    part.outcome = Outcome::kConvexBrush;
    part.planes = view.planes;
    return part;
  }
  part.outcome = closed ? Outcome::kConcave : Outcome::kOpen;
  part.facePrisms = object->numFaces;
  // The export cuts meshes only; a skin is written face by face.
  if (closed && splittable) {
    const dc::Decomposition d = dc::Decompose(positions, triangles);
    part.splitPieces = static_cast<int>(d.pieces.size());
    part.splitWhyNot = d.reason;
  }
  return part;
}

}  // namespace

MeshFacts MeshFactsOfScene(const MeshFileReport& report) {
  MeshFacts facts;
  facts.writtenByTarnwick = report.writtenByTarnwick;
  facts.warnings = report.warnings;
  facts.medianEdge = MedianEdgeLength();
  facts.scaleAdvice = SmallModelAdvice(facts.medianEdge);
  for (int i = 0; i < Interface::NumMaterials(); ++i) {
    cmaterial* material = Interface::GetMaterialAt(i);
    const bool image = material->NumImages() > 0 && material->IsValidImage(0);
    facts.materials.emplace_back(material->GetName(),
                                 image ? material->GetImage(0)->FullPath() : "");
  }

  // Each node's origin carries the node's place among the objects, which
  // the origins of the shells it is parted into keep.
  std::unordered_map<const cnode*, FileNodeOrigin> given;
  for (const FileNodeOrigin& origin : report.nodes) given.emplace(origin.node, origin);
  std::vector<FileNodeOrigin> origins;
  for (int i = 0; i < Interface::NumNodes(); ++i) {
    cnode* node = Interface::GetNodeAt(i);
    const auto known = given.find(node);
    FileNodeOrigin origin = known != given.end() ? known->second : FileNodeOrigin{};
    origin.node = node;
    origin.entity = i;
    origins.push_back(std::move(origin));

    ObjectFacts& object = facts.objects.emplace_back();
    object.name = node->GetNodeName();
    object.skin = node->GetNodeType() == NodeTypeSkin;
    if (object.skin) {
      object.triangles = static_cast<cskin*>(node)->numFaces;
      Measure(static_cast<cskin*>(node), facts.bounds);
    } else {
      object.triangles = static_cast<cmesh*>(node)->numFaces;
      Measure(static_cast<cmesh*>(node), facts.bounds);
    }
    if (const char* texture = node->GetTextureText()) object.texture = texture;
  }

  // A file the import wrote goes back where it was, its solids taken as
  // solids; any other is centred.
  ForeseeKeptPositions(report.writtenByTarnwick);
  ForeseeSolidShells(report.writtenByTarnwick);
  facts.leastPlanes = LeastPluginPlanes();
  PartSceneShells(origins, report.writtenByTarnwick);
  const std::array<float, 3> c = SceneCentre();
  const cpoint3 centre(c[0], c[1], c[2]);
  std::unordered_map<const cnode*, const FileNodeOrigin*> originOf;
  for (const FileNodeOrigin& origin : origins) originOf.emplace(origin.node, &origin);
  for (int i = 0; i < Interface::NumNodes(); ++i) {
    cnode* node = Interface::GetNodeAt(i);
    const auto found = originOf.find(node);
    if (found == originOf.end() || found->second->entity < 0 ||
        static_cast<size_t>(found->second->entity) >= facts.objects.size()) {
      continue;
    }
    const FileNodeOrigin& origin = *found->second;
    std::vector<Foresight>& parts = facts.objects[static_cast<size_t>(origin.entity)].parts;
    if (origin.patch || origin.patchWithoutGrid) {
      parts.push_back({Outcome::kPatch, 0, 0, 0, {}});
    } else if (node->GetNodeType() == NodeTypeSkin) {
      parts.push_back(OutcomeOf(static_cast<cskin*>(node), false, centre));
    } else {
      parts.push_back(OutcomeOf(static_cast<cmesh*>(node), true, centre));
    }
  }
  return facts;
}

}  // namespace tarnwick::inspect
