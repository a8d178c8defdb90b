// The stand-in's one internal object: every live window, queued message, open
// file search, loaded module and record, kept together so that Reset can clear
// them at once. Private to host/win32; the host sees it through win32_host.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "win32_host.h"

namespace win32::detail {

struct Control {
  int id = 0;
  std::string className;
  std::string text;
  std::vector<std::string> history;
};

struct Window {
  int templateId = 0;
  std::string caption;
  DWORD style = 0;
  DLGPROC proc = nullptr;
  bool visible = false;
  std::vector<Control> controls;

  // Windows finds a dialog item by the first child with that id; several
  // static labels share one.
  Control* Item(int id);
};

struct FoundFile {
  std::string name;
  DWORD attributes = 0;
  std::uint64_t size = 0;
  std::uint64_t writeTime = 0;   // FILETIME ticks
  std::uint64_t accessTime = 0;  // FILETIME ticks
};

struct Search {
  std::vector<FoundFile> files;
  std::size_t next = 0;
};

struct State {
  // Handles come from one counter that Reset leaves alone, so a handle is
  // never reused: a stale one can only miss, never reach a newer object.
  // Increasing handles also keep the maps in creation order.
  std::map<HWND, Window> windows;
  std::map<HANDLE, Search> searches;
  std::map<HMODULE, int> moduleLoads;  // LoadLibraryStub count per module
  HMODULE program = nullptr;
  std::uintptr_t lastHandle = 0;

  std::deque<MSG> queue;
  std::vector<std::string> calls;
  std::vector<MessageBoxCall> boxes;
  std::optional<MessageBoxCall> lastBox;
  // The box being shown, reused from box to box so that its strings keep
  // their room (an import shows thousands); a box shown from within the
  // handler gets one of its own.
  MessageBoxCall currentBox;
  int boxesOpen = 0;
  int boxCount = 0;
  bool keepEvery = true;
  MessageBoxHandler boxHandler;
  ItemTextObserver observer;
  int windowsCreated = 0;

  void Record(std::string line) {
    if (keepEvery) calls.push_back(std::move(line));
  }
  Window* LiveWindow(HWND window);
  Search* LiveSearch(HANDLE search);
  // A module that dlsym() may safely be given: one LoadLibraryStub loaded and
  // FreeLibraryStub has not yet released, or the program itself.
  bool IsKnownModule(HMODULE module) const;
  std::uintptr_t NextHandle();
};

State& TheState();

// The default message box answer, also used when the handler is emptied.
int DefaultMessageBoxHandler(const MessageBoxCall& call);

}  // namespace win32::detail
