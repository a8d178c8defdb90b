// The convexity test: the point classification with its tolerance, the
// verdicts on small solids, the selected pair, and agreement with the
// exhaustive loop over face pairs on many generated meshes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "convex.h"
#include "literal_convex.h"
#include "loops.h"
#include "plugin_test.h"
#include "scene_builders.h"

namespace {

// What IsConvex did to a mesh: its verdict and the faces it selected.
Verdict Judge(cmesh* mesh) {
  bool convex = mapexp.IsConvex(mesh);
  const cbitarray& sel = mesh->Selection();
  std::vector<int> picked;
  for (int f = 0; f < sel.numBits; ++f) {
    if (sel[f]) picked.push_back(f);
  }
  if (convex) return {true, false, 0, 0};
  if (picked.empty()) return {false, false, -1, -1};
  return {false, true, picked.front(), picked.back()};
}

// The oracle's verdict in the form Judge can see: a pair only when selected.
Verdict Visible(Verdict v) {
  if (!v.convex && !v.selects) return {false, false, -1, -1};
  if (v.convex) return v;
  return {false, true, std::min(v.i, v.j), std::max(v.i, v.j)};
}

class ConvexTest : public PluginTest {};

}  // namespace

TEST_F(ConvexTest, ClassifyPointAtTheTolerance) {
  const cpoint3 up(0, 0, 1);
  struct Case {
    float z;
    int expected;
  } cases[] = {
      {1.0f, 0},       {0.00002f, 0}, {0.00001f, 2},  {0.0f, 2},
      {-0.00001f, 2},  {-0.00002f, 1}, {-1.0f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.z);
    EXPECT_EQ(ClassifyPoint(cpoint3(0, 0, c.z), up, 0.0f), c.expected);
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(ClassifyPoint(cpoint3(nan, 0, 0), cpoint3(1, 0, 0), 0.0f), 2);
  EXPECT_EQ(ClassifyPoint(cpoint3(1, 1, 1), cpoint3(0, 0, 0), nan), 2);
}

TEST_F(ConvexTest, VerdictsOnSmallSolids) {
  struct Case {
    const char* what;
    Solid solid;
    bool convex;
  } cases[] = {
      {"box with inward normals", Box({0, 0, 0}, {64, 64, 64}), true},
      {"box with outward normals", Box({0, 0, 0}, {64, 64, 64}, false), false},
      {"L-shaped block", LBlock(32), false},
      {"tetrahedron", Tetrahedron(), true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    cmesh* mesh = AddMesh(c.solid);
    GatherPlanes(mesh);
    EXPECT_EQ(mapexp.IsConvex(mesh), c.convex);
    EXPECT_EQ(Judge(mesh), Visible(LiteralIsConvex(mesh)));
  }
}

TEST_F(ConvexTest, CornerNearAPlanePassesWithinTheTolerance) {
  // The top corner of a unit box moved off the top plane, judged against the
  // planes of the untouched box (top plane: N = (0, 0, -1), D = 1).
  struct Case {
    float lift;
    bool convex;
  } cases[] = {{0.000005f, true}, {-0.000005f, true}, {0.00002f, false}, {-0.00002f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lift);
    core::ClearScene();
    GatherPlanes(AddMesh(Box({0, 0, 0}, {1, 1, 1})));
    Solid s = Box({0, 0, 0}, {1, 1, 1});
    s.verts[7].z += c.lift;
    EXPECT_EQ(mapexp.IsConvex(AddMesh(s)), c.convex);
  }
}

TEST_F(ConvexTest, TrivialTablesAndFacesPass) {
  cmesh* one = AddMesh({{cpoint3(0, 0, 0), cpoint3(1, 0, 0), cpoint3(0, 1, 0)}, {{0, 1, 2}}});
  GatherPlanes(one);
  EXPECT_TRUE(mapexp.IsConvex(one));

  // A flat grid: all faces in one plane, so no pair is ever tested.
  Solid grid;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) grid.verts.push_back(cpoint3(float(x), float(y), 0));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) {
      int a = y * 3 + x;
      grid.faces.push_back({a, a + 1, a + 4});
      grid.faces.push_back({a, a + 4, a + 3});
    }
  cmesh* flat = AddMesh(grid);
  BrushPlaneTable.count = 0;
  MakeBrushPlane(&BrushPlaneTable.planes[0], cpoint3(0, 0, 1), cpoint3(0, 1, 1),
                 cpoint3(1, 0, 1));  // every grid corner lies behind it
  BrushPlaneTable.count = 1;
  EXPECT_TRUE(mapexp.IsConvex(flat));

  cmesh* box = AddMesh(Box({0, 0, 0}, {1, 1, 1}, false));
  BrushPlaneTable.count = 0;
  EXPECT_TRUE(mapexp.IsConvex(box));
}

TEST_F(ConvexTest, SelectsThePairOnlyWhenFaceJGivesItAway) {
  // Box with outward normals: face 0's corners lie behind other faces' planes.
  cmesh* outward = AddMesh(Box({0, 0, 0}, {1, 1, 1}, false));
  GatherPlanes(outward);
  Verdict literal = LiteralIsConvex(outward);
  ASSERT_FALSE(literal.convex);
  EXPECT_EQ(Judge(outward), Visible(literal));

  // The L's notch: the first faces are the walls; the verdict must name the
  // same pair as the loop, selected or not.
  int redraws = core::GetViewCalls().updateCount;
  cmesh* l = AddMesh(LBlock());
  GatherPlanes(l);
  Verdict lv = LiteralIsConvex(l);
  ASSERT_FALSE(lv.convex);
  ASSERT_TRUE(lv.selects) << lv;
  EXPECT_EQ(Judge(l), Visible(lv));
  EXPECT_EQ(core::GetViewCalls().updateCount, redraws + 1) << "the views show the selection";

  cskin* skin = AddSkin(LBlock());
  GatherPlanes(skin);
  EXPECT_FALSE(mapexp.IsConvex(skin));
  EXPECT_EQ(core::GetViewCalls().updateCount, redraws + 1) << "a skin gets no selection";
}

