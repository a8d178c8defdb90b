// Whether an object's faces close: corners are matched by position through a
// hash of grid cells, then every edge, known by the matched points at its
// ends, is counted in a second hash. Both are linear in the faces, so the
// check costs little beside the convexity test on meshes of any size.
#include "closed.h"

#include <cmath>
#include <cstdint>

namespace {

// The grid that finds corners near one another: cells wider than the
// tolerance, so that the corners within it of a point lie in the point's own
// cell or, near a side, in the next one; a search looks at one to eight cells.
constexpr double CellSize = 8 * CornerTolerance;
// Cell numbers are clamped far beyond any model's size, so that they fit the
// integers that hash them; a clamped cell holds more corners, but the match
// still compares positions.
constexpr double CellLimit = 1e15;

constexpr int Empty = -1;
constexpr std::uint64_t NoEdge = ~std::uint64_t{0};

long long CellOf(double v) {
  double c = std::floor(v / CellSize);
  if (c > CellLimit) c = CellLimit;
  if (c < -CellLimit) c = -CellLimit;
  return static_cast<long long>(c);
}

std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9u;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebu;
  return h ^ (h >> 31);
}

std::uint64_t CellHash(long long x, long long y, long long z) {
  std::uint64_t h = Mix(static_cast<std::uint64_t>(x));
  h = Mix(h ^ static_cast<std::uint64_t>(y));
  return Mix(h ^ static_cast<std::uint64_t>(z));
}

bool IsFinite(const cpoint3& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

bool Near(const cpoint3& p, const cpoint3& q) {
  return std::fabs(static_cast<double>(p.x) - q.x) <= CornerTolerance &&
         std::fabs(static_cast<double>(p.y) - q.y) <= CornerTolerance &&
         std::fabs(static_cast<double>(p.z) - q.z) <= CornerTolerance;
}

// A power of two at least twice n, so that open addressing stays short.
int TableSize(int n) {
  int size = 16;
  while (size < 2 * n) size *= 2;
  return size;
}

// The working storage of one check, from the host's array allocator.
struct Work {
  int corners;
  int* point;       // per corner: the corner that stands for its position
  int pointSlots;   // power of two
  int* pointTable;  // representative corners by cell, Empty where free
  int edgeSlots;    // power of two
  std::uint64_t* edgeKey;
  unsigned char* edgeCount;  // faces sharing the edge, held at 3 and above
};

void FreeWork(Work* w) {
  array_delete(w->point);
  array_delete(w->pointTable);
  array_delete(w->edgeKey);
  array_delete(w->edgeCount);
}

bool AllocateWork(Work* w, int faceCount) {
  size_t corners = static_cast<size_t>(faceCount) * 3;
  w->corners = faceCount * 3;
  w->pointSlots = TableSize(w->corners);
  w->edgeSlots = w->pointSlots;
  w->point = static_cast<int*>(array_new(sizeof(int) * corners));
  w->pointTable = static_cast<int*>(array_new(sizeof(int) * static_cast<size_t>(w->pointSlots)));
  w->edgeKey = static_cast<std::uint64_t*>(
      array_new(sizeof(std::uint64_t) * static_cast<size_t>(w->edgeSlots)));
  w->edgeCount = static_cast<unsigned char*>(array_new(static_cast<size_t>(w->edgeSlots)));
  bool ok = w->point != nullptr && w->pointTable != nullptr && w->edgeKey != nullptr &&
            w->edgeCount != nullptr;
  array_assert(ok);
  if (!ok) return false;
  for (int s = 0; s < w->pointSlots; ++s) w->pointTable[s] = Empty;
  for (int s = 0; s < w->edgeSlots; ++s) {
    w->edgeKey[s] = NoEdge;
    w->edgeCount[s] = 0;
  }
  return true;
}

// The first earlier corner within the tolerance of corner c, or c itself,
// which then stands for its position from now on.
int MatchCorner(Work* w, const cpoint3* corners, int c) {
  const cpoint3& p = corners[c];
  if (!IsFinite(p)) return c;
  const unsigned mask = static_cast<unsigned>(w->pointSlots - 1);
  const long long x0 = CellOf(p.x - CornerTolerance), x1 = CellOf(p.x + CornerTolerance);
  const long long y0 = CellOf(p.y - CornerTolerance), y1 = CellOf(p.y + CornerTolerance);
  const long long z0 = CellOf(p.z - CornerTolerance), z1 = CellOf(p.z + CornerTolerance);
  for (long long x = x0; x <= x1; ++x) {
    for (long long y = y0; y <= y1; ++y) {
      for (long long z = z0; z <= z1; ++z) {
        for (unsigned s = static_cast<unsigned>(CellHash(x, y, z)) & mask;
             w->pointTable[s] != Empty; s = (s + 1) & mask) {
          if (Near(corners[w->pointTable[s]], p)) return w->pointTable[s];
        }
      }
    }
  }
  unsigned s = static_cast<unsigned>(CellHash(CellOf(p.x), CellOf(p.y), CellOf(p.z))) & mask;
  while (w->pointTable[s] != Empty) s = (s + 1) & mask;
  w->pointTable[s] = c;
  return c;
}

std::uint64_t EdgeKey(int a, int b) {
  if (a > b) {
    int t = a;
    a = b;
    b = t;
  }
  return static_cast<std::uint64_t>(a) << 32 | static_cast<std::uint64_t>(b);
}

// The slot of the edge, taken for it when it is new.
int EdgeSlot(Work* w, std::uint64_t key) {
  const unsigned mask = static_cast<unsigned>(w->edgeSlots - 1);
  unsigned s = static_cast<unsigned>(Mix(key)) & mask;
  while (w->edgeKey[s] != NoEdge && w->edgeKey[s] != key) s = (s + 1) & mask;
  w->edgeKey[s] = key;
  return static_cast<int>(s);
}

// A face with two corners matched to one point has no area.
bool HasArea(const Work& w, int f) {
  int a = w.point[3 * f], b = w.point[3 * f + 1], c = w.point[3 * f + 2];
  return a != b && b != c && c != a;
}

template <class Object>
bool ObjectIsClosed(Object* object, cbitarray* open) {
  const int faces = object->numFaces;
  if (faces <= 0) return true;
  cpoint3* corners =
      static_cast<cpoint3*>(array_new(sizeof(cpoint3) * static_cast<size_t>(faces) * 3));
  array_assert(corners != nullptr);
  if (corners == nullptr) return false;
  for (int f = 0; f < faces; ++f) {
    cpoint3 v[3];
    FaceCorners(object, f, v);
    for (int m = 0; m < 3; ++m) corners[3 * f + m] = v[m];
  }
  bool closed = IsClosed(corners, faces, open);
  array_delete(corners);
  return closed;
}

}  // namespace

