// The convexity test: the point classification with its tolerance, the
// verdicts on small solids, the selected pair, and agreement with the
// exhaustive loop over face pairs on many generated meshes.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>

#include "closed.h"
#include "convex.h"
#include "literal_convex.h"
#include "loops.h"
#include "plugin_test.h"
#include "scene_builders.h"

namespace {

// What IsConvex did to a mesh: its verdict and the faces it selected.
struct Outcome {
  bool convex;
  std::vector<int> selected;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  os << (o.convex ? "convex" : "not convex") << ", selected {";
  for (size_t k = 0; k < o.selected.size(); ++k) os << (k ? ", " : "") << o.selected[k];
  return os << "}";
}

Outcome Judge(cmesh* mesh) {
  bool convex = mapexp.IsConvex(mesh);
  const cbitarray& sel = mesh->Selection();
  Outcome out{convex, {}};
  for (int f = 0; f < sel.numBits; ++f) {
    if (sel[f]) out.selected.push_back(f);
  }
  return out;
}

// What the two oracles say IsConvex must do: a failure of the exhaustive
// loop stands, with its pair selected or not; faces whose planes pass but do
// not close are not convex either, with the faces along the gap selected.
template <class Object>
Outcome Expected(Object* o) {
  Verdict v = LiteralIsConvex(o);
  if (!v.convex) {
    if (!v.selects) return {false, {}};
    return {false, {std::min(v.i, v.j), std::max(v.i, v.j)}};
  }
  std::vector<int> open = LiteralOpenFaces(o, CornerTolerance);
  return {open.empty(), open};
}

class ConvexTest : public PluginTest {};

}  // namespace

