// Scene nodes and their geometry: cnode's name, material and texture text,
// and the vertex/face storage that cmesh and cskin share (GeometryImpl), with
// the mesh operations the host offers (weld, smooth, append, face selection).
//
// Winding: the host's faces run clockwise seen from outside the object. The
// plane normal of a face's corners in order, (v1 - v0) x (v2 - v0), therefore
// points into the object; Smooth negates it to get outward vertex normals.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core_host.h"
#include "core_internal.h"

// ------------------------------------------------------------------- cnode

struct cnode::NodeImpl {
  std::string name;
  std::string textureText;
  cmaterial* material = nullptr;
};

cnode::cnode() : node_(new NodeImpl) {}

cnode::~cnode() {
  // Deleting a node the scene still holds is the caller's error; the scene at
  // least lets go of it so that it never touches the freed node.
  if (core::detail::ForgetNode(this)) {
    MyAssertFailedLine("node not held by the scene", "Core/node", __LINE__);
  }
  delete node_;
}

const char* cnode::GetNodeName() {
  return node_->name.c_str();
}
cmaterial* cnode::GetMaterial() {
  return node_->material;
}
const char* cnode::GetTextureText() {
  return node_->textureText.c_str();
}
void cnode::SetNodeName(const char* name) {
  node_->name = name != nullptr ? name : "";
}
void cnode::SetMaterial(cmaterial* material) {
  node_->material = material;
}
void cnode::SetTextureText(const char* text) {
  node_->textureText = text != nullptr ? text : "";
}

// ------------------------------------------------------------ GeometryImpl

namespace {

void ReportIndex(const char* what, int line) {
  MyAssertFailedLine(what, "Core/mesh", line);
}

// The public counters are plain fields; every change goes through here.
template <typename Node>
void Sync(Node& node, const GeometryImpl& g) {
  node.numVerts = g.NumVerts();
  node.numFaces = g.NumFaces();
}

}  // namespace

cpoint3 GeometryImpl::Vert(int i) const {
  if (!ValidVert(i)) {
    ReportIndex("vertex index in range", __LINE__);
    return {};
  }
  return verts[static_cast<size_t>(i)];
}

void GeometryImpl::SetVert(int i, const cpoint3& p) {
  if (!ValidVert(i)) {
    ReportIndex("vertex index in range", __LINE__);
    return;
  }
  verts[static_cast<size_t>(i)] = p;
}

cface GeometryImpl::Face(int i) const {
  if (!ValidFace(i)) {
    ReportIndex("face index in range", __LINE__);
    return cface{};
  }
  return faces[static_cast<size_t>(i)];
}

// Room for a brush's worth of vertices and faces when the first one comes: a
// mesh built one vertex at a time otherwise grows its three vertex arrays
// through 1, 2, 4, ... 32, an allocation and a copy at each step. A box, the
// commonest brush, has 24 corners and 12 triangles; a map's thousand brush
// meshes live until the import ends, so room they never use costs pages.
constexpr size_t kFirstVerts = 24;
constexpr size_t kFirstFaces = 12;

int GeometryImpl::AddVert(const cpoint3& p) {
  if (verts.capacity() == 0) {
    verts.reserve(kFirstVerts);
    tverts.reserve(kFirstVerts);
    normals.reserve(kFirstVerts);
  }
  verts.push_back(p);
  tverts.emplace_back();
  normals.emplace_back();
  return NumVerts() - 1;
}

int GeometryImpl::AddFace(const cface& f) {
  for (int v : f.v) {
    if (!ValidVert(v)) {
      ReportIndex("face vertex index in range", __LINE__);
      return -1;
    }
  }
  if (faces.capacity() == 0) faces.reserve(kFirstFaces);
  faces.push_back(f);
  return NumFaces() - 1;
}

// ------------------------------------------------------------------- cmesh

cmesh::cmesh() : numVerts(0), numFaces(0), geo_(new GeometryImpl) {}
cmesh::~cmesh() {
  delete geo_;
}
int cmesh::GetNodeType() {
  return NodeTypeMesh;
}

