// PNG and JPEG told apart by their signatures, and other pictures encoded as
// PNG through stb_image_write; see gltf_images.h.
#include "gltf_images.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include <stb/stb_image_write.h>

#include "core.h"

namespace tarnwick {

namespace {

// The length test comes first so that memcmp never reads past the end of a short or empty buffer.
bool StartsWith(const std::vector<unsigned char>& bytes, const char* signature, size_t size) {
  return bytes.size() >= size && std::memcmp(bytes.data(), signature, size) == 0;
}

// The write callback for stb_image_write: context is the vector PngOf passes in, and each call
// adds to its end.
void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<unsigned char>*>(context);
  const auto* first = static_cast<const unsigned char*>(data);
  out->insert(out->end(), first, first + size);
}

}  // namespace

std::vector<unsigned char> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ImageKind ImageKindOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> head(8);
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  // A file under eight bytes fails the read but still sets gcount, so a 3-byte file keeps 3 bytes
  // and can still match JPEG. A file that did not open leaves 0 and falls through to kOther.
  head.resize(static_cast<size_t>(in.gcount()));
  if (StartsWith(head, "\x89PNG\r\n\x1a\n", 8)) return ImageKind::kPng;
  if (StartsWith(head, "\xff\xd8\xff", 3)) return ImageKind::kJpeg;
  return ImageKind::kOther;
}

std::vector<unsigned char> PngOf(const std::string& path) {
  cimage image;
  if (!image.Load(path.c_str()) || image.Pixels() == nullptr) return {};
  std::vector<unsigned char> png;
  const int w = image.Width();
  const int h = image.Height();
  // Four channels with rows packed end to end: a picture 256 wide has a stride of 1024 bytes. A
  // result of 0 means failure, and whatever was already appended is dropped.
  if (stbi_write_png_to_func(AppendBytes, &png, w, h, 4, image.Pixels(), w * 4) == 0) return {};
  return png;
}

}  // namespace tarnwick
