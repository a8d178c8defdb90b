// assimp's error string as the end of one of our messages: without its
// trailing line break, and never empty.
#pragma once

#include <cctype>
#include <string>

namespace tarnwick {

inline std::string AssimpReason(const char* message, const char* none) {
  std::string reason = message != nullptr ? message : "";
  while (!reason.empty() && std::isspace(static_cast<unsigned char>(reason.back()))) {
    reason.pop_back();
  }
  return reason.empty() ? none : reason;
}

}  // namespace tarnwick
