// Loading the plugin library by name, as the modeller does.
#include "plugin_module.h"

namespace winhost {
namespace {

// Holds the one copy of the plugin's handle and entry points that the tests share. LoadPlugin
// fills a structure owned by the caller, and SetPlugin must then copy it here before Plugin is of
// use; until that call, all its pointers are null.
PluginModule loaded;

// Works for functions and data symbols alike, since the address passes through void*. A missing
// name is appended to the list and leaves the output untouched, so one run reports every absent
// export.
template <class Function>
bool Find(HMODULE module, const char* name, Function* out, std::string* missing) {
  FARPROC address = GetProcAddress(module, name);
  if (address == nullptr) {
    *missing += std::string(missing->empty() ? "" : ", ") + name;
    return false;
  }
  *out = reinterpret_cast<Function>(reinterpret_cast<void*>(address));
  return true;
}

}  // namespace

std::string LoadPlugin(const std::string& path, PluginModule* plugin) {
  plugin->module = LoadLibraryA(path.c_str());
  if (plugin->module == nullptr) {
    return "LoadLibraryA(" + path + ") failed, error " + std::to_string(GetLastError());
  }
  std::string missing;
  Find(plugin->module, "LibNumberClasses", &plugin->numberClasses, &missing);
  Find(plugin->module, "LibClassDesc", &plugin->classDesc, &missing);
  Find(plugin->module, "LibType", &plugin->type, &missing);
  Find(plugin->module, "LibVersion", &plugin->version, &missing);
  Find(plugin->module, "LibSetGameDirectory", &plugin->setGameDirectory, &missing);
  Find(plugin->module, "LibSetConvexBrushTextures", &plugin->setConvexBrushTextures, &missing);
  Find(plugin->module, "LibSetTextureMapping", &plugin->setTextureMapping, &missing);
  Find(plugin->module, "mapexp", &plugin->mapexp, &missing);
  Find(plugin->module, "mapimp", &plugin->mapimp, &missing);
  return missing.empty() ? "" : path + " lacks " + missing;
}

const PluginModule& Plugin() {
  return loaded;
}
void SetPlugin(const PluginModule& plugin) {
  loaded = plugin;
}

std::string WinePath(const std::string& unixPath) {
  // "/tmp/a.map" becomes "Z:/tmp/a.map"; empty, relative and drive-letter paths come back
  // unchanged.
  return unixPath.empty() || unixPath[0] != '/' ? unixPath : "Z:" + unixPath;
}

}  // namespace winhost
