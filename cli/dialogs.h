// What the command shows of the plugin's windows: every message box goes to
// stderr and gets the answer the user chose on the command line, the import's
// per-face texture boxes are counted into one summary (each shown only on
// request), and the progress window's mesh counters become one updating line
// on a terminal.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tarnwick {

struct DialogAnswers {
  // The answer to "... is NOT CONVEX ...": true says no (--no-convex-warnings).
  bool convexNo = false;
  // The answer to "Reset materials and load shaders/textures ...": true says
  // no (--no-shaders).
  bool reloadNo = false;
  // Print every per-face texture box as it comes (-v), not only the summary.
  bool showFaceBoxes = false;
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

  // Ends the progress of one export: clears the line and forgets the counters.
  void EndProgress();

  // From now on a box whose caption and text were shown before is answered
  // as before but not shown again: a run of the plugin for each of a map's
  // entities would otherwise repeat its greeting once an entity.
  void ShowEachBoxOnce() { eachOnce_ = true; }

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

  DialogAnswers answers_;
  bool terminal_;  // progress is shown only when stderr is a terminal
  bool lineShown_ = false;
  std::string meshIndex_;
  std::string meshCount_;
  FaceTextureTally faceTextures_;
  std::string shaderBox_;
  bool eachOnce_ = false;
  std::unordered_set<std::string> shown_;  // caption and text, with eachOnce_
};

}  // namespace tarnwick
