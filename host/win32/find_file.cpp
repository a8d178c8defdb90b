// FindFirstFileA, FindNextFileA and FindClose over a Linux directory: the
// last component of the pattern may hold * and ?, matched ignoring letter case
// as Windows does, and the matches come in one stable order.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "state.h"

namespace win32 {
namespace {

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerAscii(std::string_view text) {
  std::string lowered(text);
  std::ranges::transform(lowered, lowered.begin(), [](char c) { return LowerAscii(c); });
  return lowered;
}

// Both already lowered. Greedy with one backtrack point: on a mismatch the
// last '*' takes one more character.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0;
  std::size_t star = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      starName = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool NameMatches(std::string_view pattern, std::string_view name) {
  const std::string p = LowerAscii(pattern), n = LowerAscii(name);
  if (WildcardMatch(p, n)) return true;
  // Windows lets "name.*" take a name without extension, so "*.*" takes all.
  return p.ends_with(".*") && WildcardMatch(std::string_view(p).substr(0, p.size() - 2), n);
}

std::uint64_t FileTimeTicks(std::int64_t unixSeconds, long nanoseconds) {
  // FILETIME counts 100 ns from 1601; the Unix epoch is 11644473600 s later.
  constexpr std::int64_t kEpochOffset = 11644473600;
  const std::int64_t seconds = unixSeconds + kEpochOffset;
  if (seconds < 0) return 0;
  return static_cast<std::uint64_t>(seconds) * 10000000u +
         static_cast<std::uint64_t>(nanoseconds / 100);
}

FILETIME ToFileTime(std::uint64_t ticks) {
  return {static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

// Empty when the directory cannot be read: Windows then finds nothing too.
std::vector<detail::FoundFile> ListMatches(const std::string& directory,
                                           std::string_view namePattern) {
  std::vector<detail::FoundFile> found;
  std::error_code error;
  std::filesystem::directory_iterator entries(
      directory, std::filesystem::directory_options::skip_permission_denied, error);
  if (error) return found;
  for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    if (error) break;
    const std::string name = entries->path().filename().string();
    if (!NameMatches(namePattern, name)) continue;
    // stat() follows links, as Windows reports what a link leads to.
    struct stat info {};
    if (::stat(entries->path().c_str(), &info) != 0) continue;
    detail::FoundFile file;
    if (S_ISDIR(info.st_mode)) {
      file.attributes = FILE_ATTRIBUTE_DIRECTORY;
    } else if (S_ISREG(info.st_mode)) {
      file.attributes = FILE_ATTRIBUTE_NORMAL;
      file.size = static_cast<std::uint64_t>(info.st_size);
    } else {
      continue;  // devices, pipes and sockets have no Windows counterpart
    }
    file.name = name;
    file.writeTime = FileTimeTicks(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    file.accessTime = FileTimeTicks(info.st_atim.tv_sec, info.st_atim.tv_nsec);
    found.push_back(std::move(file));
  }
  // readdir() order is the file system's; sort so every run sees one order.
  std::ranges::sort(found, [](const detail::FoundFile& a, const detail::FoundFile& b) {
    const std::string la = LowerAscii(a.name), lb = LowerAscii(b.name);
    return la != lb ? la < lb : a.name < b.name;
  });
  return found;
}

void Fill(const detail::FoundFile& file, WIN32_FIND_DATAA* data) {
  *data = WIN32_FIND_DATAA{};
  data->dwFileAttributes = file.attributes;
  // Linux keeps no creation time; the last write is the closest it has.
  data->ftCreationTime = ToFileTime(file.writeTime);
  data->ftLastAccessTime = ToFileTime(file.accessTime);
  data->ftLastWriteTime = ToFileTime(file.writeTime);
  data->nFileSizeHigh = static_cast<DWORD>(file.size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(file.size & 0xFFFFFFFFu);
  const std::size_t length = std::min(file.name.size(), sizeof(data->cFileName) - 1);
  std::memcpy(data->cFileName, file.name.data(), length);
}

}  // namespace
}  // namespace win32

extern "C" {

HANDLE WINAPI FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData) {
  auto& s = win32::detail::TheState();
  const std::string_view pattern = lpFileName != nullptr ? lpFileName : "";
  s.Record("FindFirstFileA " + std::string(pattern));
  if (lpFindFileData == nullptr) return INVALID_HANDLE_VALUE;

  const std::size_t separator = pattern.find_last_of("/\\");
  std::string directory = ".";
  if (separator == 0) {
    directory = "/";
  } else if (separator != std::string_view::npos) {
    directory = std::string(pattern.substr(0, separator));
    std::ranges::replace(directory, '\\', '/');
  }
  const std::string_view namePattern =
      separator == std::string_view::npos ? pattern : pattern.substr(separator + 1);
  if (namePattern.empty()) return INVALID_HANDLE_VALUE;

  std::vector<win32::detail::FoundFile> files = win32::ListMatches(directory, namePattern);
  if (files.empty()) return INVALID_HANDLE_VALUE;
  auto* handle = reinterpret_cast<HANDLE>(s.NextHandle());
  win32::Fill(files.front(), lpFindFileData);
  s.searches[handle] = {std::move(files), 1};
  return handle;
}

BOOL WINAPI FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData) {
  auto& s = win32::detail::TheState();
  s.Record("FindNextFileA");
  win32::detail::Search* search = s.LiveSearch(hFindFile);
  if (search == nullptr || lpFindFileData == nullptr) return FALSE;
  if (search->next >= search->files.size()) return FALSE;
  win32::Fill(search->files[search->next++], lpFindFileData);
  return TRUE;
}

BOOL WINAPI FindClose(HANDLE hFindFile) {
  auto& s = win32::detail::TheState();
  s.Record("FindClose");
  return s.searches.erase(hFindFile) > 0 ? TRUE : FALSE;
}

}  // extern "C"
