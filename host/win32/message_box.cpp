// MessageBoxA: no box appears; the host's handler decides the answer, and
// every box is recorded with the answer it got.
#include <cstdio>
#include <string>

#include <utility>

#include "state.h"

namespace win32 {
namespace detail {

int DefaultMessageBoxHandler(const MessageBoxCall& call) {
  // Written out as data: the texts come from the plugin and may hold '%'.
  const std::string line = call.caption + ": " + call.text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  // The button that says go on: Yes where the box asks, else OK.
  return (call.type & 0xFu) == MB_YESNO ? IDYES : IDOK;
}

}  // namespace detail

void SetMessageBoxHandler(MessageBoxHandler handler) {
  detail::TheState().boxHandler = std::move(handler);
}

std::vector<MessageBoxCall> MessageBoxes() {
  return detail::TheState().boxes;
}

std::optional<MessageBoxCall> LastMessageBox() {
  return detail::TheState().lastBox;
}

int MessageBoxCount() {
  return detail::TheState().boxCount;
}

}  // namespace win32

extern "C" int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  auto& s = win32::detail::TheState();
  s.Record("MessageBoxA");
  win32::MessageBoxCall nested;
  win32::MessageBoxCall& call = s.boxesOpen == 0 ? s.currentBox : nested;
  call.text.assign(lpText != nullptr ? lpText : "");
  call.caption.assign(lpCaption != nullptr ? lpCaption : "");
  call.type = uType;
  call.owner = hWnd;
  call.answer = 0;
  {
    // Closed however the handler leaves, a throw included.
    struct Open {
      int& count;
      explicit Open(int& c) : count(c) { ++count; }
      ~Open() { --count; }
    } open(s.boxesOpen);
    if (s.boxHandler) {
      // A copy: the handler may install another while it runs.
      const win32::MessageBoxHandler handler = s.boxHandler;
      call.answer = handler(call);
    } else {
      call.answer = win32::detail::DefaultMessageBoxHandler(call);
    }
  }
  ++s.boxCount;
  if (s.keepEvery) s.boxes.push_back(call);
  if (s.lastBox) {
    *s.lastBox = call;  // into the strings' own room
  } else {
    s.lastBox = call;
  }
  return call.answer;
}
