// Reading what a mesh file says of a map's entities and patches beside its
// meshes; see file_entities.h. Built into the assimp library (assimp_library.h):
// assimp reads the meshes, and this the file's own JSON (glTF) or first line
// (OBJ), matched to the nodes assimp made.
#include "file_entities.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include <assimp/scene.h>
#include <nlohmann/json.hpp>

#include "command_error.h"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

// The file's own order of keys is the entity's: an ordered document.
using Json = nlohmann::ordered_json;

constexpr size_t kMostProblemsTold = 10;
constexpr std::string_view kTarnwickObjLine = "# written by tarnwick";

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// A .glb's JSON chunk, which comes first after the 12-byte header; a .gltf's
// whole text. Empty when the file holds none.
std::string GltfText(const std::string& path, bool binary) {
  std::ifstream in(path, std::ios::binary);
  if (!binary) return std::string(std::istreambuf_iterator<char>(in), {});
  unsigned char header[20] = {};
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return {};
  const auto u32 = [&](size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, header + at, 4);
    return v;
  };
  if (std::memcmp(header, "glTF", 4) != 0 || std::memcmp(header + 16, "JSON", 4) != 0) return {};
  const std::uint32_t length = u32(12);
  const std::uint32_t total = u32(8);
  if (length > total) return {};
  std::string text(length, '\0');
  if (!in.read(text.data(), static_cast<std::streamsize>(length))) return {};
  return text;
}

// A key's value as the map holds it: text. Numbers are taken as their JSON
// text, since a modeller's property panel often makes "light" 300 a number.
std::optional<std::string> KeyText(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number()) return value.dump();
  return std::nullopt;
}

bool Integer(const Json& value, long long least, long long most, int& out) {
  if (!value.is_number_integer()) return false;
  const long long v = value.get<long long>();
  if (v < least || v > most) return false;
  out = static_cast<int>(v);
  return true;
}

// The grid of a "patch" member, or why it cannot be one.
std::string ReadPatch(const Json& value, FilePatch& patch) {
  if (!value.is_object()) return "its \"patch\" is not an object";
  const auto texture = value.find("texture");
  if (texture == value.end() || !texture->is_string()) return "its patch has no texture";
  patch.texture = texture->get<std::string>();
  const auto rows = value.find("rows"), columns = value.find("columns");
  if (rows == value.end() || columns == value.end() || !Integer(*rows, 0, INT_MAX, patch.rows) ||
      !Integer(*columns, 0, INT_MAX, patch.columns)) {
    return "its patch's rows and columns are not counts";
  }
  // Each piece of the grid is biquadratic: three points a side, sharing edges.
  if (patch.rows < 3 || patch.columns < 3 || patch.rows % 2 == 0 || patch.columns % 2 == 0) {
    return "its patch of " + std::to_string(patch.rows) + " by " + std::to_string(patch.columns) +
           " is not odd by odd and at least 3 by 3";
  }
  for (const char* key : {"rowSteps", "columnSteps"}) {
    const auto steps = value.find(key);
    int& out = std::string_view(key) == "rowSteps" ? patch.rowSteps : patch.columnSteps;
    if (steps != value.end() && !Integer(*steps, 0, INT_MAX, out)) {
      return "its patch's \"" + std::string(key) + "\" is not a count";
    }
  }
  if (const auto tolerance = value.find("tolerance");
      tolerance != value.end() && tolerance->is_number() &&
      std::isfinite(tolerance->get<double>()) && tolerance->get<double>() > 0) {
    patch.tolerance = tolerance->get<double>();
  }
  const auto points = value.find("points");
  const size_t wanted = size_t(patch.rows) * size_t(patch.columns);
  if (points == value.end() || !points->is_array()) return "its patch has no points";
  if (points->size() != wanted) {
    return "its patch of " + std::to_string(patch.rows) + " by " + std::to_string(patch.columns) +
           " has " + std::to_string(points->size()) + " points, not " + std::to_string(wanted);
  }
  for (size_t i = 0; i < points->size(); ++i) {
    const Json& point = (*points)[i];
    std::array<double, 5> p{};
    bool good = point.is_array() && point.size() == 5;
    for (size_t k = 0; good && k < 5; ++k) {
      good = point[k].is_number() && std::isfinite(point[k].get<double>());
      if (good) p[k] = point[k].get<double>();
    }
    if (!good) return "its patch's point " + std::to_string(i + 1) + " is not five finite numbers";
    patch.points.push_back(p);
  }
  return {};
}

