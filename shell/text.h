// Bounded text copies: every fixed buffer of the plugin is filled by cutting
// what does not fit, never by overflowing it.
#pragma once

#include <cstddef>
#include <cstring>

// Copies src into dst, which holds size bytes, cut to size - 1 characters and
// always terminated. A null src copies as "".
inline void CopyText(char* dst, size_t size, const char* src) {
  if (size == 0) return;
  size_t n = src != nullptr ? std::strlen(src) : 0;
  if (n > size - 1) n = size - 1;
  if (n > 0) std::memcpy(dst, src, n);
  dst[n] = '\0';
}
