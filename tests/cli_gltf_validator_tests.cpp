// The glTF files the command writes, checked by the Khronos glTF validator
// (npm's gltf-validator, which the set-up installs into node_modules, run by
// tests/support/gltf_validate.js). Any error fails the test; the warnings and
// infos are printed. Without node or the validator the test skips, and under
// CI, where both must be there, it fails.
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli_harness.h"
#include "real_data.h"

namespace {

namespace fs = std::filesystem;
using cli_test::Example;
using cli_test::RunOptions;
using cli_test::RunResult;
using cli_test::RunTarnwick;
using cli_test::TempDir;
using ::testing::HasSubstr;
using ::testing::Not;

const fs::path kValidatorScript = fs::path(TARNWICK_SOURCE_DIR) / "tests/support/gltf_validate.js";
const fs::path kValidatorPackage = fs::path(TARNWICK_SOURCE_DIR) / "node_modules/gltf-validator";

// The program's path in PATH, or empty.
fs::path OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const fs::path candidate = fs::path(folder.empty() ? "." : folder) / program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// What the validator said of one file.
struct Validation {
  std::string summary;                // "errors E warnings W infos I hints H"
  std::vector<std::string> errors;    // "CODE POINTER MESSAGE"
  std::vector<std::string> findings;  // the rest, with their severity first
};

Validation Validate(const fs::path& node, const std::string& file) {
  RunOptions options;
  options.program = node;
  const RunResult run = RunTarnwick({kValidatorScript.string(), file}, options);
  EXPECT_EQ(run.status, 0) << run.err;
  Validation v;
  std::istringstream lines(run.out);
  std::getline(lines, v.summary);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("0 ")) {
      v.errors.push_back(line.substr(2));
    } else {
      v.findings.push_back(line);
    }
  }
  EXPECT_TRUE(v.summary.starts_with("errors ")) << run.out << run.err;
  return v;
}

TEST(CliGltf, TheImportedRoomPassesTheKhronosValidator) {
  const fs::path node = OnPath("node");
  if (node.empty() || !fs::is_directory(kValidatorPackage)) {
    const std::string missing = "needs node and the npm package gltf-validator in " +
                                kValidatorPackage.parent_path().string() +
                                " (scripts/setup.sh installs both)";
    if (real_data::Required()) GTEST_FAIL() << missing << "; CI=true";
    GTEST_SKIP() << missing;
  }
  // The room's TGAs, and a box whose faces show a TGA, a JPEG and a PNG,
  // mapped as the command maps them by default.
  const std::string box = (cli_test::FixturesDir() / "import/mapped_box.map").string();
  const std::string boxGame = (cli_test::FixturesDir() / "../texmap/game").string();
  const struct {
    const char* name;
    std::string map;
    std::string game;
  } cases[] = {
      {"room.gltf", Example("room.map"), Example("game")},
      {"room.glb", Example("room.map"), Example("game")},
      {"box.gltf", box, boxGame},
      {"box.glb", box, boxGame},
  };
  for (const auto& c : cases) {
    const char* name = c.name;
    SCOPED_TRACE(name);
    const TempDir dir;
    const RunResult run = RunTarnwick({"import", c.map, "-o", dir / name, "--game-dir", c.game});
    ASSERT_EQ(run.status, 0) << run.err;
    const Validation v = Validate(node, dir / name);
    std::string errors;
    for (const std::string& e : v.errors) errors += "\n  " + e;
    EXPECT_TRUE(v.errors.empty()) << v.summary << errors;
    // Every material shows on some face, and every image is one glTF knows.
    for (const std::string& f : v.findings) {
      EXPECT_THAT(f, Not(HasSubstr("UNUSED_OBJECT /materials/")));
      EXPECT_THAT(f, Not(HasSubstr("IMAGE_UNRECOGNIZED_FORMAT")));
    }
    // Not failures, but shown, so that a new kind is noticed.
    std::cout << name << ": " << v.summary << "\n";
    for (const std::string& f : v.findings) std::cout << "  " << f << "\n";
  }
}

}  // namespace
