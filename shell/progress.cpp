// The "Working On Brush" window: created from dialog resource 103 by each
// driver, which keeps its own handle and closes it on every way out.
#include "progress.h"

#include "plugin.h"
#include "resource.h"

HWND ExportProgressWindow = nullptr;
HWND ImportProgressWindow = nullptr;

INT_PTR CALLBACK ExportProgressProc(HWND window, UINT message, WPARAM, LPARAM) {
  if (message != WM_INITDIALOG) return FALSE;
  ExportProgressWindow = window;
  return TRUE;
}

INT_PTR CALLBACK ImportProgressProc(HWND window, UINT message, WPARAM, LPARAM) {
  if (message != WM_INITDIALOG) return FALSE;
  ImportProgressWindow = window;
  return TRUE;
}

HWND OpenProgressWindow(DLGPROC procedure, HWND* handle) {
  // The procedure records the handle while the dialog is being created;
  // that, not the returned value, is the window the driver keeps.
  CreateDialogParamA(ModuleHandle, MAKEINTRESOURCEA(IDD_PROGRESS), nullptr, procedure, 0);
  ShowWindow(*handle, SW_SHOW);
  UpdateWindow(*handle);
  return *handle;
}

void CloseProgressWindow(HWND* handle) {
  EndDialog(*handle, 1);
  DestroyWindow(*handle);
  *handle = nullptr;
}

void PumpMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}
