// The shader scripts' never-drawn shaders; see shader_scripts.h. A script is
// a list of "name { ... }" blocks, stages nested inside, with // and /* */
// comments; the surface parameters stand at the block's own level.
#include "shader_scripts.h"

#include <cctype>
#include <vector>

namespace tarnwick::mapprep {

namespace {

// Compares without regard to letter case, a byte at a time.
bool Same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The tokens are views into `text` and are valid only as long as it is.
std::vector<std::string_view> ScriptTokens(std::string_view text) {
  std::vector<std::string_view> tokens;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (text.substr(i, 2) == "//") {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (text.substr(i, 2) == "/*") {
      const size_t end = text.find("*/", i + 2);
      // A comment that is never closed takes the rest of the text.
      i = end == std::string_view::npos ? text.size() : end + 2;
    } else if (c == '{' || c == '}') {
      tokens.push_back(text.substr(i, 1));
      ++i;
    } else {
      // A word also ends at a brace, so "name{" gives "name" and "{" even without a blank between
      // them.
      const size_t start = i;
      while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) &&
             text[i] != '{' && text[i] != '}') {
        ++i;
      }
      tokens.push_back(text.substr(start, i - start));
    }
  }
  return tokens;
}

std::string TextureKey(std::string_view name) {
  std::string key;
  for (const char c : name) {
    key += c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  // This comes after the folding, so that "Textures\Common\Caulk" loses its prefix too and becomes
  // "common/caulk". The 9 is the length of "textures/".
  if (key.starts_with("textures/")) key.erase(0, 9);
  return key;
}

std::set<std::string> NoDrawShaders(std::string_view script) {
  std::set<std::string> names;
  const std::vector<std::string_view> tokens = ScriptTokens(script);
  std::string_view shader;
  int depth = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const std::string_view t = tokens[i];
    if (t == "{") {
      ++depth;
    } else if (t == "}") {
      // A stray closing brace must not take the depth below zero, or the names after it would no
      // longer be seen at depth 0.
      if (depth > 0) --depth;
    } else if (depth == 0) {
      // The last word before the opening brace stands as the block's name.
      shader = t;
    } else if (depth == 1 && Same(t, "surfaceparm") && i + 1 < tokens.size() &&
               Same(tokens[i + 1], "nodraw")) {
      // Depth 1 is the shader's own level; the same words inside a stage, at depth 2, do not
      // count. The set keeps a name once even if the parameter is repeated.
      names.insert(TextureKey(shader));
    }
  }
  return names;
}

const std::set<std::string>& ToolTexturesNeverDrawn() {
  // Built on the first call and shared afterwards. The names are written in the form TextureKey
  // gives, so look them up by that key.
  static const std::set<std::string> tools = {"common/caulk", "common/clip", "common/trigger",
                                              "common/hint",  "common/skip", "common/origin"};
  return tools;
}

}  // namespace tarnwick::mapprep
