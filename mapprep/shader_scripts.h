// What the command reads of the game's shader scripts itself: the shaders
// whose surfaces the game never draws ("surfaceparm nodraw"), so that an
// import can leave their faces out. Pure text in, names out.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::mapprep {

// A script's words and braces in order, without its // and /* */ comments.
std::vector<std::string_view> ScriptTokens(std::string_view text);

// A texture's name as a map and a script both may give it: lower case, with
// forward slashes and without the leading "textures/".
std::string TextureKey(std::string_view name);

// The shaders of the script that say "surfaceparm nodraw", by TextureKey.
std::set<std::string> NoDrawShaders(std::string_view script);

// The tool textures of the game's common scripts that are never drawn:
// caulk, clip, trigger, hint, skip, origin.
const std::set<std::string>& ToolTexturesNeverDrawn();

}  // namespace tarnwick::mapprep
