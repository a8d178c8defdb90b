// Maps that no one here wrote, from editors and games: each imports without a
// crash and reports the brushes of its world entity.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "map_text.h"
#include "plugin_test.h"
#include "real_data.h"

namespace fs = std::filesystem;

namespace {

const fs::path RealData = real_data::Root();

class RealMaps : public PluginTest {};

}  // namespace

TEST_F(RealMaps, EachImportsItsWorldBrushes) {
  TARNWICK_NEEDS_REAL_DATA(RealData / "maps");
  int maps = 0;
  for (const auto& entry : fs::directory_iterator(RealData / "maps")) {
    if (entry.path().extension() != ".map") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++maps;
    core::ClearScene();
    ResetWindows();
    Answer({IDNO});
    int expected = WorldBrushes(entry.path().string());
    ASSERT_GT(expected, 0);
    EXPECT_EQ(mapimp.Import(entry.path().c_str()), 1);
    EXPECT_EQ(win32::MessageBoxes().back().text,
              ".map file contains " + std::to_string(expected) + " brushes.");
    EXPECT_GT(Interface::NumNodes(), 0);
    EXPECT_LE(Interface::NumNodes(), expected);
  }
  EXPECT_GE(maps, 10);
}
