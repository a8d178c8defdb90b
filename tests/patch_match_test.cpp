// A mesh told to be still its patch: the patch's own tessellation in any
// order, split per corner as a glTF writer splits it, or rounded to floats,
// is the patch; a moved, missing or added vertex, or the tessellation of
// another tolerance, is not.
#include <algorithm>
#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "patch_match.h"
#include "patch_mesh.h"

namespace {

using namespace tarnwick::patch;
using P3 = std::array<double, 3>;

// Float rounding of coordinates of a few thousand units, with room to spare,
// and well below the half unit an edit moves a vertex.
constexpr double kEpsilon = 0.01;

// A half pipe: 5 columns round half a circle of radius 64, 3 rows along y.
ControlGrid HalfPipe() {
  const double xz[5][2] = {{-64, 0}, {-64, 64}, {0, 64}, {64, 64}, {64, 0}};
  ControlGrid g;
  g.rows = 3;
  g.columns = 5;
  for (int row = 0; row < 3; ++row) {
    for (int c = 0; c < 5; ++c) {
      g.points.push_back({xz[c][0], row * 128.0, xz[c][1], c / 4.0, row / 2.0});
    }
  }
  return g;
}

std::vector<P3> PositionsOf(const Mesh& mesh) {
  std::vector<P3> out;
  for (const Vertex& v : mesh.vertices) out.push_back(v.position);
  return out;
}

// Each triangle's corners as vertices of their own, as a glTF writer gives
// a mesh whose corners differ in normal or texture coordinates.
std::vector<P3> SplitPerCorner(const Mesh& mesh) {
  std::vector<P3> out;
  for (const auto& triangle : mesh.triangles) {
    for (const std::uint32_t corner : triangle) out.push_back(mesh.vertices[corner].position);
  }
  return out;
}

TEST(PatchMatch, TheUneditedTessellationIsThePatchAndAnEditedOneIsNot) {
  const ControlGrid pipe = HalfPipe();
  const Tessellation coarse = Tessellate(pipe, 1.0), fine = Tessellate(pipe, 0.1);
  ASSERT_TRUE(coarse.fault.empty());
  ASSERT_LT(coarse.mesh.vertices.size(), fine.mesh.vertices.size());
  const std::vector<P3> own = PositionsOf(coarse.mesh);
  const size_t middle = own.size() / 2;

  std::vector<P3> reversed(own.rbegin(), own.rend());
  std::vector<P3> floats;
  for (const P3& p : own) {
    floats.push_back({double(float(p[0])), double(float(p[1])), double(float(p[2]))});
  }
  std::vector<P3> moved = SplitPerCorner(coarse.mesh);
  std::replace(moved.begin(), moved.end(), own[middle],
               P3{own[middle][0] + 0.5, own[middle][1], own[middle][2]});
  std::vector<P3> missing = SplitPerCorner(coarse.mesh);
  std::erase(missing, own[middle]);
  std::vector<P3> added = own;
  added.push_back({0, 64, 0});  // on the pipe's axis, far from its surface

  const struct {
    const char* what;
    std::vector<P3> positions;
    double tolerance;
    bool isPatch;
  } cases[] = {
      {"its own vertices", own, 1.0, true},
      {"in another order", reversed, 1.0, true},
      {"split per corner", SplitPerCorner(coarse.mesh), 1.0, true},
      {"rounded to floats", floats, 1.0, true},
      {"a vertex moved by half a unit", moved, 1.0, false},
      {"a vertex missing", missing, 1.0, false},
      {"a vertex added", added, 1.0, false},
      {"a finer tessellation", PositionsOf(fine.mesh), 1.0, false},
      {"a coarser tessellation", own, 0.1, false},
      {"no positions", {}, 1.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MeshIsPatch(pipe, c.tolerance, c.positions, kEpsilon), c.isPatch);
  }
}

TEST(PatchMatch, AGridThatGivesNoMeshMatchesNothing) {
  ControlGrid even = HalfPipe();
  even.columns = 4;
  even.points.resize(12);
  ASSERT_FALSE(Tessellate(even).fault.empty());
  const std::vector<P3> positions = PositionsOf(Tessellate(HalfPipe()).mesh);
  EXPECT_FALSE(MeshIsPatch(even, 1.0, positions, kEpsilon));
}

}  // namespace
