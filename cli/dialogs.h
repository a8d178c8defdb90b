// What the command shows of the plugin's windows: every message box goes to
// stderr and gets the answer the user chose on the command line, and the
// progress window's mesh counters become one updating line on a terminal.
#pragma once

#include <string>

namespace tarnwick {

struct DialogAnswers {
  // The answer to "... is NOT CONVEX ...": true says no (--no-convex-warnings).
  bool convexNo = false;
};

// Installs the message box handler and the progress observer for its lifetime;
// the destructor clears the progress line and restores the stand-in's defaults.
class HostDialogs {
 public:
  explicit HostDialogs(DialogAnswers answers);
  ~HostDialogs();
  HostDialogs(const HostDialogs&) = delete;
  HostDialogs& operator=(const HostDialogs&) = delete;

  // Ends the progress of one export: clears the line and forgets the counters.
  void EndProgress();

 private:
  void ShowProgress();
  void ClearProgressLine();

  DialogAnswers answers_;
  bool terminal_;  // progress is shown only when stderr is a terminal
  bool lineShown_ = false;
  std::string meshIndex_;
  std::string meshCount_;
};

}  // namespace tarnwick
