// Loading a library through the win32 stand-in as Windows does: DllMain runs
// with the module handle once per process, a refusing DllMain fails the load,
// and each module's dialogs come from its own resource table. The library is
// host/win32/testing/test_module.cpp, which reports DllMain through MessageBoxA.
#include <dlfcn.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win32_host.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Dialog 201 is the program's own (win32_window_test.cpp), 301 the module's.
constexpr int kProgramDialog = 201;
constexpr int kModuleDialog = 301;

// Each test begins and ends with a Reset, so boxes and handlers do not pass from one test to the
// next. In between, the handler installed by SetUp answers every box with attachAnswer_.
class Win32Loader : public ::testing::Test {
 protected:
  void SetUp() override {
    win32::Reset();
    // The handler captures this and reads attachAnswer_ when a box is shown, so a test may change
    // the answer between two loads. The Reset in TearDown drops the handler before the fixture it
    // points to is gone.
    win32::SetMessageBoxHandler([this](const win32::MessageBoxCall&) { return attachAnswer_; });
  }
  void TearDown() override { win32::Reset(); }

  static std::vector<std::string> DllMainCalls() {
    std::vector<std::string> texts;
    for (const auto& box : win32::MessageBoxes()) texts.push_back(box.text);
    return texts;
  }

  // IDYES lets the attach succeed, IDNO makes DllMain refuse it. It must be set before the load it
  // is meant for.
  int attachAnswer_ = IDYES;
};

TEST_F(Win32Loader, LoadAttachesWithTheModuleHandleAndFreeDetaches) {
  std::string error;
  HMODULE module = win32::LoadLibraryStub(WIN32_TEST_MODULE, &error);
  ASSERT_NE(module, nullptr) << error;
  EXPECT_EQ(error, "");
  EXPECT_THAT(DllMainCalls(), ElementsAre("attach"));

  using InstanceFunction = HINSTANCE (*)();
  auto instance =
      reinterpret_cast<InstanceFunction>(win32::GetProcAddressStub(module, "TestModuleInstance"));
  ASSERT_NE(instance, nullptr);
  // The handle the library reports must be the one the load returned, because resource lookups are
  // keyed by that handle.
  EXPECT_EQ(instance(), module);

  EXPECT_TRUE(win32::FreeLibraryStub(module));
  EXPECT_THAT(DllMainCalls(), ElementsAre("attach", "detach"));
  // After the last free the handle is dead: no export can be looked up and a second free is
  // refused. The pointer in instance must not be called from here on.
  EXPECT_EQ(win32::GetProcAddressStub(module, "TestModuleInstance"), nullptr);
  EXPECT_FALSE(win32::FreeLibraryStub(module));
}

TEST_F(Win32Loader, EachModuleHasItsOwnDialogs) {
  // The error pointer is optional; null is passed where the message is not wanted.
  HMODULE module = win32::LoadLibraryStub(WIN32_TEST_MODULE, nullptr);
  ASSERT_NE(module, nullptr);
  HMODULE program = win32::ProgramModule();
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(win32::ProgramModule(), program);

  HWND fromModule =
      CreateDialogParamA(module, MAKEINTRESOURCEA(kModuleDialog), nullptr, nullptr, 0);
  ASSERT_NE(fromModule, nullptr);
  EXPECT_EQ(win32::WindowCaption(fromModule), "Module Dialog");
  EXPECT_THAT(win32::WindowControlIds(fromModule), ElementsAre(401));
  // Each table is asked for the other's id. Both must fail, which shows that a lookup does not
  // fall back from one module to another.
  EXPECT_EQ(CreateDialogParamA(module, MAKEINTRESOURCEA(kProgramDialog), nullptr, nullptr, 0),
            nullptr);
  EXPECT_EQ(CreateDialogParamA(program, MAKEINTRESOURCEA(kModuleDialog), nullptr, nullptr, 0),
            nullptr);
  EXPECT_NE(CreateDialogParamA(program, MAKEINTRESOURCEA(kProgramDialog), nullptr, nullptr, 0),
            nullptr);

  // The free has to succeed before the next check means anything, hence ASSERT rather than EXPECT.
  ASSERT_TRUE(win32::FreeLibraryStub(module));
  // A freed module's table is out of reach.
  EXPECT_EQ(CreateDialogParamA(module, MAKEINTRESOURCEA(kModuleDialog), nullptr, nullptr, 0),
            nullptr);
}

