// The real maps and shader scripts that the project keeps in the shared
// folder beside the repository (../shared/realdata), and what a test does when
// that folder is not there. A plain clone has no such folder: there the test
// skips and says what it needs. CI provides it, so under CI (CI=true) its
// absence fails the test rather than passing unseen.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace real_data {

inline std::filesystem::path Root() {
  return std::filesystem::path(TARNWICK_SOURCE_DIR) / ".." / "shared" / "realdata";
}

inline bool Required() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

inline std::string Missing(const std::filesystem::path& dir) {
  return "needs the real data folder " + dir.lexically_normal().string() +
         " (the shared folder beside the repository)";
}

}  // namespace real_data

// In a test body: when the folder DIR is missing, ends the test, as a skip
// outside CI and as a failure under CI.
#define TARNWICK_NEEDS_REAL_DATA(dir)                                                    \
  do {                                                                                   \
    if (!std::filesystem::is_directory(dir)) {                                           \
      if (real_data::Required()) GTEST_FAIL() << real_data::Missing(dir) << "; CI=true"; \
      GTEST_SKIP() << real_data::Missing(dir);                                           \
    }                                                                                    \
  } while (false)
