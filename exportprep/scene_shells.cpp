// The scene's meshes parted into their closed shells before the export, and
// moved as the plugin would move them; see scene_prep.h.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core.h"
#include "core_host.h"
#include "decompose.h"
#include "scene_prep.h"
#include "shells.h"
#include "whole_pieces.h"

namespace tarnwick {

namespace {

// Corners that are one corner of a shell, in a file the import wrote: the
// import cuts a brush face by face, so its faces' corners meet only within
// float steps, and it never keeps two corners of a face nearer than 0.1 (it
// merges them), so a corner one face kept and its neighbour merged away is
// welded to where the neighbour has it. The map compiler drops any brush
// that small.
constexpr double kImportedCornerWeld = 0.1;
// A map's corners lie on its editor's grid, which its floats miss by a few
// steps: a corner coordinate this near an eighth of a unit is put back on
// it, so that a face at 45 degrees is written at 45 degrees again, and its
// texture axes are chosen as they were.
constexpr double kGridSnap = 0.001;
constexpr double kGridStep = 0.125;
// In any other file corners are one only where they all but coincide: a
// model's own details can be far smaller than a map's.
constexpr double kModelCornerWeld = 1e-5;
// A mesh of no vertex and no face with the mesh's name, material, texture
// text and material slots, for a part of it.
cmesh* EmptyLike(cmesh* mesh, const std::string& name) {
  cmesh* out = CreateNewMesh();
  out->SetNodeName(name.c_str());
  out->SetMaterial(mesh->GetMaterial());
  out->SetTextureText(mesh->GetTextureText());
  for (int id = 0; id < mesh->NumMaterialSlots(); ++id) {
    out->SetMaterialSlot(id, mesh->GetMaterialSlot(id));
  }
  return out;
}

// The corners of one shell that are one corner: those within a tolerance of
// one another become the first of them met, through a grid of cells as
// wide as the tolerance. The plugin matches corners by their exact place
// when it judges a mesh closed.
class CornerWeld {
 public:
  explicit CornerWeld(double tolerance) : tolerance_(tolerance) {}
  // The index of the corner p is, adding it when it is new.
  int Add(const cpoint3& p, const std::function<int()>& add) {
    const auto cell = [this](float c) {
      return static_cast<long long>(std::floor(c / tolerance_));
    };
    const long long x = cell(p.x), y = cell(p.y), z = cell(p.z);
    for (long long dx = -1; dx <= 1; ++dx) {
      for (long long dy = -1; dy <= 1; ++dy) {
        for (long long dz = -1; dz <= 1; ++dz) {
          const auto found = cells_.find(Key(x + dx, y + dy, z + dz));
          if (found == cells_.end()) continue;
          for (const auto& [q, index] : found->second) {
            if (std::fabs(q.x - p.x) <= tolerance_ && std::fabs(q.y - p.y) <= tolerance_ &&
                std::fabs(q.z - p.z) <= tolerance_) {
              return index;
            }
          }
        }
      }
    }
    const int index = add();
    cells_[Key(x, y, z)].push_back({p, index});
    return index;
  }