bool IsClosed(const cpoint3* corners, int faceCount, cbitarray* open) {
  if (faceCount <= 0) return true;
  Work w = {};
  if (!AllocateWork(&w, faceCount)) {
    FreeWork(&w);
    for (int f = 0; open != nullptr && f < faceCount; ++f) open->Set(f);
    return false;
  }
  for (int c = 0; c < w.corners; ++c) w.point[c] = MatchCorner(&w, corners, c);

  for (int f = 0; f < faceCount; ++f) {
    if (!HasArea(w, f)) continue;
    for (int m = 0; m < 3; ++m) {
      int s = EdgeSlot(&w, EdgeKey(w.point[3 * f + m], w.point[3 * f + (m + 1) % 3]));
      if (w.edgeCount[s] < 3) ++w.edgeCount[s];
    }
  }

  bool closed = true;
  for (int s = 0; s < w.edgeSlots && closed; ++s) {
    closed = w.edgeKey[s] == NoEdge || w.edgeCount[s] == 2;
  }
  if (!closed && open != nullptr) {
    for (int f = 0; f < faceCount; ++f) {
      if (!HasArea(w, f)) continue;
      for (int m = 0; m < 3; ++m) {
        int s = EdgeSlot(&w, EdgeKey(w.point[3 * f + m], w.point[3 * f + (m + 1) % 3]));
        if (w.edgeCount[s] != 2) open->Set(f);
      }
    }
  }
  FreeWork(&w);
  return closed;
}

bool IsClosed(cmesh* mesh, cbitarray* open) {
  return ObjectIsClosed(mesh, open);
}
bool IsClosed(cskin* skin, cbitarray* open) {
  return ObjectIsClosed(skin, open);
}