cpoint3 cmesh::GetVertPoint(int i) const {
  return geo_->Vert(i);
}
void cmesh::SetVert(int i, const cpoint3& p) {
  geo_->SetVert(i, p);
}
cface cmesh::GetFace(int i) const {
  return geo_->Face(i);
}

cpoint3 cmesh::GetTVert(int i) const {
  if (!geo_->ValidVert(i)) {
    ReportIndex("texture vertex index in range", __LINE__);
    return {};
  }
  return geo_->tverts[static_cast<size_t>(i)];
}

void cmesh::SetTVert(int i, const cpoint3& t) {
  if (!geo_->ValidVert(i)) {
    ReportIndex("texture vertex index in range", __LINE__);
    return;
  }
  geo_->tverts[static_cast<size_t>(i)] = t;
}

cpoint3 cmesh::GetNormal(int i) const {
  if (!geo_->ValidVert(i)) {
    ReportIndex("normal index in range", __LINE__);
    return {};
  }
  return geo_->normals[static_cast<size_t>(i)];
}

void cmesh::SetNormal(int i, const cpoint3& n) {
  if (!geo_->ValidVert(i)) {
    ReportIndex("normal index in range", __LINE__);
    return;
  }
  geo_->normals[static_cast<size_t>(i)] = n;
}

int cmesh::AddVert(const cpoint3& p) {
  const int i = geo_->AddVert(p);
  Sync(*this, *geo_);
  return i;
}

int cmesh::AddFace(const cface& f) {
  const int i = geo_->AddFace(f);
  Sync(*this, *geo_);
  return i;
}