// What one node's extras say: entity keys (every member but "patch"), a
// patch, or why they are read as none.
struct NodeExtras {
  std::vector<std::pair<std::string, std::string>> keys;
  std::optional<FilePatch> patch;
  std::string problem;
};

NodeExtras ReadNodeExtras(const Json& extras) {
  NodeExtras read;
  // assimp itself refuses such a file today; another may not.
  if (!extras.is_object()) {
    read.problem = "its extras are not an object";
    return read;
  }
  std::optional<std::string> classname;
  for (const auto& [key, value] : extras.items()) {
    if (key == "patch") continue;
    const std::optional<std::string> text = KeyText(value);
    if (!text) {
      read.problem = "its key \"" + key + "\" is neither text nor a number";
      return read;
    }
    if (key == "classname") {
      classname = *text;
    } else {
      read.keys.emplace_back(key, *text);
    }
  }
  if (!read.keys.empty() || classname) {
    if (!classname || classname->empty()) {
      read.problem =
          classname ? "its \"classname\" is empty" : "its extras have keys but no \"classname\"";
      read.keys.clear();
      return read;
    }
    read.keys.insert(read.keys.begin(), {"classname", *classname});
  }
  if (const auto patch = extras.find("patch"); patch != extras.end()) {
    FilePatch grid;
    read.problem = ReadPatch(*patch, grid);
    if (!read.problem.empty()) {
      read.keys.clear();
      return read;
    }
    read.patch = std::move(grid);
  }
  return read;
}

// assimp's nodes, each before its children.
std::vector<const aiNode*> PreOrder(const aiNode* root) {
  std::vector<const aiNode*> order;
  std::vector<const aiNode*> pending{root};
  while (!pending.empty()) {
    const aiNode* node = pending.back();
    pending.pop_back();
    order.push_back(node);
    for (unsigned c = node->mNumChildren; c > 0; --c) pending.push_back(node->mChildren[c - 1]);
  }
  return order;
}

// The index of each of assimp's nodes among the file's, each before its
// children. assimp makes a node of each of the scene's nodes and children in
// order, under a root of its own when the scene has several; anything else
// (another assimp, a file assimp read otherwise) and the tree is not taken.
std::optional<std::vector<std::pair<const aiNode*, size_t>>> PairByTree(const aiNode* root,
                                                                        const Json& document) {
  const Json* nodes = document.contains("nodes") ? &document["nodes"] : nullptr;
  if (nodes == nullptr || !nodes->is_array()) return std::nullopt;
  size_t sceneIndex = 0;
  if (const auto chosen = document.find("scene");
      chosen != document.end() && chosen->is_number_unsigned()) {
    sceneIndex = chosen->get<size_t>();
  }
  const auto scenes = document.find("scenes");
  if (scenes == document.end() || !scenes->is_array() || sceneIndex >= scenes->size()) {
    return std::nullopt;
  }
  const Json& scene = (*scenes)[sceneIndex];
  const auto rootsAt = scene.find("nodes");
  const Json roots = rootsAt != scene.end() && rootsAt->is_array() ? *rootsAt : Json::array();

  std::vector<std::pair<const aiNode*, const Json*>> pending;  // a node and its file index
  if (roots.size() == 1) {
    pending.emplace_back(root, &roots[0]);
  } else if (roots.size() > 1) {
    if (root->mNumChildren != roots.size()) return std::nullopt;
    for (size_t i = roots.size(); i > 0; --i)
      pending.emplace_back(root->mChildren[i - 1], &roots[i - 1]);
  }
  std::vector<std::pair<const aiNode*, size_t>> pairs;
  while (!pending.empty()) {
    const auto [node, at] = pending.back();
    pending.pop_back();
    if (!at->is_number_unsigned() || at->get<size_t>() >= nodes->size()) return std::nullopt;
    const size_t index = at->get<size_t>();
    const Json& file = (*nodes)[index];
    if (!file.is_object()) return std::nullopt;
    const auto name = file.find("name");
    if (name != file.end() && name->is_string() && !name->get<std::string>().empty() &&
        name->get<std::string>() != node->mName.C_Str()) {
      return std::nullopt;
    }
    const auto childrenAt = file.find("children");
    const size_t children =
        childrenAt != file.end() && childrenAt->is_array() ? childrenAt->size() : 0;
    if (children != node->mNumChildren) return std::nullopt;
    pairs.emplace_back(node, index);
    for (size_t c = children; c > 0; --c) {
      pending.emplace_back(node->mChildren[c - 1], &(*childrenAt)[c - 1]);
    }
  }
  return pairs;
}

