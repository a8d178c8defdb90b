// cmaterial: a name in a fixed buffer and a few image slots (diffuse, bump and
// so on in the host; Core gives the slots no meaning). Materials are made only
// by CreateNewMaterial and disposed of by Delete or by the scene.
#include <array>
#include <cstring>
#include <memory>

#include "core_internal.h"

namespace {
constexpr int kImageSlots = 8;
}

struct cmaterial::Impl {
  std::array<std::unique_ptr<cimage>, kImageSlots> images;
  char name[MaterialNameSize] = {};
};

cmaterial::cmaterial() : impl_(new Impl) {}
cmaterial::~cmaterial() {
  delete impl_;
}

cmaterial* CreateNewMaterial() {
  return new cmaterial;
}

// Counts filled slots, wherever they are: slots 0 and 3 filled give 2.
int cmaterial::NumImages() const {
  int n = 0;
  for (const auto& image : impl_->images) n += image != nullptr ? 1 : 0;
  return n;
}

// Probing a slot past the end is an ordinary question, not a failed check.
int cmaterial::IsValidImage(int slot) const {
  if (slot < 0 || slot >= kImageSlots) return 0;
  const cimage* image = impl_->images[static_cast<size_t>(slot)].get();
  return image != nullptr && image->Pixels() != nullptr ? 1 : 0;
}

cimage* cmaterial::GetImage(int slot) {
  if (slot < 0 || slot >= kImageSlots) return nullptr;
  return impl_->images[static_cast<size_t>(slot)].get();
}

void cmaterial::SetImage(const cimage& image, int slot) {
  if (slot < 0 || slot >= kImageSlots) {
    MyAssertFailedLine("slot >= 0 && slot < kImageSlots", "Core/material", __LINE__);
    return;
  }
  auto& held = impl_->images[static_cast<size_t>(slot)];
  if (held != nullptr) {
    *held = image;
  } else {
    held = std::make_unique<cimage>(image);
  }
  core::detail::MaterialImagesChanged(this);
}

char* cmaterial::GetName() {
  return impl_->name;
}

void cmaterial::SetName(const char* name) {
  if (name == nullptr) name = "";
  // The source may be this material's own buffer, hence memmove.
  const size_t n = core::detail::BoundedLength(name, MaterialNameSize - 1);
  std::memmove(impl_->name, name, n);
  impl_->name[n] = '\0';
}

void cmaterial::Copy(const cmaterial& from) {
  if (&from == this) return;
  for (size_t i = 0; i < impl_->images.size(); ++i) {
    const cimage* src = from.impl_->images[i].get();
    impl_->images[i] = src != nullptr ? std::make_unique<cimage>(*src) : nullptr;
  }
  std::memcpy(impl_->name, from.impl_->name, sizeof impl_->name);
  core::detail::MaterialImagesChanged(this);
}

void cmaterial::Delete() {
  if (core::detail::SceneHoldsMaterial(this)) {
    MyAssertFailedLine("material not held by the scene", "Core/material", __LINE__);
    return;
  }
  delete this;
}
