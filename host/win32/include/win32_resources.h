// How a module carries its resources for the win32 stand-in. On Windows the
// resource compiler puts them into the module's resource section; here the
// module exports a table under the name Win32ResourceTable (with its length in
// Win32ResourceCount), which CreateDialogParamA looks up in the module whose
// handle it is given.
#pragma once

#include "windows.h"

#define RT_DIALOG_ID 5

struct Win32DialogControl {
  WORD id;
  const char* className;  // "EDIT", "STATIC", "BUTTON"
  const char* text;
  short x, y, cx, cy;  // dialog units
  DWORD style;
};

struct Win32DialogTemplate {
  DWORD style;
  DWORD exStyle;
  short x, y, cx, cy;  // dialog units
  const char* caption;
  WORD pointSize;
  const char* fontName;
  const Win32DialogControl* controls;
  int controlCount;
};

struct Win32ResourceEntry {
  int type;  // RT_DIALOG_ID
  int id;
  const void* data;  // a Win32DialogTemplate for dialogs
};

#define WIN32_RESOURCE_TABLE_SYMBOL "Win32ResourceTable"
#define WIN32_RESOURCE_COUNT_SYMBOL "Win32ResourceCount"
