// The temporary files a run makes (staged outputs, the maps the plugin is
// handed) and their removal when the run is interrupted: SIGINT and SIGTERM
// remove every file still registered and end the process by that signal, so
// that its parent sees the interrupt (a shell reports 130 or 143).
#pragma once

#include <string>

namespace tarnwick {

// Installs the handlers for SIGINT and SIGTERM. Called once, by main.
void RemoveTemporariesOnSignals();

// Registers a file to remove on an interrupt. Returns its slot, or -1 when
// the path is too long or every slot is taken (it is then only removed by
// its owner).
int RegisterTemporary(const std::string& path);
// The file is gone or in place: an interrupt leaves it alone.
void ForgetTemporary(int slot);

// A file of the run's own in the system's temporary folder, holding the given
// text, removed when this goes (and on an interrupt).
class TemporaryFile {
 public:
  // Throws a CommandError when the file cannot be made or written; label
  // goes into its name so that a stray one tells where it came from.
  TemporaryFile(const std::string& label, const std::string& text);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  int slot_ = -1;
};

}  // namespace tarnwick
