// The shader script scanner and the shader table's lookup: what each script
// form adds to ShaderTable, the limits of its buffers, the scan of a game
// folder with its message, real published scripts, and FindShader against a
// plain first-match walk of the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "plugin_test.h"
#include "case_blind.h"
#include "real_data.h"
#include "shaders.h"

namespace fs = std::filesystem;

namespace {

using Entry = std::pair<std::string, std::string>;  // name, image

// Paths are joined to the base by plain concatenation, here and in UnderBase, so the base must end
// in a slash.
const std::string FixtureGame = std::string(TARNWICK_FIXTURES) + "/shaders/game/";
const fs::path RealScripts = real_data::Root() / "shaders";

// Reads the table up to its count, in the order of adding, so comparing two results also checks
// order and duplicates.
std::vector<Entry> TableEntries() {
  std::vector<Entry> out;
  for (int i = 0; i < ShaderTable.count; ++i) {
    out.emplace_back(ShaderTable.entries[i].name, ShaderTable.entries[i].image);
  }
  return out;
}

// Setting the count to 0 is what empties the table; without it the entries of the script parsed
// before would lead the result. A test that wants to see entries survive a parse must call
// ParseShaderFile itself.
std::vector<Entry> Parsed(const std::string& path) {
  ShaderTable.count = 0;
  ParseShaderFile(path.c_str());
  return TableEntries();
}

// Binary mode keeps line ends byte for byte. In text mode Windows would write each line feed as CR
// LF, and the LF and CR LF variants of a script could no longer be told apart.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Expects text with bare line feeds: a line that already ends in CR LF would come out with two
// carriage returns.
std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// A path longer than the buffer is cut and still terminated, so the longest base path that
// survives whole is one character shorter than the buffer.
void SetGameBasePath(const std::string& path) {
  std::snprintf(GameBasePath, sizeof GameBasePath, "%s", path.c_str());
}

// The shader table and GameBasePath are globals that outlive a test, so this fixture empties the
// table on both sides of a test and puts the base path back afterwards.
class ShaderTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    saved_ = GameBasePath;
    ShaderTable.count = 0;
  }
  void TearDown() override {
    SetGameBasePath(saved_);
    ShaderTable.count = 0;
    PluginTest::TearDown();
  }

  // A fresh game folder of this test's own, with its trailing slash.
  std::string GameDir(bool withScripts = true) {
    // The folder has the same name for each call in a test, so what an earlier case left in it
    // must go first; otherwise its scripts would be counted again.
    const std::string dir = TempPath("game");
    fs::remove_all(dir);
    fs::create_directories(withScripts ? dir + "/scripts" : dir);
    return dir + "/";
  }

 private:
  std::string saved_;
};

class ShaderScriptTest : public ShaderTest {};
class ShaderLoadTest : public ShaderTest {};
class ShaderLookupTest : public ShaderTest {};

// What each fixture script adds; images are written without GameBasePath.
struct ScriptCase {
  const char* file;
  std::vector<Entry> entries;
};

// The rows stand in the order of their file names. ReadsEveryScriptOfTheFolderInNameOrder compares
// them with the sorted folder, so a new fixture script needs its row at the right place.
const std::vector<ScriptCase>& FixtureScripts() {
  static const std::vector<ScriptCase> cases = {
      {"column_one_stages.shader", {{"textures/d/nested", "textures/d/nested.tga"}}},
      {"commented_keys.shader",
       {{"textures/c/indented_comment", "textures/c/seen.tga"},
        {"textures/c/column_one_comment", "textures/c/column_one_comment.tga"}}},
      {"key_forms.shader",
       {{"key/spaces", "textures/k/spaces.tga"},
        {"key/tab", "key/tab.tga"},
        {"key/after_q", "textures/k/after_q.tga"},
        {"key/nothing_after", "key/nothing_after.tga"},
        {"key/letter_case", "key/letter_case.tga"},
        {"key/rest_of_line", "textures/k/two words.tga"},
        {"key/extension_kept", "env/k/sky"},
        {"key/first_wins", "textures/k/first.tga"}}},
      {"names_comments_blanks.shader", {{"textures/n/last_name", "textures/n/last_name.tga"}}},
      {"no_key.shader", {{"textures/a/plain", "textures/a/plain.tga"}}},
      {"stray_close_brace.shader", {{"textures/s/before", "textures/s/before.tga"}}},
      {"two_blocks_one_name.shader",
       {{"textures/t/twice", "textures/t/first.tga"},
        {"textures/t/twice", "textures/t/second.tga"}}},
      {"unclosed_block.shader", {{"textures/u/closed", "textures/u/closed.tga"}}},
      {"worked_example.shader", {{"textures/a/worked", "textures/a/b.tga"}}},
  };
  return cases;
}

