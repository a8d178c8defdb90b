// The checks that come before the first cut: indices and size, the welded
// mesh closed (T-junctions mended first), wound alike, enclosing a volume,
// turned outward, split into its connected parts and none of them a hollow.
// Examine stops here; Decompose goes on to cut the parts.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "decompose_internal.h"

namespace tarnwick::decompose::detail {

namespace {

// Grouping faces into planes grows with the square of the triangles: past
// this many (about a second) a mesh keeps its prisms unexamined. The
// buildings and props that the cut is for have far fewer.
constexpr size_t kMostTriangles = 10000;

std::uint64_t EdgeKey(int a, int b) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) |
         static_cast<std::uint32_t>(b);
}

// "" when every edge joins exactly two triangles that run along it in
// opposite directions, as they do on a closed surface wound one way.
std::string WhyNotClosed(const Mesh& mesh) {
  std::unordered_map<std::uint64_t, int> directed;
  for (const auto& t : mesh.tris) {
    for (int k = 0; k < 3; ++k)
      ++directed[EdgeKey(t[static_cast<size_t>(k)], t[static_cast<size_t>((k + 1) % 3)])];
  }
  size_t open = 0, crowded = 0, unlike = 0;
  for (const auto& [edge, count] : directed) {
    const int a = static_cast<int>(edge >> 32), b = static_cast<int>(edge & 0xffffffffu);
    const auto back = directed.find(EdgeKey(b, a));
    const int reverse = back == directed.end() ? 0 : back->second;
    if (count + reverse > 2) {
      ++crowded;
    } else if (count == 2) {
      ++unlike;
    } else if (reverse == 0) {
      ++open;
    }
  }
  if (open > 0)
    return "it is not closed: " + Counted(open, "edge borders", "edges border") +
           " one triangle only";
  if (crowded > 0)
    return "it is not a plain surface: " + Counted(crowded, "edge is", "edges are") +
           " shared by more than two triangles";
  if (unlike > 0) return "its triangles are not wound alike";
  return "";
}

// A vertex that lies on another triangle's edge (a T-junction, where a
// modeller left a long edge against two short ones) splits that triangle,
// until every edge meets edges end to end. Only edges without a partner and
// the vertices at their ends can take part, and a mesh with more of them
// than this is too torn to mend.
constexpr size_t kMostOpenEdges = 4096;

void SplitAtTJunctions(Mesh& mesh) {
  // A triangle has three edges: three rounds mend every one of them.
  for (int round = 0; round < 3; ++round) {
    std::unordered_map<std::uint64_t, int> owner;
    for (size_t t = 0; t < mesh.tris.size(); ++t) {
      for (size_t k = 0; k < 3; ++k) {
        owner[EdgeKey(mesh.tris[t][k], mesh.tris[t][(k + 1) % 3])] = static_cast<int>(t);
      }
    }
    std::vector<std::pair<int, int>> open;
    std::vector<int> ends;
    for (const auto& [edge, t] : owner) {
      const int a = static_cast<int>(edge >> 32), b = static_cast<int>(edge & 0xffffffffu);
      if (owner.count(EdgeKey(b, a)) != 0) continue;
      open.push_back({a, b});
      ends.push_back(a);
      ends.push_back(b);
    }
    if (open.empty() || open.size() > kMostOpenEdges) return;
    std::sort(ends.begin(), ends.end());
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());

    std::vector<bool> replaced(mesh.tris.size(), false);
    std::vector<std::array<int, 3>> added;
    for (const auto& [a, b] : open) {
      const int t = owner[EdgeKey(a, b)];
      if (replaced[static_cast<size_t>(t)]) continue;  // next round
      const V pa = mesh.verts[static_cast<size_t>(a)], pb = mesh.verts[static_cast<size_t>(b)];
      const V edge = pb - pa;
      std::vector<std::pair<double, int>> on;
      for (int v : ends) {
        const V q = mesh.verts[static_cast<size_t>(v)];
        const double along = Dot(q - pa, edge) / Dot(edge, edge);
        if (v == a || v == b || along <= 0 || along >= 1) continue;
        if (Length(pa + edge * along - q) <= kTol) on.push_back({along, v});
      }
      if (on.empty()) continue;
      std::sort(on.begin(), on.end());
      const auto& tri = mesh.tris[static_cast<size_t>(t)];
      int c = tri[0];
      for (int corner : tri) {
        if (corner != a && corner != b) c = corner;
      }
      int from = a;
      for (const auto& [along, v] : on) {
        added.push_back({from, v, c});
        from = v;
      }
      added.push_back({from, b, c});
      replaced[static_cast<size_t>(t)] = true;
    }
    if (added.empty()) return;
    std::vector<std::array<int, 3>> kept;
    for (size_t t = 0; t < mesh.tris.size(); ++t) {
      if (!replaced[t]) kept.push_back(mesh.tris[t]);
    }
    kept.insert(kept.end(), added.begin(), added.end());
    mesh.tris = std::move(kept);
  }
}

