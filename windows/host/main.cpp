// TarnwickTests.exe: the Windows test host. Loads Tarnwick.dll as a modeller
// does, starts the helper thread that answers its message boxes, runs the
// tests, and closes with "windows: N passed, N failed".
//
//   TarnwickTests.exe [gtest flags] [--plugin=Tarnwick.dll] [--identity=FOLDER]
//
// --identity names the folder for the outputs that the Linux build's are
// compared with (see tests/identity/).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "box_answerer.h"
#include "identity_folder.h"
#include "plugin_module.h"

namespace {

std::string BesideProgram(const char* name) {
  char path[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, path, sizeof path);
  std::string folder(path);
  folder = folder.substr(0, folder.find_last_of("\\/") + 1);
  return folder + name;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::string pluginPath = BesideProgram("Tarnwick.dll");
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--plugin=", 0) == 0) {
      pluginPath = arg.substr(9);
    } else if (arg.rfind("--identity=", 0) == 0) {
      winhost::SetIdentityFolder(arg.substr(11));
    } else {
      std::fprintf(stderr, "unknown argument %s\n", argv[i]);
      return 2;
    }
  }

  winhost::PluginModule plugin;
  const std::string error = winhost::LoadPlugin(pluginPath, &plugin);
  if (!error.empty()) {
    std::fprintf(stderr, "%s\nwindows: 0 passed, 1 failed\n", error.c_str());
    return 1;
  }
  winhost::SetPlugin(plugin);
  winhost::BoxAnswerer answerer(GetCurrentThreadId());
  winhost::SetBoxes(&answerer);

  const int result = RUN_ALL_TESTS();
  const auto* unit = ::testing::UnitTest::GetInstance();
  std::printf("windows: %d passed, %d failed\n", unit->successful_test_count(),
              unit->failed_test_count());
  std::fflush(stdout);
  winhost::SetBoxes(nullptr);
  return result;
}
