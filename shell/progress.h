// The "Working On Brush" progress window that export and import keep on the
// screen while they run.
#pragma once

#include <windows.h>

// Null while no export (import) runs.
extern HWND ExportProgressWindow;
extern HWND ImportProgressWindow;

INT_PTR CALLBACK ExportProgressProc(HWND window, UINT message, WPARAM w, LPARAM l);
INT_PTR CALLBACK ImportProgressProc(HWND window, UINT message, WPARAM w, LPARAM l);

// Creates the dialog with the given procedure, which records the handle, then
// shows and paints it. Returns the handle the procedure recorded.
HWND OpenProgressWindow(DLGPROC procedure, HWND* handle);
// Ends and destroys the window in *handle, if any, and sets *handle to null.
void CloseProgressWindow(HWND* handle);

// Removes and dispatches every message waiting for the thread, without waiting.
void PumpMessages();
