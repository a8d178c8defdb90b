// The batch runs of the tarnwick command (import of many maps, export --each):
// one output per input in a folder, each input converted by the program itself
// in a process of its own, a few at a time, reported a file a line in the
// inputs' order, with a tally at the end.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "command_error.h"
#include "commands.h"

extern char** environ;

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "tarnwick: ";
constexpr std::string_view kWarning = "tarnwick: warning: ";
// The most failed inputs the tally names; a long list would bury the numbers.
constexpr size_t kNamedFailures = 10;

void Put(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  // stdout and stderr often share a terminal: each line lands in its turn.
  std::fflush(stream);
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    lines.push_back(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

// The folder, made when missing; a file standing in its way is named.
void MakeFolder(const std::string& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (fs::is_directory(folder, error)) return;
  fs::path path = fs::path(folder).lexically_normal();
  for (; !path.empty() && path != path.parent_path(); path = path.parent_path()) {
    if (fs::exists(path, error) && !fs::is_directory(path, error)) {
      throw Failure("cannot make the folder " + Quoted(folder) + ": " + Quoted(path.string()) +
                    " is a file in the way");
    }
  }
  fs::create_directories(folder, error);
  throw Failure("cannot make the folder " + Quoted(folder) + ": " +
                (error ? error.message() : "it is not a folder"));
}

fs::path Canonical(const fs::path& path) {
  std::error_code error;
  fs::path canonical = fs::weakly_canonical(path, error);
  return error ? fs::absolute(path, error).lexically_normal() : canonical;
}

// An output per input, named after its stem: "A.map", and for later inputs
// of the same stem "A-2.map", "A-3.map"; never a name that is an input.
std::vector<std::string> NameOutputs(const std::vector<std::string>& inputs, const fs::path& folder,
                                     const std::string& extension) {
  std::set<fs::path> taken;
  for (const std::string& input : inputs) taken.insert(Canonical(input));
  std::vector<std::string> outputs;
  for (const std::string& input : inputs) {
    fs::path source = input;
    if (!source.has_filename()) source = source.parent_path();  // "dir/"
    std::string stem = source.stem().string();
    if (stem.empty()) stem = "file";
    for (int n = 1;; ++n) {
      const std::string suffix = n == 1 ? "" : "-" + std::to_string(n);
      const fs::path output = folder / (stem + suffix + "." + extension);
      if (taken.insert(Canonical(output)).second) {
        outputs.push_back(output.string());
        break;
      }
    }
  }
  return outputs;
}

struct FileRun {
  std::string input;
  std::string output;
  pid_t pid = -1;
  int fds[2] = {-1, -1};  // the child's stdout and stderr
  std::string captured[2];
  int wait = 0;        // waitpid's status
  int startError = 0;  // errno when the child could not be started
  bool done = false;
};

bool Succeeded(const FileRun& run) {
  return run.done && run.startError == 0 && WIFEXITED(run.wait) && WEXITSTATUS(run.wait) == 0;
}

std::vector<std::string> ChildArgs(const CommandLine& line, const FileRun& run,
                                   const std::vector<std::string>& handedOn) {
  std::vector<std::string> args{line.command};
  // A name that starts with a dash would read as an option: it goes after "--".
  const bool dashed = run.input.starts_with('-');
  if (!dashed) args.push_back(run.input);
  args.insert(args.end(), {"-o", run.output});
  args.insert(args.end(), handedOn.begin(), handedOn.end());
  if (dashed) args.insert(args.end(), {"--", run.input});
  return args;
}

// Runs the program itself again on one file: the plugin keeps its state in
// globals, so each file needs a process of its own. /proc/self/exe stays this
// very program even when its file is replaced while the batch runs.
void Start(FileRun& run, const std::string& program, const std::vector<std::string>& args) {
  int pipes[2][2] = {{-1, -1}, {-1, -1}};
  for (auto& ends : pipes) {
    if (pipe2(ends, O_CLOEXEC) != 0) run.startError = errno;
  }
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  if (run.startError == 0) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipes[0][1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipes[1][1], STDERR_FILENO);
    run.startError =
        posix_spawn(&run.pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
  }
  for (int i = 0; i < 2; ++i) {
    if (pipes[i][1] >= 0) close(pipes[i][1]);
    if (run.startError == 0) {
      run.fds[i] = pipes[i][0];
    } else if (pipes[i][0] >= 0) {
      close(pipes[i][0]);
    }
  }
  run.done = run.startError != 0;
}

std::string FailureReason(const FileRun& run) {
  if (run.startError != 0) {
    return "cannot start its run: " + std::generic_category().message(run.startError);
  }
  if (WIFSIGNALED(run.wait)) {
    const int signal = WTERMSIG(run.wait);
    return "its run ended by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
  }
  // main reports the failure last; warnings and notes come before it.
  std::string_view reason;
  for (std::string_view text : Lines(run.captured[1])) {
    if (text.starts_with(kPrefix) && !text.starts_with(kWarning)) {
      reason = text.substr(kPrefix.size());
    }
  }
  if (!reason.empty()) return std::string(reason);
  return "its run ended with exit status " + std::to_string(WEXITSTATUS(run.wait));
}

void ReportFile(const FileRun& run, const CommandLine& line) {
  const bool ok = Succeeded(run);
  if (line.verbose) {
    Put(stdout, run.captured[0]);
    Put(stderr, run.captured[1]);
  } else if (ok && !line.quiet) {
    for (std::string_view text : Lines(run.captured[0])) {
      if (text.starts_with("wrote ")) Put(stdout, std::string(text) + "\n");
    }
  }
  if (!ok) Put(stderr, std::string(kPrefix) + run.input + ": " + FailureReason(run) + "\n");
  if (line.verbose || line.quiet) return;
  for (std::string_view text : Lines(run.captured[1])) {
    if (text.starts_with(kWarning)) Put(stderr, std::string(text) + "\n");
  }
}

std::string Tally(const std::vector<FileRun>& runs) {
  std::vector<std::string> failed;
  for (const FileRun& run : runs) {
    if (!Succeeded(run)) failed.push_back(run.input);
  }
  std::string text = std::to_string(runs.size()) + (runs.size() == 1 ? " file: " : " files: ") +
                     std::to_string(runs.size() - failed.size()) + " written, " +
                     std::to_string(failed.size()) + " failed";
  if (failed.empty()) return text + "\n";
  text += " (";
  for (size_t i = 0; i < failed.size() && i < kNamedFailures; ++i) {
    text += (i == 0 ? "" : ", ") + failed[i];
  }
  if (failed.size() > kNamedFailures) {
    text += " and " + std::to_string(failed.size() - kNamedFailures) + " more";
  }
  return text + ")\n";
}

// SIGINT and SIGTERM, while the batch runs, only write their number into a
// pipe that the poll loop watches: the loop hands them on to the children,
// which remove their own temporaries, and the batch ends once they have gone.
// The handlers from before (the temporaries') come back afterwards.
int signalPipe = -1;

extern "C" void OnBatchSignal(int signal) {
  const int saved = errno;
  const auto number = static_cast<unsigned char>(signal);
  if (write(signalPipe, &number, 1) < 0) {
    // The pipe is full: it already holds a signal to act on.
  }
  errno = saved;
}

class SignalsToPipe {
 public:
  SignalsToPipe() {
    if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
      throw Failure("cannot watch for interrupts: " + std::generic_category().message(errno));
    }
    signalPipe = fds_[1];
    struct sigaction action {};
    action.sa_handler = OnBatchSignal;
    // A write to stdout that the signal cuts into goes on; poll, which is
    // never restarted, wakes for the pipe anyway.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &before_[0]);
    sigaction(SIGTERM, &action, &before_[1]);
  }
  ~SignalsToPipe() {
    sigaction(SIGINT, &before_[0], nullptr);
    sigaction(SIGTERM, &before_[1], nullptr);
    signalPipe = -1;
    close(fds_[0]);
    close(fds_[1]);
  }
  SignalsToPipe(const SignalsToPipe&) = delete;
  SignalsToPipe& operator=(const SignalsToPipe&) = delete;

  int ReadEnd() const { return fds_[0]; }
  // The last signal that came, or 0.
  int Take() const {
    unsigned char numbers[16];
    int signal = 0;
    for (ssize_t n; (n = read(fds_[0], numbers, sizeof numbers)) > 0;) signal = numbers[n - 1];
    return signal;
  }

 private:
  int fds_[2] = {-1, -1};
  struct sigaction before_[2]{};
};

class Batch {
 public:
  Batch(const CommandLine& line, const std::vector<std::string>& handedOn,
        std::vector<FileRun>& runs, const SignalsToPipe& signals)
      : line_(line), handedOn_(handedOn), runs_(runs), signals_(signals) {
    std::error_code error;
    program_ = fs::read_symlink("/proc/self/exe", error).string();
    if (program_.empty()) program_ = "tarnwick";
    const unsigned machine = std::max(1u, std::thread::hardware_concurrency());
    jobs_ = line.jobs > 0 ? static_cast<size_t>(line.jobs) : machine;
    terminal_ = !line.quiet && isatty(STDERR_FILENO) != 0;
  }

  // Runs every file; returns the signal that interrupted the batch, or 0.
  int Run() {
    while (running_ > 0 || (interrupted_ == 0 && started_ < runs_.size())) {
      while (running_ < jobs_ && started_ < runs_.size()) {
        // A signal that came before the first poll, or since the last.
        Interrupt(signals_.Take());
        if (interrupted_ != 0) break;
        FileRun& run = runs_[started_++];
        Start(run, program_, ChildArgs(line_, run, handedOn_));
        if (!run.done) ++running_;
      }
      PrintFinished();
      ShowProgress();
      if (running_ > 0) WaitForOutput();
    }
    PrintFinished();
    ClearProgress();
    return interrupted_;
  }

 private:
  // Reads whatever any child wrote, so that none waits on a full pipe.
  void WaitForOutput() {
    std::vector<pollfd> polled{{signals_.ReadEnd(), POLLIN, 0}};
    std::vector<std::pair<FileRun*, int>> owners{{nullptr, 0}};
    for (size_t i = 0; i < started_; ++i) {
      for (int k = 0; k < 2; ++k) {
        if (runs_[i].fds[k] < 0) continue;
        polled.push_back({runs_[i].fds[k], POLLIN, 0});
        owners.emplace_back(&runs_[i], k);
      }
    }
    if (poll(polled.data(), static_cast<nfds_t>(polled.size()), -1) < 0) return;  // EINTR
    if (polled[0].revents != 0) Interrupt(signals_.Take());
    for (size_t i = 1; i < polled.size(); ++i) {
      if (polled[i].revents != 0) Read(*owners[i].first, owners[i].second);
    }
  }

  void Read(FileRun& run, int which) {
    char buffer[65536];
    const ssize_t n = read(run.fds[which], buffer, sizeof buffer);
    if (n > 0) {
      run.captured[which].append(buffer, static_cast<size_t>(n));
      return;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    close(run.fds[which]);
    run.fds[which] = -1;
    if (run.fds[0] >= 0 || run.fds[1] >= 0) return;
    // Both outputs closed: the child has ended, or is about to.
    while (waitpid(run.pid, &run.wait, 0) < 0 && errno == EINTR) {
    }
    run.done = true;
    --running_;
  }

  void Interrupt(int signal) {
    if (signal == 0) return;
    interrupted_ = signal;
    for (size_t i = 0; i < started_; ++i) {
      if (!runs_[i].done && runs_[i].pid > 0) kill(runs_[i].pid, signal);
    }
  }

  // The lines of each file whose turn has come: every file before it is done.
  // An interrupted batch reports no more files; their runs were cut short.
  void PrintFinished() {
    for (; printed_ < started_ && runs_[printed_].done; ++printed_) {
      if (interrupted_ != 0) continue;
      ClearProgress();
      ReportFile(runs_[printed_], line_);
    }
  }

  void ShowProgress() {
    if (!terminal_) return;
    size_t done = 0;
    for (size_t i = 0; i < started_; ++i) done += runs_[i].done ? 1 : 0;
    if (done == shownDone_ && running_ == shownRunning_) return;
    Put(stderr, "\r" + std::to_string(done) + " of " + std::to_string(runs_.size()) +
                    " files done (" + std::to_string(running_) + " running)\033[K");
    shownDone_ = done;
    shownRunning_ = running_;
    progressShown_ = true;
  }

  void ClearProgress() {
    if (progressShown_) Put(stderr, "\r\033[K");
    progressShown_ = false;
    shownDone_ = shownRunning_ = ~size_t{0};
  }

  const CommandLine& line_;
  const std::vector<std::string>& handedOn_;
  std::vector<FileRun>& runs_;
  const SignalsToPipe& signals_;
  std::string program_;
  size_t jobs_ = 1;
  bool terminal_ = false;
  size_t started_ = 0, running_ = 0, printed_ = 0;
  int interrupted_ = 0;
  bool progressShown_ = false;
  size_t shownDone_ = ~size_t{0}, shownRunning_ = ~size_t{0};
};

}  // namespace

int RunBatch(const CommandLine& line, const std::vector<std::string>& handedOn) {
  std::vector<FileRun> runs(line.inputs.size());
  int interrupted = 0;
  {
    // Watched from the start: an interrupt while the folder is made still
    // ends the batch as one.
    const SignalsToPipe signals;
    MakeFolder(line.output);
    const std::string extension = line.command == "export" ? "map" : line.format;
    const std::vector<std::string> outputs = NameOutputs(line.inputs, line.output, extension);
    for (size_t i = 0; i < runs.size(); ++i) {
      runs[i].input = line.inputs[i];
      runs[i].output = outputs[i];
    }
    interrupted = Batch(line, handedOn, runs, signals).Run();
  }
  if (interrupted != 0) {
    const size_t written = static_cast<size_t>(std::count_if(runs.begin(), runs.end(), Succeeded));
    Put(stderr, std::string(kPrefix) +
                    (interrupted == SIGINT ? "interrupted (SIGINT)" : "terminated (SIGTERM)") +
                    ": " + std::to_string(written) + " of " + std::to_string(runs.size()) +
                    " files written\n");
    // Ended by the signal itself, as a single run is, so the parent sees it.
    std::signal(interrupted, SIG_DFL);
    std::raise(interrupted);
    return 128 + interrupted;
  }
  if (!line.quiet) Put(stdout, Tally(runs));
  return std::all_of(runs.begin(), runs.end(), Succeeded) ? 0 : kExitFailure;
}

}  // namespace tarnwick
