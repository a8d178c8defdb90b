// The whole map read; see map_model.h. An entity's keys are its quoted
// pairs outside its blocks; a block is a patch when its first word says so,
// and then its grid is read token by token, as the compiler reads it: the
// counts, then each row in parentheses, each point in parentheses.
#include "map_model.h"

#include <charconv>
#include <cmath>

namespace tarnwick::mapprep {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

std::string LineText(size_t index) {
  return "line " + std::to_string(index + 1);
}

// The quoted strings of a line, or false when a quote is left open.
bool Quoted(std::string_view line, std::vector<std::string>& out) {
  out.clear();
  size_t i = 0;
  while (true) {
    const size_t open = line.find('"', i);
    if (open == std::string_view::npos) return true;
    const size_t close = line.find('"', open + 1);
    if (close == std::string_view::npos) return false;
    out.emplace_back(line.substr(open + 1, close - open - 1));
    i = close + 1;
  }
}

// The tokens of a patch after its texture: parentheses and numbers.
class Tokens {
 public:
  Tokens(const std::vector<std::string_view>& lines, size_t from, size_t to)
      : lines_(lines), line_(from), to_(to) {}

  // The next token, or empty at the block's end.
  std::string_view Next() {
    while (line_ < to_) {
      const std::string_view l = lines_[line_];
      while (at_ < l.size() &&
             (l[at_] == ' ' || l[at_] == '\t' || l[at_] == '\r' || l[at_] == '\n')) {
        ++at_;
      }
      if (at_ >= l.size() || l.substr(at_).starts_with("//")) {
        ++line_;
        at_ = 0;
        continue;
      }
      const size_t start = at_;
      if (l[at_] == '(' || l[at_] == ')') {
        ++at_;
      } else {
        while (at_ < l.size() && l[at_] != ' ' && l[at_] != '\t' && l[at_] != '(' &&
               l[at_] != ')' && l[at_] != '\r' && l[at_] != '\n') {
          ++at_;
        }
      }
      return l.substr(start, at_ - start);
    }
    return {};
  }
  size_t Line() const { return line_; }

 private:
  const std::vector<std::string_view>& lines_;
  size_t line_, to_;
  size_t at_ = 0;
};

bool Number(std::string_view token, double& out) {
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), out);
  return error == std::errc() && end == token.data() + token.size();
}

// Reads the patch of block [open, close]; its fault says what went wrong.
PatchBlock ReadPatch(const std::vector<std::string_view>& lines, size_t open, size_t close,
                     size_t wordLine, bool def3) {
  PatchBlock p;
  p.line = open + 1;
  // The patch's own braces, then its texture.
  size_t i = wordLine + 1;
  while (i < close && Trim(lines[i]).empty()) ++i;
  if (i >= close || Trim(lines[i]) != "{") {
    p.fault = LineText(i) + ": a patch's \"{\" is missing";
    return p;
  }
  ++i;
  while (i < close && Trim(lines[i]).empty()) ++i;
  if (i >= close) {
    p.fault = LineText(i) + ": the patch has no texture";
    return p;
  }
  p.texture = std::string(Trim(lines[i]));
  Tokens tokens(lines, i + 1, close);
  const auto fail = [&](const std::string& why) {
    p.fault = LineText(tokens.Line()) + ": " + why;
    p.points.clear();
    return p;
  };
  const auto numbers = [&](int count, double* out) {
    if (tokens.Next() != "(") return false;
    for (int k = 0; k < count; ++k) {
      if (!Number(tokens.Next(), out[k])) return false;
    }
    return tokens.Next() == ")";
  };
  double counts[7] = {};
  if (!numbers(def3 ? 7 : 5, counts)) return fail("the patch's counts are not read");
  // A count must be a whole number the grid can hold.
  const auto whole = [](double v) {
    return std::isfinite(v) && v >= 0 && v <= 4096 && v == std::floor(v);
  };
  if (!whole(counts[0]) || !whole(counts[1]))
    return fail("the patch's counts are not whole numbers");
  p.rows = static_cast<int>(counts[0]);
  p.columns = static_cast<int>(counts[1]);
  if (def3) {
    if (!whole(counts[2]) || !whole(counts[3]))
      return fail("the patch's steps are not whole numbers");
    // patchDef3's steps follow its counts: first across the rows as
    // written (down a column), then along each row.
    p.columnSteps = static_cast<int>(counts[2]);
    p.rowSteps = static_cast<int>(counts[3]);
  }
  if (tokens.Next() != "(") return fail("the patch's grid does not open");
  for (int r = 0; r < p.rows; ++r) {
    if (tokens.Next() != "(")
      return fail("row " + std::to_string(r + 1) + " of " + std::to_string(p.rows) + " is missing");
    for (int c = 0; c < p.columns; ++c) {
      std::array<double, 5> point{};
      if (!numbers(5, point.data())) {
        return fail("point " + std::to_string(c + 1) + " of row " + std::to_string(r + 1) +
                    " is not ( x y z s t )");
      }
      p.points.push_back(point);
    }
    if (tokens.Next() != ")")
      return fail("row " + std::to_string(r + 1) + " holds more points than " +
                  std::to_string(p.columns));
  }
  if (tokens.Next() != ")")
    return fail("the patch's grid holds more rows than " + std::to_string(p.rows));
  return p;
}

}  // namespace