namespace {

struct CellKey {
  std::int64_t x, y, z;
  bool operator==(const CellKey&) const = default;
};

size_t CellHash(const CellKey& k) {
  // Large odd multipliers spread neighbouring cells across the table.
  const auto h = static_cast<std::uint64_t>(k.x) * 0x9E3779B97F4A7C15ull ^
                 static_cast<std::uint64_t>(k.y) * 0xC2B2AE3D27D4EB4Full ^
                 static_cast<std::uint64_t>(k.z) * 0x165667B19E3779F9ull;
  return static_cast<size_t>(h ^ (h >> 29));
}

// Far-away coordinates share the outermost cells instead of overflowing;
// NaN coordinates go to cell 0 and never compare within tolerance anyway.
std::int64_t CellCoord(float v, double cell) {
  constexpr double kLimit = 4.0e18;
  const double q = std::floor(static_cast<double>(v) / cell);
  if (std::isnan(q)) return 0;
  return static_cast<std::int64_t>(std::clamp(q, -kLimit, kLimit));
}

CellKey CellOf(const cpoint3& p, double cell) {
  return {CellCoord(p.x, cell), CellCoord(p.y, cell), CellCoord(p.z, cell)};
}

bool Within(const cpoint3& a, const cpoint3& b, float tol) {
  return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}

// Up to this many vertices a mesh (a brush has a few dozen, one with many
// planes some hundred) is welded by comparing each vertex with every kept
// one: fewer steps than the grid's lookups, and no table to build.
constexpr int kWeldByScanUpTo = 128;

// target[i]: the lowest-indexed kept vertex before i within tolerance of
// vertex i, or i itself when it is kept. The kept vertices are scanned in
// index order, so the first match is the lowest.
template <typename Joins>
void WeldTargetsByScan(const std::vector<cpoint3>& verts, float tolerance, Joins joins,
                       std::vector<int>& target) {
  int kept[kWeldByScanUpTo];
  int keptCount = 0;
  const int n = static_cast<int>(verts.size());
  for (int i = 0; i < n; ++i) {
    const cpoint3& p = verts[static_cast<size_t>(i)];
    int found = i;
    for (int k = 0; k < keptCount; ++k) {
      if (Within(verts[static_cast<size_t>(kept[k])], p, tolerance) && joins(kept[k], i)) {
        found = kept[k];
        break;
      }
    }
    target[static_cast<size_t>(i)] = found;
    if (found == i) kept[keptCount++] = i;
  }
}

// The same targets for tolerance 0 (a brush's weld), where partners are equal
// on every axis: each kept vertex is listed, in index order, under a hash of
// its coordinates, zeros of either sign hashed alike, and only its list is
// searched. A NaN coordinate never compares equal, so its vertex never joins.
template <typename Joins>
void WeldTargetsExact(const std::vector<cpoint3>& verts, Joins joins, std::vector<int>& target) {
  constexpr int kBuckets = 2 * kWeldByScanUpTo;
  static_assert((kBuckets & (kBuckets - 1)) == 0, "a power of two");
  int head[kBuckets];
  int tail[kBuckets];
  int next[kWeldByScanUpTo];
  std::fill(std::begin(head), std::end(head), -1);
  const auto bits = [](float f) {
    f += 0.0f;  // -0 becomes +0
    std::uint32_t b = 0;
    std::memcpy(&b, &f, sizeof b);
    return b;
  };
  const int n = static_cast<int>(verts.size());
  for (int i = 0; i < n; ++i) {
    const cpoint3& p = verts[static_cast<size_t>(i)];
    const std::uint32_t h =
        (bits(p.x) * 0x9E3779B1u) ^ (bits(p.y) * 0x85EBCA77u) ^ (bits(p.z) * 0xC2B2AE3Du);
    const int bucket = static_cast<int>((h ^ (h >> 15)) & (kBuckets - 1));
    int found = i;
    for (int k = head[bucket]; k >= 0; k = next[k]) {
      if (Within(verts[static_cast<size_t>(k)], p, 0.0f) && joins(k, i)) {
        found = k;
        break;
      }
    }
    target[static_cast<size_t>(i)] = found;
    if (found != i) continue;
    next[i] = -1;
    if (head[bucket] < 0) {
      head[bucket] = i;
    } else {
      next[tail[bucket]] = i;
    }
    tail[bucket] = i;
  }
}

// The same targets through a grid of cells twice the tolerance wide, which
// keeps every partner of a vertex in the 27 cells around it even after the
// division rounds. With tolerance 0 partners are equal on every axis (or
// zeros of either sign, which floor to one cell), so they share the cell.
// Each cell heads a list of its kept vertices, newest first; the cells live
// in an open-addressing table of a power-of-two size at least twice the
// vertex count, probed linearly.
template <typename Joins>
void WeldTargetsByGrid(const std::vector<cpoint3>& verts, float tolerance, Joins joins,
                       std::vector<int>& target) {
  constexpr float kMinCell = 1.0e-6f;
  const double cell = 2.0 * static_cast<double>(std::max(tolerance, kMinCell));
  const size_t n = verts.size();
  size_t size = 16;
  while (size < 2 * n) size *= 2;
  const size_t mask = size - 1;
  struct Slot {
    CellKey key;
    int head;  // -1: empty
  };
  std::vector<Slot> slots(size, Slot{{0, 0, 0}, -1});
  std::vector<int> nextInCell(n, -1);
  auto slotOf = [&](const CellKey& key) -> Slot& {
    size_t at = CellHash(key) & mask;
    while (slots[at].head >= 0 && !(slots[at].key == key)) at = (at + 1) & mask;
    return slots[at];
  };

  for (size_t i = 0; i < n; ++i) {
    const cpoint3& p = verts[i];
    const CellKey k = CellOf(p, cell);
    int found = -1;
    const std::int64_t reach = tolerance > 0.0f ? 1 : 0;
    for (std::int64_t dx = -reach; dx <= reach; ++dx) {
      for (std::int64_t dy = -reach; dy <= reach; ++dy) {
        for (std::int64_t dz = -reach; dz <= reach; ++dz) {
          const Slot& slot = slotOf({k.x + dx, k.y + dy, k.z + dz});
          for (int j = slot.head; j >= 0; j = nextInCell[static_cast<size_t>(j)]) {
            if ((found < 0 || j < found) && Within(verts[static_cast<size_t>(j)], p, tolerance) &&
                joins(j, static_cast<int>(i)))
              found = j;
          }
        }
      }
    }
    if (found >= 0) {
      target[i] = found;
      continue;
    }
    target[i] = static_cast<int>(i);
    Slot& own = slotOf(k);
    if (own.head < 0) own.key = k;
    nextInCell[i] = own.head;
    own.head = static_cast<int>(i);
  }
}

bool Same(const cpoint3& a, const cpoint3& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Which vertices' texture vertices some face maps its corners with.
std::vector<bool> MappedVertices(const GeometryImpl& g) {
  std::vector<bool> mapped(g.verts.size(), false);
  for (const cface& f : g.faces) {
    for (int t : f.tv) {
      if (t >= 0 && t < g.NumVerts()) mapped[static_cast<size_t>(t)] = true;
    }
  }
  return mapped;
}

// The index of an empty material slot, added when there is none: faces that
// show the node's material point there once the mesh has slots.
int PlainSlot(GeometryImpl& g) {
  for (size_t i = 0; i < g.materialSlots.size(); ++i) {
    if (g.materialSlots[i] == nullptr) return static_cast<int>(i);
  }
  g.materialSlots.push_back(nullptr);
  return static_cast<int>(g.materialSlots.size()) - 1;
}

bool NamesMaterial(const GeometryImpl& g, int id) {
  return id >= 0 && id < static_cast<int>(g.materialSlots.size()) &&
         g.materialSlots[static_cast<size_t>(id)] != nullptr;
}

}  // namespace

// Two vertices weld when every coordinate differs by at most tolerance (a
// cube, not a sphere); with tolerance 0 exactly equal positions weld. A
// vertex whose texture vertex a face maps its corner with welds only with one
// of the same texture vertex, so that no face loses its mapping. Each
// vertex, in index order, joins the lowest-indexed earlier vertex that was kept
// and lies within tolerance, so kept vertices never move and keep their
// texture vertices and normals. Faces are renumbered (texture vertex indices
// with them, since texture vertices live per vertex); a face left with a
// repeated vertex is removed, and the face selection follows the faces.
// Kept vertices and faces only move towards the front, so both are closed up
// in place.
void cmesh::WeldMesh(float tolerance) {
  if (!(tolerance >= 0.0f)) {
    ReportIndex("weld tolerance >= 0", __LINE__);
    tolerance = 0.0f;
  }
  GeometryImpl& g = *geo_;
  const int n = g.NumVerts();

  // target, then (once the kept vertices close ranks) each vertex's new index.
  std::vector<int> index(static_cast<size_t>(n));
  const std::vector<bool> mapped = MappedVertices(g);
  const auto sameMapping = [&](int a, int b) {
    const auto sa = static_cast<size_t>(a), sb = static_cast<size_t>(b);
    return (!mapped[sa] && !mapped[sb]) || Same(g.tverts[sa], g.tverts[sb]);
  };
  if (n <= kWeldByScanUpTo && tolerance == 0.0f) {
    WeldTargetsExact(g.verts, sameMapping, index);
  } else if (n <= kWeldByScanUpTo) {
    WeldTargetsByScan(g.verts, tolerance, sameMapping, index);
  } else {
    WeldTargetsByGrid(g.verts, tolerance, sameMapping, index);
  }
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    const auto si = static_cast<size_t>(i);
    if (index[si] != i) {
      // The target is earlier and already renumbered.
      index[si] = index[static_cast<size_t>(index[si])];
      continue;
    }
    const auto to = static_cast<size_t>(kept);
    g.verts[to] = g.verts[si];
    g.tverts[to] = g.tverts[si];
    g.normals[to] = g.normals[si];
    index[si] = kept++;
  }
  g.verts.resize(static_cast<size_t>(kept));
  g.tverts.resize(static_cast<size_t>(kept));
  g.normals.resize(static_cast<size_t>(kept));

