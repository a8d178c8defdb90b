// identity_check: the Linux side of the comparison between the two builds.
// Runs the identity cases through libTarnwick.so, loaded as a host loads it,
// into $TARNWICK_IDENTITY_DIR/linux, and compares every file with what the
// Windows build wrote into $TARNWICK_IDENTITY_DIR/windows, byte for byte.
// Run by scripts/windows-tests after the Windows tests, not by ctest: the
// Windows outputs exist only then.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "identity_cases.h"
#include "scene_builders.h"
#include "win32_host.h"

namespace fs = std::filesystem;

namespace {

fs::path IdentityDir() {
  const char* dir = std::getenv("TARNWICK_IDENTITY_DIR");
  return dir != nullptr ? fs::path(dir) : fs::path();
}

// The Linux outputs, made once for all comparisons.
class LinuxOutputs : public ::testing::Environment {
 public:
  std::string failure;

  void SetUp() override {
    if (IdentityDir().empty()) {
      failure = "TARNWICK_IDENTITY_DIR is not set";
      return;
    }
    const fs::path folder = IdentityDir() / "linux";
    fs::remove_all(folder);
    fs::create_directories(folder);
    win32::SetMessageBoxHandler([](const win32::MessageBoxCall& call) {
      return (call.type & 0xF) == MB_YESNO ? IDYES : IDOK;
    });
    std::string error;
    HMODULE module = win32::LoadLibraryStub(TARNWICK_BIN_DIR "/libTarnwick.so", &error);
    if (module == nullptr) {
      failure = "cannot load the plugin: " + error;
      return;
    }
    auto classDesc =
        reinterpret_cast<void* (*)(int)>(win32::GetProcAddressStub(module, "LibClassDesc"));
    identity::PluginObjects plugin;
    plugin.importer = static_cast<cimportplugin*>(classDesc(0));
    plugin.exporter = static_cast<cexportplugin*>(classDesc(1));
    plugin.setTextureMapping =
        reinterpret_cast<int (*)(int)>(win32::GetProcAddressStub(module, "LibSetTextureMapping"));
    const fs::path realData = fs::path(TARNWICK_SOURCE_DIR) / ".." / "shared" / "realdata";
    failure = identity::WriteOutputs(plugin, folder.string(),
                                     (realData / identity::RealMapName()).string());
    win32::FreeLibraryStub(module);
  }
};

LinuxOutputs* const Linux =
    static_cast<LinuxOutputs*>(::testing::AddGlobalTestEnvironment(new LinuxOutputs));

class SameOnLinuxAndWindows : public ::testing::TestWithParam<std::string> {};

}  // namespace

TEST_P(SameOnLinuxAndWindows, ByteForByte) {
  ASSERT_EQ(Linux->failure, "");
  const std::string linux = ReadFileBytes((IdentityDir() / "linux" / GetParam()).string());
  const std::string windows = ReadFileBytes((IdentityDir() / "windows" / GetParam()).string());
  ASSERT_FALSE(linux.empty());
  ASSERT_FALSE(windows.empty()) << "the Windows build wrote no " << GetParam();
  EXPECT_EQ(linux, windows) << FirstDifference(linux, windows);
}

INSTANTIATE_TEST_SUITE_P(Outputs, SameOnLinuxAndWindows,
                         ::testing::ValuesIn(identity::OutputNames()), [](const auto& param) {
                           std::string name;
                           for (char c : param.param)
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });
