// libFuzzer target: the whole import of a .map file. The input is the file;
// a small game folder with a script and an image stands behind it, so that
// texture lookups and image loads run too, in each texture mapping mode.
// Any crash, hang, overflow or sanitizer report is a finding; so is a
// progress window left open or an imported mesh list left full.
#include <cstdint>
#include <cstdlib>

#include "fuzz_host.h"
#include "progress.h"
#include "shaders.h"

namespace {

void MakeGame() {
  static bool made = [] {
    std::string game = fuzz::Scratch() + "game/";
    std::string cmd = "mkdir -p '" + game + "scripts' '" + game + "textures/f'";
    if (std::system(cmd.c_str()) != 0) std::abort();
    const char script[] =
        "textures/f/wall\n{\n\tqer_editorimage textures/f/wall.tga\n}\n"
        "textures/f/missing\n{\n}\n";
    fuzz::WriteFile(game + "scripts/f.shader", reinterpret_cast<const uint8_t*>(script),
                    sizeof script - 1);
    const uint8_t tga[] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 9, 9, 9};
    fuzz::WriteFile(game + "textures/f/wall.tga", tga, sizeof tga);
    if (!LibSetGameDirectory(game.c_str())) std::abort();
    return true;
  }();
  (void)made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MakeGame();
  // The first input loads the shaders; later ones keep the table, as a user
  // answering No would.
  static bool loaded = false;
  fuzz::Host(!loaded);
  loaded = true;

  // Every texture mapping mode a host may ask for, picked by the input's
  // length so that the file itself is all the fuzzer's.
  if (!LibSetTextureMapping(static_cast<int>(size % 3))) std::abort();
  const std::string path = fuzz::Scratch() + "in.map";
  fuzz::WriteFile(path, data, size);
  int result = mapimp.Import(path.c_str());
  if (result < 0 || result > 1) std::abort();
  if (ImportProgressWindow != nullptr || !win32::OpenWindows().empty()) std::abort();
  if (ImportedMeshList.count != 0 || ImportedMeshList.data != nullptr) std::abort();
  fuzz::Clean();
  return 0;
}
