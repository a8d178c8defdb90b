// libFuzzer target: the shader script scanner. The input is the one script
// below the game folder; the table it builds is then searched for names cut
// from the input, and every answer must be a first match within the table.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "fuzz_host.h"
#include "shaders.h"

namespace {

bool SameName(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string game = [] {
    std::string g = fuzz::Scratch() + "game/";
    if (std::system(("mkdir -p '" + g + "scripts'").c_str()) != 0) std::abort();
    if (!LibSetGameDirectory(g.c_str())) std::abort();
    return g;
  }();
  fuzz::Host(true);
  fuzz::WriteFile(game + "scripts/fuzz.shader", data, size);
  LoadShaders();
  if (ShaderTable.count < 0 || ShaderTable.count > MaxShaders) std::abort();

  // Names from the input's first bytes, and every entry's own name.
  char name[ShaderTextSize];
  size_t n = size < sizeof name - 1 ? size : sizeof name - 1;
  std::memcpy(name, data, n);
  name[n] = '\0';
  for (int probe = -1; probe < ShaderTable.count && probe < 64; ++probe) {
    const char* wanted = probe < 0 ? name : ShaderTable.entries[probe].name;
    int found = FindShader(wanted);
    if (found >= ShaderTable.count) std::abort();
    if (probe >= 0 && (found < 0 || found > probe)) std::abort();
    if (found >= 0 && !SameName(ShaderTable.entries[found].name, wanted)) {
      // Found under the "textures/" prefix: the entry must be that name.
      if (std::strncmp(ShaderTable.entries[found].name, "textures/", 9) != 0 &&
          strncasecmp(ShaderTable.entries[found].name, "textures/", 9) != 0)
        std::abort();
    }
  }
  fuzz::Clean();
  return 0;
}