 private:
  static std::uint64_t Key(long long x, long long y, long long z) {
    const auto part = [](long long c) { return static_cast<std::uint64_t>(c) & 0x1FFFFF; };
    return part(x) << 42 | part(y) << 21 | part(z);
  }
  double tolerance_;
  std::unordered_map<std::uint64_t, std::vector<std::pair<cpoint3, int>>> cells_;
};

// The faces `triangles` of the mesh as a mesh of their own, holding only
// the vertices they use (the plugin's convexity test weighs every vertex of
// a mesh against its planes), its corners welded, and put back on the
// grid when `snapToGrid`. A vertex keeps its
// texture coordinates where it has a vertex of its own; the corners of a
// face that its welding folds are left out.
cmesh* CopyFaces(cmesh* mesh, const std::vector<int>& triangles, const std::string& name,
                 double weldTolerance, bool snapToGrid) {
  cmesh* out = EmptyLike(mesh, name);
  CornerWeld weld(weldTolerance);
  // Each of the mesh's vertices once, at its welded place: vertices of one
  // place with different texture coordinates stay apart.
  std::unordered_map<int, int> renumbered;
  std::unordered_map<int, cpoint3> placeOf;  // a welded corner's place
  const auto vertex = [&](int v) {
    const auto known = renumbered.find(v);
    if (known != renumbered.end()) return known->second;
    cpoint3 p = mesh->GetVertPoint(v);
    if (snapToGrid) {
      for (float* c : {&p.x, &p.y, &p.z}) {
        const double on = std::round(*c / kGridStep) * kGridStep;
        if (std::fabs(on - *c) < kGridSnap) *c = static_cast<float>(on);
      }
    }
    const int corner = weld.Add(p, [&] {
      const int id = static_cast<int>(placeOf.size());
      placeOf.emplace(id, p);
      return id;
    });
    const int index = out->AddVert(placeOf.at(corner));
    out->SetTVert(index, mesh->GetTVert(v));
    renumbered.emplace(v, index);
    return index;
  };
  for (int t : triangles) {
    cface f = mesh->GetFace(t);
    for (int k = 0; k < 3; ++k) {
      f.v[k] = vertex(f.v[k]);
      if (f.tv[k] >= 0) f.tv[k] = f.v[k];
    }
    const cpoint3 a = out->GetVertPoint(f.v[0]), b = out->GetVertPoint(f.v[1]),
                  c = out->GetVertPoint(f.v[2]);
    const auto same = [](const cpoint3& p, const cpoint3& q) {
      return p.x == q.x && p.y == q.y && p.z == q.z;
    };
    if (same(a, b) || same(b, c) || same(a, c)) continue;
    out->AddFace(f);
  }
  return out;
}

// A shell's triangles in one face plane: a brush read back from a map has a
// face cut into several triangles whose corners float rounding has moved
// off one plane by a few float steps of its coordinates.
constexpr double kSamePlaneCos = 0.99999;  // about a quarter of a degree
constexpr double kSamePlaneOffset = 0.05;
// Corners of one face nearer than this are one corner of its polygon.
constexpr double kFaceCorner = 0.001;

using Point = decompose::Point;

Point P(const cpoint3& p) {
  return {p.x, p.y, p.z};
}
Point Sub(const Point& a, const Point& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Point Cross(const Point& a, const Point& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const Point& a, const Point& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
double Length(const Point& a) {
  return std::sqrt(Dot(a, a));
}

// One face plane of a shell, with the triangle of it whose corners give its
// plane and whose texture coordinates and material its corners take.
struct ShellFace {
  Point normal;  // unit, out of the solid
  double offset = 0;
  int reference = -1;  // the largest of its triangles
  double area = 0;
  std::vector<int> triangles;
};

std::vector<ShellFace> FacesOf(cmesh* mesh, const std::vector<int>& triangles) {
  std::vector<ShellFace> faces;
  for (int t : triangles) {
    const cface f = mesh->GetFace(t);
    const Point a = P(mesh->GetVertPoint(f.v[0])), b = P(mesh->GetVertPoint(f.v[1])),
                c = P(mesh->GetVertPoint(f.v[2]));
    // The host winds its faces clockwise seen from outside.
    const Point n = Cross(Sub(c, a), Sub(b, a));
    const double twiceArea = Length(n);
    if (twiceArea == 0) continue;
    const Point unit{n.x / twiceArea, n.y / twiceArea, n.z / twiceArea};
    const double offset = Dot(unit, a);
    ShellFace* face = nullptr;
    for (ShellFace& known : faces) {
      if (Dot(known.normal, unit) > kSamePlaneCos &&
          std::fabs(known.offset - offset) < kSamePlaneOffset) {
        face = &known;
        break;
      }
    }
    if (face == nullptr) face = &faces.emplace_back(ShellFace{unit, offset, t, 0, {}});
    face->triangles.push_back(t);
    if (twiceArea > face->area) {
      face->area = twiceArea;
      face->reference = t;
      face->normal = unit;
      face->offset = offset;
    }
  }
  return faces;
}

// The face's corners in order counter-clockwise seen from outside: the
// hull of its triangles' corners in its plane, which for a convex solid's
// face is the face.
std::vector<Point> FacePolygon(cmesh* mesh, const ShellFace& face) {
  Point u = std::fabs(face.normal.x) < 0.9 ? Point{1, 0, 0} : Point{0, 1, 0};
  u = Cross(face.normal, u);
  const double ul = Length(u);
  u = {u.x / ul, u.y / ul, u.z / ul};
  const Point v = Cross(face.normal, u);
  std::vector<Point> corners;
  for (int t : face.triangles) {
    const cface f = mesh->GetFace(t);
    for (int k = 0; k < 3; ++k) {
      const Point p = P(mesh->GetVertPoint(f.v[k]));
      const bool known = std::any_of(corners.begin(), corners.end(), [&](const Point& q) {
        return Length(Sub(p, q)) < kFaceCorner;
      });
      if (!known) corners.push_back(p);
    }
  }
  // Monotone chain in the plane's own axes (u, v), counter-clockwise about
  // the outward normal.
  std::sort(corners.begin(), corners.end(), [&](const Point& a, const Point& b) {
    const double au = Dot(a, u), bu = Dot(b, u);
    return au != bu ? au < bu : Dot(a, v) < Dot(b, v);
  });
  const auto turn = [&](const Point& o, const Point& a, const Point& b) {
    return Dot(Cross(Sub(a, o), Sub(b, o)), face.normal);
  };
  std::vector<Point> hull;
  for (int pass = 0; pass < 2; ++pass) {
    const size_t start = hull.size();
    for (const Point& p : corners) {
      while (hull.size() >= start + 2 && turn(hull[hull.size() - 2], hull.back(), p) <= 0) {
        hull.pop_back();
      }
      hull.push_back(p);
    }
    hull.pop_back();
    std::reverse(corners.begin(), corners.end());
  }
  return hull;
}

// A face's plane fitted to all its corners (Newell's normal through their
// centroid): the import cuts each face in floats, so its corners stray from
// the map's plane by up to a few ten-thousandths each way, and any three of
// them tilt it further than all of them do.
std::optional<std::pair<Point, double>> FittedPlane(const std::vector<Point>& corners) {
  Point n{0, 0, 0}, centroid{0, 0, 0};
  for (size_t i = 0; i < corners.size(); ++i) {
    const Point& p = corners[i];
    const Point& q = corners[(i + 1) % corners.size()];
    n.x += (p.y - q.y) * (p.z + q.z);
    n.y += (p.z - q.z) * (p.x + q.x);
    n.z += (p.x - q.x) * (p.y + q.y);
    centroid = {centroid.x + p.x, centroid.y + p.y, centroid.z + p.z};
  }
  const double l = Length(n);
  if (l == 0 || corners.empty()) return std::nullopt;
  n = {n.x / l, n.y / l, n.z / l};
  const double count = static_cast<double>(corners.size());
  centroid = {centroid.x / count, centroid.y / count, centroid.z / count};
  return std::pair{n, Dot(n, centroid)};
}

// A corner moved to where its faces' fitted planes meet: the point nearest
// them all in least squares. Left where it is when the planes meet along a
// line or nowhere in particular (nearly parallel), or would move it further
// than the faces' own spread.
constexpr double kMostCornerMove = 0.05;
constexpr double kLeastCornerDeterminant = 1e-6;
Point MeetingPoint(const Point& corner, const std::vector<const decompose::PiecePlane*>& planes) {
  if (planes.size() < 3) return corner;
  double m[3][3] = {}, r[3] = {};
  for (const decompose::PiecePlane* p : planes) {
    const double n[3] = {p->normal.x, p->normal.y, p->normal.z};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) m[i][j] += n[i] * n[j];
      r[i] += n[i] * p->offset;
    }
  }
  const auto det3 = [](const double a[3][3]) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  };
  const double det = det3(m);
  if (std::fabs(det) < kLeastCornerDeterminant) return corner;
  double solved[3];
  for (int c = 0; c < 3; ++c) {
    double mc[3][3];
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) mc[i][j] = j == c ? r[i] : m[i][j];
    }
    solved[c] = det3(mc) / det;
  }
  const Point met{solved[0], solved[1], solved[2]};
  return Length(Sub(met, corner)) <= kMostCornerMove ? met : corner;
}

