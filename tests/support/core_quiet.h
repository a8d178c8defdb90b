// A fixture for Core's tests: failed checks are recorded, not printed, and
// counted per test.
#pragma once

#include <gtest/gtest.h>

#include "core_host.h"

class CoreQuiet : public testing::Test {
 protected:
  void SetUp() override {
    core::SetAssertPrinting(false);
    core::ClearAsserts();
  }
  void TearDown() override {
    core::ClearAsserts();
    core::SetAssertPrinting(true);
  }
  static size_t Reports() { return core::GetAsserts().size(); }
};
