// Concave meshes cut into convex pieces before the export; see
// scene_prep.h. The cutting itself is the decomposition library's; this
// file only moves meshes between the scene and it.
#include "scene_prep.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <functional>
#include <unordered_set>
#include <vector>

#include "core_host.h"
#include "compiler_rules.h"
#include "written_map.h"
#include "convex_cut.h"
#include "decompose.h"
#include "whole_pieces.h"

namespace tarnwick {

namespace {

namespace dc = decompose;

std::string Brushes(size_t n, const char* kind) {
  return std::to_string(n) + (*kind ? " " : "") + kind + (n == 1 ? " brush" : " brushes");
}

template <class Object>
void Measure(Object* object, ExportFrame& frame) {
  for (int v = 0; v < object->numVerts; ++v) frame.Extend(object->GetVertPoint(v));
}

FloatMesh FloatMeshOf(cmesh* mesh) {
  FloatMesh m;
  m.verts.reserve(static_cast<size_t>(mesh->numVerts));
  for (int v = 0; v < mesh->numVerts; ++v) m.verts.push_back(mesh->GetVertPoint(v));
  m.tris.reserve(static_cast<size_t>(mesh->numFaces));
  for (int f = 0; f < mesh->numFaces; ++f) {
    const cface face = mesh->GetFace(f);
    m.tris.push_back({face.v[0], face.v[1], face.v[2]});
  }
  return m;
}

// Positions and triangle indices in the flat arrays the decomposition takes.
std::pair<std::vector<float>, std::vector<int>> Flattened(const FloatMesh& mesh) {
  std::pair<std::vector<float>, std::vector<int>> flat;
  flat.first.reserve(mesh.verts.size() * 3);
  for (const cpoint3& p : mesh.verts) flat.first.insert(flat.first.end(), {p.x, p.y, p.z});
  flat.second.reserve(mesh.tris.size() * 3);
  for (const std::array<int, 3>& t : mesh.tris)
    flat.second.insert(flat.second.end(), t.begin(), t.end());
  return flat;
}

PluginView ViewOf(const FloatMesh& mesh, const cpoint3& centre) {
  return tarnwick::ViewOf(mesh.verts, mesh.tris, centre);
}

// The fitted piece as a host mesh with the texture of the mesh it was cut
// from.
cmesh* PieceMesh(const FloatMesh& piece, cmesh* from, const std::string& name) {
  cmesh* mesh = CreateNewMesh();
  mesh->SetNodeName(name.c_str());
  mesh->SetMaterial(from->GetMaterial());
  mesh->SetTextureText(from->GetTextureText());
  for (const cpoint3& v : piece.verts) mesh->AddVert(v);
  for (const std::array<int, 3>& t : piece.tris) {
    cface f{};
    for (size_t k = 0; k < 3; ++k) {
      f.v[k] = t[k];
      f.tv[k] = -1;
    }
    mesh->AddFace(f);
  }
  return mesh;
}

struct Split {
  cmesh* mesh = nullptr;
  size_t line = 0;  // the index of its summary line
  std::string name;
  std::string kind;     // "concave, ", "convex, " or ""
  std::string instead;  // what the plugin would have written
  std::vector<dc::Piece> pieces;
  std::vector<FloatMesh> fitted;
  // Why the mesh stays as it is, when it does: its pieces would give more
  // brushes than its own face brushes, or one would be written with more
  // planes than a brush is read back with.
  std::string keep;
  size_t planes = 0;  // of the one brush the plugin would write, when convex
  // Its one brush would stop the map compiler: pieces, however many, or
  // its face brushes.
  bool mustCut = false;
};

// What the plugin will write of a mesh's fitted pieces: those it takes whole
// as one brush each, the others face by face.
struct Tally {
  size_t whole = 0, failed = 0, prismFaces = 0;
  size_t mostPlanes = 0;  // of a whole piece
  size_t Brushes() const { return whole + prismFaces; }
  void Add(const FloatMesh& piece, const cpoint3& centre) {
    const PluginView view = ViewOf(piece, centre);
    if (view.OneBrush()) {
      ++whole;
      mostPlanes = std::max(mostPlanes, view.planes);
    } else {
      ++failed;
      prismFaces += piece.tris.size();
    }
  }
};

Tally TallyOf(const std::vector<FloatMesh>& pieces, const cpoint3& centre) {
  Tally tally;
  for (const FloatMesh& piece : pieces) tally.Add(piece, centre);
  return tally;
}

// The box of the scene once the pieces of the splits not kept have taken
// their meshes' places: fitting moves no corner onto or past its edges.
ExportFrame FrameAfter(const std::vector<Split>& splits) {
  std::unordered_set<cmesh*> replaced;
  ExportFrame frame;
  for (const Split& cut : splits) {
    if (!cut.keep.empty()) continue;
    replaced.insert(cut.mesh);
    for (const dc::Piece& piece : cut.pieces) {
      for (const dc::PieceFace& face : piece.faces) {
        for (const dc::Point& p : face.corners) {
          frame.Extend(
              cpoint3(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)));
        }
      }
    }
  }
  for (int i = 0; i < Interface::NumNodes(); ++i) {
    cnode* node = Interface::GetNodeAt(i);
    if (node->GetNodeType() == NodeTypeMesh && replaced.count(static_cast<cmesh*>(node)) == 0) {
      Measure(static_cast<cmesh*>(node), frame);
    }
    if (node->GetNodeType() == NodeTypeSkin) Measure(static_cast<cskin*>(node), frame);
  }
  return frame;
}

// The box the plugin's export will measure, over every mesh and skin of the
// scene as it stands.
ExportFrame SceneFrame() {
  return FrameAfter({});
}

// Each cut halves a piece at least: this many leave eighths.
constexpr int kMostCuts = 3;

// The piece fitted, or cut down and its parts fitted while it would be
// written with more planes than a brush is read back with: the triangles of
// a turned face seldom share their plane's bits, so a piece of many-cornered
// faces can come out with twice its planes and more. The parts have as few
// fewer planes as the piece's share of planes to lines suggests, or, if it
// cannot be cut that far, halfway back.
void FitWithin(const dc::Piece& piece, const ExportFrame& frame, int depth,
               std::vector<dc::Piece>& pieces, std::vector<FloatMesh>& fitted) {
  FloatMesh mesh = FitPiece(piece, frame);
  const size_t lines = ViewOf(mesh, frame.Centre()).planes;
  const int planes = static_cast<int>(piece.planes.size());
  if (lines > size_t{dc::kMaxPiecePlanes} && depth < kMostCuts) {
    const int share = static_cast<int>(static_cast<size_t>(planes) * dc::kMaxPiecePlanes / lines);
    for (int most = std::max(share, dc::kFewestMostPlanes); most < planes;
         most = (most + planes + 1) / 2) {
      const std::vector<dc::Piece> parts = dc::CutDown(piece, most);
      if (parts.empty()) continue;
      for (const dc::Piece& part : parts) FitWithin(part, frame, depth + 1, pieces, fitted);
      return;
    }
  }
  pieces.push_back(piece);
  fitted.push_back(std::move(mesh));
}

// Why a split's fitted pieces would be worse than its mesh, or nothing.
std::string WorseBy(const Split& cut, const Tally& tally) {
  if (cut.mustCut) return "";
  if (tally.mostPlanes > size_t{dc::kMaxPiecePlanes}) {
    return "a piece would be written with " + std::to_string(tally.mostPlanes) +
           " planes, more than " + std::to_string(dc::kMaxPiecePlanes);
  }
  const size_t faces = static_cast<size_t>(cut.mesh->numFaces);
  if (cut.kind == "concave, " && tally.Brushes() > faces) {
    return "its pieces would give more than " + Brushes(faces, "");
  }
  // A convex mesh is one good brush already, only one the plugin does not
  // read back: cut, it should take about as many pieces as its planes fill,
  // not a sliver a face.
  if (cut.kind == "convex, " && cut.planes > 0) {
    const size_t most = 2 * ((cut.planes + dc::kMaxPiecePlanes - 1) / dc::kMaxPiecePlanes);
    if (tally.Brushes() > most) return "its pieces would give more than " + Brushes(most, "");
  }
  return "";
}

// Fits the split's pieces, and stops as soon as they would be worse than the
// mesh: on a large model most of the fitting went to meshes kept in the end.
void FitSplit(Split& cut, const ExportFrame& frame) {
  std::vector<dc::Piece> pieces;
  cut.fitted.clear();
  Tally tally;
  for (const dc::Piece& piece : cut.pieces) {
    const size_t from = cut.fitted.size();
    // A mesh cut only so that the compiler takes it wants no more pieces
    // than that: a piece of more lines than a brush is read back with
    // still compiles.
    FitWithin(piece, frame, cut.mustCut ? kMostCuts : 0, pieces, cut.fitted);
    for (size_t k = from; k < cut.fitted.size(); ++k) tally.Add(cut.fitted[k], frame.Centre());
    cut.keep = WorseBy(cut, tally);
    if (!cut.keep.empty()) return;
  }
  cut.pieces = std::move(pieces);
}

void FitAll(std::vector<Split>& splits, const ExportFrame& frame) {
  for (Split& cut : splits) {
    if (cut.keep.empty()) FitSplit(cut, frame);
  }
}

// The plane lines as the compiler reads them back from the plugin's text.
std::vector<mapcheck::PlaneLine> Written(std::span<const PlanePoints> lines) {
  std::vector<mapcheck::PlaneLine> out;
  out.reserve(lines.size());
  for (const PlanePoints& l : lines) {
    mapcheck::PlaneLine line;
    for (size_t k = 0; k < 3; ++k) {
      line.points[k] = {mapcheck::AsWritten(l[k].x), mapcheck::AsWritten(l[k].y),
                        mapcheck::AsWritten(l[k].z)};
    }
    out.push_back(line);
  }
  return out;
}

// Why the plugin's one brush of the mesh would stop the map compiler, as
// "of 1000 planes, 1006 sides with its bevels, more than the 300 the map
// compiler takes", or nothing.
std::string OverCompilerLimit(const FloatMesh& mesh, const PluginView& view,
                              const cpoint3& centre) {
  const mapcheck::BrushVerdict verdict =
      mapcheck::ReadAsCompiler(Written(BrushAsWritten(mesh.verts, mesh.tris, centre)));
  const std::string planes = "of " + std::to_string(view.planes) + " planes";
  if (verdict.sides > mapcheck::kMostBrushSides) {
    return planes + ", " + std::to_string(verdict.sides) +
           " sides with its bevels, more than the " + std::to_string(mapcheck::kMostBrushSides) +
           " the map compiler takes";
  }
  if (verdict.mostCorners > mapcheck::kMostSafeCorners) {
    return planes + ", a face of " + std::to_string(verdict.mostCorners) +
           " corners, more than the " + std::to_string(mapcheck::kMostSafeCorners) +
           " the map compiler takes";
  }
  if (verdict.fate == mapcheck::Fate::kStopsCompiler) {
    return planes + ", which the map compiler stops on";
  }
  return "";
}

// A copy of the mesh, its vertices, texture and materials, with the faces
// of `from` up to `to` but those `skip` lists (in order).
cmesh* CopyWithFaces(cmesh* mesh, const std::string& name, int from, int to,
                     std::span<const int> skip = {}) {
  cmesh* out = CreateNewMesh();
  out->SetNodeName(name.c_str());
  out->SetMaterial(mesh->GetMaterial());
  out->SetTextureText(mesh->GetTextureText());
  for (int v = 0; v < mesh->numVerts; ++v) {
    out->SetTVert(out->AddVert(mesh->GetVertPoint(v)), mesh->GetTVert(v));
  }
  for (int id = 0; id < mesh->NumMaterialSlots(); ++id) {
    out->SetMaterialSlot(id, mesh->GetMaterialSlot(id));
  }
  size_t next = 0;
  for (int f = from; f < to; ++f) {
    while (next < skip.size() && skip[next] < f) ++next;
    if (next < skip.size() && skip[next] == f) continue;
    out->AddFace(mesh->GetFace(f));
  }
  return out;
}

// The mesh's faces as two open meshes of half of them each, which the
// plugin, finding them open, writes face by face, as it does any mesh it
// cannot take whole.
std::vector<cnode*> OpenHalves(cmesh* mesh) {
  const std::string name = mesh->GetNodeName();
  const int half = mesh->numFaces / 2;
  return {CopyWithFaces(mesh, name + "_faces_1", 0, half),
          CopyWithFaces(mesh, name + "_faces_2", half, mesh->numFaces)};
}

}  // namespace