  const bool hadSelection = g.selection.numBits > 0;
  const cbitarray oldSelection = hadSelection ? g.selection : cbitarray();
  std::vector<int> keptFaces;  // old face index of each kept face, for the selection
  int faces = 0;
  for (int fi = 0; fi < g.NumFaces(); ++fi) {
    cface f = g.faces[static_cast<size_t>(fi)];
    for (int k = 0; k < 3; ++k) {
      f.v[k] = index[static_cast<size_t>(f.v[k])];
      if (f.tv[k] >= 0 && f.tv[k] < n) f.tv[k] = index[static_cast<size_t>(f.tv[k])];
    }
    if (f.v[0] == f.v[1] || f.v[1] == f.v[2] || f.v[0] == f.v[2]) continue;
    g.faces[static_cast<size_t>(faces++)] = f;
    if (hadSelection) keptFaces.push_back(fi);
  }
  g.faces.resize(static_cast<size_t>(faces));
  if (hadSelection) {
    g.selection.SetSize(faces);
    for (int fi = 0; fi < faces; ++fi) {
      const int old = keptFaces[static_cast<size_t>(fi)];
      g.selection.Set(fi, old < oldSelection.numBits && oldSelection[old] != 0);
    }
  }
  Sync(*this, g);
}

// Each vertex normal is the normalised sum of the unit outward normals of the
// faces using it (unweighted); a vertex in no face, or whose face normals
// cancel, gets (0, 0, 0). The host's smoothing mode does not change this.
void cmesh::Smooth(int /*mode*/) {
  GeometryImpl& g = *geo_;
  // The sums are made in the normals' own storage.
  std::vector<cpoint3>& sums = g.normals;
  std::fill(sums.begin(), sums.end(), cpoint3());
  for (const cface& f : g.faces) {
    cpoint3 n;
    float d = 0.0f;
    PlaneEquation(g.verts[static_cast<size_t>(f.v[0])], g.verts[static_cast<size_t>(f.v[1])],
                  g.verts[static_cast<size_t>(f.v[2])], n, &d);
    for (int v : f.v) sums[static_cast<size_t>(v)] = sums[static_cast<size_t>(v)] - n;
  }
  for (cpoint3& s : sums) s.Normalize();
}

