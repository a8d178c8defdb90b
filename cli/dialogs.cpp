// The message box handler, the tally of the import's face texture boxes and
// the progress line; see dialogs.h.
#include "dialogs.h"

#include <cstdio>
#include <string_view>
#include <utility>

#include <unistd.h>

#include "resource.h"
#include "win32_host.h"

namespace tarnwick {

namespace {

// A real map brings thousands of face boxes over a few hundred names; the
// summary names this many of each outcome and counts the rest.
constexpr size_t kNamesListed = 10;

void WriteError(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
}

bool IsConvexQuestion(const win32::MessageBoxCall& call) {
  return call.text.find("is NOT CONVEX") != std::string::npos;
}

bool IsReloadQuestion(const win32::MessageBoxCall& call) {
  return call.text.find("load shaders/textures") != std::string::npos;
}

std::string Counted(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "6 faces not found (2 names: a, b)"; listNames false gives "(2 names)".
std::string Describe(const FaceTextureOutcome& outcome, const char* what, bool listNames) {
  const int names = static_cast<int>(outcome.names.size());
  std::string text =
      Counted(outcome.faces, "face", "faces") + " " + what + " (" + Counted(names, "name", "names");
  if (listNames) {
    text += ": ";
    for (size_t i = 0; i < outcome.names.size() && i < kNamesListed; ++i) {
      text += (i == 0 ? "" : ", ") + outcome.names[i];
    }
    if (outcome.names.size() > kNamesListed) {
      text += " and " + std::to_string(outcome.names.size() - kNamesListed) + " more";
    }
  }
  return text + ")";
}

}  // namespace

void FaceTextureOutcome::Add(std::string_view name) {
  ++faces;
  // A brush's faces mostly share a texture: the last new name is checked first.
  if (!names.empty() && names.back() == name) return;
  if (seen.find(name) != seen.end()) return;
  seen.emplace(name);
  names.emplace_back(name);
}

std::string FaceTextureTally::Summary() const {
  std::string text;
  const auto add = [&text](const FaceTextureOutcome& outcome, const char* what, bool listNames) {
    if (outcome.faces == 0) return;
    text += (text.empty() ? "" : ", ") + Describe(outcome, what, listNames);
  };
  // The loaded names are the ones that worked: only the failures are worth listing.
  add(loaded, "loaded", false);
  add(unloaded, "could not be loaded", true);
  add(notFound, "not found", true);
  return "textures: " + (text.empty() ? std::string("no face names a texture") : text);
}

HostDialogs::HostDialogs(DialogAnswers answers)
    : answers_(answers), terminal_(isatty(STDERR_FILENO) != 0) {
  // Each box is shown or counted as it comes; only the last is read back.
  win32::KeepEveryRecord(false);
  win32::SetMessageBoxHandler([this](const win32::MessageBoxCall& call) {
    if (CountFaceTexture(call.caption, call.text) && !answers_.showFaceBoxes) return IDOK;
    if (call.caption == "Load Textures/Shaders") shaderBox_ = call.text;
    std::string line = call.caption + ": " + call.text;
    if (line.empty() || line.back() != '\n') line += '\n';
    if (!eachOnce_ || shown_.insert(line).second) {
      ClearProgressLine();
      WriteError(line);
      std::fflush(stderr);
      ShowProgress();
    }
    if ((call.type & 0x0F) != MB_YESNO) return IDOK;
    if (IsConvexQuestion(call)) return answers_.convexNo ? IDNO : IDYES;
    if (IsReloadQuestion(call)) return answers_.reloadNo ? IDNO : IDYES;
    return IDYES;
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
  win32::KeepEveryRecord(true);
}

void HostDialogs::EndProgress() {
  ClearProgressLine();
  meshIndex_.clear();
  meshCount_.clear();
}

FaceTextureTally HostDialogs::TakeFaceTextures() {
  FaceTextureTally taken = std::move(faceTextures_);
  faceTextures_ = FaceTextureTally{};
  return taken;
}

bool HostDialogs::CountFaceTexture(const std::string& caption, std::string_view text) {
  FaceTextureOutcome* outcome = caption == "Loaded Face Texture"           ? &faceTextures_.loaded
                                : caption == "COULD NOT Load Face Texture" ? &faceTextures_.unloaded
                                : caption == "COULD NOT Find Face Texture" ? &faceTextures_.notFound
                                                                           : nullptr;
  if (outcome == nullptr) return false;
  // A name read from the end of a plane line may carry its line break.
  std::string_view name = text;
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.remove_suffix(1);
  outcome->Add(name);
  return true;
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
