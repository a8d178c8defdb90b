// Builders and printers for the plugin's tests.
#include "scene_builders.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "core_host.h"

namespace {

// Turns plain vertex and face lists into host objects, and makes the lists for a few basic shapes.
// A shape function returns a Solid by value, which can pass through Reversed, SplitVertices or
// WithoutFaces before AddMesh or AddSkin builds the object through Fill and puts it in the scene.
// Quad stores clockwise triangles directly, while shapes listed counter-clockwise are turned round
// by Reversed as their last step. The printers and text helpers at the end serve failure messages.
template <class Object>
void Fill(Object* o, const std::vector<cpoint3>& verts, const std::vector<Tri>& faces,
          const std::string& name) {
  for (const cpoint3& v : verts) o->AddVert(v);
  for (const Tri& t : faces) {
    // Value-initialized, so members of the face that are not set below start at zero.
    cface f{};
    f.v[0] = t[0];
    f.v[1] = t[1];
    f.v[2] = t[2];
    // Each corner's texture index repeats its vertex index, so the two lists run in parallel.
    f.tv[0] = t[0];
    f.tv[1] = t[1];
    f.tv[2] = t[2];
    o->AddFace(f);
  }
  o->SetNodeName(name.c_str());
}

// Appends the quad a, b, c, d, given counter-clockwise seen from outside, as
// two triangles in the host's clockwise winding.
void Quad(Solid& s, int a, int b, int c, int d) {
  // Both triangles share the diagonal a-c. The quad 0, 4, 6, 2 becomes (0, 6, 4) and (0, 2, 6).
  s.faces.push_back({a, c, b});
  s.faces.push_back({a, d, c});
}

}  // namespace

// Only builds the mesh; AddMesh is the one that also puts it in the scene.
cmesh* MakeMesh(const std::vector<cpoint3>& verts, const std::vector<Tri>& faces,
                const std::string& name) {
  cmesh* m = CreateNewMesh();
  Fill(m, verts, faces, name);
  return m;
}

cskin* MakeSkin(const std::vector<cpoint3>& verts, const std::vector<Tri>& faces,
                const std::string& name) {
  cskin* s = core::CreateNewSkin();
  Fill(s, verts, faces, name);
  return s;
}

