// The host's own side of Core: what the modeller (here the tarnwick command and
// the tests) uses to build, inspect and clear the scene. The plugin never
// includes this header; it sees Core only through shell/core.h.
#pragma once

#include <string>
#include <vector>

#include "core.h"

namespace core {

// Removes every node and material from the scene and resets the counters.
CORE_API void ClearScene();

// Deletes a node of the scene and puts the given nodes, which the scene takes
// over, at its place in the node order. False, and nothing changed, when the
// scene does not hold the node.
CORE_API bool ReplaceNode(cnode* node, const std::vector<cnode*>& with);

// Takes every node out of the scene, in order, without deleting any: the
// caller holds them until it puts them back with PutNodes (or deletes them).
// Materials stay in the scene. A host that has the plugin write a part of
// its scene at a time keeps the rest aside this way.
CORE_API std::vector<cnode*> TakeNodes();
// Appends the nodes, which the scene takes over, after those it holds.
CORE_API void PutNodes(const std::vector<cnode*>& nodes);

// How often the plugin asked the views to refocus or redraw since the last
// ClearScene, and the arguments of the last FocusViews call.
struct ViewCalls {
  int focusCount = 0;
  int lastFocusWhat = 0;
  int lastFocusHow = 0;
  int updateCount = 0;
};
CORE_API ViewCalls GetViewCalls();

// One failed check reported through MyAssertFailedLine.
struct AssertRecord {
  std::string expression;
  std::string source;
  int line = 0;
};
// Every report since the last ClearAsserts, in order.
CORE_API std::vector<AssertRecord> GetAsserts();
CORE_API void ClearAsserts();
// When false, reports are recorded but not printed to stderr.
CORE_API void SetAssertPrinting(bool print);

// Bytes handed out by array_new and not yet returned through array_delete.
CORE_API long ArrayBytesOutstanding();

CORE_API cskin* CreateNewSkin();

}  // namespace core
