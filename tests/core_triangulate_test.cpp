// Triangulate: ear clipping of simple polygons in either orientation, and the
// contours it must refuse.
#include <cmath>
#include <numbers>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core_host.h"

namespace {

using Outline = std::vector<Vertex2d>;

// Appends in order, so index i in the array is index i in pts; the checks on triangle indices rest
// on that. The tests release the result themselves with Free.
Array<Vertex2d> ToArray(const Outline& pts) {
  Array<Vertex2d> a;
  for (const Vertex2d& p : pts) a.Append(p);
  return a;
}

// Twice the signed area of triangle abc, positive when it runs counter-clockwise: (0,0), (1,0),
// (0,1) gives 1 * 1 - 0 * 0 = 1. Coordinates widen to double before the subtraction, so the check
// adds no float rounding of its own.
double Cross(const Vertex2d& a, const Vertex2d& b, const Vertex2d& c) {
  return (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
         (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.x) - a.x);
}

double ShoelaceArea(const Outline& p) {
  double twice = 0.0;
  for (size_t i = 0; i < p.size(); ++i) {
    const Vertex2d& a = p[i];
    // The modulo joins the last corner back to the first, which closes the outline.
    const Vertex2d& b = p[(i + 1) % p.size()];
    twice += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
  }
  return twice / 2.0;
}

Outline Reversed(Outline p) {
  return {p.rbegin(), p.rend()};
}

// A w x h rectangle with `per` points along each side (so many straight
// corners) running counter-clockwise.
Outline DenseRectangle(int per, float w, float h) {
  Outline p;
  const auto steps = static_cast<float>(per);
  // Each loop stops one step short of its side's end, because the next loop starts on that corner.
  // No point repeats, and per = 250 gives 1000 corners.
  for (int i = 0; i < per; ++i) p.push_back({w * static_cast<float>(i) / steps, 0});
  for (int i = 0; i < per; ++i) p.push_back({w, h * static_cast<float>(i) / steps});
  for (int i = 0; i < per; ++i) p.push_back({w - w * static_cast<float>(i) / steps, h});
  for (int i = 0; i < per; ++i) p.push_back({0, h - h * static_cast<float>(i) / steps});
  return p;
}

// A star with n spikes, counter-clockwise: half its corners are reflex.
Outline Star(int n) {
  Outline p;
  for (int i = 0; i < 2 * n; ++i) {
    // Steps of pi / n over 2n corners make one full turn; n = 12 puts the corners 15 degrees
    // apart.
    const double a = std::numbers::pi * i / n;
    const double r = i % 2 == 0 ? 10.0 : 4.0;
    p.push_back({static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a))});
  }
  return p;
}

// A comb: teeth hanging down from a bar, counter-clockwise.
Outline Comb(int teeth) {
  Outline p;
  for (int i = 0; i < teeth; ++i) {
    const auto x = static_cast<float>(2 * i);
    p.push_back({x, 0});
    p.push_back({x + 1, 0});
    // The last tooth has no gap after it. Comb(2) runs (0,0), (1,0), (1,5), (2,5), (2,0), (3,0),
    // (3,6), (0,6), so there are 4 * teeth corners.
    if (i + 1 == teeth) break;
    p.push_back({x + 1, 5});
    p.push_back({x + 2, 5});
  }
  p.push_back({static_cast<float>(2 * teeth - 1), 6});
  p.push_back({0, 6});
  return p;
}

struct GoodCase {
  std::string label;
  Outline points;
};

// GoogleTest finds this overload by argument type and prints the label in place of the raw bytes.
void PrintTo(const GoodCase& c, std::ostream* os) {
  *os << c.label;
}

class CoreTriangulate : public testing::TestWithParam<GoodCase> {};

// A valid result: count - 2 counter-clockwise triangles of distinct contour
// indices whose areas add up to the polygon's, every corner used.
TEST_P(CoreTriangulate, GivesCountMinusTwoCounterClockwiseTriangles) {
  const Outline& pts = GetParam().points;
  Array<Vertex2d> contour = ToArray(pts);
  Array<Triangle2d> tris;
  tris.Append({7, 8, 9});  // results are appended after what is there
  ASSERT_TRUE(Triangulate::Process(contour, tris));
  // The extra 1 is the triangle seeded above, and the next check shows it is still in front.
  ASSERT_EQ(tris.Count(), static_cast<int>(pts.size()) - 2 + 1);
  EXPECT_EQ(tris[0].a, 7);

  const auto n = static_cast<int>(pts.size());
  double sum = 0.0;
  std::set<int> used;
  // Starts past the seed, whose indices need not exist in this contour.
  for (int i = 1; i < tris.Count(); ++i) {
    const Triangle2d t = tris[i];
    for (int v : {t.a, t.b, t.c}) {
      // These are fatal because the indices go straight into pts below.
      ASSERT_GE(v, 0);
      ASSERT_LT(v, n);
      used.insert(v);
    }
    EXPECT_TRUE(t.a != t.b && t.b != t.c && t.a != t.c);
    const double twice = Cross(pts[static_cast<size_t>(t.a)], pts[static_cast<size_t>(t.b)],
                               pts[static_cast<size_t>(t.c)]);
    // Strictly positive rules out flat triangles too, and holds for clockwise contours as well, so
    // the output winding does not follow the input's.
    EXPECT_GT(twice, 0.0) << "triangle " << i;
    sum += twice / 2.0;
  }
  // A clockwise contour has a negative shoelace area, while the triangles' sum is positive.
  const double area = std::fabs(ShoelaceArea(pts));
  EXPECT_NEAR(sum, area, 1e-6 * area);
  EXPECT_EQ(used.size(), pts.size());
  contour.Free();
  tris.Free();
}

