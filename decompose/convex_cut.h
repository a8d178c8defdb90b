// Cutting a closed convex mesh of many faces (a sphere, a column of many
// sides) into convex pieces of few planes. Decompose cuts through a piece's
// corners and would peel a round mesh a sliver at a time; here a piece is
// halved by a plane along an axis on the editor's grid, or has a slab of a
// brush's planes cut off it, so the work grows with the mesh's corners times
// the depth of the halving.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "decompose.h"

namespace tarnwick::decompose {

// Past this many triangles a mesh is not cut: the pieces would be more
// brushes than a level wants from one mesh, and the cut would take more than
// about a second.
constexpr size_t kMostConvexCutTriangles = 100'000;

struct ConvexCut {
  // Empty when the mesh could not be cut; then `reason` says why.
  std::vector<Piece> pieces;
  std::string reason;
};

// `positions` holds x, y, z of each vertex, `triangles` three vertex indices
// per triangle, wound alike either way (the sign of the enclosed volume tells
// which side is out). The mesh must be closed, in one part and convex; one
// that is not gets a reason and no pieces, as does one whose cutting would
// take more than a piece for every two triangles.
//
// Each piece has from kMinPiecePlanes to `mostPlanes` planes (which must be
// from kFewestMostPlanes to kMaxPiecePlanes): the mesh's own face planes,
// each through three of its vertices, and cuts. A cut is x, y or z = c, c on
// the whole grid, else on the eighth grid, else (in a piece of well under a
// unit) where it falls. Three kinds of piece are cut otherwise: where
// more planes meet at one vertex than halving could take apart (a cone's
// tip, a sphere's pole), through that vertex and the mesh's vertices along
// its edges; a long piece whose planes all run along it (a column turned
// off the axes), along its length through three of its corners; a
// tetrahedron, which is no brush, through the middles of four of its edges
// where no axis leaves two of its corners on each side. Each face is the
// convex polygon of its plane's part of the piece, counter-clockwise seen
// from outside, of the piece's true corners only; neighbouring faces share
// their corners exactly. The pieces fill the mesh without overlap.
ConvexCut CutConvex(std::span<const float> positions, std::span<const int> triangles,
                    int mostPlanes = kMaxPiecePlanes);

}  // namespace tarnwick::decompose