// Takes GameBasePath as it is at the moment of the call, so set the base path first. Nothing is
// cut here; expectations for paths that overflow a buffer are built by hand instead.
std::vector<Entry> UnderBase(const std::vector<Entry>& entries) {
  std::vector<Entry> out;
  for (const auto& [name, image] : entries) out.emplace_back(name, GameBasePath + image);
  return out;
}

}  // namespace

// ------------------------------------------------------------ one script

TEST_F(ShaderScriptTest, EachFixtureScriptAddsItsEntries) {
  for (const ScriptCase& c : FixtureScripts()) {
    EXPECT_EQ(Parsed(FixtureGame + "scripts/" + c.file), UnderBase(c.entries)) << c.file;
  }
}

TEST_F(ShaderScriptTest, CrLfScriptsReadAsLfScripts) {
  for (const ScriptCase& c : FixtureScripts()) {
    const std::string crlf = TempPath(c.file);
    WriteFile(crlf, WithCrLf(ReadFile(FixtureGame + "scripts/" + c.file)));
    EXPECT_EQ(Parsed(crlf), UnderBase(c.entries)) << c.file;
  }
}

TEST_F(ShaderScriptTest, ScriptThatCannotBeOpenedAddsNothing) {
  // Goes around Parsed, which would empty the table and hide whether a failed open leaves earlier
  // entries alone. AddShader stores the image as given, without the base path.
  AddShader("kept", "kept.tga");
  ParseShaderFile(TempPath("absent.shader").c_str());
  ParseShaderFile(nullptr);
  EXPECT_EQ(TableEntries(), (std::vector<Entry>{{"kept", "kept.tga"}}));
}

// A line is read 2047 characters at a time, and each piece is judged by its
// own first character.
TEST_F(ShaderScriptTest, LongLinesAreReadInPieces) {
  // A blank and these 2045 characters make 2046, so the next character is the 2047th and still
  // belongs to the first piece, while the one after it starts the second. With "a}" appended, the
  // brace is number 2048, stands first in its piece and closes the block; with "}" alone it is
  // number 2047 and is mere text, so the block never closes and adds nothing.
  const std::string a2045(2045, 'a');
  struct Case {
    const char* what;
    std::string script;
    std::vector<Entry> entries;
  };
  const std::vector<Case> cases = {
      {"2047 characters are one line: no closing brace", "s\n{\n " + a2045 + "}\n", {}},
      {"2048 characters: the last one, a brace, is a line of its own",
       "s\n{\n " + a2045 + "a}\n",
       {{"s", "s.tga"}}},
      {"2049 characters: the second piece starts with a letter", "s\n{\n " + a2045 + "aa}\n", {}},
      {"an opening brace in the first column of the second piece opens a stage",
       "s\n{\n " + a2045 + "a{\n}\n",
       {}},
      {"the same brace one character earlier is block text",
       "s\n{\n " + a2045 + "{\n}\n",
       {{"s", "s.tga"}}},
      {"a long line that starts with a brace counts once: its second piece is text",
       "s\n{" + a2045 + "aa" + std::string(100, 'b') + "\n}\n",
       {{"s", "s.tga"}}},
      {"the second piece of a first-column comment is no comment",
       "s\n{\n/" + a2045 + "aqer_editorimage textures/l/split.tga\n}\n",
       {{"s", "textures/l/split.tga"}}},
      {"a short first-column comment hides its key",
       "s\n{\n/aaqer_editorimage textures/l/split.tga\n}\n",
       {{"s", "s.tga"}}},
      {"a name line's second piece replaces it as the name",
       std::string(2047, 'n') + "tail\n{\n}\n",
       {{"tail", "tail.tga"}}},
  };
  // The CR LF copy shifts no character before a line's end, so the pieces break at the same places
  // and both files must give the same entries.
  for (const Case& c : cases) {
    const std::string lf = TempPath("lf.shader"), crlf = TempPath("crlf.shader");
    WriteFile(lf, c.script);
    WriteFile(crlf, WithCrLf(c.script));
    EXPECT_EQ(Parsed(lf), UnderBase(c.entries)) << c.what;
    EXPECT_EQ(Parsed(crlf), UnderBase(c.entries)) << c.what << " (CR LF)";
  }
}

