// The host's own side of Core: what the modeller (here the tarnwick command and
// the tests) uses to build, inspect and clear the scene. The plugin never
// includes this header; it sees Core only through shell/core.h.
#pragma once

#include <string>
#include <vector>

#include "core.h"

namespace core {

// Removes every node and material from the scene and resets the counters.
void ClearScene();

// How often the plugin asked the views to refocus or redraw since the last
// ClearScene, and the arguments of the last FocusViews call.
struct ViewCalls {
  int focusCount = 0;
  int lastFocusWhat = 0;
  int lastFocusHow = 0;
  int updateCount = 0;
};
ViewCalls GetViewCalls();

// One failed check reported through MyAssertFailedLine.
struct AssertRecord {
  std::string expression;
  std::string source;
  int line = 0;
};
// Every report since the last ClearAsserts, in order.
std::vector<AssertRecord> GetAsserts();
void ClearAsserts();
// When false, reports are recorded but not printed to stderr.
void SetAssertPrinting(bool print);

// Bytes handed out by array_new and not yet returned through array_delete.
long ArrayBytesOutstanding();

cskin* CreateNewSkin();

}  // namespace core
