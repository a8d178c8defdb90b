// What the stages of the convex decomposition share and no caller sees: the
// half spaces and convex solids they cut (solids.cpp), the welded mesh and
// its volume (examine.cpp), the partition by face planes (partition.cpp),
// the merging of neighbours (merge.cpp), the cutting of pieces to a brush's
// size (cut_to_size.cpp) and the making of pieces (pieces.cpp). decompose.h
// is the interface; this header is for this folder's own files, and each
// function is described where it is defined.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "decompose.h"
#include "vector3.h"
#include "weld_mesh.h"

namespace tarnwick::decompose::detail {

constexpr double kTol = kCoplanarTolerance;

// One side of a plane: inside means behind the normal, or in front of it
// when flipped.
struct Half {
  int plane = 0;
  bool flip = false;
  bool operator==(const Half&) const = default;
};

inline double Distance(const Plane& p, V q) {
  return Dot(p.n, q) - p.d;
}
inline double Outside(const std::vector<Plane>& planes, Half h, V q) {
  const double d = Distance(planes[static_cast<size_t>(h.plane)], q);
  return h.flip ? -d : d;
}

// Keeps the part of a convex polygon where `side(p) <= 0`, cutting at 0.
template <typename Side>
std::vector<V> ClipPolygon(const std::vector<V>& pts, Side side, double onBand) {
  std::vector<V> out;
  const size_t count = pts.size();
  for (size_t i = 0; i < count; ++i) {
    const V a = pts[i];
    const V b = pts[(i + 1) % count];
    const double da = side(a);
    const double db = side(b);
    if (da <= onBand) out.push_back(a);
    if ((da < -onBand && db > onBand) || (da > onBand && db < -onBand)) {
      out.push_back(a + (b - a) * (da / (da - db)));
    }
  }
  return out;
}

// The convex polyhedron of a set of half spaces, one face per half space that
// bounds it; half spaces that touch it only in an edge or a corner have none.
struct Solid {
  std::vector<Half> halves;
  std::vector<std::vector<V>> faces;  // counter-clockwise seen from outside
  std::vector<V> corners;
  double volume = 0;
};

struct Part {
  int mostPlanes = kMaxPiecePlanes;  // of any one piece
  std::vector<Plane> planes;
  V lo, hi;              // a box around the part, with room to spare
  std::vector<V> verts;  // the part's own vertices
  // The whole mesh's corner tests so far, held against kCutBudget.
  size_t* cornerTests = nullptr;
};

// Faces of the box a solid starts as before its half spaces cut it; a solid
// that keeps one is not bounded by its half spaces.
constexpr int kBoxFace = -1;

struct Face {
  Half half;
  std::vector<V> pts;
};

// ---- Solids of half spaces (solids.cpp) -------------------------------------

double PolygonArea(const std::vector<V>& pts);
std::vector<Face> BoxFaces(V lo, V hi);
void ClipSolid(std::vector<Face>& faces, const Part& part, Half h, double band);
double Band(const Part& part);
Solid SolidOf(std::vector<Face> faces);
Solid BuildSolid(const Part& part, const std::vector<Half>& halves);
Solid ClippedSolid(const Part& part, const Solid& solid, Half h);

// ---- The mesh and the checks before the first cut (examine.cpp) -------------

using Mesh = WeldedMesh;

inline std::string Counted(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

double SignedVolume(const Mesh& mesh, const std::vector<int>& tris);

// A mesh ready to be cut: welded, closed, wound outward, split into its
// connected parts.
struct Prepared {
  Mesh mesh;
  std::vector<std::vector<int>> parts;
};

bool Prepare(std::span<const float> positions, std::span<const int> triangles, Decomposition& out,
             Prepared& ready);

// ---- The partition by face planes (partition.cpp) ---------------------------

struct Fragment {
  int plane = 0;
  std::vector<V> pts;
  double area = 0;
};

// A cell of the partition: its polyhedron, cut down split by split, and the
// fragments of the part's faces inside it.
struct Cell {
  std::vector<Face> solid;
  std::vector<Fragment> fragments;
};

enum class SideOf { kBelow, kAbove, kOn, kBoth };

SideOf Classify(const Plane& p, const std::vector<V>& pts);
void AddFragment(std::vector<Fragment>& into, int plane, std::vector<V> pts);
std::optional<std::vector<Solid>> InsideCells(const Part& part, Cell root, size_t most);

// ---- Merging neighbours (merge.cpp) -----------------------------------------

bool InsideAll(const Part& part, const std::vector<Half>& halves, Half except,
               const std::vector<V>& pts);
void MergeNeighbours(const Part& part, std::vector<Solid>& solids);

// ---- Cutting pieces to a brush's size (cut_to_size.cpp) ---------------------

std::string Organic(size_t pieces, size_t triangles, const char* more = "");
std::string OverBudget(size_t triangles);
std::string CutToSize(Part& part, std::vector<Solid> solids, size_t organic, size_t taken,
                      size_t triangles, std::vector<Solid>& done);

// ---- Pieces (pieces.cpp) ----------------------------------------------------

Piece ToPiece(const Part& part, const Solid& solid);

}  // namespace tarnwick::decompose::detail
