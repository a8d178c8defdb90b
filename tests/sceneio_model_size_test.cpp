// The scene's median edge length and the advice for models too small for the
// map compiler to keep.
#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "core_host.h"
#include "model_size.h"
#include "scene_builders.h"

namespace {

using tarnwick::MedianEdgeLength;
using tarnwick::SmallModelAdvice;

constexpr double kEpsilon = 1e-6;

class ModelSize : public ::testing::Test {
 protected:
  void SetUp() override { core::ClearScene(); }
  void TearDown() override { core::ClearScene(); }
};

TEST_F(ModelSize, MedianEdgeOfMeshesAndSkins) {
  EXPECT_EQ(MedianEdgeLength(), std::nullopt) << "an empty scene has no edge";

  // A box's 36 face edges: 24 sides and 12 diagonals, so the median is a side.
  AddMesh(Box({0, 0, 0}, {0.5f, 0.5f, 0.5f}));
  ASSERT_TRUE(MedianEdgeLength().has_value());
  EXPECT_NEAR(*MedianEdgeLength(), 0.5, kEpsilon);

  // Skins count as meshes do: two boxes of 2 raise the median to 2.
  AddSkin(Box({0, 0, 0}, {2, 2, 2}));
  AddSkin(Box({0, 0, 0}, {2, 2, 2}));
  EXPECT_NEAR(*MedianEdgeLength(), 2.0, kEpsilon);
}

TEST_F(ModelSize, EdgesOfNoLengthOrNoPlaceAreLeftOut) {
  // A triangle of edges 3, 4 and 5; one with all corners in one place; one
  // with a corner that is not a number, whose other edge is 10. Counted, the
  // three edges of no length would make the median 3, those of no place 10.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  AddMesh({{cpoint3(0, 0, 0), cpoint3(3, 0, 0), cpoint3(3, 4, 0), cpoint3(nan, 0, 0),
            cpoint3(0, 0, 10)},
           {{0, 1, 2}, {0, 0, 0}, {3, 0, 4}}});
  ASSERT_TRUE(MedianEdgeLength().has_value());
  EXPECT_NEAR(*MedianEdgeLength(), 5.0, kEpsilon);
}

TEST(SmallModelAdvice, OnlyUnderATenthWithThePowerOfTwoThatMakesAFewUnits) {
  const struct {
    std::optional<double> median;
    const char* advice;
  } cases[] = {
      {std::nullopt, ""},
      {0.1, ""},
      {3.0, ""},
      {0.0561,
       "the model is small: its median edge is 0.0561 units, and the map compiler deletes edges "
       "under 0.1 with their brushes; --scale 64 makes it 3.59 units"},
      {0.09,
       "the model is small: its median edge is 0.09 units, and the map compiler deletes edges "
       "under 0.1 with their brushes; --scale 32 makes it 2.88 units"},
      {0.001,
       "the model is small: its median edge is 0.001 units, and the map compiler deletes edges "
       "under 0.1 with their brushes; --scale 2048 makes it 2.05 units"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.median ? *c.median : -1.0);
    EXPECT_EQ(SmallModelAdvice(c.median), c.advice);
  }
}

}  // namespace