Solid Box(cpoint3 lo, cpoint3 hi, bool inward) {
  Solid s;
  for (int i = 0; i < 8; ++i) {
    // Each bit of i picks hi or lo on one axis: i = 5 has bits 1 and 4 set, giving (hi.x, lo.y,
    // hi.z).
    s.verts.push_back(cpoint3((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z));
  }
  // Corner index = x + 2y + 4z; quads counter-clockwise seen from outside.
  Quad(s, 0, 4, 6, 2);  // -x
  Quad(s, 1, 3, 7, 5);  // +x
  Quad(s, 0, 1, 5, 4);  // -y
  Quad(s, 2, 6, 7, 3);  // +y
  Quad(s, 0, 2, 3, 1);  // -z
  Quad(s, 4, 5, 7, 6);  // +z
  // Quad has already wound the faces the host's way, so only the outward variant needs reversing.
  return inward ? s : Reversed(s);
}

Solid LBlock(float k) {
  // The L, counter-clockwise seen from +z: (0,0) (2,0) (2,1) (1,1) (1,2) (0,2).
  const float xy[6][2] = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
  Solid s;
  // Corners 0 to 5 form the bottom outline and 6 to 11 the top one, so adding 6 to an index moves
  // straight up. The height is scaled too: k = 64 gives a block of 128 x 128 x 64.
  for (int z = 0; z < 2; ++z) {
    for (const auto& p : xy) s.verts.push_back(cpoint3(p[0] * k, p[1] * k, float(z) * k));
  }
  for (int i = 0; i < 6; ++i) {
    // Wraps round to close the wall: i = 5 pairs with j = 0.
    int j = (i + 1) % 6;
    Quad(s, i, j, j + 6, i + 6);  // side walls
  }
  // Caps split into the two rectangles of the L: (0 1 2 3 . 5) and (5 3 4).
  Quad(s, 6, 7, 8, 9);    // top, lower bar
  // The two top quads meet along the line from (0, 0) to the inner corner (1, 1). Each is convex,
  // so no triangle reaches across the notch; the bottom is cut along the same line.
  Quad(s, 6, 9, 10, 11);  // top, upper bar
  Quad(s, 0, 3, 2, 1);    // bottom, lower bar
  Quad(s, 0, 5, 4, 3);    // bottom, upper bar
  return s;
}

Solid Tetrahedron() {
  Solid s;
  s.verts = {cpoint3(0, 0, 0), cpoint3(1, 0, 0), cpoint3(0, 1, 0), cpoint3(0, 0, 1)};
  // Counter-clockwise seen from outside, then reversed into the host's way.
  s.faces = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
  return Reversed(s);
}

Solid Icosphere(int levels, float r) {
  const double t = (1.0 + std::sqrt(5.0)) / 2.0;
  std::vector<std::array<double, 3>> p = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0},
                                          {0, -1, t}, {0, 1, t}, {0, -1, -t}, {0, 1, -t},
                                          {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  // The corners are brought to unit length first; the radius is applied only when the vertices are
  // written out.
  for (auto& q : p) {
    double len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
    for (double& c : q) c /= len;
  }
  // Counter-clockwise seen from outside.
  std::vector<Tri> f = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                        {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                        {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                        {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
  for (int level = 0; level < levels; ++level) {
    // Remembers the midpoint of each edge within one level. Two triangles meet at an edge and must
    // get the same new vertex, or the sphere would come apart into unconnected faces. One level
    // adds 30 midpoints to the 12 corners, giving 42 vertices and 80 faces.
    std::map<std::pair<int, int>, int> middle;
    auto mid = [&](int a, int b) {
      // The neighbouring triangle walks the edge the other way, so the pair is ordered before the
      // lookup: (5, 11) and (11, 5) find one entry.
      auto key = std::minmax(a, b);
      auto it = middle.find(key);
      if (it != middle.end()) return it->second;
      std::array<double, 3> m;
      double len = 0;
      for (int k = 0; k < 3; ++k) {
        m[size_t(k)] = (p[size_t(a)][size_t(k)] + p[size_t(b)][size_t(k)]) / 2;
        len += m[size_t(k)] * m[size_t(k)];
      }
      // len holds the squared length here. Dividing by its root pushes the midpoint out from the
      // flat edge onto the unit sphere.
      for (double& c : m) c /= std::sqrt(len);
      p.push_back(m);
      return middle[key] = int(p.size()) - 1;
    };
    std::vector<Tri> next;
    for (const Tri& tri : f) {
      int ab = mid(tri[0], tri[1]), bc = mid(tri[1], tri[2]), ca = mid(tri[2], tri[0]);
      // Three corner triangles and the middle one, each listed in the same turning direction as
      // the parent, so one Reversed at the end suits the whole sphere.
      next.push_back({tri[0], ab, ca});
      next.push_back({tri[1], bc, ab});
      next.push_back({tri[2], ca, bc});
      next.push_back({ab, bc, ca});
    }
    f = next;
  }
  Solid s;
  for (const auto& q : p) {
    // Subdivision stays in double; rounding to float happens once, here.
    s.verts.push_back(cpoint3(float(q[0] * r), float(q[1] * r), float(q[2] * r)));
  }
  s.faces = f;
  return Reversed(s);
}

Solid Reversed(Solid s) {
  // Swapping the last two corners reverses the winding and keeps the first corner in place.
  for (Tri& t : s.faces) std::swap(t[1], t[2]);
  return s;
}

Solid Cap(bool closed) {
  const int n = 8;
  const double pi = std::acos(-1.0);
  Solid s;
  for (int ring = 0; ring < 2; ++ring) {
    const float radius = ring == 0 ? 1.0f : 0.8f, z = ring == 0 ? 0.0f : 0.6f;
    for (int i = 0; i < n; ++i) {
      double a = 2 * pi * i / n;
      s.verts.push_back(cpoint3(radius * float(std::cos(a)), radius * float(std::sin(a)), z));
    }
  }
  // The rim holds vertices 0 to 7, the second ring 8 to 15, so the top is 16.
  const int top = int(s.verts.size());
  s.verts.push_back(cpoint3(0, 0, 1));
  for (int i = 0; i < n; ++i) {
    int j = (i + 1) % n;
    Quad(s, i, j, n + j, n + i);
    s.faces.push_back({n + i, top, n + j});  // counter-clockwise: n + i, n + j, top
  }
  // The base, seen from below.
  for (int k = 1; closed && k + 1 < n; ++k) s.faces.push_back({0, k, k + 1});
  return s;
}

// Corners keep their positions but no index is shared: a box of 12 triangles and 8 vertices comes
// out with 36 vertices.
Solid SplitVertices(Solid s) {
  Solid out;
  for (const Tri& t : s.faces) {
    int first = int(out.verts.size());
    for (int v : t) out.verts.push_back(s.verts[size_t(v)]);
    out.faces.push_back({first, first + 1, first + 2});
  }
  return out;
}

Solid WithoutFaces(Solid s, std::vector<int> faces) {
  // Highest index first, so an erase does not shift the faces still to be removed. Indices must be
  // in range and listed once: a repeated 5 would also take the face that was number 6. Vertices
  // stay, even when no face uses them any more.
  std::sort(faces.rbegin(), faces.rend());
  for (int f : faces) s.faces.erase(s.faces.begin() + f);
  return s;
}

cmesh* AddMesh(const Solid& s, const std::string& name) {
  cmesh* m = MakeMesh(s.verts, s.faces, name);
  Interface::AddToScene(m, 0);
  return m;
}

cskin* AddSkin(const Solid& s, const std::string& name) {
  cskin* k = MakeSkin(s.verts, s.faces, name);
  Interface::AddToScene(k, 0);
  return k;
}

// GoogleTest finds this overload through its argument and uses it to show points in failed
// comparisons.
void PrintTo(const cpoint3& p, std::ostream* os) {
  *os << p;
}

std::ostream& operator<<(std::ostream& os, const cpoint3& p) {
  return os << "(" << p.x << ", " << p.y << ", " << p.z << ")";
}

// Exact, without tolerance: 0 equals -0, and a point with a NaN coordinate does not equal even
// itself.
bool operator==(const cpoint3& a, const cpoint3& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

std::string ReadFileBytes(const std::string& path) {
  // Binary mode keeps line endings as stored, so CR LF and LF count as different in comparisons.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string FirstDifference(const std::string& expected, const std::string& actual) {
  if (expected == actual) return "";
  std::istringstream e(expected), a(actual);
  std::string le, la;
  for (int line = 1;; ++line) {
    bool he = static_cast<bool>(std::getline(e, le));
    bool ha = static_cast<bool>(std::getline(a, la));
    // getline drops the line break, so "a" and "a\n" yield the same lines and end together
    // although the strings differ.
    if (!he && !ha) return "texts differ only in their last bytes";
    // Comparing the lines is not enough: a getline at the end of the text leaves the old line in
    // place. For "a" against "a\na", both strings hold "a" in round two, and only he != ha shows
    // that one text has ended.
    if (le != la || he != ha) {
      std::ostringstream out;
      out << "first difference at line " << line << "\n  expected: " << (he ? le : "<end of text>")
          << "\n  actual:   " << (ha ? la : "<end of text>");
      return out.str();
    }
  }
}
