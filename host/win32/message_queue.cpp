// The thread's message queue: the host posts, the plugin's pump peeks,
// translates and dispatches to its dialog procedures.
#include <cstdint>

#include "state.h"

namespace win32 {
namespace {

bool Matches(const MSG& message, HWND window, UINT first, UINT last) {
  // As PeekMessage: a null window takes any message of the thread, -1 only
  // those posted to no window; 0, 0 takes every message number.
  if (window == reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1))) {
    if (message.hwnd != nullptr) return false;
  } else if (window != nullptr && message.hwnd != window) {
    return false;
  }
  if (first == 0 && last == 0) return true;
  return message.message >= first && message.message <= last;
}

}  // namespace

void PostMessageStub(HWND window, UINT message, WPARAM w, LPARAM l) {
  MSG posted{};
  posted.hwnd = window;
  posted.message = message;
  posted.wParam = w;
  posted.lParam = l;
  detail::TheState().queue.push_back(posted);
}

int QueuedMessages() {
  return static_cast<int>(detail::TheState().queue.size());
}

}  // namespace win32

extern "C" {

BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                         UINT wRemoveMsg) {
  auto& s = win32::detail::TheState();
  s.Record("PeekMessageA");
  if (lpMsg == nullptr) return FALSE;
  for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
    if (!win32::Matches(*it, hWnd, wMsgFilterMin, wMsgFilterMax)) continue;
    *lpMsg = *it;
    if ((wRemoveMsg & PM_REMOVE) != 0) s.queue.erase(it);
    return TRUE;
  }
  return FALSE;
}

BOOL WINAPI TranslateMessage(const MSG*) {
  // Only key messages translate, and no keyboard feeds this queue.
  win32::detail::TheState().Record("TranslateMessage");
  return FALSE;
}

LRESULT WINAPI DispatchMessageA(const MSG* lpMsg) {
  auto& s = win32::detail::TheState();
  s.Record("DispatchMessageA");
  if (lpMsg == nullptr) return 0;
  // Copied first: the procedure may post, pump or destroy while it runs.
  const MSG message = *lpMsg;
  const win32::detail::Window* window = s.LiveWindow(message.hwnd);
  if (window == nullptr || window->proc == nullptr) return 0;
  return window->proc(message.hwnd, message.message, message.wParam, message.lParam);
}

}  // extern "C"