std::vector<std::string> SplitConcaveMeshes(bool split) {
  std::vector<std::string> lines;
  std::vector<Split> splits;
  std::vector<cmesh*> prismed;  // given to the plugin as face brushes
  const cpoint3 before = SceneFrame().Centre();
  for (int i = 0; i < Interface::NumNodes(); ++i) {
    cnode* node = Interface::GetNodeAt(i);
    if (node->GetNodeType() != NodeTypeMesh) continue;
    cmesh* mesh = static_cast<cmesh*>(node);
    const FloatMesh whole = FloatMeshOf(mesh);
    const auto [positions, triangles] = Flattened(whole);
    const PluginView view = ViewOf(whole, before);
    // The checks before the first cut tell closed meshes; only those the
    // option or the compiler's limits ask to be cut are cut: cutting every
    // mesh of a large model just to name a count took many seconds.
    dc::Decomposition d = dc::Examine(positions, triangles);
    const bool oneBrush = d.closed && view.OneBrush();  // the plugin's own verdict
    // One brush the map compiler stops on loses the whole level it is put
    // in: such a mesh is cut whether or not the option asks for it.
    const std::string overLimit = oneBrush ? OverCompilerLimit(whole, view, before) : std::string();
    // A convex mesh is cut across by planes of the grid, not peeled a sliver
    // at a time as the decomposition peels a round one.
    if (oneBrush && (!overLimit.empty() || (split && view.planes > size_t{dc::kMaxPiecePlanes}))) {
      dc::ConvexCut cut = dc::CutConvex(positions, triangles);
      d.pieces = std::move(cut.pieces);
      d.reason = std::move(cut.reason);
    } else if (split) {
      d = dc::Decompose(positions, triangles);
    }
    if (oneBrush && overLimit.empty() && view.planes <= size_t{dc::kMaxPiecePlanes} &&
        (!split || d.pieces.size() == 1)) {
      continue;
    }

    const std::string name = mesh->GetNodeName();
    const std::string prisms = Brushes(whole.tris.size(), "face");
    if (!overLimit.empty() && d.reason.empty() && d.pieces.size() < 2) {
      d.reason = "it gives no pieces";
    }
    if (!d.reason.empty()) {
      if (!overLimit.empty()) {
        lines.push_back(name + ": convex, " + prisms + " instead of 1 brush " + overLimit +
                        ", as it cannot be cut: " + d.reason);
        prismed.push_back(mesh);
        continue;
      }
      // Only the meshes the plugin writes face by face are worth a word.
      if (oneBrush || view.planes < 5) continue;
      lines.push_back(name + ": " + prisms + (split ? ", not split: " : ", cannot be split: ") +
                      d.reason);
      continue;
    }
    Split cut{mesh, lines.size(), name, "concave, ", prisms, std::move(d.pieces), {}, {}};
    if (view.planes < 5) {
      cut.kind = "";
      cut.instead = "none (fewer than five planes)";
    } else if (oneBrush) {
      cut.kind = "convex, ";
      cut.instead = "1 brush of " + std::to_string(view.planes) + " planes";
      cut.planes = view.planes;
      if (!overLimit.empty()) {
        cut.instead = "1 brush " + overLimit;
        cut.mustCut = true;
      }
    }
    if (!split && !cut.mustCut) {
      const std::string was = view.planes < 5 ? "left out, fewer than five planes" : cut.instead;
      lines.push_back(name + ": " + cut.kind + was +
                      " (--split-concave may cut it into convex brushes)");
      continue;
    }
    lines.emplace_back();  // told once the pieces are fitted
    splits.push_back(std::move(cut));
  }
  for (cmesh* mesh : prismed) core::ReplaceNode(mesh, OpenHalves(mesh));
  if (splits.empty()) return lines;

  // The pieces are fitted to the box the scene will have, and a concave
  // mesh whose pieces would give more brushes than its faces is kept; should
  // keeping one change the box, the others are fitted again.
  ExportFrame frame = FrameAfter(splits);
  FitAll(splits, frame);
  if (const ExportFrame kept = FrameAfter(splits); !kept.SameBox(frame)) {
    frame = kept;
    FitAll(splits, frame);
  }

  std::vector<std::pair<cmesh*, std::vector<cmesh*>>> replacements;
  for (Split& cut : splits) {
    if (!cut.keep.empty()) continue;
    std::vector<cmesh*> pieces;
    for (size_t k = 0; k < cut.fitted.size(); ++k) {
      pieces.push_back(
          PieceMesh(cut.fitted[k], cut.mesh, cut.name + "_piece_" + std::to_string(k + 1)));
    }
    replacements.push_back({cut.mesh, std::move(pieces)});
  }
  for (auto& [mesh, pieces] : replacements) {
    core::ReplaceNode(mesh, std::vector<cnode*>(pieces.begin(), pieces.end()));
  }

  // Say what the plugin will write, pieces it takes face by face included,
  // with the centre it will really use.
  const cpoint3 centre = SceneFrame().Centre();
  for (const Split& cut : splits) {
    const Tally tally = TallyOf(cut.fitted, centre);
    if (!cut.keep.empty()) {
      lines[cut.line] = cut.name + ": " + (cut.kind == "convex, " ? cut.kind : "") + cut.instead +
                        ", not split: " + cut.keep;
      continue;
    }
    std::string made = Brushes(tally.whole, "convex");
    if (tally.prismFaces > 0) {
      made += " and " + Brushes(tally.prismFaces, "face") + " (" + std::to_string(tally.failed) +
              (tally.failed == 1 ? " piece" : " pieces") +
              " that the plugin's single-precision convexity test turns down)";
    }
    lines[cut.line] = cut.name + ": " + cut.kind + made + " instead of " + cut.instead;
  }
  return lines;
}

