// Bounded text copies: every fixed buffer of the plugin is filled by cutting
// what does not fit, never by overflowing it.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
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

// Prints into dst, which holds size bytes, cutting what does not fit. The
// formats are the plugin's own literals; outside text only comes in as
// arguments.
#if defined(__GNUC__)
__attribute__((format(printf, 3, 4)))
#endif
inline void
PrintText(char* dst, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (std::vsnprintf(dst, size, format, args) < 0) dst[0] = '\0';
  va_end(args);
}
