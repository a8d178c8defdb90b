// The never-drawn shaders of a script, as the import's --drawn-only reads them.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "shader_scripts.h"

namespace {

using namespace tarnwick::mapprep;

TEST(ShaderScripts, FindsTheShadersThatAreNeverDrawn) {
  const std::string script =
      "// tools\n"
      "textures/common/caulk\n{\n  surfaceparm nodraw\n  surfaceparm nomarks\n}\n"
      "textures/base/lamp\n{\n  /* surfaceparm nodraw */\n  {\n    map $lightmap\n  }\n}\n"
      "Textures\\Common\\WeaponClip { SurfaceParm NoDraw }\n"
      // A stage's word is not the shader's.
      "textures/base/odd\n{\n  {\n    surfaceparm nodraw\n  }\n}\n";
  EXPECT_EQ(NoDrawShaders(script), (std::set<std::string>{"common/caulk", "common/weaponclip"}));
  EXPECT_EQ(TextureKey("textures/Common/Caulk"), "common/caulk");
  EXPECT_EQ(TextureKey("base_wall/metal"), "base_wall/metal");
}

}  // namespace