namespace {

// Meshes of many kinds for the differential test.
struct Generator {
  std::mt19937 rng;
  explicit Generator(unsigned seed) : rng(seed) {}

  float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

  // Moves vertices by amounts around the tolerance, so that corners fall
  // just within and just beyond it.
  void Nudge(Solid& s, int n) {
    const float steps[] = {0.000004f, -0.000004f, 0.00002f, -0.00002f, 0.25f, -0.25f};
    for (int k = 0; k < n; ++k) {
      cpoint3& v = s.verts[size_t(Int(0, int(s.verts.size()) - 1))];
      float d = steps[Int(0, 5)];
      switch (Int(0, 2)) {
        case 0: v.x += d; break;
        case 1: v.y += d; break;
        default: v.z += d; break;
      }
    }
  }

  Solid Make() {
    Solid s;
    switch (Int(0, 6)) {
      case 0: s = Box({0, 0, 0}, {Uniform(0.5f, 8), Uniform(0.5f, 8), Uniform(0.5f, 8)}); break;
      case 1: s = Box({-1, -2, -3}, {1, 2, 3}, false); break;
      case 2: s = LBlock(Uniform(0.5f, 4)); break;
      case 3: s = Tetrahedron(); break;
      case 4: {  // random triangles over few points: coplanar pairs, mixed sides
        int n = Int(3, 7);
        for (int k = 0; k < n; ++k)
          s.verts.push_back(cpoint3(float(Int(-2, 2)), float(Int(-2, 2)), float(Int(-2, 2))));
        int f = Int(1, 14);
        for (int k = 0; k < f; ++k) s.faces.push_back({Int(0, n - 1), Int(0, n - 1), Int(0, n - 1)});
        return s;
      }
      case 5: s = Reversed(LBlock()); break;
      default: s = Box({0, 0, 0}, {1, 1, 1}); break;
    }
    if (Int(0, 2) > 0) Nudge(s, Int(1, 3));
    if (Int(0, 4) == 0) {  // degenerate faces: repeated corners
      int n = int(s.verts.size());
      int v = Int(0, n - 1);
      s.faces.insert(s.faces.begin() + Int(0, int(s.faces.size())), Tri{v, v, Int(0, n - 1)});
    }
    if (Int(0, 9) == 0) {  // a corner that is not a number
      s.verts[0].x = std::numeric_limits<float>::quiet_NaN();
    }
    if (Int(0, 3) == 0) std::shuffle(s.faces.begin(), s.faces.end(), rng);
    return s;
  }

  // The table: usually the mesh's own planes, sometimes a shuffled subset or
  // planes of another solid, so that first failures fall at every position.
  template <class Object>
  void Table(Object* o) {
    GatherPlanes(o);
    int mode = Int(0, 3);
    if (mode == 1) {
      std::shuffle(BrushPlaneTable.planes, BrushPlaneTable.planes + BrushPlaneTable.count, rng);
      BrushPlaneTable.count = Int(0, BrushPlaneTable.count);
    } else if (mode == 2) {
      int extra = Int(1, 4);
      for (int k = 0; k < extra && BrushPlaneTable.count < MaxBrushPlanes; ++k) {
        cpoint3 a(Uniform(-3, 3), Uniform(-3, 3), Uniform(-3, 3));
        cpoint3 b(Uniform(-3, 3), Uniform(-3, 3), Uniform(-3, 3));
        cpoint3 c(Uniform(-3, 3), Uniform(-3, 3), Uniform(-3, 3));
        int at = Int(0, BrushPlaneTable.count);
        for (int t = BrushPlaneTable.count; t > at; --t)
          BrushPlaneTable.planes[t] = BrushPlaneTable.planes[t - 1];
        MakeBrushPlane(&BrushPlaneTable.planes[at], a, b, c);
        ++BrushPlaneTable.count;
      }
    }
  }
};

}  // namespace

TEST_F(ConvexTest, AgreesWithTheExhaustiveLoopOnGeneratedMeshes) {
  Generator gen(20261222);
  int failures = 0, selected = 0, unselected = 0;
  for (int round = 0; round < 4000; ++round) {
    Solid s = gen.Make();
    core::ClearScene();
    cmesh* mesh = AddMesh(s);
    gen.Table(mesh);
    Verdict literal = LiteralIsConvex(mesh);
    Verdict fast = Judge(mesh);
    ASSERT_EQ(fast, Visible(literal)) << "round " << round << ", literal " << literal;

    // Skins run the same search: same verdict.
    cskin* skin = AddSkin(s);
    EXPECT_EQ(mapexp.IsConvex(skin), literal.convex) << "round " << round;

    if (!literal.convex) {
      ++failures;
      (literal.selects ? selected : unselected)++;
    }
  }
  // The generated meshes must exercise both outcomes of a failure, or the
  // comparison above proves little.
  EXPECT_GT(selected, 200);
  EXPECT_GT(unselected, 200);
  EXPECT_LT(failures, 4000);
}