// When the trees differ: the nodes whose name only one file node and one of
// assimp's nodes have.
std::vector<std::pair<const aiNode*, size_t>> PairByName(const aiNode* root, const Json& nodes) {
  std::map<std::string, std::pair<size_t, int>> fileNames;  // name -> index, count
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (!nodes[i].is_object()) continue;
    const auto name = nodes[i].find("name");
    if (name == nodes[i].end() || !name->is_string() || name->get<std::string>().empty()) continue;
    auto& entry = fileNames[name->get<std::string>()];
    entry.first = i;
    ++entry.second;
  }
  const std::vector<const aiNode*> order = PreOrder(root);
  std::map<std::string, int> ours;
  for (const aiNode* node : order) ++ours[node->mName.C_Str()];
  std::vector<std::pair<const aiNode*, size_t>> pairs;
  for (const aiNode* node : order) {
    const auto found = fileNames.find(node->mName.C_Str());
    if (found != fileNames.end() && found->second.second == 1 && ours[found->first] == 1) {
      pairs.emplace_back(node, found->second.first);
    }
  }
  return pairs;
}

void Tell(FileMarks& marks, const std::string& node, const std::string& problem) {
  ++marks.unreadable;
  if (marks.problems.size() < kMostProblemsTold) {
    marks.problems.push_back("node " + Quoted(node) + ": " + problem + "; read as a plain mesh");
  }
}

void ReadGltfMarks(const std::string& path, bool binary, const aiScene& scene, FileMarks& marks) {
  const Json document = Json::parse(GltfText(path, binary), nullptr, false);
  if (document.is_discarded() || !document.is_object()) {
    marks.warnings.push_back(Quoted(path) +
                             ": its JSON could not be read beside assimp, so no node extras are");
    return;
  }
  if (const auto asset = document.find("asset"); asset != document.end() && asset->is_object()) {
    const auto extras = asset->find("extras");
    if (extras != asset->end() && extras->is_object()) {
      const auto by = extras->find("writtenBy");
      marks.writtenByTarnwick = by != extras->end() && *by == "tarnwick";
    }
  }
  const auto nodes = document.find("nodes");
  if (nodes == document.end() || !nodes->is_array()) return;
  std::optional<std::vector<std::pair<const aiNode*, size_t>>> pairs =
      PairByTree(scene.mRootNode, document);
  if (!pairs) {
    pairs = PairByName(scene.mRootNode, *nodes);
    // Whose extras no node of assimp's could be matched to.
    std::vector<char> paired(nodes->size(), 0);
    for (const auto& [node, index] : *pairs) paired[index] = 1;
    for (size_t i = 0; i < nodes->size(); ++i) {
      const Json& file = (*nodes)[i];
      if (paired[i] || !file.is_object() || !file.contains("extras")) continue;
      const auto name = file.find("name");
      Tell(marks,
           name != file.end() && name->is_string() ? name->get<std::string>()
                                                   : "nodes[" + std::to_string(i) + "]",
           "its extras cannot be matched to one of assimp's nodes, its name not being unique");
    }
  }
  for (const auto& [node, index] : *pairs) {
    const Json& file = (*nodes)[index];
    const auto extras = file.find("extras");
    if (extras == file.end()) continue;
    const std::string name = node->mName.C_Str();
    NodeExtras read = ReadNodeExtras(*extras);
    if (!read.problem.empty()) {
      Tell(marks, name, read.problem);
      continue;
    }
    if (!read.keys.empty()) {
      marks.entityOf[node] = static_cast<int>(marks.entities.size());
      FileEntity entity;
      entity.node = name;
      entity.keys = std::move(read.keys);
      marks.entities.push_back(std::move(entity));
      marks.owners.push_back(node);
    }
    if (read.patch) marks.patchOf[node] = std::move(*read.patch);
  }
}

