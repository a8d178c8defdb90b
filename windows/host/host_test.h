// The fixture of the Windows tests: the plugin loaded once by the test
// program, an empty scene at every test's start, and the message boxes of the
// test answered by the helper thread.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "box_answerer.h"
#include "core_host.h"
#include "plugin_module.h"

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core::ClearScene();
    core::ClearAsserts();
    winhost::Boxes().Reset();
  }
  void TearDown() override {
    winhost::Boxes().Reset();
    core::ClearScene();
  }

  static const winhost::PluginModule& Plugin() { return winhost::Plugin(); }
  static cexportplugin* Exporter() { return Plugin().Exporter(); }
  static cimportplugin* Importer() { return Plugin().Importer(); }

  // Answers for the coming yes/no questions, in order; then Yes.
  static void Answer(std::vector<int> answers) { winhost::Boxes().Answer(std::move(answers)); }
  static std::vector<winhost::BoxSeen> Boxes() { return winhost::Boxes().Boxes(); }
  static std::vector<winhost::BoxSeen> BoxesCaptioned(const std::string& caption) {
    std::vector<winhost::BoxSeen> out;
    for (const auto& b : Boxes()) {
      if (b.caption == caption) out.push_back(b);
    }
    return out;
  }

  // A file of the source tree, as the plugin under Wine opens it.
  static std::string Source(const std::string& relative) {
    return winhost::WinePath(TARNWICK_SOURCE_DIR "/" + relative);
  }

  std::string TempPath(const std::string& name) const {
    return ::testing::TempDir() + "tarnwick_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name;
  }

  // A progress window that an export or import left behind, or null.
  static HWND LeftOverProgressWindow() { return FindWindowA("#32770", "Working On Brush"); }
};
