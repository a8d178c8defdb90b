// Answers the plugin's real message boxes. A helper thread watches the
// windows of the thread that runs the plugin; each message box it finds is
// read (caption, text, buttons, icon, and the progress window's fields as
// they stand while the box waits) and then answered by pressing the wanted
// button, as a user would.
#pragma once

#include <windows.h>

#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace winhost {

// One child window of the progress dialog, as the helper found it.
struct LiveControl {
  int id = 0;
  std::string className;
  std::string text;
  unsigned style = 0;
  unsigned exStyle = 0;
};

// The "Working On Brush" window as it stood while a box waited.
struct ProgressSeen {
  bool open = false;
  HINSTANCE instance = nullptr;  // the module the dialog was created from
  std::string caption;
  // GetDlgItemInt (unsigned) of the two mesh counters; read false when the
  // field holds no number.
  UINT meshIndex = 0, meshCount = 0;
  BOOL meshIndexRead = FALSE, meshCountRead = FALSE;
  std::vector<LiveControl> controls;  // in window order
};

struct BoxSeen {
  std::string caption;
  std::string text;
  // The box's buttons and icon as MessageBoxA's type: MB_OK or MB_YESNO, with
  // MB_ICONINFORMATION, MB_ICONEXCLAMATION, MB_ICONQUESTION or MB_ICONSTOP.
  unsigned type = 0;
  int answer = 0;  // the button pressed
  ProgressSeen progress;
};

class BoxAnswerer {
 public:
  // Watches the windows of the given thread.
  explicit BoxAnswerer(DWORD thread);
  ~BoxAnswerer();
  BoxAnswerer(const BoxAnswerer&) = delete;
  BoxAnswerer& operator=(const BoxAnswerer&) = delete;

  // Answers for the coming yes/no questions, in order; after them, Yes.
  void Answer(std::vector<int> answers);
  // Every box answered since the last Reset.
  std::vector<BoxSeen> Boxes() const;
  // Forgets the boxes and the answers still waiting.
  void Reset();

 private:
  void Watch();
  HWND FindBox() const;
  HWND FindProgress() const;
  BoxSeen Read(HWND box) const;
  int NextAnswer(unsigned type);

  const DWORD thread_;
  mutable std::mutex mutex_;
  std::deque<int> answers_;
  std::vector<BoxSeen> boxes_;
  bool stop_ = false;
  std::thread watcher_;
};

// The answerer of the test program, started by its main.
BoxAnswerer& Boxes();
void SetBoxes(BoxAnswerer* answerer);

}  // namespace winhost
