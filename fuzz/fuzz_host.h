// What every fuzz target of the plugin needs around it: the plugin attached
// to the fuzzer program as its module, message boxes answered at once, and a
// private temporary folder for the files the plugin reads and writes.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core_host.h"
#include "plugin.h"
#include "win32_host.h"

namespace fuzz {

// A folder of this process's own, made once; in memory where the machine
// has such a file system, since every input is written and read back.
inline const std::string& Scratch() {
  static const std::string dir = [] {
    char shm[] = "/dev/shm/tarnwick-fuzz-XXXXXX";
    char tmp[] = "/tmp/tarnwick-fuzz-XXXXXX";
    const char* made = mkdtemp(shm);
    if (made == nullptr) made = mkdtemp(tmp);
    if (made == nullptr) std::abort();
    return std::string(made) + "/";
  }();
  return dir;
}

inline void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

// Attaches the plugin once; every box is answered at once, yes/no questions
// by `yes`, and nothing is printed.
inline void Host(bool yes) {
  static bool attached = (DllMain(win32::ProgramModule(), DLL_PROCESS_ATTACH, nullptr),
                          core::SetAssertPrinting(false), true);
  (void)attached;
  win32::Reset();
  win32::SetMessageBoxHandler([yes](const win32::MessageBoxCall& call) {
    if ((call.type & 0xF) == MB_YESNO) return yes ? IDYES : IDNO;
    return IDOK;
  });
}

// Leaves nothing behind between inputs: scene, windows, records.
inline void Clean() {
  core::ClearScene();
  core::ClearAsserts();
  win32::Reset();
}

}  // namespace fuzz
