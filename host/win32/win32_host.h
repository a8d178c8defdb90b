// The host's side of the win32 stand-in: loading a plugin library as Windows
// does, deciding what a message box does, and watching the windows that the
// plugin opens. The plugin never includes this header.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "windows.h"
#include "win32_resources.h"

namespace win32 {

// ---------------------------------------------------------------- loading

// dlopen()s the library and calls its DllMain with DLL_PROCESS_ATTACH, the
// handle being the module handle. Null (with *error set) when it cannot be
// loaded or has no DllMain.
HMODULE LoadLibraryStub(const std::string& path, std::string* error);
// dlsym() in the loaded module.
void* GetProcAddressStub(HMODULE module, const char* name);
// Calls DllMain with DLL_PROCESS_DETACH, then dlclose()s.
bool FreeLibraryStub(HMODULE module);

// The module handle under which the running program itself can be given to
// CreateDialogParamA (for tests that link the plugin's code directly; the
// program must export its symbols).
HMODULE ProgramModule();

// ----------------------------------------------------------- message boxes

struct MessageBoxCall {
  std::string text;
  std::string caption;
  unsigned type = 0;
  HWND owner = nullptr;
  int answer = 0;
};

// Decides the answer of every MessageBoxA. The default handler prints
// "caption: text" to stderr and answers IDOK, or IDYES for MB_YESNO.
using MessageBoxHandler = std::function<int(const MessageBoxCall& call)>;
void SetMessageBoxHandler(MessageBoxHandler handler);
// Every box shown since the last Reset, with the answer it got (none kept
// while only the last is, see KeepEveryRecord).
std::vector<MessageBoxCall> MessageBoxes();
// The last of them, without copying the others; none since the last Reset: empty.
std::optional<MessageBoxCall> LastMessageBox();
// How many boxes were shown since the last Reset, kept or not.
int MessageBoxCount();

// ----------------------------------------------------------------- windows

// Every window the plugin created and has not destroyed.
std::vector<HWND> OpenWindows();
bool IsWindowOpen(HWND window);
bool IsWindowVisible(HWND window);
std::string WindowCaption(HWND window);
int WindowTemplateId(HWND window);  // the dialog resource it was made from
// Control ids of the window's dialog, in template order.
std::vector<int> WindowControlIds(HWND window);
// The control's current text; "" for an unknown window or id.
std::string DlgItemText(HWND window, int id);
// Every value ever set into the control, in order (while every record is kept).
std::vector<std::string> DlgItemHistory(HWND window, int id);
// Windows created since the last Reset, counting those already destroyed.
int WindowsCreated();

// Told of every change of a control's text: the command-line host shows the
// progress window's counters this way.
using ItemTextObserver = std::function<void(HWND window, int id, const std::string& text)>;
void SetItemTextObserver(ItemTextObserver observer);

// ------------------------------------------------------------- call record

// Every Windows call the plugin made since the last Reset while every record
// was kept, one line each, in order, for instance "CreateDialogParamA 103", "ShowWindow 5",
// "UpdateWindow", "SetDlgItemInt 1008 3 unsigned", "EndDialog 1",
// "DestroyWindow", "PeekMessageA", "TranslateMessage", "DispatchMessageA",
// "MessageBoxA", "FindFirstFileA <pattern>", "FindNextFileA", "FindClose".
std::vector<std::string> Calls();

// Whether every call, message box and control text is kept, as tests read
// them (the default), or only the last box, the box count and each control's
// current text: a host that shows each box as it comes has no use for the
// thousands of records an import makes. Reset leaves the choice as it is.
void KeepEveryRecord(bool every);

// Queues a message for the thread, so that the plugin's message pump finds it.
void PostMessageStub(HWND window, UINT message, WPARAM w, LPARAM l);
int QueuedMessages();

// Destroys every window, empties the queue and the records, and restores the
// default message box handler and no observer.
void Reset();

}  // namespace win32