// The shell as the convex piece it is, one plane a face. With `refit` (the
// corners carry the import's float noise) each plane is fitted to its
// face's corners and each corner put where its planes meet; otherwise the
// corners are the model's own, each plane through its largest triangle.
std::optional<decompose::Piece> PieceOf(cmesh* mesh, const std::vector<ShellFace>& faces,
                                        bool refit) {
  decompose::Piece piece;
  for (const ShellFace& face : faces) {
    decompose::PieceFace polygon;
    polygon.plane = static_cast<int>(piece.planes.size());
    polygon.corners = FacePolygon(mesh, face);
    if (polygon.corners.size() < 3) return std::nullopt;
    decompose::PiecePlane plane;
    const cface f = mesh->GetFace(face.reference);
    // Outward along (b - a) x (c - a): the host's clockwise corners reversed.
    plane.points = {P(mesh->GetVertPoint(f.v[0])), P(mesh->GetVertPoint(f.v[2])),
                    P(mesh->GetVertPoint(f.v[1]))};
    plane.normal = face.normal;
    plane.offset = face.offset;
    const auto fitted = refit ? FittedPlane(polygon.corners) : std::nullopt;
    if (fitted) {
      plane.normal = fitted->first;
      plane.offset = fitted->second;
    }
    piece.planes.push_back(plane);
    piece.faces.push_back(std::move(polygon));
  }
  if (piece.planes.size() < 4) return std::nullopt;
  if (!refit) return piece;
  // The faces each corner is a corner of: the welded copy gives a corner one
  // place, so its faces name it alike.
  std::map<std::array<double, 3>, std::vector<const decompose::PiecePlane*>> planesAt;
  for (const decompose::PieceFace& face : piece.faces) {
    for (const Point& p : face.corners) {
      planesAt[{p.x, p.y, p.z}].push_back(&piece.planes[static_cast<size_t>(face.plane)]);
    }
  }
  for (decompose::PieceFace& face : piece.faces) {
    for (Point& p : face.corners) p = MeetingPoint(p, planesAt.at({p.x, p.y, p.z}));
    decompose::PiecePlane& plane = piece.planes[static_cast<size_t>(face.plane)];
    plane.points = {face.corners[0], face.corners[1], face.corners[2]};
  }
  return piece;
}

