// Temporary files renamed into place; see staged_files.h.
#include "staged_files.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "command_error.h"
#include "temporaries.h"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

// A file name holds at most 255 bytes; the temporary name adds 17 to the
// target's, which is cut to leave room.
constexpr size_t kNameKept = 200;

// The mode a new file gets from open(path, O_CREAT, 0666): mkstemp makes
// its files 0600, which a plain output should not be.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The file whose place the output takes: a link is followed to the file it
// names, so that the link stays a link; a dangling one is itself replaced.
std::string Replaced(const std::string& target) {
  std::error_code error;
  if (!fs::is_symlink(target, error)) return target;
  const fs::path named = fs::canonical(target, error);
  return error ? target : named.string();
}

std::string Reason(int error) {
  return std::generic_category().message(error);
}

}  // namespace

StagedFiles::~StagedFiles() {
  for (const Entry& entry : entries_) {
    if (entry.temporary) unlink(entry.written.c_str());
    ForgetTemporary(entry.slot);
  }
}

std::string StagedFiles::Stage(const std::string& target) {
  if (const std::string* known = StandIn(target)) return *known;

  Entry entry;
  entry.target = target;
  mode_t mode = 0;
  struct stat info {};
  if (stat(target.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      errno = EISDIR;
      return "";
    }
    if (!S_ISREG(info.st_mode)) {
      entry.replaced = entry.written = target;
      entries_.push_back(entry);
      return target;
    }
    // A file its owner made read-only is not replaced behind their back,
    // though the folder would allow it.
    if (access(target.c_str(), W_OK) != 0) return "";
    mode = info.st_mode & 07777;
  } else if (errno == ENOENT) {
    mode = NewFileMode();
  } else {
    return "";
  }

  entry.replaced = Replaced(target);
  const fs::path replaced(entry.replaced);
  fs::path folder = replaced.parent_path();
  if (folder.empty()) folder = ".";
  const std::string name = replaced.filename().string();
  std::string pattern =
      (folder / ("." + name.substr(0, std::min(name.size(), kNameKept)) + ".tarnwick-XXXXXX"))
          .string();
  // mkostemp creates the file with O_EXCL: a name taken by anyone else is
  // never opened.
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return "";
  entry.slot = RegisterTemporary(pattern);
  // Should this fail the file merely stays private to its owner.
  (void)fchmod(fd, mode);
  close(fd);
  entry.written = pattern;
  entry.temporary = true;
  entries_.push_back(entry);
  return entries_.back().written;
}

std::FILE* StagedFiles::Open(const std::string& target, const char* mode) {
  const std::string path = Stage(target);
  if (path.empty()) return nullptr;
  return std::fopen(path.c_str(), mode);
}

const std::string* StagedFiles::StandIn(const std::string& target) const {
  for (const Entry& entry : entries_) {
    if (entry.target == target) return &entry.written;
  }
  return nullptr;
}

void StagedFiles::Install(Entry& entry) {
  if (!entry.temporary) return;
  // Flushed before the rename: after a crash the target holds either the
  // old bytes or all the new ones.
  const int fd = open(entry.written.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || fsync(fd) != 0) {
    const int error = errno;
    if (fd >= 0) close(fd);
    throw Failure("cannot write " + Quoted(entry.target) + ": " + Reason(error));
  }
  close(fd);
  if (std::rename(entry.written.c_str(), entry.replaced.c_str()) != 0) {
    throw Failure("cannot write " + Quoted(entry.target) + ": " + Reason(errno));
  }
  entry.temporary = false;
  ForgetTemporary(entry.slot);
  entry.slot = -1;
}

std::string WhyNotReplaceable(const std::string& target) {
  struct stat info {};
  const bool exists = stat(target.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) return Reason(EISDIR);
  if (exists && access(target.c_str(), W_OK) != 0) return Reason(errno);
  if (exists && !S_ISREG(info.st_mode)) return "";
  fs::path folder = fs::path(Replaced(target)).parent_path();
  if (folder.empty()) folder = ".";
  if (stat(folder.c_str(), &info) != 0) return Reason(errno);
  if (!S_ISDIR(info.st_mode)) return Reason(ENOTDIR);
  if (access(folder.c_str(), W_OK | X_OK) != 0) return Reason(errno);
  return "";
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  if (fs::exists(a, error) && fs::exists(b, error)) {
    const bool same = fs::equivalent(a, b, error);
    if (!error) return same;
  }
  const fs::path first = fs::absolute(a, error).lexically_normal();
  const fs::path second = fs::absolute(b, error).lexically_normal();
  return first == second;
}

const std::string* InputAt(const std::string& output, const std::vector<std::string>& inputs) {
  for (const std::string& input : inputs) {
    if (SameFile(output, input)) return &input;
  }
  return nullptr;
}

CommandError OverInput(const std::string& output, const std::string& input) {
  return UsageError("refusing to write " + Quoted(output) + " over one of the inputs" +
                    (input == output ? "" : ", " + Quoted(input)));
}

void StagedFiles::Commit(const std::string& last) {
  for (Entry& entry : entries_) {
    if (entry.target != last) Install(entry);
  }
  for (Entry& entry : entries_) {
    if (entry.target == last) Install(entry);
  }
}

}  // namespace tarnwick
