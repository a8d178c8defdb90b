// Maps that no one here wrote, from editors and games: each imports without a
// crash and reports the brushes of its world entity.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "plugin_test.h"
#include "real_data.h"

namespace fs = std::filesystem;

namespace {

const fs::path RealData = real_data::Root();

// Markers counted the plain way: a line beginning "// brush" in any case of
// letters, up to the first line naming an entity once markers have begun.
// Well-formed files hold no marker or entity line inside a brush block, so
// this is what the importer's scan must report.
int WorldBrushes(const fs::path& map) {
  std::ifstream in(map, std::ios::binary);
  std::string line;
  int brushes = 0;
  while (std::getline(in, line) && brushes <= 5000) {
    std::string head = line.substr(0, 8);
    for (char& c : head) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (head == "// brush") ++brushes;
    if (brushes > 0 && line.find("entity") != std::string::npos) break;
  }
  return std::min(brushes, 5001);
}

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
    int expected = WorldBrushes(entry.path());
    ASSERT_GT(expected, 0);
    EXPECT_EQ(mapimp.Import(entry.path().c_str()), 1);
    EXPECT_EQ(win32::MessageBoxes().back().text,
              ".map file contains " + std::to_string(expected) + " brushes.");
    EXPECT_GT(Interface::NumNodes(), 0);
    EXPECT_LE(Interface::NumNodes(), expected);
  }
  EXPECT_GE(maps, 10);
}