// The texture coordinates at q of the face's reference triangle, whose
// mapping is affine across its plane.
cpoint3 TextureAt(cmesh* mesh, int triangle, const cpoint3& q) {
  const cface f = mesh->GetFace(triangle);
  const Point a = P(mesh->GetVertPoint(f.v[0]));
  const Point e1 = Sub(P(mesh->GetVertPoint(f.v[1])), a);
  const Point e2 = Sub(P(mesh->GetVertPoint(f.v[2])), a);
  const Point d = Sub(P(q), a);
  // Least squares for q - a = s e1 + t e2, which is exact in the plane.
  const double m11 = Dot(e1, e1), m12 = Dot(e1, e2), m22 = Dot(e2, e2);
  const double r1 = Dot(d, e1), r2 = Dot(d, e2);
  const double det = m11 * m22 - m12 * m12;
  const cpoint3 t0 = mesh->GetTVert(f.v[0]);
  if (det == 0) return t0;
  const double s = (r1 * m22 - r2 * m12) / det, t = (m11 * r2 - m12 * r1) / det;
  const cpoint3 t1 = mesh->GetTVert(f.v[1]), t2 = mesh->GetTVert(f.v[2]);
  const auto blend = [&](float c0, float c1, float c2) {
    return static_cast<float>(c0 + s * (c1 - c0) + t * (c2 - c0));
  };
  return cpoint3(blend(t0.x, t1.x, t2.x), blend(t0.y, t1.y, t2.y), blend(t0.z, t1.z, t2.z));
}

