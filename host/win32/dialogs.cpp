// Dialog windows: CreateDialogParamA builds a window from a dialog template in
// a module's resource table, the plugin's calls change it, and the host reads
// it back through win32_host.h. A handle is looked up before every use, so
// calls on a destroyed or made-up handle fail instead of touching freed memory.
#include <dlfcn.h>

#include <cstdint>
#include <string>

#include "state.h"

namespace win32 {
namespace {

const Win32DialogTemplate* FindDialogTemplate(HINSTANCE instance, int id) {
  if (!detail::TheState().IsKnownModule(instance)) return nullptr;
  const auto* table =
      static_cast<const Win32ResourceEntry*>(dlsym(instance, WIN32_RESOURCE_TABLE_SYMBOL));
  const auto* count = static_cast<const int*>(dlsym(instance, WIN32_RESOURCE_COUNT_SYMBOL));
  if (table == nullptr || count == nullptr) return nullptr;
  for (int i = 0; i < *count; ++i) {
    if (table[i].type == RT_DIALOG_ID && table[i].id == id && table[i].data != nullptr)
      return static_cast<const Win32DialogTemplate*>(table[i].data);
  }
  return nullptr;
}

detail::Window MakeWindow(int id, const Win32DialogTemplate& dialog, DLGPROC proc) {
  detail::Window window;
  window.templateId = id;
  window.caption = dialog.caption != nullptr ? dialog.caption : "";
  window.style = dialog.style;
  window.proc = proc;
  if (dialog.controls != nullptr) {
    for (int i = 0; i < dialog.controlCount; ++i) {
      const Win32DialogControl& control = dialog.controls[i];
      window.controls.push_back({control.id,
                                 control.className ? control.className : "",
                                 control.text ? control.text : "",
                                 {}});
    }
  }
  return window;
}

BOOL SetItemText(HWND dialog, int id, const std::string& text) {
  auto& s = detail::TheState();
  detail::Window* window = s.LiveWindow(dialog);
  detail::Control* control = window != nullptr ? window->Item(id) : nullptr;
  if (control == nullptr) return FALSE;
  control->text = text;
  if (s.keepEvery) control->history.push_back(text);
  // A copy: the observer may replace itself or destroy the window.
  ItemTextObserver observer = s.observer;
  if (observer) observer(dialog, id, text);
  return TRUE;
}

}  // namespace

std::vector<HWND> OpenWindows() {
  std::vector<HWND> open;
  for (const auto& [handle, window] : detail::TheState().windows) open.push_back(handle);
  return open;
}

bool IsWindowOpen(HWND window) {
  return detail::TheState().LiveWindow(window) != nullptr;
}

bool IsWindowVisible(HWND window) {
  const detail::Window* found = detail::TheState().LiveWindow(window);
  return found != nullptr && found->visible;
}

std::string WindowCaption(HWND window) {
  const detail::Window* found = detail::TheState().LiveWindow(window);
  return found != nullptr ? found->caption : "";
}

int WindowTemplateId(HWND window) {
  const detail::Window* found = detail::TheState().LiveWindow(window);
  return found != nullptr ? found->templateId : 0;
}

std::vector<int> WindowControlIds(HWND window) {
  std::vector<int> ids;
  if (const detail::Window* found = detail::TheState().LiveWindow(window)) {
    for (const detail::Control& control : found->controls) ids.push_back(control.id);
  }
  return ids;
}

std::string DlgItemText(HWND window, int id) {
  detail::Window* found = detail::TheState().LiveWindow(window);
  const detail::Control* control = found != nullptr ? found->Item(id) : nullptr;
  return control != nullptr ? control->text : "";
}

std::vector<std::string> DlgItemHistory(HWND window, int id) {
  detail::Window* found = detail::TheState().LiveWindow(window);
  const detail::Control* control = found != nullptr ? found->Item(id) : nullptr;
  return control != nullptr ? control->history : std::vector<std::string>{};
}

int WindowsCreated() {
  return detail::TheState().windowsCreated;
}

void SetItemTextObserver(ItemTextObserver observer) {
  detail::TheState().observer = std::move(observer);
}

}  // namespace win32

