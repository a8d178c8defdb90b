// The map compiler's T-junction step foreseen: the corners a face gains
// from the ends of its neighbours' edges, and the step's own tables.
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tjunctions.h"

namespace {

using namespace tarnwick::mapcheck;
using Face = std::vector<std::array<float, 3>>;

// A floor 256 units along x with `strips` faces standing side by side on
// its front edge, `width` units wide each, their tops on that edge.
std::vector<Face> FloorWithStrips(int strips, float width, float floorDepth = 64) {
  std::vector<Face> faces{{{0, 0, 0}, {256, 0, 0}, {256, floorDepth, 0}, {0, floorDepth, 0}}};
  for (int i = 0; i < strips; ++i) {
    const float x0 = 8 + float(i) * width, x1 = x0 + width;
    faces.push_back({{x0, 0, 0}, {x0, 0, -8}, {x1, 0, -8}, {x1, 0, 0}});
  }
  return faces;
}

JunctionFigures Forecast(const std::vector<Face>& faces, Search search = Search::kLinesNearby) {
  JunctionForecast forecast;
  for (const Face& f : faces) forecast.AddFace(f);
  return forecast.Run(search);
}

TEST(JunctionForecastTest, AFaceGainsTheEndsOfItsNeighboursEdges) {
  struct Case {
    const char* what;
    std::vector<Face> faces;
    int mostCorners;
  };
  const Case cases[] = {
      // Every strip's corners on the floor's edge but the first and last
      // fall inside it: strips + 1 points.
      {"10 strips", FloorWithStrips(10, 4), 4 + 11},
      {"70 strips, past the compiler's 63", FloorWithStrips(70, 3.5f), 4 + 71},
      // Points a quarter unit apart or less on one line are one point.
      {"strips an eighth wide", FloorWithStrips(40, 0.125f), 4 + 20},
      // A floor so shallow that both long edges lie on one line gains the
      // points on both.
      {"a sliver of a floor", FloorWithStrips(10, 4, 0.25f), 4 + 2 * 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Forecast(c.faces).mostCorners, c.mostCorners);
  }
}

TEST(JunctionForecastTest, CountsTheLinesAndSlantedEdgesOfTheCompilersTables) {
  // A cube: twelve axial edges, each on two faces, one line each.
  const std::vector<Face> cube{
      {{0, 0, 0}, {0, 8, 0}, {8, 8, 0}, {8, 0, 0}}, {{0, 0, 8}, {8, 0, 8}, {8, 8, 8}, {0, 8, 8}},
      {{0, 0, 0}, {8, 0, 0}, {8, 0, 8}, {0, 0, 8}}, {{0, 8, 0}, {0, 8, 8}, {8, 8, 8}, {8, 8, 0}},
      {{0, 0, 0}, {0, 0, 8}, {0, 8, 8}, {0, 8, 0}}, {{8, 0, 0}, {8, 8, 0}, {8, 8, 8}, {8, 0, 8}}};
  const JunctionFigures c = Forecast(cube);
  EXPECT_EQ(c.edgeLines, 12);
  EXPECT_EQ(c.slantedEdges, 0);
  EXPECT_EQ(c.mostCorners, 4);
  EXPECT_FALSE(c.stopped);

  // Triangles apart, each edge slanted and on a line of its own: the table
  // of lines fills, and the step stops there.
  std::vector<Face> apart;
  for (int i = 0; i < 22000; ++i) {
    const float x = 3 * float(i);
    apart.push_back({{x, 0, 0}, {x + 1, 5, 3}, {x + 2, 1, 7}});
  }
  const JunctionFigures f = Forecast(apart);
  EXPECT_TRUE(f.stopped);
  EXPECT_EQ(f.edgeLines, kMostEdgeLines + 1);
  EXPECT_EQ(f.slantedEdges, 66000);
}

// The grid of lines finds the line the compiler's scan of every line
// finds, on faces of many lines close together and apart.
TEST(JunctionForecastTest, TheGridFindsWhatAScanOfEveryLineFinds) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> cell(0, 40);
  std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
  for (const float scale : {1.0f, 3.0f, 40.0f}) {
    std::vector<Face> faces;
    for (int i = 0; i < 3000; ++i) {
      const float x = float(cell(random)) * scale, y = float(cell(random)) * scale;
      const float z = float(cell(random)) * scale;
      const float w = float(1 + cell(random) % 5) * scale, h = float(1 + cell(random) % 3) * scale;
      const bool slanted = i % 3 == 0;
      faces.push_back({{x + jitter(random), y, z},
                       {x + w, y + (slanted ? h : 0), z + jitter(random)},
                       {x + w, y + h, z + h},
                       {x, y + (slanted ? 0 : h), z + h}});
    }
    SCOPED_TRACE(scale);
    const JunctionFigures grid = Forecast(faces), scan = Forecast(faces, Search::kEveryLine);
    EXPECT_EQ(grid.edgeLines, scan.edgeLines);
    EXPECT_EQ(grid.slantedEdges, scan.slantedEdges);
    EXPECT_EQ(grid.mostCorners, scan.mostCorners);
    EXPECT_EQ(grid.addedCorners, scan.addedCorners);
    EXPECT_GT(grid.addedCorners, 0);
  }
}

}  // namespace