// The number after the last '_' of text, taken off it with the '_'.
bool TakeNumber(std::string_view& text, int& number) {
  const size_t bar = text.rfind('_');
  if (bar == std::string_view::npos || bar + 1 == text.size() || text.size() - bar - 1 > 9) {
    return false;
  }
  int value = 0;
  for (size_t i = bar + 1; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  number = value;
  text = text.substr(0, bar);
  return true;
}

// What the import's name for an OBJ object tells: "classname_N_k", the k-th
// mesh of entity N, or "classname_N_patch_k", its k-th patch.
struct ObjectName {
  std::string classname;
  int entity = -1;
  bool patch = false;
};

std::optional<ObjectName> ReadObjectName(std::string_view name) {
  int k = 0;
  int entity = 0;
  if (!TakeNumber(name, k)) return std::nullopt;
  constexpr std::string_view kPatch = "_patch";
  const bool patch = name.ends_with(kPatch);
  if (patch) name.remove_suffix(kPatch.size());
  if (!TakeNumber(name, entity) || name.empty()) return std::nullopt;
  return ObjectName{std::string(name), entity, patch};
}

bool FirstLineIsOurs(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line == kTarnwickObjLine;
}

// The world's objects (those named otherwise) are entity 0's when the file
// has it, and the entities come in the map's order.
void ReadObjMarks(const aiScene& scene, FileMarks& marks) {
  std::vector<std::pair<const aiNode*, ObjectName>> named;
  std::map<int, std::string> classes;  // entity -> its first object's classname
  const std::vector<const aiNode*> order = PreOrder(scene.mRootNode);
  for (size_t i = 1; i < order.size(); ++i) {
    std::optional<ObjectName> name = ReadObjectName(order[i]->mName.C_Str());
    if (!name) continue;
    classes.try_emplace(name->entity, name->classname);
    named.emplace_back(order[i], std::move(*name));
  }
  std::map<int, int> indexOf;
  for (const auto& [number, classname] : classes) {
    indexOf[number] = static_cast<int>(marks.entities.size());
    FileEntity entity;
    entity.node = classname + "_" + std::to_string(number);
    entity.keys = {{"classname", classname}};
    entity.mapNumber = number;
    marks.entities.push_back(std::move(entity));
    marks.owners.push_back(nullptr);
  }
  const auto world = indexOf.find(0);
  if (world != indexOf.end()) {
    for (size_t i = 1; i < order.size(); ++i) marks.entityOf[order[i]] = world->second;
  }
  for (const auto& [node, name] : named) {
    marks.entityOf[node] = indexOf[name.entity];
    if (name.patch) marks.gridless.insert(node);
  }
}

}  // namespace

FileMarks ReadFileMarks(const std::string& path, const aiScene& scene) {
  FileMarks marks;
  const std::string extension = Lower(fs::path(path).extension().string());
  if (extension == ".gltf" || extension == ".glb") {
    ReadGltfMarks(path, extension == ".glb", scene, marks);
  } else if (extension == ".obj") {
    marks.writtenByTarnwick = FirstLineIsOurs(path);
    if (marks.writtenByTarnwick) ReadObjMarks(scene, marks);
  }
  return marks;
}

}  // namespace tarnwick