// A closed convex shell that the plugin's single-precision test would turn
// down as it stands (its faces' triangles a few float steps off one plane)
// as triangles it takes as one brush, each corner with the texture
// coordinates and each face with the material of the face it lies in.
// Null when the shell is no piece or the fitting finds none.
cmesh* FittedShell(cmesh* mesh, const std::vector<int>& triangles, const ExportFrame& frame,
                   const std::string& name, const PluginView& before, bool imported) {
  const std::vector<ShellFace> faces = FacesOf(mesh, triangles);
  const std::optional<decompose::Piece> piece = PieceOf(mesh, faces, imported);
  if (!piece) return nullptr;
  const FloatMesh fitted = FitPiece(*piece, frame);
  // Taken only where it is better: one brush where there was none, or one
  // of fewer plane lines, nearer the faces the shell has.
  const PluginView after = ViewOf(fitted.verts, fitted.tris, frame.Centre());
  if (!after.OneBrush() || (before.OneBrush() && after.planes >= before.planes)) return nullptr;
  cmesh* out = EmptyLike(mesh, name);
  for (const std::array<int, 3>& t : fitted.tris) {
    const cpoint3& a = fitted.verts[static_cast<size_t>(t[0])];
    const cpoint3& b = fitted.verts[static_cast<size_t>(t[1])];
    const cpoint3& c = fitted.verts[static_cast<size_t>(t[2])];
    Point n = Cross(Sub(P(c), P(a)), Sub(P(b), P(a)));
    const double l = Length(n);
    const ShellFace* best = &faces.front();
    if (l > 0) {
      n = {n.x / l, n.y / l, n.z / l};
      for (const ShellFace& face : faces) {
        if (Dot(face.normal, n) > Dot(best->normal, n)) best = &face;
      }
    }
    // Corners of their own: two faces meeting at a corner map it apart.
    cface f = mesh->GetFace(best->reference);
    for (int k = 0; k < 3; ++k) {
      const cpoint3& q = fitted.verts[static_cast<size_t>(t[static_cast<size_t>(k)])];
      const int v = out->AddVert(q);
      out->SetTVert(v, TextureAt(mesh, best->reference, q));
      f.v[k] = v;
      f.tv[k] = f.tv[k] >= 0 ? v : -1;
    }
    out->AddFace(f);
  }
  return out;
}

std::vector<int> AllFaces(cmesh* mesh) {
  std::vector<int> all(static_cast<size_t>(mesh->numFaces));
  for (int f = 0; f < mesh->numFaces; ++f) all[static_cast<size_t>(f)] = f;
  return all;
}

// What the plugin's own test makes of the mesh.
PluginView ViewOfMesh(cmesh* mesh, const ExportFrame& frame) {
  std::vector<cpoint3> verts;
  for (int v = 0; v < mesh->numVerts; ++v) verts.push_back(mesh->GetVertPoint(v));
  std::vector<std::array<int, 3>> tris;
  for (int f = 0; f < mesh->numFaces; ++f) {
    const cface face = mesh->GetFace(f);
    tris.push_back({face.v[0], face.v[1], face.v[2]});
  }
  return ViewOf(verts, tris, frame.Centre());
}

// Whether the plugin takes the mesh as one brush with a plane for each of its
// faces: a face whose triangles' corners floats have moved apart would come
// out as a plane line of each, near one another, where the map had one.
bool TakenWhole(const PluginView& view, cmesh* mesh) {
  return view.OneBrush() && view.planes == FacesOf(mesh, AllFaces(mesh)).size();
}

}  // namespace

void MoveScene(const std::array<float, 3>& by) {
  const cpoint3 d(by[0], by[1], by[2]);
  for (int i = 0; i < Interface::NumNodes(); ++i) {
    cnode* node = Interface::GetNodeAt(i);
    if (node->GetNodeType() != NodeTypeMesh) continue;
    cmesh* mesh = static_cast<cmesh*>(node);
    for (int v = 0; v < mesh->numVerts; ++v) mesh->SetVert(v, mesh->GetVertPoint(v) - d);
  }
}

