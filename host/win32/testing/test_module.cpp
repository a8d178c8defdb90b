// A plugin-like library for the loader tests (built only with the tests). Its
// DllMain reports each call through MessageBoxA, whose record outlives the
// library, and attaches only when the host answers Yes; it carries a dialog
// of its own, resource 301.
#include <windows.h>
#include <win32_resources.h>

namespace {

HINSTANCE Instance = nullptr;

const Win32DialogControl ModuleControls[] = {
    {401, "STATIC", "from the module", 4, 4, 100, 8, WS_CHILD | WS_VISIBLE},
};

const Win32DialogTemplate ModuleDialog = {
    WS_POPUP | WS_CAPTION, 0, 0, 0, 120, 40, "Module Dialog", 8, "MS Sans Serif", ModuleControls, 1,
};

}  // namespace

extern "C" {
extern const Win32ResourceEntry Win32ResourceTable[];
extern const int Win32ResourceCount;
HINSTANCE TestModuleInstance();
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

const Win32ResourceEntry Win32ResourceTable[] = {{RT_DIALOG_ID, 301, &ModuleDialog}};
const int Win32ResourceCount = 1;

HINSTANCE TestModuleInstance() {
  return Instance;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  Instance = instance;
  if (reason == DLL_PROCESS_ATTACH)
    return MessageBoxA(nullptr, "attach", "test module", MB_YESNO) == IDYES;
  if (reason == DLL_PROCESS_DETACH) MessageBoxA(nullptr, "detach", "test module", MB_OK);
  return TRUE;
}
}
