// cmesh and cskin: vertex and face storage with the host's range checks, face
// selection, welding, smoothing and appending meshes.
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core_quiet.h"

#include "core_host.h"

namespace {

// Builds small meshes by hand, runs one operation on them and reads back vertices, faces, texture
// vertices, normals, selection and material slots. Where input is refused, the number of reports
// is checked as well as the unchanged data. SplitCube is the common starting mesh for selecting,
// welding and smoothing. Welding is tested most closely: fixed cases pin down single rules, then
// random meshes are compared with LiteralWeldTargets, a slow but plain version of the same rule.
// Many checks name vertices and faces by position, so the order in which a test adds them matters.
class CoreMesh : public CoreQuiet {};

// Builds a face with its other fields zero. The texture indices are -1, meaning none; a 0 would
// name texture vertex 0 and be shifted when meshes are appended.
cface Face(int a, int b, int c) {
  cface f{};
  f.v[0] = a;
  f.v[1] = b;
  f.v[2] = c;
  f.tv[0] = f.tv[1] = f.tv[2] = -1;
  return f;
}

// Compares exactly, without a tolerance. 0 and -0 count as the same, and a point holding NaN
// matches nothing, not even itself.
bool Same(const cpoint3& a, const cpoint3& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The unit cube as the host stores a freshly made box before welding: every
// square side has its own four corners (24 vertices, 12 faces), each face
// clockwise seen from outside.
std::unique_ptr<cmesh> SplitCube() {
  auto mesh = std::make_unique<cmesh>();
  for (int axis = 0; axis < 3; ++axis) {
    for (int side = 0; side < 2; ++side) {
      // The two remaining axes in cyclic order: axis 1 gives u = 2 and w = 0. This order is what
      // makes (u, w) turn the same way round for each axis.
      const int u = (axis + 1) % 3;
      const int w = (axis + 2) % 3;
      std::array<int, 4> corner{};
      // Walks round the edge of the square, so corners 0 and 2 lie opposite each other.
      const std::array<std::array<int, 2>, 4> uw = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
      for (int k = 0; k < 4; ++k) {
        float c[3];
        c[axis] = static_cast<float>(side);
        c[u] = static_cast<float>(uw[static_cast<size_t>(k)][0]);
        c[w] = static_cast<float>(uw[static_cast<size_t>(k)][1]);
        corner[static_cast<size_t>(k)] = mesh->AddVert({c[0], c[1], c[2]});
      }
      // (u, w) runs counter-clockwise seen from +axis: reverse it on the
      // +axis side to make the faces clockwise from outside.
      if (side == 1) std::swap(corner[1], corner[3]);
      // Both triangles share the diagonal from corner 0 to corner 2, which the swap leaves in
      // place while it reverses the direction of travel.
      mesh->AddFace(Face(corner[0], corner[1], corner[2]));
      mesh->AddFace(Face(corner[0], corner[2], corner[3]));
    }
  }
  return mesh;
}

TEST_F(CoreMesh, CountsFollowEveryAddition) {
  cmesh mesh;
  EXPECT_EQ(mesh.GetNodeType(), NodeTypeMesh);
  EXPECT_EQ(mesh.AddVert({1, 2, 3}), 0);
  EXPECT_EQ(mesh.AddVert({4, 5, 6}), 1);
  EXPECT_EQ(mesh.AddVert({7, 8, 9}), 2);
  EXPECT_EQ(mesh.numVerts, 3);
  cface f = Face(0, 1, 2);
  f.material = 4;
  f.group = 2;
  EXPECT_EQ(mesh.AddFace(f), 0);
  EXPECT_EQ(mesh.numFaces, 1);
  EXPECT_TRUE(Same(mesh.GetVertPoint(1), {4, 5, 6}));
  EXPECT_EQ(mesh.GetFace(0).v[2], 2);
  EXPECT_EQ(mesh.GetFace(0).material, 4);
  mesh.SetVert(1, {0, -1, 0});
  EXPECT_TRUE(Same(mesh.GetVertPoint(1), {0, -1, 0}));
  EXPECT_EQ(Reports(), 0u);

  // This mesh is never given to the scene, so the test owns it and may free it through the
  // unique_ptr.
  std::unique_ptr<cmesh> made(CreateNewMesh());
  EXPECT_EQ(made->numVerts, 0);
  EXPECT_EQ(made->numFaces, 0);
}

struct BadFace {
  int a, b, c;
};

class CoreMeshBadFace : public CoreMesh, public testing::WithParamInterface<BadFace> {};

TEST_P(CoreMeshBadFace, IsRefusedAndReported) {
  cmesh mesh;
  for (int i = 0; i < 3; ++i) mesh.AddVert({static_cast<float>(i), 0, 0});
  const BadFace& bf = GetParam();
  EXPECT_EQ(mesh.AddFace(Face(bf.a, bf.b, bf.c)), -1);
  EXPECT_EQ(mesh.numFaces, 0);
  // One report per refused face, however many of its indices are bad: {3, 3, 3} has three and
  // still counts once. With three vertices the valid range is 0 to 2.
  EXPECT_EQ(Reports(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Indices, CoreMeshBadFace,
                         testing::Values(BadFace{0, 1, 3}, BadFace{-1, 1, 2}, BadFace{0, 7, 2},
                                         BadFace{3, 3, 3}));

TEST_F(CoreMesh, OutOfRangeAccessIsReportedAndHarmless) {
  cmesh mesh;
  mesh.AddVert({1, 1, 1});
  // With a single vertex, index 1 is the first one out of range. Reads outside the range give
  // zeros, and the writes below must change nothing.
  EXPECT_TRUE(Same(mesh.GetVertPoint(1), {0, 0, 0}));
  const cface f = mesh.GetFace(0);
  EXPECT_EQ(f.v[0], 0);
  EXPECT_EQ(f.v[1], 0);
  EXPECT_EQ(f.v[2], 0);
  EXPECT_TRUE(Same(mesh.GetTVert(-1), {0, 0, 0}));
  EXPECT_TRUE(Same(mesh.GetNormal(5), {0, 0, 0}));
  mesh.SetVert(1, {2, 2, 2});
  mesh.SetTVert(1, {2, 2, 2});
  mesh.SetNormal(-1, {2, 2, 2});
  // Four reads and three writes, with one report for each.
  EXPECT_EQ(Reports(), 7u);
  EXPECT_EQ(mesh.numVerts, 1);
  EXPECT_TRUE(Same(mesh.GetVertPoint(0), {1, 1, 1}));
}

TEST_F(CoreMesh, TextureVerticesAndNormalsDefaultToZeroPerVertex) {
  cmesh mesh;
  mesh.AddVert({1, 0, 0});
  mesh.AddVert({0, 1, 0});
  // Vertex 1 gets a texture vertex while vertex 0 never does, so reading 0 shows the default. The
  // normals do the same the other way round.
  mesh.SetTVert(1, {0.25f, 0.75f, 0});
  mesh.SetNormal(0, {0, 0, 1});
  EXPECT_TRUE(Same(mesh.GetTVert(0), {0, 0, 0}));
  EXPECT_TRUE(Same(mesh.GetTVert(1), {0.25f, 0.75f, 0}));
  EXPECT_TRUE(Same(mesh.GetNormal(0), {0, 0, 1}));
  EXPECT_TRUE(Same(mesh.GetNormal(1), {0, 0, 0}));
  EXPECT_EQ(Reports(), 0u);
}

TEST_F(CoreMesh, SelectFaceSetKeepsACopyAndCountsRealFaces) {
  auto mesh = SplitCube();
  cbitarray bits(14);  // two bits past the 12 faces
  for (int i : {0, 5, 11, 13}) bits.Set(i);
  // Bits 0, 5 and 11 name real faces. Bit 13 lies past the last face, so it is kept in the
  // selection but left out of the returned count.
  EXPECT_EQ(mesh->SelectFaceSet(bits), 3);
  // Changing the caller's array afterwards must not reach the mesh: bit 1 stays clear there and
  // the count of set bits stays 4.
  bits.Set(1);
  EXPECT_EQ(mesh->Selection().numBits, 14);
  EXPECT_EQ(mesh->Selection()[1], 0);
  EXPECT_EQ(mesh->Selection()[5], 1);
  EXPECT_EQ(mesh->Selection().NumBitsSet(), 4);
}

TEST_F(CoreMesh, WeldingTheSplitCubeLeavesItsEightCorners) {
  auto mesh = SplitCube();
  ASSERT_EQ(mesh->numVerts, 24);
  ASSERT_EQ(mesh->numFaces, 12);
  // Welding renumbers the vertices, so the corner positions of each face are saved first and
  // compared by value afterwards.
  std::vector<std::array<cpoint3, 3>> before;
  for (int i = 0; i < 12; ++i) {
    const cface f = mesh->GetFace(i);
    before.push_back(
        {mesh->GetVertPoint(f.v[0]), mesh->GetVertPoint(f.v[1]), mesh->GetVertPoint(f.v[2])});
  }
  mesh->WeldMesh(0.0f);
  EXPECT_EQ(mesh->numVerts, 8);
  ASSERT_EQ(mesh->numFaces, 12);
  // Eight vertices that all differ must be the eight corners, since the loop below finds every old
  // corner position again.
  for (int i = 0; i < 8; ++i) {
    for (int j = i + 1; j < 8; ++j) {
      EXPECT_FALSE(Same(mesh->GetVertPoint(i), mesh->GetVertPoint(j))) << i << " " << j;
    }
  }
  // No face of the cube collapses, so face i after the weld is still face i, with its corners in
  // the same order.
  for (int i = 0; i < 12; ++i) {
    const cface f = mesh->GetFace(i);
    for (int k = 0; k < 3; ++k) {
      EXPECT_TRUE(
          Same(mesh->GetVertPoint(f.v[k]), before[static_cast<size_t>(i)][static_cast<size_t>(k)]));
    }
  }
  EXPECT_EQ(Reports(), 0u);
}

struct WeldCase {
  float offset;  // of the second vertex from the first, on every axis
  float tolerance;
  int vertsLeft;
};

class CoreMeshWeld : public CoreMesh, public testing::WithParamInterface<WeldCase> {};

// Each axis is compared on its own, so a diagonal offset equal to the
// tolerance still welds.
TEST_P(CoreMeshWeld, MergesOnlyWithinTolerance) {
  const WeldCase& wc = GetParam();
  cmesh mesh;
  mesh.AddVert({10, 20, 30});
  // The offset is added on two axes and subtracted on the third, so differences of both signs are
  // covered.
  mesh.AddVert({10 + wc.offset, 20 - wc.offset, 30 + wc.offset});
  mesh.AddVert({50, 50, 50});
  mesh.WeldMesh(wc.tolerance);
  EXPECT_EQ(mesh.numVerts, wc.vertsLeft);
  EXPECT_TRUE(Same(mesh.GetVertPoint(0), {10, 20, 30}));
}

// The count includes the far third vertex. An offset of 0.5 keeps the coordinates exact, so it
// truly equals the tolerance. In the last row the second vertex is (40, -10, 60): x and z are
// within 25 of the third vertex, but y is 60 away, so they stay apart.
INSTANTIATE_TEST_SUITE_P(Distances, CoreMeshWeld,
                         testing::Values(WeldCase{0.0f, 0.0f, 2}, WeldCase{0.001f, 0.0f, 3},
                                         WeldCase{0.25f, 0.5f, 2}, WeldCase{0.5f, 0.5f, 2},
                                         WeldCase{0.75f, 0.5f, 3}, WeldCase{30.0f, 25.0f, 3}));

TEST_F(CoreMesh, WeldKeepsTheFirstVertexDataDropsCollapsedFacesAndMovesTheSelection) {
  cmesh mesh;
  mesh.AddVert({0, 0, 0});     // 0
  mesh.AddVert({1, 0, 0});     // 1
  mesh.AddVert({0, 1, 0});     // 2
  mesh.AddVert({1, 0, 0.1f});  // 3, welds into 1
  mesh.AddVert({0, 0, 1});     // 4
  mesh.SetTVert(1, {0.5f, 0.5f, 0});
  mesh.SetTVert(3, {0.9f, 0.9f, 0});
  mesh.SetNormal(4, {0, 0, 1});
  // Vertex 3 becomes vertex 1, which turns this face into (0, 1, 1). It has no area left and is
  // dropped.
  mesh.AddFace(Face(0, 1, 3));  // collapses
  mesh.AddFace(Face(0, 3, 2));
  mesh.AddFace(Face(0, 2, 4));
  cbitarray sel(3);
  sel.Set(2);
  mesh.SelectFaceSet(sel);

  mesh.WeldMesh(0.2f);
  ASSERT_EQ(mesh.numVerts, 4);
  ASSERT_EQ(mesh.numFaces, 2);
  // The earlier vertex's data wins. The faces here name no texture vertices, so the different
  // values at 1 and 3 do not keep the two apart.
  EXPECT_TRUE(Same(mesh.GetTVert(1), {0.5f, 0.5f, 0}));
  // With old vertex 3 gone, old vertex 4 moves down to index 3, and its normal and the face that
  // uses it must follow.
  EXPECT_TRUE(Same(mesh.GetVertPoint(3), {0, 0, 1}));
  EXPECT_TRUE(Same(mesh.GetNormal(3), {0, 0, 1}));
  // The first face was dropped, so this is the old second face: (0, 3, 2) has become (0, 1, 2).
  EXPECT_EQ(mesh.GetFace(0).v[1], 1);
  EXPECT_EQ(mesh.GetFace(1).v[2], 3);
  // The selection shrinks with the faces: old bit 2 is now bit 1, and the bit of the dropped face
  // is gone.
  ASSERT_EQ(mesh.Selection().numBits, 2);
  EXPECT_EQ(mesh.Selection()[0], 0);
  EXPECT_EQ(mesh.Selection()[1], 1);
}

// The weld's rule spelled out: each vertex joins the first kept vertex
// before it within tolerance on every axis. Returns each vertex's target.
std::vector<int> LiteralWeldTargets(const std::vector<cpoint3>& points, float tolerance) {
  std::vector<int> target;
  std::vector<int> kept;
  for (size_t i = 0; i < points.size(); ++i) {
    int found = static_cast<int>(i);
    // Only kept vertices are candidates, so welds do not chain. With x at 0, 0.2 and 0.4 and a
    // tolerance of 0.3, the second joins the first, but the third is 0.4 from the first and is
    // kept.
    for (int j : kept) {
      const cpoint3& q = points[static_cast<size_t>(j)];
      if (std::fabs(q.x - points[i].x) <= tolerance && std::fabs(q.y - points[i].y) <= tolerance &&
          std::fabs(q.z - points[i].z) <= tolerance) {
        found = j;
        break;
      }
    }
    if (found == static_cast<int>(i)) kept.push_back(found);
    target.push_back(found);
  }
  return target;
}

// Meshes small (compared vertex by vertex, or through a hash of the
// coordinates for tolerance 0) and large (through the grid), on
// a coarse lattice so that many vertices lie within tolerance of others, some
// just outside: the vertices left, their order and data, and the faces must
// be the rule's.
TEST_F(CoreMesh, WeldAgreesWithItsRuleOnRandomMeshes) {
  // The fixed seed makes a failing mesh come up again on the next run.
  std::mt19937 random(11);
  const struct {
    int verts;
    float tolerance;
  } cases[] = {{8, 0.0f},   {40, 0.0f},  {128, 0.0f},  {128, 0.3f}, {129, 0.3f},
               {129, 0.0f}, {500, 0.3f}, {3000, 0.0f}, {3000, 1.0f}};
  // The sizes 128 and 129 sit next to each other to catch a difference where the weld changes its
  // method.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.verts << " vertices, tolerance " << c.tolerance);
    std::uniform_int_distribution<int> cell(0, 6);
    std::uniform_int_distribution<int> jitter(-3, 3);
    std::vector<cpoint3> points;
    cmesh mesh;
    for (int i = 0; i < c.verts; ++i) {
      // Zeros of both signs too: with tolerance 0 they weld.
      auto coord = [&] {
        const float v =
            static_cast<float>(cell(random)) + 0.1f * static_cast<float>(jitter(random));
        return v == 0.0f && random() % 2 == 0 ? -0.0f : v;
      };
      // Braces guarantee that the three calls run left to right, so the random numbers go to x, y
      // and z in a fixed order.
      points.push_back({coord(), coord(), coord()});
      mesh.AddVert(points.back());
      // The normal's x carries the vertex's original index, which later tells which of several
      // welded vertices survived.
      mesh.SetNormal(i, {static_cast<float>(i), 0, 0});
    }
    std::uniform_int_distribution<int> vertex(0, c.verts - 1);
    std::vector<cface> faces;
    for (int f = 0; f < c.verts; ++f) {
      faces.push_back(Face(vertex(random), vertex(random), vertex(random)));
      mesh.AddFace(faces.back());
    }
    mesh.WeldMesh(c.tolerance);

    const std::vector<int> target = LiteralWeldTargets(points, c.tolerance);
    std::vector<int> newIndex(points.size(), -1);
    int kept = 0;
    for (size_t i = 0; i < points.size(); ++i) {
      // Kept vertices are numbered in order, and a merged one takes the number of its target. The
      // target always comes earlier, so its number is already known: targets {0, 1, 0, 3} give {0,
      // 1, 0, 2}.
      newIndex[i] =
          target[i] == static_cast<int>(i) ? kept++ : newIndex[static_cast<size_t>(target[i])];
    }
    ASSERT_EQ(mesh.numVerts, kept);
    for (size_t i = 0; i < points.size(); ++i) {
      if (target[i] != static_cast<int>(i)) continue;
      ASSERT_TRUE(Same(mesh.GetVertPoint(newIndex[i]), points[i])) << i;
      ASSERT_EQ(mesh.GetNormal(newIndex[i]).x, static_cast<float>(i));
    }
    int f = 0;
    for (const cface& old : faces) {
      const int a = newIndex[static_cast<size_t>(old.v[0])];
      const int b = newIndex[static_cast<size_t>(old.v[1])];
      const int d = newIndex[static_cast<size_t>(old.v[2])];
      // Faces with two equal corners are expected to be gone. That includes those whose random
      // corners were equal before the weld.
      if (a == b || b == d || a == d) continue;
      ASSERT_LT(f, mesh.numFaces);
      // The surviving faces must keep both their order and the order of their corners, which
      // decides the side they face.
      const cface now = mesh.GetFace(f++);
      ASSERT_EQ((std::array<int, 3>{now.v[0], now.v[1], now.v[2]}), (std::array<int, 3>{a, b, d}));
    }
    // The loop only looks at faces it expects, so this catches any left over at the end.
    EXPECT_EQ(mesh.numFaces, f);
  }
}

TEST_F(CoreMesh, WeldingAMergedMeshKeepsItsCountOfParts) {
  auto a = SplitCube();
  auto b = SplitCube();
  a->AddMesh(b.get(), 0);
  a->WeldMesh(0.0f);
  // The cubes coincide, so 48 vertices become the 8 of a single cube. The count of parts cannot be
  // worked out from the geometry then and has to be carried through the weld.
  EXPECT_EQ(a->numVerts, 8);
  EXPECT_EQ(a->Parts(), 2);
}

TEST_F(CoreMesh, SmoothGivesOutwardUnitNormals) {
  auto mesh = SplitCube();
  // After the weld each corner is one vertex shared by three sides of the cube, so its normal can
  // lean along all three axes.
  mesh->WeldMesh(0.0f);
  // With no face to take a normal from, this vertex must end with a zero normal and not with the
  // result of dividing by zero.
  mesh->AddVert({5, 5, 5});  // in no face
  mesh->Smooth(0);
  for (int i = 0; i < 8; ++i) {
    // Coordinates are 0 or 1, so subtracting 0.5 gives the outward sign: at x = 0 the normal's x
    // must be negative for the product to be positive.
    const cpoint3 p = mesh->GetVertPoint(i);
    const cpoint3 n = mesh->GetNormal(i);
    EXPECT_NEAR(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 1.0f, 1e-5f);
    // Every corner normal leans away from the centre on all three axes.
    EXPECT_GT(n.x * (p.x - 0.5f), 0.0f) << i;
    EXPECT_GT(n.y * (p.y - 0.5f), 0.0f) << i;
    EXPECT_GT(n.z * (p.z - 0.5f), 0.0f) << i;
  }
  EXPECT_TRUE(Same(mesh->GetNormal(8), {0, 0, 0}));
}

TEST_F(CoreMesh, AddMeshAppendsWithShiftedIndices) {
  cmesh a;
  a.AddVert({0, 0, 0});
  a.AddVert({1, 0, 0});
  cmesh b;
  b.AddVert({0, 0, 5});
  b.AddVert({1, 0, 5});
  b.AddVert({0, 1, 5});
  b.SetTVert(2, {0.5f, 1, 0});
  b.SetNormal(0, {0, 0, -1});
  cface f = Face(0, 1, 2);
  // Only one texture index is set, to show that a real index is shifted along with the vertices
  // while -1 is left as it is.
  f.tv[0] = 0;
  b.AddFace(f);

  a.AddMesh(&b, 0);
  ASSERT_EQ(a.numVerts, 5);
  ASSERT_EQ(a.numFaces, 1);
  EXPECT_TRUE(Same(a.GetVertPoint(4), {0, 1, 5}));
  EXPECT_TRUE(Same(a.GetTVert(4), {0.5f, 1, 0}));
  EXPECT_TRUE(Same(a.GetNormal(2), {0, 0, -1}));
  const cface g = a.GetFace(0);
  // Mesh a had two vertices, so every index from b moves up by 2: 0 becomes 2 and 2 becomes 4.
  EXPECT_EQ(g.v[0], 2);
  EXPECT_EQ(g.v[2], 4);
  EXPECT_EQ(g.tv[0], 2);
  EXPECT_EQ(g.tv[1], -1);
  EXPECT_EQ(b.Parts(), 1);
  EXPECT_EQ(a.Parts(), 2);

  // A mesh appended to itself must be read at its old size while it grows: 5 vertices become 10,
  // and the copied face's first corner goes from 2 to 7.
  a.AddMesh(&a, 0);
  EXPECT_EQ(a.numVerts, 10);
  EXPECT_EQ(a.numFaces, 2);
  EXPECT_EQ(a.Parts(), 4) << "the merged meshes count whole";
  EXPECT_EQ(a.GetFace(1).v[0], 7);
  // A null mesh is reported and adds nothing; this is the single report expected below.
  a.AddMesh(nullptr, 0);
  EXPECT_EQ(Reports(), 1u);
}

TEST_F(CoreMesh, WeldKeepsApartCornersThatFacesMapDifferently) {
  // Two triangles meeting along the edge 1-2 / 4-3: the first pair of
  // corners agrees on its texture vertices, the second does not.
  cmesh mesh;
  for (const cpoint3& p : {cpoint3{0, 0, 0}, cpoint3{1, 0, 0}, cpoint3{0, 1, 0}, cpoint3{1, 0, 0},
                           cpoint3{0, 1, 0}, cpoint3{1, 1, 0}}) {
    mesh.AddVert(p);
  }
  mesh.SetTVert(1, {0.5f, 0, 0});
  mesh.SetTVert(3, {0.5f, 0, 0});
  mesh.SetTVert(2, {0, 0.5f, 0});
  mesh.SetTVert(4, {0, 0.75f, 0});
  for (const cface& plain : {Face(0, 1, 2), Face(3, 5, 4)}) {
    cface f = plain;
    // Each corner uses the texture vertex with its own index, so welding has texture values to
    // compare.
    for (int k = 0; k < 3; ++k) f.tv[k] = f.v[k];
    mesh.AddFace(f);
  }
  mesh.WeldMesh(0.0f);
  // Vertex 3 joins vertex 1, since both map to (0.5, 0, 0). Vertices 2 and 4 share a place but map
  // to 0.5 and 0.75, so both stay, and 4 is renumbered to 3.
  ASSERT_EQ(mesh.numVerts, 5);
  const cface second = mesh.GetFace(1);
  EXPECT_EQ(second.v[0], 1);  // welded: the same texture vertex
  EXPECT_EQ(second.v[2], 3);  // kept: another texture vertex
  // Reads through the face's texture index, which the weld has to renumber together with the
  // vertices.
  EXPECT_TRUE(Same(mesh.GetTVert(second.tv[2]), {0, 0.75f, 0}));
  EXPECT_TRUE(Same(mesh.GetTVert(mesh.GetFace(0).tv[2]), {0, 0.5f, 0}));
}

TEST_F(CoreMesh, MaterialSlotsJoinWhenMeshesAreAppended) {
  // These two never enter the scene, so the test deletes them itself, after the last comparison
  // that uses them.
  cmaterial* wall = CreateNewMaterial();
  cmaterial* floor = CreateNewMaterial();
  auto triangle = [](cmesh& m, int material) {
    const int base = m.numVerts;
    m.AddVert({0, 0, 0});
    m.AddVert({1, 0, 0});
    m.AddVert({0, 1, 0});
    cface f = Face(base, base + 1, base + 2);
    f.material = material;
    m.AddFace(f);
  };
  cmesh plain;  // no slots: its face shows the node's material
  triangle(plain, 0);
  cmesh a;
  a.SetMaterialSlot(0, wall);
  triangle(a, 0);
  cmesh b;
  b.SetMaterialSlot(0, floor);
  b.SetMaterialSlot(1, wall);
  triangle(b, 1);
  triangle(b, 0);
  triangle(b, 7);  // names no slot

  plain.AddMesh(&a, 0);
  // The wall in slot 1 of b is already present from a, so its face is pointed at that slot and
  // only floor needs a new one.
  plain.AddMesh(&b, 0);
  ASSERT_EQ(plain.numFaces, 5);
  // The first face had no slot to name, so it gets the empty one. Pointing it at wall would change
  // the look it takes from its node.
  const cmaterial* expected[] = {nullptr, wall, wall, floor, nullptr};
  for (int f = 0; f < 5; ++f) {
    EXPECT_EQ(plain.GetMaterialSlot(plain.GetFace(f).material), expected[f]) << "face " << f;
  }
  EXPECT_EQ(plain.NumMaterialSlots(), 3);  // empty, wall, floor

  // When neither mesh has slots, none are created and the material numbers stay as they were.
  cmesh none;
  triangle(none, 0);
  cmesh other;
  triangle(other, 0);
  none.AddMesh(&other, 0);
  EXPECT_EQ(none.NumMaterialSlots(), 0);
  EXPECT_EQ(none.GetFace(1).material, 0);
  EXPECT_EQ(Reports(), 0u);
  wall->Delete();
  floor->Delete();
}

TEST_F(CoreMesh, SkinStoresGeometryWithTheSameChecks) {
  std::unique_ptr<cskin> skin(core::CreateNewSkin());
  EXPECT_EQ(skin->GetNodeType(), NodeTypeSkin);
  skin->AddVert({0, 0, 0});
  skin->AddVert({1, 0, 0});
  EXPECT_EQ(skin->AddVert({0, 1, 0}), 2);
  EXPECT_EQ(skin->AddFace(Face(0, 1, 2)), 0);
  EXPECT_EQ(skin->AddFace(Face(0, 1, 3)), -1);
  skin->SetVert(2, {0, 2, 0});
  EXPECT_EQ(skin->numVerts, 3);
  EXPECT_EQ(skin->numFaces, 1);
  EXPECT_TRUE(Same(skin->GetVertPoint(2), {0, 2, 0}));
  EXPECT_EQ(skin->GetFace(0).v[1], 1);
  EXPECT_TRUE(Same(skin->GetVertPoint(3), {0, 0, 0}));
  EXPECT_EQ(skin->GetFace(1).v[0], 0);
  // The refused face and the two reads past the end, one report each.
  EXPECT_EQ(Reports(), 3u);
}

}  // namespace
