// Temporary files removed on SIGINT and SIGTERM; see temporaries.h.
#include "temporaries.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "command_error.h"

namespace tarnwick {

namespace {

// The handler may touch nothing that the interrupted code could be changing
// halfway: fixed slots, each path written in full before its flag is set.
constexpr int kSlots = 64;

struct Slot {
  volatile std::sig_atomic_t used = 0;
  char path[PATH_MAX] = {};
};

Slot slots[kSlots];

void WriteAll(const char* text) {
  size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = write(STDERR_FILENO, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<size_t>(n);
  }
}

extern "C" void OnInterrupt(int signal) {
  for (Slot& slot : slots) {
    if (slot.used != 0) unlink(slot.path);
  }
  WriteAll(signal == SIGINT ? "tarnwick: interrupted (SIGINT); temporary files removed\n"
                            : "tarnwick: terminated (SIGTERM); temporary files removed\n");
  // Ended by the signal itself, as the parent expects of an interrupted program.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

void RemoveTemporariesOnSignals() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // Neither signal may interrupt the handler while it removes the files.
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int RegisterTemporary(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    Slot& slot = slots[i];
    if (slot.used != 0) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot.used = 1;
    return i;
  }
  return -1;
}

void ForgetTemporary(int slot) {
  if (slot >= 0 && slot < kSlots) slots[slot].used = 0;
}

TemporaryFile::TemporaryFile(const std::string& label, const std::string& text) {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) folder = "/tmp";
  std::string pattern = (folder / ("tarnwick-" + label + "-XXXXXX")).string();
  // Registered before a single byte is written: an interrupt from now on
  // finds it.
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    throw Failure("cannot make a temporary file in " + Quoted(folder.string()) + ": " +
                  std::generic_category().message(errno));
  }
  path_ = pattern;
  slot_ = RegisterTemporary(path_);
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t n = write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int why = n < 0 ? errno : EIO;
      close(fd);
      unlink(path_.c_str());
      ForgetTemporary(slot_);
      throw Failure("cannot write the temporary file " + Quoted(path_) + ": " +
                    std::generic_category().message(why));
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  close(fd);
}

TemporaryFile::~TemporaryFile() {
  unlink(path_.c_str());
  ForgetTemporary(slot_);
}

}  // namespace tarnwick
