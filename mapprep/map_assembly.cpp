// The whole map put together; see map_assembly.h. Every piece is normalised
// to "\n" lines while it is gathered and written with CR LF once, so that
// blocks from the plugin (CR LF) and from elsewhere ("\n") end alike.
#include "map_assembly.h"

#include <charconv>
#include <system_error>

namespace tarnwick::mapprep {

namespace {

std::string_view WithoutLineEnd(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::string_view Trim(std::string_view s) {
  s = WithoutLineEnd(s);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Whether the block's braces close within it: a file cut short leaves its
// last block open, and Outline ends that block with the file.
bool Closed(const std::vector<std::string_view>& lines, const BrushBlock& block) {
  int depth = 0;
  for (size_t i = block.open; i <= block.close && i < lines.size(); ++i) {
    const std::string_view line = Trim(lines[i]);
    if (line == "{") ++depth;
    if (line == "}" && --depth == 0) return i == block.close;
  }
  return false;
}

// Appends the text's lines, each ending in CR LF whatever it ended in.
void AppendCrLf(std::string& out, std::string_view text) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    out += WithoutLineEnd(line);
    out += "\r\n";
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

// Makes the text one that a quoted map string holds and the compiler takes:
// a quote would end the string early and a line end would split the line
// that editors and our reader take a key from. Returns whether it changed.
bool Mend(std::string& text, size_t longest) {
  bool changed = false;
  for (char& c : text) {
    if (c == '"') {
      c = '\'';
      changed = true;
    } else if (c == '\r' || c == '\n' || c == '\0') {
      c = ' ';
      changed = true;
    }
  }
  if (text.size() > longest) {
    // Cut before a UTF-8 character rather than through one.
    size_t cut = longest;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    changed = true;
  }
  return changed;
}

void AppendNumber(std::string& out, double value) {
  // The fixed form of the smallest subnormal is some 330 characters.
  char digits[400];
  const auto result =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed);
  if (result.ec == std::errc()) out.append(digits, result.ptr);
}

void AppendInt(std::string& out, int value) {
  char digits[16];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

}  // namespace

std::vector<std::string> BrushBlocksOf(std::string_view pluginMap) {
  const std::vector<std::string_view> lines = SplitLines(pluginMap);
  const MapOutline outline = Outline(lines);
  std::vector<std::string> blocks;
  for (const EntityBlock& entity : outline.entities) {
    for (const BrushBlock& block : entity.brushes) {
      if (!Closed(lines, block)) continue;
      std::string text;
      for (size_t i = block.open; i <= block.close; ++i) {
        text += WithoutLineEnd(lines[i]);
        text += '\n';
      }
      blocks.push_back(std::move(text));
    }
  }
  return blocks;
}

std::string PatchText(const PatchBlock& patch) {
  const bool def3 = patch.rowSteps > 0 || patch.columnSteps > 0;
  std::string text = def3 ? "{\npatchDef3\n{\n" : "{\npatchDef2\n{\n";
  text += patch.texture;
  text += "\n( ";
  AppendInt(text, patch.rows);
  text += ' ';
  AppendInt(text, patch.columns);
  if (def3) {
    // As ReadMapModel reads them: the steps down a column (across the rows
    // as written) first, then those along each row.
    text += ' ';
    AppendInt(text, patch.columnSteps);
    text += ' ';
    AppendInt(text, patch.rowSteps);
  }
  text += " 0 0 0 )\n(\n";
  size_t next = 0;
  for (int r = 0; r < patch.rows; ++r) {
    text += "( ";
    for (int c = 0; c < patch.columns && next < patch.points.size(); ++c, ++next) {
      text += "( ";
      for (const double v : patch.points[next]) {
        AppendNumber(text, v);
        text += ' ';
      }
      text += ") ";
    }
    text += ")\n";
  }
  text += ")\n}\n}\n";
  return text;
}

AssembledMap AssembleMap(const std::vector<AssembledEntity>& entities) {
  AssembledMap map;
  std::string& out = map.text;
  for (size_t n = 0; n < entities.size(); ++n) {
    const AssembledEntity& entity = entities[n];
    out += "// entity ";
    out += std::to_string(n);
    out += "\r\n{\r\n";
    for (const KeyValue& pair : entity.keys) {
      std::string key = pair.key, value = pair.value;
      const bool keyMended = Mend(key, kLongestKey);
      const bool valueMended = Mend(value, kLongestValue);
      if (key.empty()) {
        ++map.keysDropped;
        continue;
      }
      if (keyMended || valueMended) ++map.keysMended;
      out += '"';
      out += key;
      out += "\" \"";
      out += value;
      out += "\"\r\n";
    }
    size_t brush = 0;
    const auto marker = [&] {
      out += "// brush ";
      out += std::to_string(brush++);
      out += "\r\n";
    };
    for (const std::string& block : entity.brushBlocks) {
      marker();
      AppendCrLf(out, block);
    }
    for (const PatchBlock& patch : entity.patches) {
      marker();
      AppendCrLf(out, PatchText(patch));
    }
    out += "}\r\n";
  }
  return map;
}

}  // namespace tarnwick::mapprep