// The block text keeps a line only while the text stays below 10000
// characters; the dropped line still counts for the braces.
TEST_F(ShaderScriptTest, BlockTextKeepsLinesWhileBelow10000Characters) {
  // The key is the last line before the closing brace, so whether it is kept depends on the length
  // of all the text up to and including it. Once it is dropped, the image falls back to the
  // shader's name with .tga.
  const std::string key = " qer_editorimage textures/b/kept.tga\n";
  for (int total : {9998, 9999, 10000, 10001}) {
    std::string text = "{\n";
    // What is left to fill once the opening brace's 2 characters and the key's 37 are taken off:
    // for a total of 9999 that is 9960, written as nine lines of 1000 and one of 960.
    int filler = total - static_cast<int>(key.size()) - static_cast<int>(text.size());
    while (filler > 0) {
      int n = std::min(filler, 1000);
      // A remainder of 1 could not be written as a line, so this one gives up a character: 1001
      // left becomes 999 and then 2.
      if (filler - n == 1) --n;  // a text line is at least a blank and its line feed
      text += " " + std::string(static_cast<size_t>(n - 2), 'x') + "\n";
      filler -= n;
    }
    ASSERT_EQ(static_cast<int>(text.size() + key.size()), total);
    const std::string path = TempPath("block.shader");
    WriteFile(path, "s\n" + text + key + "}\n");
    const char* image = total < ShaderBlockSize ? "textures/b/kept.tga" : "s.tga";
    EXPECT_EQ(Parsed(path), UnderBase({{"s", image}})) << total;
  }
}

TEST_F(ShaderScriptTest, OverlongNamesAndPathsAreCut) {
  // A copy, because the base path is replaced further down while the expected paths need the one
  // in force now.
  const std::string base = GameBasePath;
  const std::string name(300, 'n'), image(300, 'i');
  const std::string path = TempPath("long.shader");

  // The name keeps 255 characters of its line and loses the last of them;
  // the image name keeps 255; every path is cut to 259.
  WriteFile(path, name + "\n{\n qer_editorimage " + image + "\n}\n" + name + "\n{\n}\n");
  // 300 characters are cut to 255, and losing the last of those leaves 254.
  const std::string shaderName(254, 'n');
  EXPECT_EQ(Parsed(path),
            (std::vector<Entry>{{shaderName, (base + std::string(255, 'i')).substr(0, 259)},
                                {shaderName, (base + shaderName + ".tga").substr(0, 259)}}));

  // A base path that fills its buffer leaves no room for the rest.
  const std::string longBase(ShaderTextSize - 1, 'p');
  SetGameBasePath(longBase);
  EXPECT_EQ(Parsed(path), (std::vector<Entry>{{shaderName, longBase}, {shaderName, longBase}}));
  // The search pattern has no room behind such a base either, so the scan finds no script.
  EXPECT_EQ(ScanShaderScripts(), 0);

  // Called directly, with more than any buffer holds.
  ShaderTable.count = 0;
  const std::string huge(ShaderBlockSize + 2000, 'x');
  // The base path is still the one that fills its buffer, so the image is that base whatever the
  // block text says. The name comes in directly rather than from a script line, so it keeps 259
  // characters instead of 254.
  ResolveShaderImage((name + name).c_str(), (huge + "\n qer_editorimage a.tga\n").c_str());
  AddShader(name.c_str(), image.c_str());
  EXPECT_EQ(TableEntries(), (std::vector<Entry>{{std::string(259, 'n'), longBase},
                                                {std::string(259, 'n'), std::string(259, 'i')}}));
}

