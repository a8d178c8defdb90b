// The Windows half of the comparison with the Linux build: the identity cases
// run through Tarnwick.dll, their outputs written into the folder given with
// --identity, where identity_check on Linux compares them with its own.
#include "host_test.h"
#include "identity_cases.h"
#include "identity_folder.h"
#include "scene_builders.h"

namespace winhost {
namespace {
std::string identityFolder;
}  // namespace

const std::string& IdentityFolder() {
  return identityFolder;
}
void SetIdentityFolder(const std::string& folder) {
  identityFolder = folder;
}

}  // namespace winhost

namespace {

class IdentityTest : public HostTest {};

}  // namespace

TEST_F(IdentityTest, WritesTheOutputsThatLinuxComparesWith) {
  if (winhost::IdentityFolder().empty()) GTEST_SKIP() << "no --identity folder given";
  const std::string folder = winhost::IdentityFolder();
  CreateDirectoryA(folder.c_str(), nullptr);
  identity::PluginObjects plugin{Exporter(), Importer(), winhost::Plugin().setTextureMapping};
  const std::string realMap = Source("../shared/realdata/" + identity::RealMapName());
  ASSERT_EQ(identity::WriteOutputs(plugin, folder, realMap), "");
  for (const std::string& name : identity::OutputNames()) {
    EXPECT_FALSE(ReadFileBytes(folder + "/" + name).empty()) << name;
  }
}
