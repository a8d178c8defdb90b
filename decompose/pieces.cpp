// Pieces as callers get them: a solid's planes and faces turned into a
// Piece, a caller's piece cut down to fewer planes (CutDown), and whether a
// point lies inside a piece (Contains).
#include <algorithm>
#include <cassert>
#include <vector>

#include "decompose_internal.h"

namespace tarnwick::decompose::detail {

namespace {

// Carries solids between the internal form, whose halves refer to planes by index into a Part, and
// Piece, which holds its own planes. CutDown rebuilds a Part and a solid from a Piece, passes them
// to CutToSize and turns each finished solid back with ToPiece. Contains needs only the Piece's
// planes.
Point Out(V v) {
  return {v.x, v.y, v.z};
}

}  // namespace

Piece ToPiece(const Part& part, const Solid& solid) {
  Piece piece;
  piece.volume = solid.volume;
  for (size_t i = 0; i < solid.halves.size(); ++i) {
    const Half h = solid.halves[i];
    const Plane& p = part.planes[static_cast<size_t>(h.plane)];
    PiecePlane out;
    // A flipped half keeps the plane's other side, so normal and offset both change sign, and
    // swapping the last two points reverses the winding to match. Normal (0, 0, 1) with offset 3
    // becomes (0, 0, -1) with offset -3.
    out.normal = Out(h.flip ? p.n * -1 : p.n);
    out.offset = h.flip ? -p.d : p.d;
    out.points = {Out(p.points[0]), Out(p.points[h.flip ? 2 : 1]), Out(p.points[h.flip ? 1 : 2])};
    piece.planes.push_back(out);
    PieceFace face;
    face.plane = static_cast<int>(i);
    for (V q : solid.faces[i]) face.corners.push_back(Out(q));
    piece.faces.push_back(std::move(face));
  }
  return piece;
}

}  // namespace tarnwick::decompose::detail

namespace tarnwick::decompose {

using namespace detail;

std::vector<Piece> CutDown(const Piece& piece, int mostPlanes) {
  assert(mostPlanes >= kFewestMostPlanes && mostPlanes <= kMaxPiecePlanes);
  Part part;
  part.mostPlanes = mostPlanes;
  V lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
  for (const PieceFace& face : piece.faces) {
    for (const Point& p : face.corners) {
      const V q{p.x, p.y, p.z};
      lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
      hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
      if (std::none_of(part.verts.begin(), part.verts.end(),
                       [&](V o) { return Length(o - q) <= kTol; })) {
        part.verts.push_back(q);
      }
    }
  }
  // The starting box must stand clear of the piece, so that the piece's own planes bound the solid
  // and not the box. A diagonal of 10 gives a margin of 2 on each side.
  const V pad = V{1, 1, 1} * (Length(hi - lo) * 0.1 + 1);
  part.lo = lo - pad;
  part.hi = hi + pad;
  std::vector<Half> halves;
  for (const PiecePlane& p : piece.planes) {
    const auto in = [](Point q) { return V{q.x, q.y, q.z}; };
    halves.push_back({static_cast<int>(part.planes.size()), false});
    part.planes.push_back(
        {in(p.normal), p.offset, {in(p.points[0]), in(p.points[1]), in(p.points[2])}});
  }
  // Halving never needs more pieces than the planes it starts from.
  size_t cornerTests = 0;
  // ClipSolid counts through this pointer, so it must be set before BuildSolid runs, and the
  // counter must outlive the cutting.
  part.cornerTests = &cornerTests;
  std::vector<Solid> done;
  if (!CutToSize(part, {BuildSolid(part, halves)}, 4 * piece.planes.size(), 0, 0, done).empty()) {
    return {};
  }
  std::vector<Piece> pieces;
  for (const Solid& s : done) pieces.push_back(ToPiece(part, s));
  return pieces;
}

bool Contains(const Piece& piece, Point p, double tolerance) {
  for (const PiecePlane& plane : piece.planes) {
    const double d =
        plane.normal.x * p.x + plane.normal.y * p.y + plane.normal.z * p.z - plane.offset;
    // One plane with the point further out than the tolerance settles it; at offset 2, a point
    // 2.05 along the unit normal passes with tolerance 0.1 but not with 0.01.
    if (d > tolerance) return false;
  }
  return true;
}

}  // namespace tarnwick::decompose