TEST_F(ConvexTest, ClassifyPointAtTheTolerance) {
  const cpoint3 up(0, 0, 1);
  struct Case {
    float z;
    int expected;
  } cases[] = {
      {1.0f, 0},      {0.00002f, 0},  {0.00001f, 2}, {0.0f, 2},
      {-0.00001f, 2}, {-0.00002f, 1}, {-1.0f, 1},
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
      // Planes that pass but bound no volume: open faces are not convex.
      {"open convex cap", Cap(false), false},
      {"the same cap closed", Cap(true), true},
      {"closed box with split vertices", SplitVertices(Box({0, 0, 0}, {64, 64, 64})), true},
      {"box missing one side", WithoutFaces(Box({0, 0, 0}, {64, 64, 64}), {10, 11}), false},
      {"box missing one triangle", WithoutFaces(Box({0, 0, 0}, {64, 64, 64}), {3}), false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    cmesh* mesh = AddMesh(c.solid);
    GatherPlanes(mesh);
    Outcome outcome = Judge(mesh);
    EXPECT_EQ(outcome.convex, c.convex);
    EXPECT_EQ(outcome, Expected(mesh));
  }
}

TEST_F(ConvexTest, OpenFacesAreSelectedForTheQuestion) {
  // The cap's rim runs along the lower half of each of its eight quads.
  cmesh* cap = AddMesh(Cap(false));
  GatherPlanes(cap);
  int redraws = core::GetViewCalls().updateCount;
  Outcome outcome = Judge(cap);
  EXPECT_EQ(outcome, (Outcome{false, {0, 3, 6, 9, 12, 15, 18, 21}}));
  EXPECT_EQ(core::GetViewCalls().updateCount, redraws + 1) << "the views show the selection";

  cskin* skin = AddSkin(Cap(false));
  GatherPlanes(skin);
  EXPECT_FALSE(mapexp.IsConvex(skin));
  EXPECT_EQ(core::GetViewCalls().updateCount, redraws + 1) << "a skin gets no selection";
}

namespace {

// Three corners per face, as IsClosed takes them.
std::vector<cpoint3> Corners(const Solid& s) {
  std::vector<cpoint3> out;
  for (const Tri& t : s.faces)
    for (int v : t) out.push_back(s.verts[size_t(v)]);
  return out;
}

}  // namespace

TEST_F(ConvexTest, FacesCloseWhenEveryEdgeIsSharedByTwo) {
  const Solid box = SplitVertices(Box({0, 0, 0}, {1, 1, 1}));
  // Corner 0 of face 0, copied from the box's corner (0, 0, 0), moved.
  auto moved = [&](float dx) {
    Solid s = box;
    s.verts[0].x += dx;
    return s;
  };
  auto withFace = [&](Tri extra) {
    Solid s = Box({0, 0, 0}, {1, 1, 1});
    s.faces.push_back(extra);
    return s;
  };
  Solid nan = box;
  nan.verts[0].x = std::numeric_limits<float>::quiet_NaN();
  const float far = std::numeric_limits<float>::max();
  struct Case {
    const char* what;
    Solid solid;
    bool closed;
  } cases[] = {
      {"split box", box, true},
      {"a copied corner moved within the tolerance", moved(0.000008f), true},
      {"a copied corner moved beyond it", moved(0.00002f), false},
      {"an edge of three faces", withFace({0, 1, 7}), false},
      {"a face without area adds no edge", withFace({0, 0, 7}), true},
      {"a corner that is not a number", nan, false},
      {"corners at the ends of the float range",
       SplitVertices(Box({-far, -far, -far}, {far, far, far})), true},
      {"no faces", Solid{}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<cpoint3> corners = Corners(c.solid);
    int faces = int(c.solid.faces.size());
    cbitarray open(faces);
    EXPECT_EQ(IsClosed(corners.data(), faces, &open), c.closed);
    EXPECT_EQ(open.NumBitsSet() == 0, c.closed);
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

TEST_F(ConvexTest, TrivialTablesPassOnlyWhatCloses) {
  // A lone face and a flat grid: no pair of faces is ever tested, so their
  // planes pass, but they bound nothing and are not convex.
  cmesh* one = AddMesh({{cpoint3(0, 0, 0), cpoint3(1, 0, 0), cpoint3(0, 1, 0)}, {{0, 1, 2}}});
  GatherPlanes(one);
  EXPECT_EQ(Judge(one), (Outcome{false, {0}}));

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
  EXPECT_EQ(Judge(flat), (Outcome{false, {0, 1, 2, 5, 6, 7}}));  // 3 and 4 have no rim edge

  // With no planes at all every closed object passes, even inside out.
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
  EXPECT_EQ(Judge(outward), Expected(outward));

  // The L's notch: the first faces are the walls; the verdict must name the
  // same pair as the loop, selected or not.
  int redraws = core::GetViewCalls().updateCount;
  cmesh* l = AddMesh(LBlock());
  GatherPlanes(l);
  Verdict lv = LiteralIsConvex(l);
  ASSERT_FALSE(lv.convex);
  ASSERT_TRUE(lv.selects) << lv;
  EXPECT_EQ(Judge(l), Expected(l));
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
        case 0:
          v.x += d;
          break;
        case 1:
          v.y += d;
          break;
        default:
          v.z += d;
          break;
      }
    }
  }

  Solid Make() {
    Solid s;
    switch (Int(0, 6)) {
      case 0:
        s = Box({0, 0, 0}, {Uniform(0.5f, 8), Uniform(0.5f, 8), Uniform(0.5f, 8)});
        break;
      case 1:
        s = Box({-1, -2, -3}, {1, 2, 3}, false);
        break;
      case 2:
        s = LBlock(Uniform(0.5f, 4));
        break;
      case 3:
        s = Tetrahedron();
        break;
      case 4: {  // random triangles over few points: coplanar pairs, mixed sides
        int n = Int(3, 7);
        for (int k = 0; k < n; ++k)
          s.verts.push_back(cpoint3(float(Int(-2, 2)), float(Int(-2, 2)), float(Int(-2, 2))));
        int f = Int(1, 14);
        for (int k = 0; k < f; ++k)
          s.faces.push_back({Int(0, n - 1), Int(0, n - 1), Int(0, n - 1)});
        return s;
      }
      case 5:
        s = Reversed(LBlock());
        break;
      case 6:
        s = Cap(Int(0, 1) == 1);
        break;
      default:
        s = Box({0, 0, 0}, {1, 1, 1});
        break;
    }
    if (Int(0, 2) > 0) Nudge(s, Int(1, 3));
    if (Int(0, 2) == 0) {  // seams: corners of their own, one copy perhaps moved
      s = SplitVertices(s);
      if (Int(0, 1) == 0) {
        const float steps[] = {0.000004f, -0.000004f, 0.00003f, -0.00003f};
        s.verts[size_t(Int(0, int(s.verts.size()) - 1))].y += steps[Int(0, 3)];
      }
    }
    if (Int(0, 5) == 0 && s.faces.size() > 1)
      s = WithoutFaces(s, {Int(0, int(s.faces.size()) - 1)});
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

TEST_F(ConvexTest, AgreesWithTheExhaustiveLoopsOnGeneratedMeshes) {
  Generator gen(20261222);
  int selected = 0, unselected = 0, open = 0, convex = 0;
  for (int round = 0; round < 4000; ++round) {
    Solid s = gen.Make();
    core::ClearScene();
    cmesh* mesh = AddMesh(s);
    gen.Table(mesh);
    Verdict literal = LiteralIsConvex(mesh);
    Outcome expected = Expected(mesh);
    ASSERT_EQ(Judge(mesh), expected) << "round " << round << ", loop " << literal;

    // Skins run the same search: same verdict.
    cskin* skin = AddSkin(s);
    EXPECT_EQ(mapexp.IsConvex(skin), expected.convex) << "round " << round;

    if (!literal.convex) {
      (literal.selects ? selected : unselected)++;
    } else {
      (expected.convex ? convex : open)++;
    }
  }
  // The generated meshes must exercise every outcome, or the comparison above
  // proves little.
  EXPECT_GT(selected, 200);
  EXPECT_GT(unselected, 200);
  EXPECT_GT(open, 200);
  EXPECT_GT(convex, 200);
}

namespace {

// A solid in double precision before it is rounded to the host's floats,
// so that turning and moving it far out rounds each corner once, as a
// modeller's file does.
struct ExactSolid {
  std::vector<std::array<double, 3>> verts;
  std::vector<Tri> faces;
};

ExactSolid ExactOf(const Solid& s) {
  ExactSolid e{{}, s.faces};
  for (const cpoint3& v : s.verts) e.verts.push_back({v.x, v.y, v.z});
  return e;
}

// A closed prism over a regular n-gon, each cap a fan from one corner, as
// importers triangulate polygons: the caps' thin triangles are the planes
// that rounding swings the most.
ExactSolid FannedPrism(int n) {
  ExactSolid s;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n;
    s.verts.push_back({std::cos(a), std::sin(a), -0.5});
    s.verts.push_back({std::cos(a), std::sin(a), 0.5});
  }
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    s.faces.push_back({2 * i, 2 * j + 1, 2 * j});
    s.faces.push_back({2 * i, 2 * i + 1, 2 * j + 1});
  }
  for (int i = 1; i + 1 < n; ++i) {
    s.faces.push_back({0, 2 * i, 2 * (i + 1)});
    s.faces.push_back({1, 2 * (i + 1) + 1, 2 * i + 1});
  }
  return s;
}

// Face 0 replaced by a fan to its middle, pushed `depth` into the solid: a
// dent, whatever the solid.
ExactSolid Dented(ExactSolid s, double depth) {
  const Tri f = s.faces[0];
  const auto& a = s.verts[size_t(f[0])];
  const auto& b = s.verts[size_t(f[1])];
  const auto& c = s.verts[size_t(f[2])];
  // The host's winding puts (b - a) x (c - a) into the solid.
  const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  std::array<double, 3> middle{};
  for (int k = 0; k < 3; ++k) middle[k] = (a[k] + b[k] + c[k]) / 3 + n[k] / length * depth;
  const int m = static_cast<int>(s.verts.size());
  s.verts.push_back(middle);
  s.faces[0] = {f[0], f[1], m};
  s.faces.push_back({f[1], f[2], m});
  s.faces.push_back({f[2], f[0], m});
  return s;
}

// Scaled by r, turned by the three angles about z, x and y, moved by offset,
// then rounded to floats.
Solid Placed(const ExactSolid& e, double r, const std::array<double, 3>& degrees,
             const std::array<double, 3>& offset) {
  Solid s{{}, e.faces};
  const double a = degrees[0] * M_PI / 180, b = degrees[1] * M_PI / 180,
               c = degrees[2] * M_PI / 180;
  for (const auto& p : e.verts) {
    double x = p[0] * r, y = p[1] * r, z = p[2] * r;
    double t = std::cos(a) * x - std::sin(a) * y;
    y = std::sin(a) * x + std::cos(a) * y;
    x = t;
    t = std::cos(b) * y - std::sin(b) * z;
    z = std::sin(b) * y + std::cos(b) * z;
    y = t;
    t = std::cos(c) * x + std::sin(c) * z;
    z = -std::sin(c) * x + std::cos(c) * z;
    x = t;
    s.verts.push_back(cpoint3(static_cast<float>(x + offset[0]), static_cast<float>(y + offset[1]),
                              static_cast<float>(z + offset[2])));
  }
  return s;
}

}  // namespace

// Rounding to floats alone must not make a convex mesh concave, however
// large and however turned; a dent of a ten-thousandth of its size, and of
// some float steps of its coordinates, still is one. The oracle holds the
// same verdicts.
TEST_F(ConvexTest, ConvexMeshesOfAnySizeAndTurnPassAndDentedOnesFail) {
  const struct {
    const char* what;
    ExactSolid solid;
  } shapes[] = {
      {"icosahedron", ExactOf(Icosphere(0))},
      {"80-face sphere", ExactOf(Icosphere(1))},
      {"box", ExactOf(Box({-1, -0.5f, -0.25f}, {1, 0.5f, 0.25f}))},
      {"24-sided prism with fanned caps", FannedPrism(24)},
  };
  const std::array<double, 3> turns[] = {{17, 29, 41}, {0, 0, 30}, {133, 71, 250}};
  const double radii[] = {1, 16, 64, 256, 1000, 4000, 8000};
  int passed = 0, refused = 0;
  for (const auto& shape : shapes) {
    for (const double r : radii) {
      for (const auto& turn : turns) {
        // At the scene's centre, and far out where the level's box ends.
        for (const double out : {0.0, 8192.0 - 2 * r}) {
          const std::array<double, 3> offset = {out * 0.6, -out * 0.8, 0};
          for (const bool dented : {false, true}) {
            SCOPED_TRACE(std::string(shape.what) + (dented ? ", dented" : "") + ", radius " +
                         std::to_string(r) + ", turned " + std::to_string(turn[0]) + " " +
                         std::to_string(turn[1]) + " " + std::to_string(turn[2]) + ", " +
                         std::to_string(out) + " out");
            core::ClearScene();
            // A dent worth the name: a ten-thousandth of the size, and 32
            // float steps of the coordinates, below which rounding alone
            // could have made it (in the solid's own units before scaling).
            const double dent = 1e-4 + 32 * FLT_EPSILON * (out + r) / r;
            const ExactSolid solid = dented ? Dented(shape.solid, dent) : shape.solid;
            cmesh* mesh = AddMesh(Placed(solid, r, turn, offset));
            GatherPlanes(mesh);
            const Outcome outcome = Judge(mesh);
            EXPECT_EQ(outcome.convex, !dented);
            // The exhaustive oracle costs faces squared times planes.
            if (mesh->numFaces <= 24) {
              EXPECT_EQ(outcome, Expected(mesh));
            }
            ++(outcome.convex ? passed : refused);
          }
        }
      }
    }
  }
  EXPECT_EQ(passed, refused);
}
