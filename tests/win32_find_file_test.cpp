// FindFirstFileA / FindNextFileA / FindClose of the win32 stand-in over a
// scratch directory: wildcards in the last component, letter case ignored,
// one sorted order, and names and patterns too long for a buffer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "win32_host.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace fs = std::filesystem;

namespace {

class Win32FindFile : public ::testing::Test {
 protected:
  void SetUp() override {
    win32::Reset();
    std::string pattern = (fs::temp_directory_path() / "win32_find_XXXXXX").string();
    // mkdtemp replaces the X characters inside the string itself, so dir_ is set only afterwards,
    // from the finished name.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    win32::Reset();
    std::error_code ignored;
    // The overload with an error code does not throw, so a failed cleanup does not fail the test.
    fs::remove_all(dir_, ignored);
  }

  void Write(const std::string& name, const std::string& content = "") {
    // The temporary stream closes at the end of the statement, so the content is on disk before a
    // search starts.
    std::ofstream(dir_ / name, std::ios::binary) << content;
  }

  // The names FindFirstFileA/FindNextFileA give for the pattern, in order,
  // the search closed; empty when FindFirstFileA finds nothing.
  static std::vector<std::string> Find(const std::string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA(pattern.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return names;
    // FindFirstFileA has already filled in the first match, so the name is taken before asking for
    // the next.
    do {
      names.emplace_back(data.cFileName);
    } while (FindNextFileA(search, &data));
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns one.
    EXPECT_EQ(FindClose(search), TRUE);
    return names;
  }

  // An empty pattern leaves a path ending in a separator, with nothing in its last component.
  std::string In(const std::string& namePattern) const { return (dir_ / namePattern).string(); }

  fs::path dir_;
};

TEST_F(Win32FindFile, ListsMatchesIgnoringCaseInOneSortedOrder) {
  // Created out of order, so the sorted result cannot come from the order of creation.
  for (const char* name : {"d.shader", "c.txt", "b.SHADER", "A.shader"}) Write(name);

  EXPECT_THAT(Find(In("*.shader")), ElementsAre("A.shader", "b.SHADER", "d.shader"));
  // Three FindNextFileA calls for three names: two bring further matches and the last one reports
  // the end.
  EXPECT_THAT(win32::Calls(), ElementsAre("FindFirstFileA " + In("*.shader"), "FindNextFileA",
                                          "FindNextFileA", "FindNextFileA", "FindClose"));
}

TEST_F(Win32FindFile, WildcardsAndSeparators) {
  for (const char* name : {"A.shader", "b.SHADER", "c.txt", "README", "ab.txt"}) Write(name);
  fs::create_directory(dir_ / "sub");
  std::string backslashed = dir_.string();
  for (char& c : backslashed) c = c == '/' ? '\\' : c;

  // README after c.txt shows that sorting ignores case too, since plain byte order would put it
  // before ab.txt. A pattern ending in ".*" also matches a name without a dot, but "*.sh" does not
  // match ".shader": the pattern must cover the whole name.
  const struct {
    std::string pattern;
    std::vector<std::string> names;
  } cases[] = {
      {In("?.txt"), {"c.txt"}},
      {In("*"), {"A.shader", "ab.txt", "b.SHADER", "c.txt", "README", "sub"}},
      {In("*.*"), {"A.shader", "ab.txt", "b.SHADER", "c.txt", "README", "sub"}},
      {In("readme"), {"README"}},
      {In("Readme.*"), {"README"}},
      {In("a*"), {"A.shader", "ab.txt"}},
      {In("*b*.*T"), {"ab.txt"}},
      {backslashed + "\\*.SHADER", {"A.shader", "b.SHADER"}},
      {In("*.sh"), {}},
      {In(""), {}},
      {(dir_ / "missing" / "*.shader").string(), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_THAT(Find(c.pattern), ElementsAreArray(c.names));
  }
}

TEST_F(Win32FindFile, ReportsAttributesAndSize) {
  Write("data.bin", std::string(1234, 'x'));
  fs::create_directory(dir_ / "folder");

  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA(In("*").c_str(), &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, "data.bin");
  EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(data.nFileSizeLow, 1234u);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  // File times count 100-nanosecond steps from 1601, so a present-day time has a nonzero high
  // half.
  EXPECT_NE(data.ftLastWriteTime.dwHighDateTime, 0u);

  ASSERT_EQ(FindNextFileA(search, &data), TRUE);
  EXPECT_STREQ(data.cFileName, "folder");
  EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  // The search ends after two entries, so "." and ".." are not listed.
  EXPECT_EQ(FindNextFileA(search, &data), FALSE);
  EXPECT_EQ(FindClose(search), TRUE);
}

TEST_F(Win32FindFile, ClosedOrUnknownSearchIsRefused) {
  Write("a.txt");
  Write("b.txt");
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA(In("*.txt").c_str(), &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  ASSERT_EQ(FindClose(search), TRUE);

  // b.txt had not been delivered yet, so FALSE here comes from the closed handle and not from
  // running out of matches.
  EXPECT_EQ(FindNextFileA(search, &data), FALSE);
  EXPECT_EQ(FindClose(search), FALSE);
  EXPECT_EQ(FindClose(INVALID_HANDLE_VALUE), FALSE);
  EXPECT_EQ(FindNextFileA(nullptr, &data), FALSE);
  // A null result buffer or a null pattern gives the invalid handle, which needs no closing.
  EXPECT_EQ(FindFirstFileA(In("*.txt").c_str(), nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(FindFirstFileA(nullptr, &data), INVALID_HANDLE_VALUE);
}

TEST_F(Win32FindFile, LongNamesAndPatternsStayInsideTheBuffer) {
  // 255 bytes is the longest name Linux file systems keep.
  const std::string longName(255, 'n');
  Write(longName);

  // A 300-character last component that still matches it.
  const std::string longPattern = std::string(200, 'N') + std::string(100, '*');
  WIN32_FIND_DATAA data;
  // Filled with nonzero bytes, so a name stored without its terminator would show up in the
  // strnlen check.
  std::memset(&data, 0x7F, sizeof data);
  HANDLE search = FindFirstFileA(In(longPattern).c_str(), &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  // Must stop the test on failure, because the next line reads the buffer up to its terminator.
  ASSERT_LT(strnlen(data.cFileName, MAX_PATH), static_cast<std::size_t>(MAX_PATH));
  EXPECT_EQ(std::string(data.cFileName), longName);
  FindClose(search);

  // 300 characters are more than a file name can have, so nothing matches, whether they stand as
  // the last component or as a directory before it.
  EXPECT_EQ(FindFirstFileA(In(std::string(300, 'x')).c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(FindFirstFileA(In(std::string(300, 'x') + "/*").c_str(), &data), INVALID_HANDLE_VALUE);
}

}  // namespace
