// Failed-check reporting and the host's array allocator, with the records the
// tests read back through core_host.h.
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core_host.h"

namespace {

struct AssertState {
  std::vector<core::AssertRecord> records;
  bool print = true;
};

// Never destroyed: a report from another library's static destructor at exit
// must still find the state alive.
AssertState& State() {
  static AssertState* state = new AssertState;
  return *state;
}

long g_arrayBytes = 0;

// The block size sits in front of each array block, padded so that the data
// keeps the alignment malloc gives.
constexpr size_t kHeader = alignof(std::max_align_t) > sizeof(size_t) ? alignof(std::max_align_t)
                                                                      : sizeof(size_t);

}  // namespace

void MyAssertFailedLine(const char* expression, const char* source, int line) {
  const char* expr = expression != nullptr ? expression : "";
  const char* src = source != nullptr ? source : "";
  AssertState& state = State();
  if (state.print) {
    // The texts come from callers: printed as data, never as a format.
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expr, src, line);
  }
  state.records.push_back({expr, src, line});
}

void array_assert(int cond) {
  if (cond == 0) MyAssertFailedLine("array_assert", "Core/array", 0);
}

void* array_new(size_t bytes) {
  if (bytes > SIZE_MAX - kHeader) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(kHeader + bytes));
  if (block == nullptr) return nullptr;
  std::memcpy(block, &bytes, sizeof bytes);
  g_arrayBytes += static_cast<long>(bytes);
  return block + kHeader;
}

void array_delete(void* data) {
  if (data == nullptr) return;
  unsigned char* block = static_cast<unsigned char*>(data) - kHeader;
  size_t bytes = 0;
  std::memcpy(&bytes, block, sizeof bytes);
  g_arrayBytes -= static_cast<long>(bytes);
  std::free(block);
}

namespace core {

std::vector<AssertRecord> GetAsserts() {
  return State().records;
}
void ClearAsserts() {
  State().records.clear();
}
void SetAssertPrinting(bool print) {
  State().print = print;
}
long ArrayBytesOutstanding() {
  return g_arrayBytes;
}

}  // namespace core
