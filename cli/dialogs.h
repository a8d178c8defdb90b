// What the command shows of the plugin's windows: every message box gets the
// answer the user chose on the command line and goes to stderr, each
// distinct one once (the questions the command answers are counted, not
// shown), the import's per-face texture boxes are counted into one summary,
// and on a terminal a run that passes a second shows one updating progress
// line (what is being done, and the progress window's counters).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tarnwick {

// What a run shows: errors only (-q), each distinct message once with the
// repeats and answered questions counted (the default), or every box as it
// comes (-v).
enum class Verbosity { kQuiet, kNormal, kVerbose };

struct DialogAnswers {
  // The answer to "... is NOT CONVEX ...": true says no (--no-convex-warnings).
  bool convexNo = false;
  // The answer to "Reset materials and load shaders/textures ...": true says
  // no (--no-shaders).
  bool reloadNo = false;
  // Print every per-face texture box as it comes (-v), not only the summary.
  bool showFaceBoxes = false;
  Verbosity verbosity = Verbosity::kNormal;
};

// The faces of one outcome of the importer's texture lookup, and the distinct
// names the boxes gave, in the order first seen.
struct FaceTextureOutcome {
  int faces = 0;
  std::vector<std::string> names;
  // Looked up by the box's text as it is, without a string made of it.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  std::unordered_set<std::string, NameHash, std::equal_to<>> seen;

  void Add(std::string_view name);
};

struct FaceTextureTally {
  FaceTextureOutcome loaded;    // "Loaded Face Texture": the shader's name
  FaceTextureOutcome unloaded;  // "COULD NOT Load Face Texture": the shader's name
  FaceTextureOutcome notFound;  // "COULD NOT Find Face Texture": the face's texture name

  bool Empty() const { return loaded.faces + unloaded.faces + notFound.faces == 0; }
  // "textures: 30 faces loaded (2 names), 6 faces not found (1 name: x)".
  std::string Summary() const;
};

// Installs the message box handler and the progress observer for its lifetime;
// the destructor clears the progress line and restores the stand-in's defaults.
class HostDialogs {
 public:
  explicit HostDialogs(DialogAnswers answers);
  ~HostDialogs();
  HostDialogs(const HostDialogs&) = delete;
  HostDialogs& operator=(const HostDialogs&) = delete;

  // Ends the progress of one plugin run: clears the line and forgets the
  // counters and the activity.
  void EndProgress();

  // From now on a box whose caption and text were shown before is answered
  // as before but not shown again, nor counted as a repeat, even with -v: a
  // run of the plugin for each of a map's entities would otherwise repeat
  // its greeting once an entity.
  void ShowEachBoxOnce() { eachOnce_ = true; }

  // What the progress line says is being done ("exporting dm5.glb",
  // "importing entity 3 of 40"); "" leaves only the plugin's counters.
  void SetActivity(std::string what);

  // What the run did not show, for its summary, counted since the last
  // call: "answered no to 12 NOT CONVEX questions", "40 repeated messages
  // not shown". Empty with -v, where everything was shown.
  std::vector<std::string> TakeUnshownNotes();

  // What the reload question is answered from now on: true says yes.
  void SetReloadAnswer(bool yes) { answers_.reloadNo = !yes; }

  // The text of the plugin's last "Load Textures/Shaders" box ("Processed N
  // shaders ..."), or "" when it showed none.
  const std::string& ShaderBoxText() const { return shaderBox_; }

  // The per-face texture boxes since the last TakeFaceTextures, which starts
  // the count afresh.
  FaceTextureTally TakeFaceTextures();

 private:
  void ShowProgress();
  void ClearProgressLine();
  // True when the box was one of the per-face texture boxes, now counted.
  bool CountFaceTexture(const std::string& caption, std::string_view text);

  // True when the box is shown: by the verbosity, and once a text unless
  // everything is shown.
  bool Shows(const std::string& line, bool question, bool faceBox);

  DialogAnswers answers_;
  bool terminal_;  // progress is shown only when stderr is a terminal
  std::chrono::steady_clock::time_point started_;
  std::chrono::milliseconds progressAfter_;
  std::string activity_;
  int convexYes_ = 0, convexNo_ = 0;  // NOT CONVEX questions answered
  int repeats_ = 0;                   // boxes not shown again
  bool lineShown_ = false;
  std::string meshIndex_;
  std::string meshCount_;
  FaceTextureTally faceTextures_;
  std::string shaderBox_;
  bool eachOnce_ = false;
  std::unordered_set<std::string> shown_;  // caption and text, with eachOnce_
};

}  // namespace tarnwick
