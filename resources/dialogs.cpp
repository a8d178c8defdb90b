// The library's resources for the win32 stand-in: the progress dialog's
// template as a table that CreateDialogParamA finds in this module. A Windows
// build compiles the same definition from a resource script instead
// (resources/gen_rc.cpp writes it).
#include <win32_resources.h>

#include "resource.h"

namespace {

const Win32DialogControl ProgressControls[] = {
#define DIALOG(id, x, y, cx, cy, style, caption, points, font)
#define CONTROL(id, cls, text, x, y, cx, cy, style) \
  {static_cast<WORD>(id), cls, text, x, y, cx, cy, static_cast<DWORD>(style)},
#include "progress_dialog.inc"
#undef DIALOG
#undef CONTROL
};

const Win32DialogTemplate ProgressDialog = {
#define DIALOG(id, x, y, cx, cy, style, caption, points, font) \
  static_cast<DWORD>(style), 0, x, y, cx, cy, caption, points, font,
#define CONTROL(id, cls, text, x, y, cx, cy, style)
#include "progress_dialog.inc"
#undef DIALOG
#undef CONTROL
    ProgressControls,
    static_cast<int>(sizeof(ProgressControls) / sizeof(ProgressControls[0])),
};

}  // namespace

extern "C" {
extern const Win32ResourceEntry Win32ResourceTable[];
extern const int Win32ResourceCount;

const Win32ResourceEntry Win32ResourceTable[] = {
    {RT_DIALOG_ID, IDD_PROGRESS, &ProgressDialog},
};
const int Win32ResourceCount = 1;
}