extern "C" {

// The owner matters only for placing the dialog and for modal dialogs, and
// the stand-in has neither screen positions nor modal loops.
HWND WINAPI CreateDialogParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND /*hWndParent*/,
                               DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  auto& s = win32::detail::TheState();
  // An integer resource id travels in the pointer's low word (IS_INTRESOURCE).
  const auto nameValue = reinterpret_cast<std::uintptr_t>(lpTemplateName);
  const bool isId = nameValue <= 0xFFFF;
  s.Record("CreateDialogParamA " +
           (isId ? std::to_string(nameValue) : std::string(lpTemplateName)));
  // Only numbered templates exist here: the resource tables carry no names.
  if (!isId) return nullptr;
  const int id = static_cast<int>(nameValue);
  const Win32DialogTemplate* dialog = win32::FindDialogTemplate(hInstance, id);
  if (dialog == nullptr) return nullptr;

  auto* handle = reinterpret_cast<HWND>(s.NextHandle());
  s.windows.emplace(handle, win32::MakeWindow(id, *dialog, lpDialogFunc));
  ++s.windowsCreated;

  // As on Windows, the procedure meets its window before the caller does; it
  // may even destroy it, and then there is no window to return.
  if (lpDialogFunc != nullptr) lpDialogFunc(handle, WM_INITDIALOG, 0, dwInitParam);
  win32::detail::Window* window = s.LiveWindow(handle);
  if (window == nullptr) return nullptr;
  // A WS_VISIBLE template is shown once WM_INITDIALOG has been handled.
  if ((window->style & WS_VISIBLE) != 0) window->visible = true;
  return handle;
}

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
  auto& s = win32::detail::TheState();
  s.Record("ShowWindow " + std::to_string(nCmdShow));
  win32::detail::Window* window = s.LiveWindow(hWnd);
  if (window == nullptr) return FALSE;
  const bool wasVisible = window->visible;
  window->visible = nCmdShow != SW_HIDE;
  return wasVisible ? TRUE : FALSE;
}

BOOL WINAPI UpdateWindow(HWND hWnd) {
  auto& s = win32::detail::TheState();
  s.Record("UpdateWindow");
  return s.LiveWindow(hWnd) != nullptr ? TRUE : FALSE;
}

BOOL WINAPI SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned) {
  const std::string text =
      bSigned ? std::to_string(static_cast<int>(uValue)) : std::to_string(uValue);
  auto& s = win32::detail::TheState();
  if (s.keepEvery) {
    s.Record("SetDlgItemInt " + std::to_string(nIDDlgItem) + " " + text +
             (bSigned ? " signed" : " unsigned"));
  }
  return win32::SetItemText(hDlg, nIDDlgItem, text);
}

BOOL WINAPI SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString) {
  // Windows sets an empty text for a null string.
  const std::string text = lpString != nullptr ? lpString : "";
  auto& s = win32::detail::TheState();
  if (s.keepEvery) s.Record("SetDlgItemTextA " + std::to_string(nIDDlgItem) + " " + text);
  return win32::SetItemText(hDlg, nIDDlgItem, text);
}

BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult) {
  auto& s = win32::detail::TheState();
  s.Record("EndDialog " + std::to_string(nResult));
  win32::detail::Window* window = s.LiveWindow(hDlg);
  if (window == nullptr) return FALSE;
  // Ending a modeless dialog only hides it (nResult is for modal loops,
  // which the plugin does not run); its owner still has to destroy it.
  window->visible = false;
  return TRUE;
}

BOOL WINAPI DestroyWindow(HWND hWnd) {
  auto& s = win32::detail::TheState();
  s.Record("DestroyWindow");
  return s.windows.erase(hWnd) > 0 ? TRUE : FALSE;
}

}  // extern "C"
