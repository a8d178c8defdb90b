// The picture as PNG bytes and back, through stb_image_write and stb_image
// (whose implementations Debian's libstb carries).
#include <climits>
#include <cstddef>
#include <cstdint>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include "render.h"

namespace tarnwick::render {

namespace {

// The writer's callback: the context is EncodePng's output vector. Appending keeps the bytes whole
// however many pieces they arrive in.
void Append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

// Returns no bytes on failure. The width limit keeps the row stride of width * 4 within int, and
// the exact size check keeps the writer from reading past the pixels.
std::vector<std::uint8_t> EncodePng(const Image& image) {
  std::vector<std::uint8_t> out;
  if (image.width <= 0 || image.height <= 0 || image.width > INT_MAX / 4 ||
      image.rgba.size() !=
          static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
    return out;
  }
  if (stbi_write_png_to_func(Append, &out, image.width, image.height, 4, image.rgba.data(),
                             image.width * 4) == 0) {
    out.clear();
  }
  return out;
}

std::optional<Image> DecodePng(std::span<const std::uint8_t> bytes) {
  // stb_image takes the length as an int, so a longer input is refused rather than cut short by
  // the cast.
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  int width = 0, height = 0, channels = 0;
  stbi_uc* data = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width,
                                        &height, &channels, 4);
  if (data == nullptr) return std::nullopt;
  Image image;
  image.width = width;
  image.height = height;
  // The final 4 in the call asks for RGBA whatever the file holds, so a grey 2 x 2 picture still
  // gives 16 bytes.
  const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  image.rgba.assign(data, data + size);
  stbi_image_free(data);
  return image;
}

}  // namespace tarnwick::render