ShellCounts PartSceneShells(std::vector<FileNodeOrigin>& origins, bool imported) {
  const double weld = imported ? kImportedCornerWeld : kModelCornerWeld;
  ShellCounts counts;
  std::vector<cnode*> nodes;
  ExportFrame frame;
  for (int i = 0; i < Interface::NumNodes(); ++i) {
    cnode* node = Interface::GetNodeAt(i);
    nodes.push_back(node);
    if (node->GetNodeType() == NodeTypeMesh) {
      cmesh* mesh = static_cast<cmesh*>(node);
      for (int v = 0; v < mesh->numVerts; ++v) frame.Extend(mesh->GetVertPoint(v));
    } else if (node->GetNodeType() == NodeTypeSkin) {
      cskin* skin = static_cast<cskin*>(node);
      for (int v = 0; v < skin->numVerts; ++v) frame.Extend(skin->GetVertPoint(v));
    }
  }
  // Where each node's origin is, found once: a file of many nodes would
  // otherwise be searched through for every one of them.
  std::unordered_map<const cnode*, size_t> originAt;
  for (size_t i = 0; i < origins.size(); ++i) originAt.emplace(origins[i].node, i);
  for (cnode* node : nodes) {
    if (node->GetNodeType() != NodeTypeMesh) continue;
    const auto at = originAt.find(node);
    const FileNodeOrigin was = at != originAt.end() ? origins[at->second] : FileNodeOrigin{};
    // A patch's mesh is one open surface, written back whole or as faces.
    if (was.patch || was.patchWithoutGrid) continue;
    cmesh* mesh = static_cast<cmesh*>(node);
    std::vector<float> positions;
    positions.reserve(static_cast<size_t>(mesh->numVerts) * 3);
    for (int v = 0; v < mesh->numVerts; ++v) {
      const cpoint3 p = mesh->GetVertPoint(v);
      positions.insert(positions.end(), {p.x, p.y, p.z});
    }
    std::vector<int> triangles;
    triangles.reserve(static_cast<size_t>(mesh->numFaces) * 3);
    for (int f = 0; f < mesh->numFaces; ++f) {
      const cface face = mesh->GetFace(f);
      triangles.insert(triangles.end(), {face.v[0], face.v[1], face.v[2]});
    }
    const exportprep::ShellParts parts = exportprep::PartShells(positions, triangles, weld);
    std::vector<const exportprep::Shell*> closed;
    for (const exportprep::Shell& shell : parts.shells) {
      if (shell.closed) closed.push_back(&shell);
    }
    // A mesh of no closed shell stays as it is; one with closed shells is
    // always replaced by their welded copies, which the plugin finds closed.
    if (closed.empty()) continue;
    std::vector<char> inClosed(static_cast<size_t>(mesh->numFaces), 0);
    for (const exportprep::Shell* shell : closed) {
      for (int t : shell->triangles) inClosed[static_cast<size_t>(t)] = 1;
    }
    std::vector<int> rest;
    for (int f = 0; f < mesh->numFaces; ++f) {
      if (!inClosed[static_cast<size_t>(f)]) rest.push_back(f);
    }
    const std::string name = mesh->GetNodeName();
    // A convex shell the plugin would turn down, or write with a plane line
    // for each triangle of a face, is fitted to its arithmetic.
    std::vector<cnode*> with;
    for (size_t k = 0; k < closed.size(); ++k) {
      const std::string part =
          closed.size() == 1 && rest.empty() ? name : name + "_shell_" + std::to_string(k + 1);
      cmesh* copy = CopyFaces(mesh, closed[k]->triangles, part, weld, imported);
      const PluginView view = ViewOfMesh(copy, frame);
      if (closed[k]->convex && !TakenWhole(view, copy)) {
        if (cmesh* fit = FittedShell(copy, AllFaces(copy), frame, part, view, imported)) {
          delete copy;
          copy = fit;
          ++counts.fitted;
        }
      }
      with.push_back(copy);
    }
    if (!rest.empty()) with.push_back(CopyFaces(mesh, rest, name + "_open", weld, imported));
    if (with.size() > 1) {
      ++counts.meshesParted;
      counts.shells += static_cast<int>(with.size());
    }
    // The parts take the mesh's place among the origins as in the scene.
    for (size_t k = 0; k < with.size(); ++k) {
      FileNodeOrigin o = was;
      o.node = with[k];
      if (k == 0 && at != originAt.end()) {
        origins[at->second] = std::move(o);
      } else {
        origins.push_back(std::move(o));
      }
    }
    core::ReplaceNode(node, with);
  }
  return counts;
}

}  // namespace tarnwick