// ------------------------------------------------------- the game folder

TEST_F(ShaderLoadTest, ShowsOneBoxWithTheFileAndEntryCounts) {
  struct Case {
    const char* what;
    bool scriptsFolder;
    std::vector<std::pair<std::string, std::string>> files;  // name under scripts/, text
    int processed, loaded;
  };
  std::string full;
  // The loop includes MaxShaders itself and so writes one shader more than the table holds: s0 to
  // s10000.
  for (int i = 0; i <= MaxShaders; ++i) full += "s" + std::to_string(i) + "\n{\n}\n";
  const std::string worked = ReadFile(FixtureGame + "scripts/worked_example.shader");
  const std::vector<Case> cases = {
      {"no scripts folder", false, {}, 0, 0},
      {"an empty scripts folder", true, {}, 0, 0},
      {"one script", true, {{"worked_example.shader", worked}}, 1, 1},
      {"a folder named like a script counts; other files do not",
       true,
       {{"worked_example.shader", worked}, {"folder.shader/", ""}, {"notes.txt", worked}},
       2,
       1},
      {"10001 shaders fill the table", true, {{"full.shader", full}}, 1, MaxShaders},
  };
  for (const Case& c : cases) {
    const std::string dir = GameDir(c.scriptsFolder);
    for (const auto& [file, text] : c.files) {
      // A trailing slash in the file's name asks for a folder. The search pattern matches it by
      // name, so it counts as processed, but it has no text to add entries from: two processed,
      // one loaded.
      if (file.back() == '/') {
        fs::create_directories(dir + "scripts/" + file);
      } else {
        WriteFile(dir + "scripts/" + file, text);
      }
    }
    SetGameBasePath(dir);
    AddShader("stale", "stale.tga");  // emptied by the load
    // Clears what the previous case recorded, so that the boxes and calls counted below belong to
    // this one load.
    ResetWindows();
    LoadShaders();

    const auto boxes = win32::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u) << c.what;
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].caption, "Load Textures/Shaders");
    EXPECT_EQ(boxes[0].type, 0x40u);
    EXPECT_EQ(boxes[0].text, "Processed " + std::to_string(c.processed) + " shaders\nLoaded " +
                                 std::to_string(c.loaded) + " textures/shaders")
        << c.what;
    EXPECT_EQ(ShaderTable.count, c.loaded) << c.what;
    const auto calls = win32::Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "FindFirstFileA " + dir + "scripts/*.shader"),
              1)
        << c.what;
    // A search that matches nothing yields no handle, so there is nothing to close.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "FindClose"), c.processed > 0 ? 1 : 0);
    if (c.loaded == MaxShaders) {  // the first 10000 shaders were kept, the last dropped
      EXPECT_STREQ(ShaderTable.entries[MaxShaders - 1].name, "s9999");
      EXPECT_EQ(FindShader("s10000"), -1);
    }
  }
}

// The fixture folder: every script, in the order of their names, and nothing
// from the folder's other files.
TEST_F(ShaderLoadTest, ReadsEveryScriptOfTheFolderInNameOrder) {
  std::vector<std::string> scripts, expectedFiles;
  for (const auto& f : fs::directory_iterator(FixtureGame + "scripts")) {
    // The extension is compared without regard to case, so a script that ends in .SHADER needs a
    // row as well.
    if (Lower(f.path().extension().string()) == ".shader") {
      scripts.push_back(f.path().filename().string());
    }
  }
  // A directory iterator promises no order, so the names are sorted before they are compared.
  std::sort(scripts.begin(), scripts.end());
  SetGameBasePath(FixtureGame);
  std::vector<Entry> expected;
  for (const ScriptCase& c : FixtureScripts()) {
    expectedFiles.push_back(c.file);
    for (const Entry& e : UnderBase(c.entries)) expected.push_back(e);
  }
  // Stops here when folder and rows differ, since the table comparison below would then fail
  // without saying which script is the cause.
  ASSERT_EQ(scripts, expectedFiles) << "every fixture script has its row, in name order";

  EXPECT_EQ(ScanShaderScripts(), static_cast<int>(scripts.size()));
  EXPECT_EQ(TableEntries(), expected);
}

