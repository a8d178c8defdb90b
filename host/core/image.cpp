// cimage: a picture loaded from disk through stb_image, always as RGBA, plus
// the path it came from (the plugin derives texture names from the path).
//
// An importer loads the same few images once for every face that uses them,
// and every material keeps a copy: the decoded pixels are shared, never
// changed once loaded, and a file that has not changed since it was last
// decoded is not decoded again.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <stb/stb_image.h>

#include "core.h"

namespace {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;
};

// What identifies one version of a file: its size and the time it was last
// written, as fine as the file system keeps it (std::filesystem, so that the
// same code serves the Windows build of Core).
struct FileStamp {
  long long size = -1;
  long long modified = 0;
  bool operator==(const FileStamp&) const = default;
};

bool Stamp(const char* path, FileStamp* stamp) {
  std::error_code error;
  const std::filesystem::path file(path);
  const auto size = std::filesystem::file_size(file, error);
  if (error) return false;
  const auto modified = std::filesystem::last_write_time(file, error);
  if (error) return false;
  stamp->size = static_cast<long long>(size);
  stamp->modified = static_cast<long long>(modified.time_since_epoch().count());
  return true;
}

struct Decoded {
  FileStamp stamp;
  std::weak_ptr<const Picture> picture;
};

// Pictures still held by some image, by path; an entry whose picture is gone
// is replaced on the next load, and swept out now and then.
std::map<std::string, Decoded>& DecodedPictures() {
  static auto* pictures = new std::map<std::string, Decoded>;
  return *pictures;
}

std::shared_ptr<const Picture> Decode(const char* path) {
  int w = 0;
  int h = 0;
  int channels = 0;
  unsigned char* data = stbi_load(path, &w, &h, &channels, 4);
  if (data == nullptr) return nullptr;
  if (w <= 0 || h <= 0) {
    stbi_image_free(data);
    return nullptr;
  }
  auto picture = std::make_shared<Picture>();
  const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4u;
  picture->pixels.assign(data, data + bytes);
  picture->width = w;
  picture->height = h;
  stbi_image_free(data);
  return picture;
}

}  // namespace

struct cimage::Impl {
  std::string path;
  std::shared_ptr<const Picture> picture;
};

namespace {

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

// Copies text into buf, cut to size - 1 characters and NUL-terminated.
void CopyCut(std::string_view text, char* buf, int size) {
  if (buf == nullptr || size <= 0) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buf, text.data(), n);
  buf[n] = '\0';
}

// Index of the last folder separator in path, or npos.
size_t LastSeparator(std::string_view path) {
  for (size_t i = path.size(); i > 0; --i) {
    if (IsSeparator(path[i - 1])) return i - 1;
  }
  return std::string_view::npos;
}

}  // namespace

cimage::cimage() : impl_(new Impl) {}
cimage::cimage(const cimage& o) : impl_(new Impl(*o.impl_)) {}

cimage& cimage::operator=(const cimage& o) {
  if (this != &o) *impl_ = *o.impl_;
  return *this;
}

cimage::~cimage() {
  delete impl_;
}

// A failed load leaves the image as it was, so FullPath keeps naming the last
// file that did load.
int cimage::Load(const char* path) {
  if (path == nullptr || *path == '\0') return 0;
  FileStamp stamp;
  if (!Stamp(path, &stamp)) return 0;
  auto& pictures = DecodedPictures();
  std::shared_ptr<const Picture> picture;
  auto known = pictures.find(path);
  if (known != pictures.end() && known->second.stamp == stamp) {
    picture = known->second.picture.lock();
  }
  if (picture == nullptr) {
    picture = Decode(path);
    if (picture == nullptr) return 0;
    if (pictures.size() > 1024) {
      std::erase_if(pictures, [](const auto& entry) { return entry.second.picture.expired(); });
    }
    pictures[path] = Decoded{stamp, picture};
  }
  impl_->picture = std::move(picture);
  impl_->path = path;
  return 1;
}

// "/a/b//c.tga" gives "/a/b": every separator at the cut is dropped. A file at
// the root or without a folder gives "".
void cimage::GetPath(char* buf, int size) const {
  std::string_view path = impl_->path;
  size_t sep = LastSeparator(path);
  if (sep == std::string_view::npos) sep = 0;
  while (sep > 0 && IsSeparator(path[sep - 1])) --sep;
  CopyCut(path.substr(0, sep), buf, size);
}

// The extension is what follows the name's last dot; a leading dot (".hidden")
// belongs to the name.
void cimage::GetName(char* buf, int size) const {
  std::string_view name = impl_->path;
  const size_t sep = LastSeparator(name);
  if (sep != std::string_view::npos) name.remove_prefix(sep + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  CopyCut(name, buf, size);
}

int cimage::Width() const {
  return impl_->picture != nullptr ? impl_->picture->width : 0;
}
int cimage::Height() const {
  return impl_->picture != nullptr ? impl_->picture->height : 0;
}
const unsigned char* cimage::Pixels() const {
  return impl_->picture != nullptr ? impl_->picture->pixels.data() : nullptr;
}
const char* cimage::FullPath() const {
  return impl_->path.c_str();
}