// Appends other's vertices (with texture vertices and normals) and faces, the
// faces' vertex and texture vertex indices shifted past this mesh's vertices.
// other's material slots join this mesh's, a material held by both sharing
// one slot, and its faces' material ids follow; a face of either that showed
// its node's material points at an empty slot. The mode is the host's and
// changes nothing here.
void cmesh::AddMesh(const cmesh* other, int /*mode*/) {
  if (other == nullptr) {
    ReportIndex("other mesh not null", __LINE__);
    return;
  }
  // A copy only for m.AddMesh(&m), whose source grows as it is read.
  std::unique_ptr<GeometryImpl> copy;
  if (other == this) copy = std::make_unique<GeometryImpl>(*geo_);
  const GeometryImpl& src = copy ? *copy : *other->geo_;
  GeometryImpl& g = *geo_;
  const int base = g.NumVerts();
  const int oldFaces = g.NumFaces();
  g.verts.insert(g.verts.end(), src.verts.begin(), src.verts.end());
  g.tverts.insert(g.tverts.end(), src.tverts.begin(), src.tverts.end());
  g.normals.insert(g.normals.end(), src.normals.begin(), src.normals.end());
  // Meshes without slots stay without, their faces' ids as they were.
  const bool slots = !g.materialSlots.empty() || !src.materialSlots.empty();
  std::vector<int> slotOf(src.materialSlots.size(), -1);
  if (slots) {
    const size_t oldSlots = g.materialSlots.size();
    for (size_t s = 0; s < src.materialSlots.size(); ++s) {
      cmaterial* m = src.materialSlots[s];
      if (m == nullptr) continue;
      const auto held = std::find(g.materialSlots.begin(), g.materialSlots.end(), m);
      slotOf[s] = static_cast<int>(held - g.materialSlots.begin());
      if (held == g.materialSlots.end()) g.materialSlots.push_back(m);
    }
    // Only an id past the old slots could come to name a new one: those
    // faces showed the node's material and go to an empty slot. Merging many
    // meshes of a few materials rarely adds a slot, so this is rarely run.
    if (oldSlots == 0 || g.materialSlots.size() > oldSlots) {
      for (int fi = 0; fi < oldFaces; ++fi) {
        cface& f = g.faces[static_cast<size_t>(fi)];
        if (f.material < 0 || static_cast<size_t>(f.material) >= oldSlots) {
          f.material = PlainSlot(g);
        }
      }
    }
  }
  // Grown once, then filled in place: a push per face was most of the cost of
  // merging a map's brushes.
  g.faces.resize(g.faces.size() + src.faces.size());
  cface* to = g.faces.data() + oldFaces;
  for (cface f : src.faces) {
    for (int k = 0; k < 3; ++k) {
      f.v[k] += base;
      if (f.tv[k] >= 0) f.tv[k] += base;
    }
    if (slots) {
      f.material =
          NamesMaterial(src, f.material) ? slotOf[static_cast<size_t>(f.material)] : PlainSlot(g);
    }
    *to++ = f;
  }
  if (g.selection.numBits > 0) {
    // The appended faces join unselected.
    cbitarray grown(g.NumFaces());
    for (int i = 0; i < oldFaces && i < g.selection.numBits; ++i) grown.Set(i, g.selection[i]);
    g.selection = grown;
  }
  g.parts += src.parts;
  Sync(*this, g);
}

