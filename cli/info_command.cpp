// The info command: what each map or mesh file holds, as text or as one
// JSON document for all of them. A file that cannot be read is told on
// stderr and the others are told still; the exit status says whether any
// failed. The facts themselves are the inspect room's.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <optional>
#include <system_error>

#include "command_error.h"
#include "commands.h"
#include "core_host.h"
#include "inspect.h"
#include "mesh_reader.h"

namespace tarnwick {

namespace {

namespace fs = std::filesystem;

bool IsMap(const std::string& path) {
  std::string ext = fs::path(path).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".map";
}

std::string ReadMapText(const std::string& path) {
  std::error_code error;
  if (fs::is_directory(path, error)) {
    throw Failure("cannot read " + Quoted(path) + ": " + std::generic_category().message(EISDIR));
  }
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw Failure("cannot read " + Quoted(path) + ": " +
                  std::generic_category().message(errno != 0 ? errno : EIO));
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    throw Failure("cannot read " + Quoted(path) + ": " + std::generic_category().message(EIO));
  }
  return text;
}

// Empties the scene however a mesh file's reading ends.
struct SceneClearer {
  SceneClearer() { core::ClearScene(); }
  SceneClearer(const SceneClearer&) = delete;
  SceneClearer& operator=(const SceneClearer&) = delete;
  ~SceneClearer() { core::ClearScene(); }
};

void Put(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace

int RunInfo(const CommandLine& line) {
  // The game folder is read once, for every map, and a bad one stops the run.
  std::optional<inspect::GameFolder> game;
  if (line.gameDirGiven) {
    for (const std::string& input : line.inputs) {
      if (!IsMap(input)) continue;
      game = inspect::ReadGameFolder(line.gameDir, !line.noShaders);
      break;
    }
  }
  nlohmann::ordered_json all = nlohmann::ordered_json::array();
  bool failed = false;
  for (const std::string& input : line.inputs) {
    try {
      if (IsMap(input)) {
        inspect::MapFacts facts = inspect::ReadMapFacts(ReadMapText(input));
        if (game) inspect::CheckTextures(*game, facts);
        if (line.json) {
          all.push_back(inspect::MapJson(input, facts));
        } else {
          Put(stdout, inspect::MapText(input, facts));
        }
      } else {
        const SceneClearer clearer;
        MeshReadOptions options;
        options.scale = line.scale;
        const MeshFileReport report = AddMeshFileToScene(input, options);
        const inspect::MeshFacts facts = inspect::MeshFactsOfScene(report);
        if (line.json) {
          all.push_back(inspect::MeshJson(input, facts));
        } else {
          Put(stdout, inspect::MeshText(input, facts));
        }
      }
    } catch (const CommandError& e) {
      Put(stderr, std::string("tarnwick: ") + e.what() + "\n");
      failed = true;
    } catch (const std::bad_alloc&) {
      Put(stderr, "tarnwick: " + Quoted(input) + ": out of memory\n");
      failed = true;
    }
    std::fflush(stdout);
  }
  if (line.json) {
    Put(stdout, all.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
  }
  return failed ? kExitFailure : 0;
}

}  // namespace tarnwick
