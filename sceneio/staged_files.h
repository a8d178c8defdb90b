// Output files that take the place of what was there only once they are
// complete: each is written to a temporary file of its own beside its target
// and renamed over the target when the whole job has succeeded. A run that
// fails anywhere leaves every target as it was and removes the temporary files,
// and so does an interrupt (see temporaries.h).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "command_error.h"

namespace tarnwick {

class StagedFiles {
 public:
  StagedFiles() = default;
  ~StagedFiles();  // removes the temporary files not renamed into place
  StagedFiles(const StagedFiles&) = delete;
  StagedFiles& operator=(const StagedFiles&) = delete;

  // The file that stands in for target until Commit, made on the first call
  // for target: a new, empty file beside target (".NAME.tarnwick-XXXXXX",
  // created exclusively) with the mode that target has or a new file would
  // get. A target that exists and is no regular file (a device such as
  // /dev/full, a pipe) cannot be replaced, only written to: it stands for
  // itself. A symbolic link stays; the file it names is replaced. Empty, with
  // errno set, when the file cannot be made.
  std::string Stage(const std::string& target);

  // Stage, then fopen of the file that stands in for target.
  std::FILE* Open(const std::string& target, const char* mode);

  // The file standing in for target when target has been staged, else null.
  const std::string* StandIn(const std::string& target) const;

  // Renames every temporary file over its target, last's (itself staged) last,
  // so that a reader never finds last without the files it names. Each file
  // is flushed to the disk first. Throws a CommandError naming the target
  // when one cannot be put in place.
  void Commit(const std::string& last);

 private:
  struct Entry {
    std::string target;    // as the writer named it
    std::string replaced;  // the file the rename replaces: target, its links followed
    std::string written;   // the temporary file, or target itself when it stands for itself
    bool temporary = false;
    int slot = -1;  // its registration for removal on an interrupt
  };
  void Install(Entry& entry);

  std::vector<Entry> entries_;
};

// Why Stage and Commit could not put a file in target's place, or "" when
// they can as far as the file system tells: a regular file is replaced by
// one made in its folder, so the folder must take new files; a device is
// only written to.
std::string WhyNotReplaceable(const std::string& target);

// Whether a and b name one file: the same file when both exist (a link or a
// second hard link to it included), else the same absolute path once
// normalised.
bool SameFile(const std::string& a, const std::string& b);

// The input that output would be written over, or null.
const std::string* InputAt(const std::string& output, const std::vector<std::string>& inputs);

// The refusal of an output that would overwrite one of the inputs: a usage
// error (exit status 2), since the command line itself asks for it and it is
// found before any work is done.
CommandError OverInput(const std::string& output, const std::string& input);

}  // namespace tarnwick
