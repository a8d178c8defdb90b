// Tarnwick.dll loaded as a modeller loads it: LoadLibraryA, then every entry
// point and both plugin objects by name through GetProcAddress.
#pragma once

#include <windows.h>

#include <string>

#include "core.h"

namespace winhost {

struct PluginModule {
  HMODULE module = nullptr;
  int (*numberClasses)() = nullptr;
  void* (*classDesc)(int) = nullptr;
  int (*type)(int) = nullptr;
  int (*version)() = nullptr;
  int (*setGameDirectory)(const char*) = nullptr;
  int (*setConvexBrushTextures)(int) = nullptr;
  int (*setTextureMapping)(int) = nullptr;
  // The exported data symbols, as the objects themselves.
  void* mapexp = nullptr;
  void* mapimp = nullptr;

  cexportplugin* Exporter() const { return static_cast<cexportplugin*>(classDesc(1)); }
  cimportplugin* Importer() const { return static_cast<cimportplugin*>(classDesc(0)); }
};

// Loads the library; an empty string when it and every export were found,
// otherwise what was missing.
std::string LoadPlugin(const std::string& path, PluginModule* plugin);

// The loaded plugin and the path it was loaded from, for every test.
const PluginModule& Plugin();
void SetPlugin(const PluginModule& plugin);

// A path of the build machine as Windows under Wine reaches it: drive Z: is
// the root of the Unix file system.
std::string WinePath(const std::string& unixPath);

}  // namespace winhost