namespace {

// Whether a triangle is thin or small enough that its face brush may be one
// the compiler drops whatever the scale: one whose planes it takes for one
// plane facing both ways, or whose points six decimals put on a line. Any
// other is a brush it keeps or drops as too small, and is not worth reading
// as it would.
bool Sliver(const cpoint3& a, const cpoint3& b, const cpoint3& c) {
  // Well above the angles (5e-5 radians between two planes) and the lengths
  // (a millionth, the text's last decimal) at which that happens.
  constexpr double kThinnest = 1e-3;
  constexpr double kShortest = 1e-3;
  const cpoint3 p[3] = {a, b, c};
  for (int k = 0; k < 3; ++k) {
    const cpoint3& o = p[k];
    const cpoint3& q = p[(k + 1) % 3];
    const cpoint3& r = p[(k + 2) % 3];
    const double ux = double(q.x) - o.x, uy = double(q.y) - o.y, uz = double(q.z) - o.z;
    const double vx = double(r.x) - o.x, vy = double(r.y) - o.y, vz = double(r.z) - o.z;
    const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
    const double u = std::sqrt(ux * ux + uy * uy + uz * uz);
    const double v = std::sqrt(vx * vx + vy * vy + vz * vz);
    const double sine = std::sqrt(cx * cx + cy * cy + cz * cz) / (u * v);
    // Not a number (a corner on another) counts as thin.
    if (!(u >= kShortest) || !(sine >= kThinnest)) return true;
  }
  return false;
}

}  // namespace

