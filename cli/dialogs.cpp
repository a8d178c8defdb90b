// The message box handler, the tally of the import's face texture boxes and
// the progress line; see dialogs.h.
#include "dialogs.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
// A run shorter than this ends before a progress line would help; a
// script that drives a terminal may set TARNWICK_PROGRESS_AFTER (in
// milliseconds) to see it sooner or later.
constexpr std::chrono::milliseconds kProgressAfter{1000};

std::chrono::milliseconds ProgressAfter() {
  const char* text = std::getenv("TARNWICK_PROGRESS_AFTER");
  if (text == nullptr) return kProgressAfter;
  long ms = 0;
  const char* end = text + std::strlen(text);
  const auto [stop, error] = std::from_chars(text, end, ms);
  if (error != std::errc() || stop != end || ms < 0) return kProgressAfter;
  return std::chrono::milliseconds(ms);
}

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
    : answers_(answers),
      terminal_(isatty(STDERR_FILENO) != 0 && answers.verbosity != Verbosity::kQuiet),
      started_(std::chrono::steady_clock::now()),
      progressAfter_(ProgressAfter()) {
  // Each box is shown or counted as it comes; only the last is read back.
  win32::KeepEveryRecord(false);
  win32::SetMessageBoxHandler([this](const win32::MessageBoxCall& call) {
    const bool faceBox = CountFaceTexture(call.caption, call.text);
    if (faceBox && !answers_.showFaceBoxes) return IDOK;
    if (call.caption == "Load Textures/Shaders") shaderBox_ = call.text;
    std::string line = call.caption + ": " + call.text;
    if (line.empty() || line.back() != '\n') line += '\n';
    const bool question = (call.type & 0x0F) == MB_YESNO;
    const bool convex = question && IsConvexQuestion(call);
    const bool reload = question && IsReloadQuestion(call);
    // The NOT CONVEX question comes once a concave mesh, and the summary
    // counts its answers; the one question to load the shaders is shown.
    if (Shows(line, convex, faceBox)) {
      ClearProgressLine();
      WriteError(line);
      std::fflush(stderr);
      ShowProgress();
    }
    if (!question) return IDOK;
    if (convex) {
      ++(answers_.convexNo ? convexNo_ : convexYes_);
      return answers_.convexNo ? IDNO : IDYES;
    }
    if (reload) return answers_.reloadNo ? IDNO : IDYES;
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
  activity_.clear();
}

bool HostDialogs::Shows(const std::string& line, bool question, bool faceBox) {
  switch (answers_.verbosity) {
    case Verbosity::kQuiet:
      return false;
    case Verbosity::kVerbose:
      // Every face's lookup, as asked for; the plugin's other boxes once a
      // run of the command's own when it reads a map in several.
      return faceBox || !eachOnce_ || shown_.insert(line).second;
    case Verbosity::kNormal:
      break;
  }
  // The answers are told in the summary.
  if (question) return false;
  if (shown_.insert(line).second) return true;
  // The command's own runs of the plugin repeat its greeting: no news.
  if (!eachOnce_) ++repeats_;
  return false;
}

void HostDialogs::SetActivity(std::string what) {
  activity_ = std::move(what);
  ShowProgress();
}

std::vector<std::string> HostDialogs::TakeUnshownNotes() {
  std::vector<std::string> notes;
  if (answers_.verbosity != Verbosity::kVerbose) {
    const auto answered = [&notes](int n, const char* word, const char* what, const char* whats) {
      if (n > 0)
        notes.push_back(std::string("answered ") + word + " to " + Counted(n, what, whats));
    };
    answered(convexNo_, "no", "NOT CONVEX question", "NOT CONVEX questions");
    answered(convexYes_, "yes", "NOT CONVEX question", "NOT CONVEX questions");
    if (repeats_ > 0 && answers_.verbosity == Verbosity::kNormal) {
      notes.push_back(Counted(repeats_, "repeated message", "repeated messages") +
                      " not shown (-v shows them)");
    }
  }
  convexYes_ = convexNo_ = repeats_ = 0;
  return notes;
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
  if (!terminal_) return;
  const bool counters = !meshIndex_.empty() && !meshCount_.empty();
  if (!counters && activity_.empty()) return;
  if (!lineShown_ && std::chrono::steady_clock::now() - started_ < progressAfter_) return;
  std::string text = activity_;
  if (counters) text += (text.empty() ? "Mesh " : ": mesh ") + meshIndex_ + " of " + meshCount_;
  // "\r" returns to the line's start and "\033[K" wipes what a longer
  // earlier line left behind.
  WriteError("\r" + text + "\033[K");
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
