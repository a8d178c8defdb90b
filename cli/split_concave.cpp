// Concave meshes cut into convex pieces before the export; see
// split_concave.h. The cutting itself is the decomposition library's; this
// file only moves meshes between the scene and it.
#include "split_concave.h"

#include <algorithm>
#include <array>
#include <functional>
#include <unordered_set>
#include <vector>

#include "core_host.h"
#include "decompose.h"

namespace tarnwick {

namespace {

namespace dc = decompose;

std::string Brushes(size_t n, const char* kind) {
  return std::to_string(n) + " " + kind + (n == 1 ? " brush" : " brushes");
}

struct Plane {
  cpoint3 n;
  float d = 0;
  bool operator==(const Plane& o) const {
    return n.x == o.n.x && n.y == o.n.y && n.z == o.n.z && d == o.d;
  }
};

struct PlaneBits {
  size_t operator()(const Plane& p) const {
    const std::hash<float> h;
    size_t k = h(p.n.x);
    for (float f : {p.n.y, p.n.z, p.d}) k = k * 0x9E3779B97F4A7C15ull + h(f);
    return k;
  }
};

// The plugin gathers a mesh's planes by the exact plane equation of each
// triangle, so the triangles of one face give one brush plane only when
// their equations agree to the bit. Out of the grid they seldom do for any
// one fan; of the fans from each corner, with each triangle started at each
// of its corners, take the one whose triangles give the fewest planes.
std::vector<std::array<int, 3>> FanOfFewestPlanes(const std::vector<int>& ring,
                                                  const std::vector<cpoint3>& at) {
  auto planeOf = [&](const std::array<int, 3>& t) {
    Plane p;
    PlaneEquation(at[static_cast<size_t>(t[0])], at[static_cast<size_t>(t[1])],
                  at[static_cast<size_t>(t[2])], p.n, &p.d);
    return p;
  };
  std::vector<std::array<int, 3>> best;
  size_t bestPlanes = 0;
  const size_t n = ring.size();
  for (size_t apex = 0; apex < n; ++apex) {
    std::vector<std::array<int, 3>> fan;
    std::vector<Plane> planes;
    for (size_t k = 1; k + 1 < n; ++k) {
      // Clockwise seen from outside, as the host winds faces.
      const std::array<int, 3> t = {ring[apex], ring[(apex + k + 1) % n], ring[(apex + k) % n]};
      std::array<int, 3> chosen = t;
      for (int r = 0; r < 3; ++r) {
        const std::array<int, 3> turned = {t[static_cast<size_t>(r)],
                                           t[static_cast<size_t>((r + 1) % 3)],
                                           t[static_cast<size_t>((r + 2) % 3)]};
        if (std::find(planes.begin(), planes.end(), planeOf(turned)) != planes.end()) {
          chosen = turned;
          break;
        }
      }
      const Plane p = planeOf(chosen);
      if (std::find(planes.begin(), planes.end(), p) == planes.end()) planes.push_back(p);
      fan.push_back(chosen);
    }
    if (best.empty() || planes.size() < bestPlanes) {
      best = std::move(fan);
      bestPlanes = planes.size();
    }
    if (bestPlanes == 1) break;
  }
  return best;
}

// The piece as a closed host mesh with the texture of the mesh it was cut
// from.
cmesh* PieceMesh(const dc::Piece& piece, cmesh* from, const std::string& name) {
  cmesh* mesh = CreateNewMesh();
  mesh->SetNodeName(name.c_str());
  mesh->SetMaterial(from->GetMaterial());
  mesh->SetTextureText(from->GetTextureText());
  std::vector<cpoint3> corners;
  auto index = [&](const dc::Point& p) {
    const cpoint3 q(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
    for (size_t i = 0; i < corners.size(); ++i) {
      if (corners[i].x == q.x && corners[i].y == q.y && corners[i].z == q.z) {
        return static_cast<int>(i);
      }
    }
    corners.push_back(q);
    return mesh->AddVert(q);
  };
  for (const dc::PieceFace& face : piece.faces) {
    std::vector<int> ring;
    for (const dc::Point& p : face.corners) ring.push_back(index(p));
    for (const std::array<int, 3>& t : FanOfFewestPlanes(ring, corners)) {
      cface f{};
      for (size_t k = 0; k < 3; ++k) {
        f.v[k] = t[k];
        f.tv[k] = -1;
      }
      mesh->AddFace(f);
    }
  }
  return mesh;
}

template <class Object>
void Measure(Object* object, cpoint3& lo, cpoint3& hi) {
  for (int v = 0; v < object->numVerts; ++v) {
    const cpoint3 p = object->GetVertPoint(v);
    lo = cpoint3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
    hi = cpoint3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
  }
}

// Where the plugin's export will move the scene: the centre of the box
// around every mesh and skin, worked out in floats as the plugin does.
cpoint3 PluginCentre() {
  cpoint3 lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
  for (int i = 0; i < Interface::NumNodes(); ++i) {
    cnode* node = Interface::GetNodeAt(i);
    if (node->GetNodeType() == NodeTypeMesh) Measure(static_cast<cmesh*>(node), lo, hi);
    if (node->GetNodeType() == NodeTypeSkin) Measure(static_cast<cskin*>(node), lo, hi);
  }
  return cpoint3((hi.x - lo.x) * 0.5f + lo.x, (hi.y - lo.y) * 0.5f + lo.y,
                 (hi.z - lo.z) * 0.5f + lo.z);
}

// What the plugin's loop sees in a mesh once the export has moved it by
// centre: its distinct plane equations (compared exactly) and whether any
// corner lies more than the plugin's tolerance outside one of them.
struct PluginView {
  size_t planes = 0;
  bool convex = true;
  bool OneBrush() const { return planes >= 5 && convex; }
};

PluginView ViewOf(cmesh* mesh, const cpoint3& centre) {
  constexpr double kPluginTolerance = 0.00001;
  // The plugin's plane table holds this many planes; it stops gathering there.
  constexpr size_t kPluginPlaneCap = 1000;
  std::vector<cpoint3> at;
  at.reserve(static_cast<size_t>(mesh->numVerts));
  for (int v = 0; v < mesh->numVerts; ++v) at.push_back(mesh->GetVertPoint(v) - centre);
  // Planes are told apart by their bits, as the plugin compares them exactly;
  // a hash keeps a mesh of many faces linear.
  std::vector<Plane> planes;
  std::unordered_set<Plane, PlaneBits> seen;
  for (int f = 0; f < mesh->numFaces && planes.size() < kPluginPlaneCap; ++f) {
    const cface face = mesh->GetFace(f);
    Plane p;
    PlaneEquation(at[static_cast<size_t>(face.v[0])], at[static_cast<size_t>(face.v[1])],
                  at[static_cast<size_t>(face.v[2])], p.n, &p.d);
    if (seen.insert(p).second) planes.push_back(p);
  }
  PluginView view;
  view.planes = planes.size();
  if (view.planes < 5) return view;
  for (const cpoint3& q : at) {
    for (const Plane& p : planes) {
      const double d = double(q.z) * p.n.z + double(q.y) * p.n.y + double(q.x) * p.n.x + p.d;
      if (d < -kPluginTolerance) {
        view.convex = false;
        return view;
      }
    }
  }
  return view;
}

struct Split {
  size_t line;  // the index of its summary line
  std::string name;
  std::string kind;     // "concave, ", "convex, " or ""
  std::string instead;  // what the plugin would have written
  std::vector<cmesh*> pieces;
};

// What the plugin writes of a mesh's pieces: one brush for each piece it takes
// whole, one for each face of the others.
struct PieceBrushes {
  size_t whole = 0;
  size_t faces = 0;
  size_t Total() const { return whole + faces; }
};

PieceBrushes BrushesOf(const std::vector<cmesh*>& pieces, const cpoint3& centre) {
  PieceBrushes made;
  for (cmesh* piece : pieces) {
    if (ViewOf(piece, centre).OneBrush()) {
      ++made.whole;
    } else {
      made.faces += static_cast<size_t>(piece->numFaces);
    }
  }
  return made;
}

}  // namespace

std::vector<std::string> SplitConcaveMeshes(bool split) {
  std::vector<std::string> lines;
  std::vector<std::pair<cmesh*, Split>> replacements;
  const cpoint3 before = PluginCentre();
  for (int i = 0; i < Interface::NumNodes(); ++i) {
    cnode* node = Interface::GetNodeAt(i);
    if (node->GetNodeType() != NodeTypeMesh) continue;
    cmesh* mesh = static_cast<cmesh*>(node);
    std::vector<float> positions;
    for (int v = 0; v < mesh->numVerts; ++v) {
      const cpoint3 p = mesh->GetVertPoint(v);
      positions.insert(positions.end(), {p.x, p.y, p.z});
    }
    std::vector<int> triangles;
    for (int f = 0; f < mesh->numFaces; ++f) {
      const cface face = mesh->GetFace(f);
      triangles.insert(triangles.end(), {face.v[0], face.v[1], face.v[2]});
    }
    // Without the option only the checks before the first cut run: cutting
    // every mesh of a large model just to name a count took many seconds.
    const dc::Decomposition d =
        split ? dc::Decompose(positions, triangles) : dc::Examine(positions, triangles);
    const PluginView view = ViewOf(mesh, before);
    const bool oneBrush = d.closed && view.OneBrush();  // the plugin's own verdict
    if (split ? d.pieces.size() == 1 && oneBrush
              : oneBrush && view.planes <= size_t{dc::kMaxPiecePlanes}) {
      continue;
    }

    const std::string name = mesh->GetNodeName();
    const std::string prisms = Brushes(static_cast<size_t>(mesh->numFaces), "face");
    if (!d.reason.empty()) {
      // Only the meshes the plugin writes face by face are worth a word.
      if (oneBrush || view.planes < 5) continue;
      lines.push_back(name + ": " + prisms + (split ? ", not split: " : ", cannot be split: ") +
                      d.reason);
      continue;
    }
    Split cut{lines.size(), name, "concave, ", prisms, {}};
    if (view.planes < 5) {
      cut.kind = "";
      cut.instead = "none (fewer than five planes)";
    } else if (oneBrush) {
      cut.kind = "convex, ";
      cut.instead = "1 brush of " + std::to_string(view.planes) + " planes";
    }
    if (!split) {
      const std::string was = view.planes < 5 ? "left out, fewer than five planes" : cut.instead;
      lines.push_back(name + ": " + cut.kind + was +
                      " (--split-concave may cut it into convex brushes)");
      continue;
    }
    for (size_t k = 0; k < d.pieces.size(); ++k) {
      cut.pieces.push_back(PieceMesh(d.pieces[k], mesh, name + "_piece_" + std::to_string(k + 1)));
    }
    // Pieces the plugin cannot take whole are written face by face, and on a
    // large model those may add up to more than the mesh's own face brushes:
    // then the mesh stays. The pieces span the mesh's box, so the scene's
    // centre is the same with them as without.
    const size_t pieceBrushes = BrushesOf(cut.pieces, before).Total();
    if (cut.kind == "concave, " && pieceBrushes > static_cast<size_t>(mesh->numFaces)) {
      for (cmesh* piece : cut.pieces) delete piece;
      lines.push_back(name + ": " + prisms + ", not split: its pieces would give " +
                      std::to_string(pieceBrushes) + " brushes");
      continue;
    }
    lines.emplace_back();  // told once the scene is whole
    replacements.push_back({mesh, std::move(cut)});
  }
  for (auto& [mesh, cut] : replacements) {
    core::ReplaceNode(mesh, std::vector<cnode*>(cut.pieces.begin(), cut.pieces.end()));
  }

  // Say what the plugin will write, pieces it takes face by face included,
  // from the scene as the plugin will see it.
  const cpoint3 centre = PluginCentre();
  for (const auto& [mesh, cut] : replacements) {
    const PieceBrushes made = BrushesOf(cut.pieces, centre);
    std::string said = Brushes(made.whole, "convex");
    if (made.faces > 0) {
      const size_t failed = cut.pieces.size() - made.whole;
      said += " and " + Brushes(made.faces, "face") + " (" + std::to_string(failed) +
              (failed == 1 ? " piece lies" : " pieces lie") +
              " too far from the origin for the plugin's convexity test)";
    }
    lines[cut.line] = cut.name + ": " + cut.kind + said + " instead of " + cut.instead;
  }
  return lines;
}

}  // namespace tarnwick
