// Images as glTF takes them: PNG and JPEG files as they are, any other
// picture the host reads (a game's TGA above all) encoded as PNG.
#pragma once

#include <string>
#include <vector>

namespace tarnwick {

enum class ImageKind { kPng, kJpeg, kOther };

// What the file at path holds, by its first bytes (a script may name a .tga
// that is a JPEG); kOther when it cannot be read.
ImageKind ImageKindOf(const std::string& path);

// The file's bytes; empty when it cannot be read.
std::vector<unsigned char> FileBytes(const std::string& path);

// The picture at path (any format the host reads) encoded as PNG, RGBA;
// empty when it cannot be read.
std::vector<unsigned char> PngOf(const std::string& path);

}  // namespace tarnwick