namespace {

// The names of the blocks that close at depth 0, read with the standard
// library by the first-column rules, for scripts whose lines fit one read.
std::vector<std::string> ClosedBlockNames(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> names;
  std::string line, name;
  bool block = false;
  int depth = 0;
  while (std::getline(in, line)) {
    // At most 2046 characters and the line feed fill one read of 2047. A longer line would be
    // judged in pieces by the scanner but whole here, and the two would disagree.
    EXPECT_LT(line.size(), 2047u) << path;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '/') continue;
    if (line[0] == '{') {
      block = true;
      ++depth;
    } else if (!block) {
      name = line;
      // Below this length the scanner does not cut the name, so it can be compared as it stands.
      EXPECT_LT(name.size(), 254u) << path;
    }
    // The depth falls only for a line that starts with a closing brace. A nested stage goes from 2
    // to 1 and leaves the block open. A stray brace outside a block takes the depth to -1, so the
    // next block opens at 0, closes at -1 and is not listed.
    if (line[0] == '}' && --depth == 0) {
      if (!name.empty()) names.push_back(name);
      block = false;
    }
  }
  return names;
}

}  // namespace

TEST_F(ShaderLoadTest, ReadsPublishedScripts) {
  TARNWICK_NEEDS_REAL_DATA(RealScripts);
  const std::string dir = GameDir();
  std::vector<std::string> files;
  for (const auto& f : fs::directory_iterator(RealScripts)) {
    // The published scripts lie directly in their folder, while the scan looks under scripts/ of
    // the base path, so they are copied into that layout.
    fs::copy_file(f.path(), dir + "scripts/" + f.path().filename().string());
    files.push_back(f.path().filename().string());
  }
  // The scan takes files in name order without regard to case, and the names are compared as one
  // list, so the expected order has to follow the same rule.
  std::sort(files.begin(), files.end(),
            [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); });
  std::vector<std::string> expectedNames;
  for (const std::string& f : files) {
    for (const std::string& n : ClosedBlockNames(dir + "scripts/" + f)) expectedNames.push_back(n);
  }
  // Without this, a reading that found no block at all would make the comparison of two empty
  // lists pass.
  ASSERT_GT(expectedNames.size(), 0u);

  SetGameBasePath(dir);
  EXPECT_EQ(ScanShaderScripts(), static_cast<int>(files.size()));
  std::vector<std::string> names;
  int keyed = 0;
  for (const auto& [name, image] : TableEntries()) {
    names.push_back(name);
    // A search that may only match at position 0 asks whether the image starts with the base path.
    EXPECT_EQ(image.rfind(dir, 0), 0u) << image;
    // An image other than the shader's own name with .tga must come from a key in its block.
    if (image != dir + name + ".tga") ++keyed;
  }
  EXPECT_EQ(names, expectedNames);
  EXPECT_GT(keyed, 0) << "some published shaders name their editor image";
}

// ------------------------------------------------------------ the lookup

