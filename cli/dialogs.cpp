// The message box handler and the progress line; see dialogs.h.
#include "dialogs.h"

#include <cstdio>
#include <string_view>

#include <unistd.h>

#include "resource.h"
#include "win32_host.h"

namespace tarnwick {

namespace {

void WriteError(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
}

bool IsConvexQuestion(const win32::MessageBoxCall& call) {
  return call.text.find("is NOT CONVEX") != std::string::npos;
}

}  // namespace

HostDialogs::HostDialogs(DialogAnswers answers)
    : answers_(answers), terminal_(isatty(STDERR_FILENO) != 0) {
  win32::SetMessageBoxHandler([this](const win32::MessageBoxCall& call) {
    ClearProgressLine();
    std::string line = call.caption + ": " + call.text;
    if (line.empty() || line.back() != '\n') line += '\n';
    WriteError(line);
    std::fflush(stderr);
    ShowProgress();
    if ((call.type & 0x0F) != MB_YESNO) return IDOK;
    return IsConvexQuestion(call) && answers_.convexNo ? IDNO : IDYES;
  });
  win32::SetItemTextObserver([this](HWND, int id, const std::string& text) {
    if (id == IDC_MESH_INDEX) {
      meshIndex_ = text;
    } else if (id == IDC_MESH_COUNT) {
      meshCount_ = text;
    } else {
      return;
    }
    ShowProgress();
  });
}

HostDialogs::~HostDialogs() {
  EndProgress();
  win32::Reset();
}

void HostDialogs::EndProgress() {
  ClearProgressLine();
  meshIndex_.clear();
  meshCount_.clear();
}

void HostDialogs::ShowProgress() {
  if (!terminal_ || meshIndex_.empty() || meshCount_.empty()) return;
  // "\r" returns to the line's start and "\033[K" wipes what a longer
  // earlier line left behind.
  WriteError("\rMesh " + meshIndex_ + " of " + meshCount_ + "\033[K");
  std::fflush(stderr);
  lineShown_ = true;
}

void HostDialogs::ClearProgressLine() {
  if (!lineShown_) return;
  WriteError("\r\033[K");
  std::fflush(stderr);
  lineShown_ = false;
}

}  // namespace tarnwick
