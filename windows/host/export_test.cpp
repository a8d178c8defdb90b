// The exporter under Windows: the same files byte for byte as the fixtures
// that the Linux tests hold it to, its real boxes, and a path it cannot open.
#include <string>

#include "host_test.h"
#include "scene_builders.h"

namespace {

// Each test builds box meshes in the host's scene, exports them through the plugin, and then looks
// at the file written, the message boxes recorded, or both. The last argument of Box turns the
// normals inward or outward, and the outward boxes are the ones the exporter asks about. Settings
// changed through the plugin's functions stay in the loaded library, so the settings test ends its
// texture check with the value back at 0.
class ExportTest : public HostTest {};

const char* const Warning =
    "This plugin is currently under development.\nIt might screw up if you try to export any "
    "meshes/skins that are concave.\nIt will try to export concave mehshes/skins as 1 brush per "
    "face, which is not good ;)\nUSE WITH CARE !";

}  // namespace

TEST_F(ExportTest, WritesTheFixtureFilesWithItsBoxes) {
  struct Case {
    const char* fixture;
    bool inward;
    int questions;
  } const cases[] = {{"box_inward_normals.map", true, 0}, {"box_outward_normals.map", false, 1}};
  // The fixture clears scene and boxes once per test, so each pass must do it again; otherwise the
  // second file would hold both meshes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    core::ClearScene();
    winhost::Boxes().Reset();
    AddMesh(Box({0, 0, 0}, {64, 64, 64}, c.inward), "inside out");
    const std::string path = TempPath(c.fixture);
    ASSERT_EQ(Exporter()->Export(path.c_str()), 1);
    const std::string expected =
        ReadFileBytes(Source(std::string("tests/fixtures/export/") + c.fixture));
    // A fixture that could not be read would otherwise match an empty export.
    ASSERT_FALSE(expected.empty());
    const std::string bytes = ReadFileBytes(path);
    EXPECT_EQ(bytes, expected) << FirstDifference(expected, bytes);

    const auto boxes = Boxes();
    // The opening warning plus the questions: one box for the inward case, two for the outward
    // one.
    ASSERT_EQ(boxes.size(), 1u + static_cast<size_t>(c.questions));
    EXPECT_EQ(boxes[0].caption, "Radiant .map Exporter");
    EXPECT_EQ(boxes[0].text, Warning);
    EXPECT_EQ(boxes[0].type, 0x30u);
    if (c.questions == 1) {
      EXPECT_EQ(boxes[1].caption, "Radiant .map Exporter");
      EXPECT_EQ(boxes[1].text,
                "Mesh 'inside out' is NOT CONVEX !\n\nExporting each face as a brush - very "
                "wasteful\n\nContinue to see these warnings ?");
      EXPECT_EQ(boxes[1].type, 0x44u);
    }
  }
}

TEST_F(ExportTest, NoSilencesTheQuestionForTheRestOfTheExport) {
  AddMesh(Box({0, 0, 0}, {8, 8, 8}, false), "first");
  AddMesh(Box({0, 0, 0}, {8, 8, 8}, false), "second");
  Answer({IDNO});
  ASSERT_EQ(Exporter()->Export(TempPath("out.map").c_str()), 1);
  const auto boxes = Boxes();
  // Both meshes would raise the question, so two boxes mean the warning and the question for
  // "first" alone.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].answer, IDNO);
  EXPECT_NE(boxes[1].text.find("Mesh 'first'"), std::string::npos);
}

TEST_F(ExportTest, PathThatCannotBeOpenedFailsAndLeavesNoWindow) {
  cmesh* mesh = AddMesh(Box({2, 2, 2}, {6, 6, 6}));
  EXPECT_EQ(Exporter()->Export("Z:/nonexistent-dir/out.map"), -1);
  EXPECT_EQ(LeftOverProgressWindow(), nullptr);
  EXPECT_EQ(mesh->GetVertPoint(0), cpoint3(2, 2, 2));
  EXPECT_EQ(Boxes().size(), 1u) << "only the opening warning";
}

TEST_F(ExportTest, HostSettingsReachedByName) {
  // Rebuilds the same scene on every call, leaving the setting as the only difference. It uses
  // EXPECT because gtest's ASSERT macros need a function returning void.
  auto exportCrate = [this] {
    core::ClearScene();
    AddMesh(Box({0, 0, 0}, {64, 64, 64}), "crate")->SetTextureText("textures/tarnwick/crate");
    const std::string path = TempPath("crate.map");
    EXPECT_EQ(Exporter()->Export(path.c_str()), 1);
    return ReadFileBytes(path);
  };
  EXPECT_EQ(exportCrate().find(" tarnwick/crate "), std::string::npos);
  ASSERT_EQ(Plugin().setConvexBrushTextures(1), 1);
  EXPECT_NE(exportCrate().find(" tarnwick/crate "), std::string::npos);
  EXPECT_EQ(Plugin().setConvexBrushTextures(2), 0) << "refused";
  ASSERT_EQ(Plugin().setConvexBrushTextures(0), 1);
  EXPECT_EQ(exportCrate().find(" tarnwick/crate "), std::string::npos);

  EXPECT_EQ(Plugin().setTextureMapping(3), 0) << "refused";
  EXPECT_EQ(Plugin().setTextureMapping(TextureMappingOff), 1);
  EXPECT_EQ(Plugin().setGameDirectory(""), 0) << "refused";
}
