// The real "Working On Brush" window during an export, read back while the
// plugin's questions wait: made from the library's own module (the handle
// that Windows gave DllMain), its controls as the template says, and the
// mesh counters as SetDlgItemInt left them.
#include <string>

#include "host_test.h"
#include "progress_dialog_expected.h"
#include "scene_builders.h"

namespace {

class ProgressTest : public HostTest {};

const char* LiveClass(const char* templateClass) {
  const std::string name = templateClass;
  if (name == "EDIT") return "Edit";
  if (name == "STATIC") return "Static";
  return "Button";
}

}  // namespace

TEST_F(ProgressTest, ExportCountsEveryNodeInTheRealWindow) {
  // Inside-out boxes fail the convexity test, so each brings a question while
  // the window shows its number.
  for (const char* name : {"a", "b", "c"}) AddMesh(Box({0, 0, 0}, {8, 8, 8}, false), name);
  const std::string path = TempPath("out.map");
  ASSERT_EQ(Exporter()->Export(path.c_str()), 1);

  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_FALSE(boxes[0].progress.open) << "the warning comes before the window";
  for (unsigned i = 1; i < boxes.size(); ++i) {
    SCOPED_TRACE(i);
    const winhost::ProgressSeen& p = boxes[i].progress;
    ASSERT_TRUE(p.open);
    EXPECT_EQ(p.instance, Plugin().module) << "created from the handle DllMain recorded";
    EXPECT_EQ(p.caption, "Working On Brush");
    EXPECT_TRUE(p.meshCountRead);
    EXPECT_EQ(p.meshCount, 3u);
    EXPECT_TRUE(p.meshIndexRead);
    EXPECT_EQ(p.meshIndex, i);
    ASSERT_EQ(p.controls.size(), static_cast<size_t>(ProgressControlCount));
    for (int c = 0; c < ProgressControlCount; ++c) {
      const ExpectedControl& e = ProgressControlsExpected[c];
      const winhost::LiveControl& live = p.controls[static_cast<size_t>(c)];
      SCOPED_TRACE(std::to_string(e.id) + " " + e.text);
      EXPECT_EQ(live.id, e.id);
      EXPECT_EQ(live.className, LiveClass(e.className));
      // The dialog manager draws an edit's border as a sunken client edge
      // (WS_BORDER of the template becomes WS_EX_CLIENTEDGE on the window) and
      // gives every control WS_EX_NOPARENTNOTIFY.
      unsigned style = e.style, exStyle = 0;
      if (live.className == "Edit" && (style & WS_BORDER) != 0) {
        style &= ~static_cast<unsigned>(WS_BORDER);
        exStyle = WS_EX_CLIENTEDGE;
      }
      EXPECT_EQ(live.style, style);
      EXPECT_EQ(live.exStyle & ~static_cast<unsigned>(WS_EX_NOPARENTNOTIFY), exStyle);
      if (e.id == 1008 || e.id == 1009) continue;
      EXPECT_EQ(live.text, e.text) << "nothing else is written into the window";
    }
  }
  EXPECT_EQ(LeftOverProgressWindow(), nullptr);
}

TEST_F(ProgressTest, ExportThenImportOpenTwoWindowsAndLeaveNone) {
  AddMesh(Box({0, 0, 0}, {64, 64, 64}, false), "inside out");
  const std::string path = TempPath("round.map");
  ASSERT_EQ(Exporter()->Export(path.c_str()), 1);
  ASSERT_EQ(LeftOverProgressWindow(), nullptr);
  core::ClearScene();
  Answer({IDNO});
  ASSERT_EQ(Importer()->Import(path.c_str()), 1);
  EXPECT_EQ(LeftOverProgressWindow(), nullptr);
  // The closing report comes after the import's window is gone.
  const auto boxes = Boxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_FALSE(boxes.back().progress.open);
  EXPECT_EQ(boxes.back().text, ".map file contains 12 brushes.");
}
