// map_compare ORIGINAL.map BACK.map [--texture-sizes FILE]: whether the map
// that came back from a mesh file is the original, told as one row of
// counts and the first differences. Exit 0 when everything matched, 1 when
// something did not, 2 when a file cannot be read.
//
// A texture sizes file holds lines "texture width height" (textures as the
// map names them); '#' begins a comment; other textures are 64 x 64.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "map_compare.h"

namespace {

// Runs one comparison from the command line. The arguments are sorted into two map paths and an
// optional sizes file; the sizes are loaded first, then both maps are read and parsed, compared
// and reported on standard output. Bad arguments or a file that cannot be opened are told on
// standard error and end the run before anything is compared. Index 0 stands for the original and
// 1 for the map that came back, in the paths, the parsed maps and the printed names alike.
std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Stops at the first bad line and puts its number in fault, counted from 1 with blank and comment
// lines included. Entries read before that line stay in out, and a texture named twice keeps its
// last size.
bool ReadSizes(const std::string& text,
               std::map<std::string, std::pair<int, int>, std::less<>>& out, std::string& fault) {
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream fields(line);
    std::string texture;
    int width = 0, height = 0;
    if (!(fields >> texture)) continue;
    std::string rest;
    // A fourth field is a fault too: for "base/wall 128 64 x" the last read succeeds, so the line
    // is refused.
    if (!(fields >> width >> height) || width <= 0 || height <= 0 || (fields >> rest)) {
      fault = "line " + std::to_string(number) + ": not \"texture width height\"";
      return false;
    }
    out[texture] = {width, height};
  }
  return true;
}

std::string FileName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
  std::string paths[2];
  int given = 0;
  std::string sizesPath;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // As the last argument the option has no file after it, so it ends in the usage message.
    if (arg == "--texture-sizes" && i + 1 < argc) {
      sizesPath = argv[++i];
    } else if (given < 2 && !arg.starts_with("--")) {
      paths[given++] = arg;
    } else {
      given = -1;
      break;
    }
  }
  if (given != 2) {
    std::cerr << "usage: map_compare ORIGINAL.map BACK.map [--texture-sizes FILE]\n";
    return 2;
  }
  std::map<std::string, std::pair<int, int>, std::less<>> sizes;
  if (!sizesPath.empty()) {
    const std::optional<std::string> text = ReadFile(sizesPath);
    std::string fault;
    if (!text || !ReadSizes(*text, sizes, fault)) {
      std::cerr << "map_compare: " << sizesPath << ": " << (text ? fault : "cannot be read")
                << "\n";
      return 2;
    }
  }
  tarnwick::testing::ParsedMap maps[2];
  for (int k = 0; k < 2; ++k) {
    const std::optional<std::string> text = ReadFile(paths[k]);
    if (!text) {
      std::cerr << "map_compare: " << paths[k] << ": cannot be read\n";
      return 2;
    }
    maps[k] = tarnwick::testing::ReadMapForComparison(*text);
  }
  const tarnwick::testing::MapComparison c =
      tarnwick::testing::CompareMaps(maps[0], maps[1], [&](std::string_view texture) {
        const auto it = sizes.find(texture);
        return it != sizes.end() ? it->second : std::pair{64, 64};
      });
  std::cout << tarnwick::testing::ComparisonHeader() << "\n"
            << tarnwick::testing::ComparisonRow(FileName(paths[0]), c) << "\n";
  for (const std::string& m : c.mismatches) std::cout << "  " << m << "\n";
  if (c.mismatchesLeftOut > 0) std::cout << "  and " << c.mismatchesLeftOut << " more\n";
  const char* names[2] = {"original", "back"};
  for (int k = 0; k < 2; ++k) {
    for (const std::string& p : maps[k].problems) std::cout << "  " << names[k] << " " << p << "\n";
  }
  return c.AllMatched() ? 0 : 1;
}
