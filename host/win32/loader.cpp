// Loading a plugin library as Windows' LoadLibrary/FreeLibrary do: dlopen()
// plus the DllMain calls, once per process however often it is loaded.
#include <dlfcn.h>

#include "state.h"

namespace win32 {
namespace {

using DllMainFunction = BOOL (*)(HINSTANCE, DWORD, LPVOID);

std::string LastDlError() {
  const char* message = dlerror();
  return message != nullptr ? message : "unknown error";
}

DllMainFunction FindDllMain(HMODULE module) {
  return reinterpret_cast<DllMainFunction>(dlsym(module, "DllMain"));
}

HMODULE Fail(std::string* error, std::string message) {
  if (error != nullptr) *error = std::move(message);
  return nullptr;
}

}  // namespace

HMODULE LoadLibraryStub(const std::string& path, std::string* error) {
  auto& s = detail::TheState();
  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return Fail(error, "cannot load " + path + ": " + LastDlError());
  auto* module = static_cast<HMODULE>(handle);

  // dlopen() counts the loads as Windows does, but DllMain hears only of the
  // first; a later load just takes another reference.
  if (auto loads = s.moduleLoads.find(module); loads != s.moduleLoads.end()) {
    ++loads->second;
    return module;
  }

  dlerror();
  DllMainFunction entry = FindDllMain(module);
  if (entry == nullptr) {
    std::string why = LastDlError();
    dlclose(handle);
    return Fail(error, "cannot load " + path + ": it has no DllMain (" + why + ")");
  }
  // Known before DllMain runs, so that DllMain may already use its own
  // resources.
  s.moduleLoads[module] = 1;
  if (entry(module, DLL_PROCESS_ATTACH, nullptr) == FALSE) {
    // Windows detaches and unloads a library whose DllMain refuses to attach.
    entry(module, DLL_PROCESS_DETACH, nullptr);
    s.moduleLoads.erase(module);
    dlclose(handle);
    return Fail(error, "cannot load " + path + ": its DllMain refused DLL_PROCESS_ATTACH");
  }
  return module;
}

void* GetProcAddressStub(HMODULE module, const char* name) {
  // dlsym() on a handle that is not a live module is undefined; refuse it.
  if (name == nullptr || !detail::TheState().IsKnownModule(module)) return nullptr;
  return dlsym(module, name);
}

bool FreeLibraryStub(HMODULE module) {
  auto& s = detail::TheState();
  auto loads = s.moduleLoads.find(module);
  if (loads == s.moduleLoads.end()) return false;
  if (--loads->second > 0) return dlclose(module) == 0;

  if (DllMainFunction entry = FindDllMain(module)) entry(module, DLL_PROCESS_DETACH, nullptr);
  s.moduleLoads.erase(module);
  return dlclose(module) == 0;
}

HMODULE ProgramModule() {
  auto& s = detail::TheState();
  if (s.program == nullptr) s.program = static_cast<HMODULE>(dlopen(nullptr, RTLD_NOW));
  return s.program;
}

}  // namespace win32
