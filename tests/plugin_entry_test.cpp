// What the host sees of the library: the entry points, the two classes, the
// globals at load and the progress dialog's template.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <dlfcn.h>

#include "convex.h"
#include "entry_points_expected.h"
#include "plugin_test.h"
#include "progress_dialog_expected.h"
#include "progress.h"
#include "resource.h"
#include "shaders.h"
#include "win32_resources.h"

namespace {

class EntryTest : public PluginTest {};

// The index has to fit the cast: class 1 is the exporter, class 0 the importer.
// ClassesAsTheHostListsThem compares both results with the addresses of mapexp and mapimp, so
// swapped numbers fail there.
cexportplugin* Exporter() {
  return static_cast<cexportplugin*>(LibClassDesc(1));
}
cimportplugin* Importer() {
  return static_cast<cimportplugin*>(LibClassDesc(0));
}

}  // namespace

TEST_F(EntryTest, ClassesAsTheHostListsThem) {
  ExpectClassesAsTheHostListsThem({LibNumberClasses, LibClassDesc, LibType, LibVersion});
  EXPECT_EQ(Importer(), static_cast<cimportplugin*>(&mapimp));
  EXPECT_EQ(Exporter(), static_cast<cexportplugin*>(&mapexp));
}

TEST_F(EntryTest, DllMainRecordsTheHandleOnEveryCall) {
  HINSTANCE before = ModuleHandle;
  int marker = 0;
  // Only compared in this test: the address of a local is non-null, so it cannot be mistaken for
  // the cleared handle.
  HINSTANCE other = reinterpret_cast<HINSTANCE>(&marker);
  for (DWORD reason : {DLL_THREAD_ATTACH, DLL_THREAD_DETACH, DLL_PROCESS_ATTACH}) {
    // Cleared in each round; otherwise the handle stored for the previous reason would hide a
    // reason that stores nothing.
    ModuleHandle = nullptr;
    EXPECT_EQ(DllMain(other, reason, nullptr), TRUE);
    EXPECT_EQ(ModuleHandle, other);
  }
  // ModuleHandle outlives the test, so the earlier handle goes back for the tests that follow.
  DllMain(before, DLL_PROCESS_ATTACH, nullptr);
}

// The globals as they stand before the first test of the program runs, when
// nothing has exported or imported yet.
struct LoadValues : ::testing::Environment {
  // The integers start at values the test does not expect (0 where it wants -1 or 1, -1 where it
  // wants 0), so GlobalsHoldTheirLoadValues fails if SetUp never ran.
  int brushCounter = 0, showConvexWarnings = 0, planeCount = -1, shaderCount = -1;
  std::string gameBasePath;
  void* meshListData = nullptr;
  int meshListCount = -1, meshListCapacity = -1;
  HWND exportWindow = nullptr, importWindow = nullptr;
  cpoint3 bounds[3];

  // GoogleTest calls this before the first test, whichever tests are selected. The path is copied
  // into a string, so later changes to GameBasePath do not reach the snapshot.
  void SetUp() override {
    brushCounter = BrushCounter;
    showConvexWarnings = ShowConvexWarnings;
    planeCount = BrushPlaneTable.count;
    shaderCount = ShaderTable.count;
    gameBasePath = GameBasePath;
    meshListData = ImportedMeshList.data;
    meshListCount = ImportedMeshList.count;
    meshListCapacity = ImportedMeshList.capacity;
    exportWindow = ExportProgressWindow;
    importWindow = ImportProgressWindow;
    bounds[0] = SceneMin;
    bounds[1] = SceneMax;
    bounds[2] = SceneCentre;
  }
};
// Registered during static initialization, before the tests are started. GoogleTest takes
// ownership and deletes the object, so it must come from new and must not be deleted here.
LoadValues* const AtLoad =
    static_cast<LoadValues*>(::testing::AddGlobalTestEnvironment(new LoadValues));

// Reads the snapshot and not the globals themselves, which exports in earlier tests may have
// changed; the result does not depend on test order.
TEST_F(EntryTest, GlobalsHoldTheirLoadValues) {
  EXPECT_EQ(AtLoad->brushCounter, -1);
  EXPECT_EQ(AtLoad->showConvexWarnings, 1);
  EXPECT_EQ(AtLoad->planeCount, 0);
  EXPECT_EQ(AtLoad->shaderCount, 0);
  EXPECT_EQ(AtLoad->gameBasePath, "c:/games/mohaa/main/");
  EXPECT_EQ(AtLoad->meshListData, nullptr);
  EXPECT_EQ(AtLoad->meshListCount, 0);
  EXPECT_EQ(AtLoad->meshListCapacity, 0);
  EXPECT_EQ(AtLoad->exportWindow, nullptr);
  EXPECT_EQ(AtLoad->importWindow, nullptr);
  for (const cpoint3& p : AtLoad->bounds) {
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 0.0f);
    EXPECT_EQ(p.z, 0.0f);
  }
}

TEST(ProgressDialogTemplate, IsResource103AsTheWindowNeedsIt) {
  void* table = dlsym(RTLD_DEFAULT, WIN32_RESOURCE_TABLE_SYMBOL);
  void* count = dlsym(RTLD_DEFAULT, WIN32_RESOURCE_COUNT_SYMBOL);
  ASSERT_NE(table, nullptr);
  ASSERT_NE(count, nullptr);
  const auto* entries = static_cast<const Win32ResourceEntry*>(table);
  const Win32DialogTemplate* dialog = nullptr;
  // The count symbol is the address of an int, and it alone bounds the table.
  for (int i = 0; i < *static_cast<const int*>(count); ++i) {
    if (entries[i].type == RT_DIALOG_ID && entries[i].id == 103)
      dialog = static_cast<const Win32DialogTemplate*>(entries[i].data);
  }
  ASSERT_NE(dialog, nullptr);

  const ExpectedDialog& d = ProgressDialogExpected;
  EXPECT_EQ(dialog->style, d.style);
  EXPECT_EQ(dialog->exStyle, 0u);
  EXPECT_EQ(dialog->x, d.x);
  EXPECT_EQ(dialog->y, d.y);
  EXPECT_EQ(dialog->cx, d.cx);
  EXPECT_EQ(dialog->cy, d.cy);
  EXPECT_STREQ(dialog->caption, d.caption);
  EXPECT_EQ(dialog->pointSize, d.pointSize);
  EXPECT_STREQ(dialog->fontName, d.font);

  // Fatal on purpose: with a different count the loop could index past the end of either control
  // array.
  ASSERT_EQ(dialog->controlCount, ProgressControlCount);
  for (int i = 0; i < ProgressControlCount; ++i) {
    SCOPED_TRACE(i + 1);
    const Win32DialogControl& a = dialog->controls[i];
    const ExpectedControl& e = ProgressControlsExpected[i];
    EXPECT_EQ(a.id, e.id);
    EXPECT_STREQ(a.className, e.className);
    EXPECT_STREQ(a.text, e.text);
    EXPECT_EQ(a.x, e.x);
    EXPECT_EQ(a.y, e.y);
    EXPECT_EQ(a.cx, e.cx);
    EXPECT_EQ(a.cy, e.cy);
    EXPECT_EQ(a.style, e.style);
  }
}