const Outline kPentagon = {{0, 0}, {4, 0}, {5, 3}, {2, 5}, {-1, 3}};
const Outline kL = {{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}};

// Labels become test name suffixes, so they must be unique and free of spaces. In
// ReflexCornerOnAStraightLine, clipping (4,0) would need the diagonal (0,0) to (4,4), which runs
// through the corner (2,2).
INSTANTIATE_TEST_SUITE_P(
    Polygons, CoreTriangulate,
    testing::Values(
        GoodCase{"Triangle", {{0, 0}, {1, 0}, {0, 1}}},
        GoodCase{"ClockwiseTriangle", {{0, 0}, {0, 1}, {1, 0}}},
        GoodCase{"ConvexPentagon", kPentagon}, GoodCase{"ClockwisePentagon", Reversed(kPentagon)},
        GoodCase{"LShape", kL}, GoodCase{"ClockwiseLShape", Reversed(kL)},
        GoodCase{"SquareWithEdgeMidpoints",
                 {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}}},
        GoodCase{"CollinearRunOnOneSide", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 3}}},
        GoodCase{"ReflexCornerOnAStraightLine", {{0, 0}, {4, 0}, {4, 4}, {2, 2}, {0, 4}, {0, 2}}},
        GoodCase{"Star", Star(12)}, GoodCase{"ClockwiseComb", Reversed(Comb(20))},
        GoodCase{"DenseRectangle", DenseRectangle(250, 3, 1)}, GoodCase{"LargeStar", Star(1000)}),
    [](const auto& p) { return p.param.label; });

struct BadCase {
  std::string label;
  Outline points;
};

void PrintTo(const BadCase& c, std::ostream* os) {
  *os << c.label;
}

class CoreTriangulateRefuses : public testing::TestWithParam<BadCase> {};

TEST_P(CoreTriangulateRefuses, ReturnsFalseAndAddsNothing) {
  Array<Vertex2d> contour = ToArray(GetParam().points);
  Array<Triangle2d> tris;
  tris.Append({1, 2, 3});
  EXPECT_FALSE(Triangulate::Process(contour, tris));
  // Only the seed may remain, so triangles found before a failure must not stay behind.
  EXPECT_EQ(tris.Count(), 1);
  contour.Free();
  tris.Free();
}

// Ordered comparisons with NaN are false, so a check that rejects only when area <= 0 would let it
// through.
const float kNaN = std::nanf("");

// A zero area gives away BowTie and FoldedBack, but not RepeatedPoint (0.5), TouchingItself (8) or
// SpikeAlongAnEdge (12), which need checks of their own.
INSTANTIATE_TEST_SUITE_P(
    Contours, CoreTriangulateRefuses,
    testing::Values(BadCase{"Empty", {}}, BadCase{"TwoPoints", {{0, 0}, {1, 1}}},
                    BadCase{"AllOnALine", {{0, 0}, {1, 1}, {3, 3}, {2, 2}}},
                    BadCase{"FoldedBack", {{0, 0}, {2, 0}, {1, 0}}},
                    BadCase{"BowTie", {{0, 0}, {2, 2}, {2, 0}, {0, 2}}},
                    BadCase{"RepeatedPoint", {{0, 0}, {1, 0}, {1, 0}, {1, 1}}},
                    BadCase{"TouchingItself", {{0, 0}, {4, 0}, {4, 4}, {2, 0}, {0, 4}}},
                    BadCase{"SpikeAlongAnEdge", {{0, 0}, {4, 0}, {4, 4}, {4, 2}, {0, 4}}},
                    BadCase{"NotANumber", {{0, 0}, {1, 0}, {kNaN, 1}}}),
    [](const auto& p) { return p.param.label; });

TEST(CoreTriangulateArea, IsSignedByOrientation) {
  struct Case {
    Outline points;
    float area;
  };
  // Near 100000 the products reach 1e10, where floats lie 1024 apart, so the 0.5 case fails if
  // they are summed in float.
  const Case cases[] = {{{{0, 0}, {2, 0}, {2, 3}, {0, 3}}, 6.0f},
                        {{{0, 0}, {0, 3}, {2, 3}, {2, 0}}, -6.0f},
                        {kL, 5.0f},
                        {{{100000, 100000}, {100001, 100000}, {100000, 100001}}, 0.5f},
                        {{{0, 0}, {1, 1}}, 0.0f}};
  for (const Case& c : cases) {
    Array<Vertex2d> contour = ToArray(c.points);
    EXPECT_FLOAT_EQ(Triangulate::Area(contour), c.area);
    contour.Free();
  }
}

}  // namespace