int cmesh::Parts() const {
  return geo_->parts;
}

const cpoint3* cmesh::VertArray() const {
  return geo_->verts.data();
}
const cpoint3* cmesh::TVertArray() const {
  return geo_->tverts.data();
}
const cpoint3* cmesh::NormalArray() const {
  return geo_->normals.data();
}
const cface* cmesh::FaceArray() const {
  return geo_->faces.data();
}

int cmesh::NumMaterialSlots() const {
  return static_cast<int>(geo_->materialSlots.size());
}

cmaterial* cmesh::GetMaterialSlot(int id) const {
  return NamesMaterial(*geo_, id) ? geo_->materialSlots[static_cast<size_t>(id)] : nullptr;
}

void cmesh::SetMaterialSlot(int id, cmaterial* material) {
  // Ids are small numbers in the host; a negative one is a caller's error.
  if (id < 0) {
    ReportIndex("material id >= 0", __LINE__);
    return;
  }
  auto& slots = geo_->materialSlots;
  if (static_cast<size_t>(id) >= slots.size()) slots.resize(static_cast<size_t>(id) + 1, nullptr);
  slots[static_cast<size_t>(id)] = material;
}

// Keeps a copy of faces as given; the count returned covers only bits that
// name an existing face.
int cmesh::SelectFaceSet(const cbitarray& faces) {
  geo_->selection = faces;
  int n = 0;
  const int limit = std::min(faces.numBits, geo_->NumFaces());
  for (int i = 0; i < limit; ++i) n += faces[i];
  return n;
}

const cbitarray& cmesh::Selection() const {
  return geo_->selection;
}

cmesh* CreateNewMesh() {
  return new cmesh;
}

// ------------------------------------------------------------------- cskin

cskin::cskin() : numVerts(0), numFaces(0), geo_(new GeometryImpl) {}
cskin::~cskin() {
  delete geo_;
}
int cskin::GetNodeType() {
  return NodeTypeSkin;
}

cpoint3 cskin::GetVertPoint(int i) const {
  return geo_->Vert(i);
}
cface cskin::GetFace(int i) const {
  return geo_->Face(i);
}
void cskin::SetVert(int i, const cpoint3& p) {
  geo_->SetVert(i, p);
}

const cpoint3* cskin::VertArray() const {
  return geo_->verts.data();
}
const cface* cskin::FaceArray() const {
  return geo_->faces.data();
}

int cskin::AddVert(const cpoint3& p) {
  const int i = geo_->AddVert(p);
  Sync(*this, *geo_);
  return i;
}

int cskin::AddFace(const cface& f) {
  const int i = geo_->AddFace(f);
  Sync(*this, *geo_);
  return i;
}

namespace core {
cskin* CreateNewSkin() {
  return new cskin;
}
}  // namespace core