TEST_F(Win32Loader, DllMainHearsOnlyOfTheFirstLoadAndTheLastFree) {
  HMODULE first = win32::LoadLibraryStub(WIN32_TEST_MODULE, nullptr);
  HMODULE second = win32::LoadLibraryStub(WIN32_TEST_MODULE, nullptr);
  ASSERT_NE(first, nullptr);
  // Loading the same path again gives the same handle and no second attach, but it does count: two
  // loads need two frees.
  EXPECT_EQ(second, first);
  EXPECT_THAT(DllMainCalls(), ElementsAre("attach"));

  // The first of two frees leaves one load standing, so there is no detach yet and exports can
  // still be looked up.
  EXPECT_TRUE(win32::FreeLibraryStub(first));
  EXPECT_THAT(DllMainCalls(), ElementsAre("attach"));
  EXPECT_NE(win32::GetProcAddressStub(first, "DllMain"), nullptr);
  EXPECT_TRUE(win32::FreeLibraryStub(first));
  EXPECT_THAT(DllMainCalls(), ElementsAre("attach", "detach"));
}

TEST_F(Win32Loader, RefusingDllMainFailsTheLoadAfterADetach) {
  attachAnswer_ = IDNO;
  std::string error;
  EXPECT_EQ(win32::LoadLibraryStub(WIN32_TEST_MODULE, &error), nullptr);
  EXPECT_THAT(error, HasSubstr(WIN32_TEST_MODULE));
  EXPECT_THAT(error, HasSubstr("refused"));
  // As on Windows, a DllMain that refuses the attach is still called once more with the detach.
  EXPECT_THAT(DllMainCalls(), ElementsAre("attach", "detach"));

  // Nothing of the failed load is left: the next load attaches afresh.
  attachAnswer_ = IDYES;
  HMODULE module = win32::LoadLibraryStub(WIN32_TEST_MODULE, &error);
  ASSERT_NE(module, nullptr) << error;
  EXPECT_THAT(DllMainCalls(), ElementsAre("attach", "detach", "attach"));
  win32::FreeLibraryStub(module);
}

TEST_F(Win32Loader, UnloadableLibrariesGiveAnErrorNamingThem) {
  // The stand-in itself is a library without DllMain.
  Dl_info self{};
  // dladdr returns 0 on failure. On success dli_fname is the path of the binary that holds the
  // given address, here the one containing win32::Reset.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&win32::Reset), &self), 0);
  const std::string noDllMain = self.dli_fname;

  const struct {
    std::string path;
    const char* why;
  } cases[] = {
      {"/nonexistent/win32_missing.so", "cannot load"},
      {noDllMain, "DllMain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string error;
    EXPECT_EQ(win32::LoadLibraryStub(c.path, &error), nullptr);
    EXPECT_THAT(error, HasSubstr(c.path));
    EXPECT_THAT(error, HasSubstr(c.why));
  }
  // Neither load got as far as a DllMain that could show a box.
  EXPECT_THAT(win32::MessageBoxes(), IsEmpty());
}

TEST_F(Win32Loader, UnknownModulesAreRefused) {
  HMODULE madeUp = reinterpret_cast<HMODULE>(std::uintptr_t{0x5000});
  EXPECT_EQ(win32::GetProcAddressStub(madeUp, "DllMain"), nullptr);
  EXPECT_EQ(win32::GetProcAddressStub(nullptr, "DllMain"), nullptr);
  EXPECT_EQ(win32::GetProcAddressStub(win32::ProgramModule(), nullptr), nullptr);
  EXPECT_FALSE(win32::FreeLibraryStub(madeUp));
  EXPECT_FALSE(win32::FreeLibraryStub(nullptr));
}

}  // namespace
