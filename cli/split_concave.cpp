// Concave meshes cut into convex pieces before the export; see
// split_concave.h. The cutting itself is the decomposition library's; this
// file only moves meshes between the scene and it.
#include "split_concave.h"

#include <algorithm>
#include <array>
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

}  // namespace

std::vector<std::string> SplitConcaveMeshes(bool split) {
  std::vector<std::string> lines;
  std::vector<std::pair<cmesh*, std::vector<cnode*>>> replacements;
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
    const dc::Decomposition d = dc::Decompose(positions, triangles);
    if (d.pieces.size() == 1) continue;  // convex: the plugin's own one brush

    const std::string name = mesh->GetNodeName();
    const size_t faces = static_cast<size_t>(mesh->numFaces);
    const std::string prisms = Brushes(faces, "face");
    if (!d.reason.empty()) {
      lines.push_back(name + ": " + prisms + (split ? ", not split: " : ", cannot be split: ") +
                      d.reason);
      continue;
    }
    if (!split) {
      lines.push_back(name + ": concave, " + prisms + " (--split-concave makes " +
                      Brushes(d.pieces.size(), "convex") + ")");
      continue;
    }
    lines.push_back(name + ": concave, " + Brushes(d.pieces.size(), "convex") + " instead of " +
                    prisms);
    std::vector<cnode*> pieces;
    for (size_t k = 0; k < d.pieces.size(); ++k) {
      pieces.push_back(PieceMesh(d.pieces[k], mesh, name + "_piece_" + std::to_string(k + 1)));
    }
    replacements.push_back({mesh, std::move(pieces)});
  }
  for (auto& [mesh, pieces] : replacements) core::ReplaceNode(mesh, pieces);
  return lines;
}

}  // namespace tarnwick
