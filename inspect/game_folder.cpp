// What a game folder offers a map's textures; see inspect.h. A texture
// finds its shader by name, with or without "textures/"; its image is the
// one its shader names (the editor image, else the first stage's map), or
// textures/NAME with the extension of any image the engines read. An
// engine looking for a .tga takes a .jpg of that name too, so every image
// is looked for under each of those extensions. Only ReadGameFolder touches
// the files.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "command_error.h"
#include "inspect.h"
#include "shader_scripts.h"

namespace tarnwick::inspect {

namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 3> kImageExtensions = {".tga", ".jpg", ".png"};

std::string Lower(std::string_view s) {
  std::string out;
  for (const char c : s) {
    out += c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// Each shader of the script with the image it names; the first definition
// of a name stands, as the game's does.
void ReadScript(std::string_view script, std::map<std::string, std::string>& out) {
  const std::vector<std::string_view> words = mapprep::ScriptTokens(script);
  std::string shader, editorImage, stageImage;
  int depth = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string_view w = words[i];
    const bool last = i + 1 == words.size();
    if (w == "{") {
      ++depth;
    } else if (w == "}") {
      if (depth > 0 && --depth == 0 && !shader.empty()) {
        out.try_emplace(mapprep::TextureKey(shader),
                        editorImage.empty() ? stageImage : editorImage);
        shader.clear();
      }
    } else if (depth == 0) {
      shader = w;
      editorImage.clear();
      stageImage.clear();
    } else if (depth == 1 && !last && Lower(w) == "qer_editorimage") {
      editorImage = Lower(words[i + 1]);
    } else if (depth == 2 && !last && stageImage.empty() &&
               (Lower(w) == "map" || Lower(w) == "clampmap") && !words[i + 1].starts_with('$')) {
      stageImage = Lower(words[i + 1]);
    }
  }
}

bool HasImage(const GameFolder& game, const std::string& path) {
  const std::string stem = fs::path(path).replace_extension().generic_string();
  return std::any_of(kImageExtensions.begin(), kImageExtensions.end(), [&](std::string_view ext) {
    return game.images.count(stem + std::string(ext)) > 0;
  });
}

std::string Text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

GameFolder GameFolderOf(const std::vector<std::string>& scripts,
                        const std::vector<std::string>& imagePaths, bool shaders) {
  GameFolder game;
  game.shadersRead = shaders;
  if (shaders) {
    for (const std::string& script : scripts) ReadScript(script, game.shaderImages);
  }
  for (const std::string& path : imagePaths) game.images.insert(Lower(path));
  return game;
}

GameFolder ReadGameFolder(const std::string& dir, bool shaders) {
  std::error_code error;
  if (!fs::is_directory(dir, error)) {
    const std::errc why =
        fs::exists(dir, error) ? std::errc::not_a_directory : std::errc::no_such_file_or_directory;
    throw Failure("cannot use the game folder " + Quoted(dir) + ": " +
                  std::make_error_code(why).message());
  }
  std::vector<std::string> scripts, images;
  if (shaders) {
    std::vector<fs::path> files;
    for (fs::directory_iterator it(fs::path(dir) / "scripts", error), end; !error && it != end;
         it.increment(error)) {
      if (Lower(it->path().extension().string()) == ".shader") files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) scripts.push_back(Text(file));
  }
  const auto options = fs::directory_options::skip_permission_denied;
  for (fs::recursive_directory_iterator it(dir, options, error), end; !error && it != end;
       it.increment(error)) {
    const std::string ext = Lower(it->path().extension().string());
    if (std::find(kImageExtensions.begin(), kImageExtensions.end(), ext) ==
        kImageExtensions.end()) {
      continue;
    }
    images.push_back(it->path().lexically_relative(dir).generic_string());
  }
  return GameFolderOf(scripts, images, shaders);
}

void CheckTextures(const GameFolder& game, MapFacts& facts) {
  facts.shadersChecked = game.shadersRead;
  facts.imagesChecked = true;
  for (TextureUse& use : facts.textures) {
    const std::string key = mapprep::TextureKey(use.name);
    const auto shader = game.shaderImages.find(key);
    use.noShader = game.shadersRead && shader == game.shaderImages.end();
    const bool named = shader != game.shaderImages.end() && !shader->second.empty() &&
                       HasImage(game, shader->second);
    use.noImage = !named && !HasImage(game, "textures/" + key + ".tga");
  }
}

}  // namespace tarnwick::inspect