std::vector<std::vector<int>> ConnectedParts(const Mesh& mesh) {
  std::vector<int> parent(mesh.tris.size());
  for (size_t i = 0; i < parent.size(); ++i) parent[i] = static_cast<int>(i);
  auto find = [&](int i) {
    while (parent[static_cast<size_t>(i)] != i) {
      parent[static_cast<size_t>(i)] = parent[static_cast<size_t>(parent[static_cast<size_t>(i)])];
      i = parent[static_cast<size_t>(i)];
    }
    return i;
  };
  std::unordered_map<std::uint64_t, int> owner;
  for (size_t t = 0; t < mesh.tris.size(); ++t) {
    for (int k = 0; k < 3; ++k) {
      int a = mesh.tris[t][static_cast<size_t>(k)],
          b = mesh.tris[t][static_cast<size_t>((k + 1) % 3)];
      const auto [it, fresh] =
          owner.emplace(EdgeKey(std::min(a, b), std::max(a, b)), static_cast<int>(t));
      if (!fresh) parent[static_cast<size_t>(find(static_cast<int>(t)))] = find(it->second);
    }
  }
  std::map<int, std::vector<int>> groups;
  for (size_t t = 0; t < mesh.tris.size(); ++t)
    groups[find(static_cast<int>(t))].push_back(static_cast<int>(t));
  std::vector<std::vector<int>> parts;
  for (auto& [root, tris] : groups) parts.push_back(std::move(tris));
  return parts;
}

}  // namespace

double SignedVolume(const Mesh& mesh, const std::vector<int>& tris) {
  double volume = 0;
  for (int t : tris) {
    const auto& f = mesh.tris[static_cast<size_t>(t)];
    volume +=
        Dot(mesh.verts[static_cast<size_t>(f[0])],
            Cross(mesh.verts[static_cast<size_t>(f[1])], mesh.verts[static_cast<size_t>(f[2])])) /
        6;
  }
  return volume;
}

// The checks that come before any cut; false, with out.reason set, when the
// mesh cannot be cut.
bool Prepare(std::span<const float> positions, std::span<const int> triangles, Decomposition& out,
             Prepared& ready) {
  for (int index : triangles) {
    if (index < 0 || static_cast<size_t>(index) >= positions.size() / 3) {
      out.reason = "a triangle names vertex " + std::to_string(index) + ", which it does not have";
      return false;
    }
  }
  if (triangles.size() / 3 > kMostTriangles) {
    out.reason = "it has " + Counted(triangles.size() / 3, "triangle", "triangles") +
                 ", more than the " + std::to_string(kMostTriangles) + " that are cut";
    return false;
  }
  Mesh& mesh = ready.mesh;
  mesh = Weld(positions, triangles, kTol);
  if (mesh.tris.empty()) {
    out.reason = "it has no triangles with three distinct corners";
    return false;
  }
  if (!WhyNotClosed(mesh).empty()) SplitAtTJunctions(mesh);
  out.reason = WhyNotClosed(mesh);
  if (!out.reason.empty()) return false;
  out.closed = true;

  std::vector<int> all(mesh.tris.size());
  for (size_t t = 0; t < all.size(); ++t) all[t] = static_cast<int>(t);
  const double volume = SignedVolume(mesh, all);
  if (std::fabs(volume) <= kTol * kTol * kTol) {
    out.reason = "it encloses no volume";
    return false;
  }
  if (volume < 0) {
    for (auto& t : mesh.tris) std::swap(t[1], t[2]);
  }
  ready.parts = ConnectedParts(mesh);
  out.parts = static_cast<int>(ready.parts.size());
  for (const auto& part : ready.parts) {
    if (SignedVolume(mesh, part) <= 0) {
      out.reason = "it has a hollow inside: one of its surfaces lies within another";
      return false;
    }
  }
  return true;
}

}  // namespace tarnwick::decompose::detail

namespace tarnwick::decompose {

using namespace detail;

Decomposition Examine(std::span<const float> positions, std::span<const int> triangles) {
  Decomposition out;
  Prepared ready;
  Prepare(positions, triangles, out, ready);
  return out;
}

}  // namespace tarnwick::decompose