TEST_F(ShaderLookupTest, FindsTheFirstMatchIgnoringCaseThenUnderTextures) {
  // With the 9 characters of "textures/" this makes 264, so the stored name keeps 250 of the
  // letters. The lookup finds it only if it cuts its own prefixed name at the same 259.
  const std::string longName(255, 'w');
  const char* const names[] = {
      "textures/a/wood",       "Textures/A/Wood", "common/caulk",
      "textures/common/caulk", "notexture",       "TEXTURES/B/STONE",
  };
  for (const char* n : names) AddShader(n, "image");
  AddShader(("textures/" + longName).c_str(), "cut");  // stored cut to 259 characters
  // The expected number is the entry's place in the order of adding. The first row matches entries
  // 0 and 1 and must give the lower.
  const struct {
    std::string texture;
    int found;
  } cases[] = {
      {"textures/a/wood", 0},
      {"TEXTURES/a/WOOD", 0},
      {"a/wood", 0},  // as .map files write it
      {"A/Wood", 0},
      {"common/caulk", 2},  // as written comes before the prefixed name
      {"textures/common/caulk", 3},
      {"b/stone", 5},
      {"NoTexture", 4},
      {longName, 6},  // the prefixed name is cut as the stored one was
      {"a/woo", -1},
      {"a/wood ", -1},
      {"", -1},
      {"textures/", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(FindShader(c.texture.c_str()), c.found) << c.texture;
  EXPECT_EQ(FindShader(nullptr), -1);
}

namespace {

// The plain walk that the index stands in for.
int LinearFind(const std::string& texture) {
  for (const std::string& name : {texture, ("textures/" + texture).substr(0, 259)}) {
    for (int i = 0; i < ShaderTable.count; ++i) {
      if (SameIgnoringCase(ShaderTable.entries[i].name, name.c_str())) return i;
    }
  }
  return -1;
}

std::string RandomCase(std::string s, std::mt19937& rng) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z' && (rng() & 1)) c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

}  // namespace

// Random tables full of names that differ only in case, with the count cut
// back directly between rounds as other code may do.
TEST_F(ShaderLookupTest, AgreesWithAPlainWalkOfTheTable) {
  // A fixed seed makes a failure repeatable. The numbers are reduced with % because the standard
  // fixes this generator's output but not that of its distributions.
  std::mt19937 rng(20240611);
  for (int round = 0; round < 12; ++round) {
    // A small pool against a large target makes the same name come up many times, which puts the
    // first-match rule to the test.
    const int pool = 1 + static_cast<int>(rng() % 3000);
    // Reaches up to 199 beyond the table's size, so a round can also fill the table and try one
    // entry more.
    const int target = static_cast<int>(rng() % (MaxShaders + 200));
    // The table is not emptied between rounds; what remains is the start of the previous one. The
    // + 1 allows the count to stay as it is and avoids dividing by 0 when the table is empty.
    if (rng() % 3 == 0) ShaderTable.count = static_cast<int>(rng() % (ShaderTable.count + 1));
    // Each name may be stored with and without the prefix, in any case.
    auto name = [&](int k) {
      // The number alone decides the name, 15 giving set1/tex15, so two draws of one number differ
      // at most in case and prefix.
      const std::string n = "set" + std::to_string(k % 7) + "/tex" + std::to_string(k);
      return RandomCase(rng() % 2 ? "textures/" + n : n, rng);
    };
    // Ends because an entry added below MaxShaders raises the count. If the table is already
    // longer than the target, nothing is added.
    while (ShaderTable.count < std::min(target, MaxShaders)) {
      const int k = static_cast<int>(rng() % static_cast<unsigned>(pool));
      AddShader(name(k).c_str(), std::to_string(ShaderTable.count).c_str());
    }
    if (target > MaxShaders) {
      AddShader("textures/beyond", "dropped");
      EXPECT_EQ(FindShader("beyond"), -1);
    }
    for (int q = 0; q < 500; ++q) {
      // Numbers from the pool's size upward are not stored in this round, so some lookups should
      // miss unless an earlier round left such a name.
      const int k = static_cast<int>(rng() % static_cast<unsigned>(pool + 50));
      const std::string texture = name(k);
      const int found = FindShader(texture.c_str());
      ASSERT_EQ(found, LinearFind(texture)) << texture << " round " << round;
      ASSERT_LT(found, ShaderTable.count);
    }
  }
}

TEST_F(ShaderLookupTest, NeverAnswersBeyondTheCount) {
  AddShader("first", "1");
  AddShader("second", "2");
  AddShader("third", "3");
  // This lookup comes before the count is cut, so whatever the lookup remembers of the third entry
  // is in place when it becomes stale.
  ASSERT_EQ(FindShader("third"), 2);
  ShaderTable.count = 1;  // cut back directly, without AddShader
  EXPECT_EQ(FindShader("third"), -1);
  EXPECT_EQ(FindShader("first"), 0);
  // Takes slot 1, where "second" stood, so the same name must now be found at 1 and no longer at
  // its old place 2.
  AddShader("THIRD", "new");
  EXPECT_EQ(FindShader("third"), 1);
  ShaderTable.count = 0;
  EXPECT_EQ(FindShader("first"), -1);
}