const std::string* EntityModel::Value(std::string_view key) const {
  for (const KeyValue& kv : keys) {
    if (kv.key == key) return &kv.value;
  }
  return nullptr;
}

std::string EntityModel::ClassName() const {
  const std::string* name = Value("classname");
  return name ? *name : std::string();
}

MapModel ReadMapModel(const std::vector<std::string_view>& lines, const MapOutline& outline) {
  MapModel model;
  std::vector<std::string> quoted;
  for (const EntityBlock& block : outline.entities) {
    EntityModel& entity = model.entities.emplace_back();
    entity.line = block.open + 1;
    const size_t end = block.close == kNoLine ? lines.size() : block.close;
    if (block.close == kNoLine) {
      model.problems.push_back(LineText(block.open) + ": the entity is not closed");
    }
    size_t next = 0;  // the next brush block
    for (size_t i = block.open + 1; i < end; ++i) {
      if (next < block.brushes.size() && i == block.brushes[next].open) {
        const BrushBlock& b = block.brushes[next];
        // The block's first word: a patch says so, a brush is planes.
        size_t word = b.open + 1;
        while (word < b.close && Trim(lines[word]).empty()) ++word;
        const std::string_view first = word < b.close ? Trim(lines[word]) : std::string_view();
        if (first == "patchDef2" || first == "patchDef3") {
          PatchBlock patch = ReadPatch(lines, b.open, b.close, word, first == "patchDef3");
          if (!patch.fault.empty()) model.problems.push_back(patch.fault);
          entity.patches.push_back(std::move(patch));
        } else {
          entity.brushes.push_back(next);
        }
        i = b.close;
        ++next;
        continue;
      }
      const std::string_view line = Trim(lines[i]);
      if (line.empty() || line.starts_with("//") || line.front() != '"') continue;
      if (!Quoted(line, quoted) || quoted.size() != 2) {
        model.problems.push_back(LineText(i) + ": a key without a value, or not \"key\" \"value\"");
        continue;
      }
      entity.keys.push_back({quoted[0], quoted[1]});
    }
  }
  return model;
}

std::string AsWorld(const std::vector<std::string_view>& lines,
                    const std::vector<BrushBlock>& blocks) {
  std::string text = "// entity 0\n{\n\"classname\" \"worldspawn\"\n";
  for (size_t n = 0; n < blocks.size(); ++n) {
    text += "// brush " + std::to_string(n) + "\n";
    for (size_t i = blocks[n].open; i <= blocks[n].close && i < lines.size(); ++i) {
      const std::string_view l = lines[i];
      text.append(l.data(), l.size());
      if (l.empty() || l.back() != '\n') text += '\n';
    }
  }
  return text + "}\n";
}

}  // namespace tarnwick::mapprep
