// The one error type of the command: whatever a user can cause (a missing
// file, a bad option, an unwritable output) is thrown as a CommandError and
// reported once, by main, as "tarnwick: <message>" with the error's exit status.
#pragma once

#include <stdexcept>
#include <string>

namespace tarnwick {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

class CommandError : public std::runtime_error {
 public:
  CommandError(int status, const std::string& message)
      : std::runtime_error(message), status_(status) {}

  int Status() const { return status_; }

 private:
  int status_;
};

// A failure of the job itself: exit status 1.
inline CommandError Failure(const std::string& message) {
  return CommandError(kExitFailure, message);
}

// A command line that makes no sense: exit status 2, with a hint at --help.
inline CommandError UsageError(const std::string& message) {
  return CommandError(kExitUsage, message);
}

// 'name', as every message quotes the files it is about.
inline std::string Quoted(const std::string& name) {
  return "'" + name + "'";
}

}  // namespace tarnwick
