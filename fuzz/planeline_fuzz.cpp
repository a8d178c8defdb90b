// libFuzzer target for the plane-line matcher: every input, NUL-terminated,
// must give what glibc's sscanf gives with the same format in the C locale:
// the same count and the same bits in all nine slots (both start from the
// same filler, so a slot one side writes and the other leaves differs too).
// Any difference abort()s.
//
// Values are compared as bit patterns, so two NaNs agree only when their bits
// do. That is the right test, not a strict one: glibc's sscanf only ever hands
// strtof "nan" with its sign (it stops before any "(...)"), so its NaNs are
// always the default quiet NaN, 0x7fc00000 or 0xffc00000, and the matcher must
// give the same bits.
//
// When de_DE.UTF-8 is installed the process runs in it (decimal comma) and
// only the reference call switches its thread to the C locale, which shows
// the matcher ignores the process's locale.
//
// Built by hand for now, from the top of the tree:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -IBSP
//     fuzz/planeline_fuzz.cpp BSP/planeline.cpp -o /tmp/planeline_fuzz
//   /tmp/planeline_fuzz -max_total_time=120 -max_len=256
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "planeline.h"

namespace {

const char Format[] = "( %f %f %f ) ( %f %f %f ) ( %f %f %f )";
const uint32_t Filler = 0xdeadbeefu;

locale_t ReferenceLocale() {
  static const locale_t c = [] {
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) std::setlocale(LC_ALL, "C");
    return newlocale(LC_ALL_MASK, "C", nullptr);
  }();
  return c;
}

void Fill(float v[9]) {
  for (int i = 0; i < 9; ++i) std::memcpy(&v[i], &Filler, sizeof Filler);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  locale_t c = ReferenceLocale();
  if (c == nullptr) std::abort();

  char* line = static_cast<char*>(std::malloc(size + 1));
  if (line == nullptr) return 0;
  if (size != 0) std::memcpy(line, data, size);
  line[size] = '\0';

  float want[9], got[9];
  Fill(want);
  Fill(got);
  locale_t before = uselocale(c);
  int wantCount = std::sscanf(line, Format, &want[0], &want[1], &want[2], &want[3], &want[4],
                              &want[5], &want[6], &want[7], &want[8]);
  uselocale(before);
  int gotCount = MatchPlaneLine(line, got);

  if (gotCount != wantCount || std::memcmp(want, got, sizeof want) != 0) {
    std::fprintf(stderr, "planeline: sscanf %d, matcher %d\n", wantCount, gotCount);
    for (int i = 0; i < 9; ++i) {
      uint32_t w, g;
      std::memcpy(&w, &want[i], sizeof w);
      std::memcpy(&g, &got[i], sizeof g);
      std::fprintf(stderr, "  [%d] %08x %08x\n", i, unsigned(w), unsigned(g));
    }
    std::abort();
  }
  std::free(line);
  return 0;
}
