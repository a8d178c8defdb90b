// The stand-in's internal object and the host's calls that read or clear it as
// a whole: the call record and Reset.
#include "state.h"

#include <algorithm>

namespace win32 {
namespace detail {

Control* Window::Item(int id) {
  auto found = std::ranges::find(controls, id, &Control::id);
  return found == controls.end() ? nullptr : &*found;
}

Window* State::LiveWindow(HWND window) {
  auto found = windows.find(window);
  return found == windows.end() ? nullptr : &found->second;
}

Search* State::LiveSearch(HANDLE search) {
  auto found = searches.find(search);
  return found == searches.end() ? nullptr : &found->second;
}

bool State::IsKnownModule(HMODULE module) const {
  if (module == nullptr) return false;
  return module == program || moduleLoads.contains(module);
}

std::uintptr_t State::NextHandle() {
  // Multiples of four above the null page, as Windows' own handles are; never
  // the -1 of INVALID_HANDLE_VALUE.
  ++lastHandle;
  return 0x10000 + lastHandle * 4;
}

State& TheState() {
  static State state;
  return state;
}

}  // namespace detail

std::vector<std::string> Calls() {
  return detail::TheState().calls;
}

void KeepEveryRecord(bool every) {
  detail::TheState().keepEvery = every;
}

void Reset() {
  auto& s = detail::TheState();
  s.windows.clear();
  s.searches.clear();
  s.queue.clear();
  s.calls.clear();
  s.boxes.clear();
  s.lastBox.reset();
  s.boxCount = 0;
  s.boxHandler = nullptr;
  s.observer = nullptr;
  s.windowsCreated = 0;
}

}  // namespace win32
