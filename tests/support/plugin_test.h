// The fixture of the plugin's tests: the plugin's code is linked into the test
// program, which stands in for the library module (DllMain is called with the
// program's handle, so that the progress dialog is found among its exports).
// Every test starts with an empty scene, no windows and scripted answers.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core_host.h"
#include "plugin.h"
#include "win32_host.h"

class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool attached = false;
    if (!attached) {
      DllMain(win32::ProgramModule(), DLL_PROCESS_ATTACH, nullptr);
      attached = true;
    }
    core::ClearScene();
    core::ClearAsserts();
    ResetWindows();
  }

  // Closes every window and forgets the boxes and calls so far; the scripted
  // answers stay in force.
  void ResetWindows() {
    win32::Reset();
    win32::SetMessageBoxHandler([this](const win32::MessageBoxCall& call) {
      if ((call.type & 0xF) != MB_YESNO) return IDOK;
      if (answers_.empty()) return IDYES;
      int a = answers_.front();
      answers_.pop_front();
      return a;
    });
  }

  void TearDown() override {
    answers_.clear();
    win32::Reset();
    core::ClearScene();
  }

  // Answers for the coming yes/no questions, in order; then Yes.
  void Answer(std::vector<int> answers) { answers_.assign(answers.begin(), answers.end()); }

  // The yes/no questions asked so far.
  std::vector<std::string> Questions() const {
    std::vector<std::string> out;
    for (const auto& box : win32::MessageBoxes()) {
      if ((box.type & 0xF) == MB_YESNO) out.push_back(box.text);
    }
    return out;
  }

  std::string TempPath(const std::string& name) const {
    return ::testing::TempDir() + "tarnwick_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name;
  }

 private:
  std::deque<int> answers_;
};
