// The solid-shells mode: solids whose corners carry float noise keep one
// plane line per face, four planes make a brush, noise beyond the mode's
// reach is not smoothed over, and with the mode off every export is as it
// was.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "plugin.h"
#include "plugin_test.h"
#include "scene_builders.h"

namespace {

// Each brush block of the file as the number of its plane lines.
std::vector<int> BrushLineCounts(const std::string& bytes) {
  std::vector<int> out;
  size_t at = 0;
  while ((at = bytes.find("// brush ", at)) != std::string::npos) {
    const size_t end = bytes.find("\r\n}", at);
    int lines = 0;
    for (size_t p = bytes.find("\r\n(", at); p < end; p = bytes.find("\r\n(", p + 1)) ++lines;
    out.push_back(lines);
    at = end;
  }
  return out;
}

// A box whose top corner 6 is raised by `lift`: its top face's two
// triangles then lie in planes that far apart at that corner.
Solid LiftedBox(float lift) {
  Solid box = Box({0, 0, 0}, {64, 32, 16});
  for (cpoint3& v : box.verts) {
    if (v.x == 64 && v.y == 32 && v.z == 16) v.z += lift;
  }
  return box;
}

struct ShellCase {
  const char* what;
  Solid solid;
  std::vector<int> off;  // plane lines of each brush with the mode off
  std::vector<int> on;   // and on
};

class SolidShellsTest : public PluginTest {
 protected:
  void TearDown() override {
    LibSetSolidShells(0);
    PluginTest::TearDown();
  }
  std::string ExportOf(const Solid& solid) {
    core::ClearScene();
    AddMesh(solid, "shell");
    const std::string path = TempPath("out.map");
    std::remove(path.c_str());
    EXPECT_EQ(mapexp.Export(path.c_str()), 1);
    return ReadFileBytes(path);
  }
};

TEST_F(SolidShellsTest, NoiseWithinReachIsOnePlaneAndFourPlanesAreABrush) {
  const std::vector<int> prisms(12, 5);  // not convex: one prism per triangle
  const ShellCase cases[] = {
      {"box", Box({0, 0, 0}, {64, 32, 16}), {6}, {6}},
      {"tetrahedron", Tetrahedron(), {}, {4}},
      // Raised, the top folds out: a convex brush of a line per triangle.
      {"box, a corner raised 0.004", LiftedBox(0.004f), {7}, {6}},
      {"box, a corner raised 0.05", LiftedBox(0.05f), {7}, {7}},
      // Lowered, it folds in: not convex, unless within reach of one plane.
      {"box, a corner lowered 0.004", LiftedBox(-0.004f), prisms, {6}},
      {"box, a corner lowered 0.05", LiftedBox(-0.05f), prisms, prisms},
  };
  for (const ShellCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(LibSetSolidShells(0), 1);
    const std::string off = ExportOf(c.solid);
    EXPECT_EQ(BrushLineCounts(off), c.off);
    ASSERT_EQ(LibSetSolidShells(1), 1);
    EXPECT_EQ(BrushLineCounts(ExportOf(c.solid)), c.on);
    // Switched off again, the export is the one it always was.
    ASSERT_EQ(LibSetSolidShells(0), 1);
    EXPECT_EQ(ExportOf(c.solid), off);
  }
  EXPECT_EQ(LibSetSolidShells(2), 0);  // refused
}

}  // namespace