int LeaveOutDegenerateFaceBrushes() {
  const cpoint3 centre = SceneFrame().Centre();
  int leftOut = 0;
  for (int i = 0; i < Interface::NumNodes(); ++i) {
    cnode* node = Interface::GetNodeAt(i);
    if (node->GetNodeType() != NodeTypeMesh) continue;
    cmesh* mesh = static_cast<cmesh*>(node);
    std::vector<int> dropped;
    for (int f = 0; f < mesh->numFaces; ++f) {
      const cface face = mesh->GetFace(f);
      if (!Sliver(mesh->GetVertPoint(face.v[0]), mesh->GetVertPoint(face.v[1]),
                  mesh->GetVertPoint(face.v[2]))) {
        continue;
      }
      const auto lines =
          FaceBrushAsWritten(mesh->GetVertPoint(face.v[0]), mesh->GetVertPoint(face.v[1]),
                             mesh->GetVertPoint(face.v[2]), centre);
      const mapcheck::Fate fate = mapcheck::ReadAsCompiler(Written(lines)).fate;
      if (fate != mapcheck::Fate::kRead && fate != mapcheck::Fate::kTooSmall) dropped.push_back(f);
    }
    if (dropped.empty()) continue;
    // Only a mesh written face by face loses them: one the plugin takes
    // whole is one brush, whatever its faces' own brushes would be.
    const FloatMesh whole = FloatMeshOf(mesh);
    const auto [positions, triangles] = Flattened(whole);
    if (dc::Examine(positions, triangles).closed && ViewOf(whole, centre).OneBrush()) continue;
    // The vertices stay, so the scene's box and so its centre stay too.
    cmesh* kept = CopyWithFaces(mesh, mesh->GetNodeName(), 0, mesh->numFaces, dropped);
    leftOut += static_cast<int>(dropped.size());
    core::ReplaceNode(mesh, {kept});
  }
  return leftOut;
}

std::array<float, 3> SceneCentre() {
  const cpoint3 c = SceneFrame().Centre();
  return {c.x, c.y, c.z};
}

double ScaleKeepingThinFaces(double factor, std::span<const ThinFace> thin,
                             const std::array<float, 3>& centre) {
  constexpr double kLargest = 1 << 20;
  const auto at = [](const std::array<float, 3>& p, double f) {
    return cpoint3(static_cast<float>(p[0] * f), static_cast<float>(p[1] * f),
                   static_cast<float>(p[2] * f));
  };
  // Each rise may bring in more faces, so the faces are gone over again.
  for (bool rose = true; rose;) {
    rose = false;
    for (const ThinFace& face : thin) {
      if (face.carriesAt > factor) continue;
      const auto lines =
          Written(FaceBrushAsWritten(at(face.corners[0], factor), at(face.corners[1], factor),
                                     at(face.corners[2], factor), at(centre, factor)));
      if (mapcheck::ReadAsCompiler(lines).fate != mapcheck::Fate::kTooSmall) continue;
      const double more = mapcheck::KeepingScale(lines);
      if (more == 0 || factor * more > kLargest) return 0;
      factor *= more;
      rose = true;
      break;
    }
  }
  return factor;
}

}  // namespace tarnwick
