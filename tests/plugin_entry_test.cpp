// What the host sees of the library: the entry points, the two classes, the
// globals at load and the progress dialog's template.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <dlfcn.h>

#include "convex.h"
#include "plugin_test.h"
#include "progress.h"
#include "resource.h"
#include "shaders.h"
#include "win32_resources.h"

namespace {

class EntryTest : public PluginTest {};

cexportplugin* Exporter() { return static_cast<cexportplugin*>(LibClassDesc(1)); }
cimportplugin* Importer() { return static_cast<cimportplugin*>(LibClassDesc(0)); }

}  // namespace

TEST_F(EntryTest, ClassesAsTheHostListsThem) {
  EXPECT_EQ(LibNumberClasses(), 2);
  EXPECT_EQ(LibVersion(), 1350);

  struct Case {
    int index;
    bool present;
    int type;
  } cases[] = {{0, true, 2}, {1, true, 3}, {2, false, -1}, {-1, false, -1}, {1000, false, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(LibClassDesc(c.index) != nullptr, c.present);
    EXPECT_EQ(LibType(c.index), c.type);
  }
  EXPECT_EQ(Importer(), static_cast<cimportplugin*>(&mapimp));
  EXPECT_EQ(Exporter(), static_cast<cexportplugin*>(&mapexp));

  EXPECT_STREQ(Exporter()->Name(), "Radiant .map V1.1b");
  EXPECT_STREQ(Importer()->Name(), "Radiant .map V2.0b");
  for (int i : {0, 1, -5}) {
    EXPECT_STREQ(Exporter()->Ext(i), "map");
    EXPECT_STREQ(Importer()->Ext(i), "map");
  }
  EXPECT_EQ(Exporter()->NumExt(), 1);
  EXPECT_EQ(Importer()->NumExt(), 1);
}

TEST_F(EntryTest, DllMainRecordsTheHandleOnEveryCall) {
  HINSTANCE before = ModuleHandle;
  int marker = 0;
  HINSTANCE other = reinterpret_cast<HINSTANCE>(&marker);
  for (DWORD reason : {DLL_THREAD_ATTACH, DLL_THREAD_DETACH, DLL_PROCESS_ATTACH}) {
    ModuleHandle = nullptr;
    EXPECT_EQ(DllMain(other, reason, nullptr), TRUE);
    EXPECT_EQ(ModuleHandle, other);
  }
  DllMain(before, DLL_PROCESS_ATTACH, nullptr);
}

// The globals as they stand before the first test of the program runs, when
// nothing has exported or imported yet.
struct LoadValues : ::testing::Environment {
  int brushCounter = 0, showConvexWarnings = 0, planeCount = -1, shaderCount = -1;
  std::string gameBasePath;
  void* meshListData = nullptr;
  int meshListCount = -1, meshListCapacity = -1;
  HWND exportWindow = nullptr, importWindow = nullptr;
  cpoint3 bounds[3];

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
LoadValues* const AtLoad =
    static_cast<LoadValues*>(::testing::AddGlobalTestEnvironment(new LoadValues));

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
  for (int i = 0; i < *static_cast<const int*>(count); ++i) {
    if (entries[i].type == RT_DIALOG_ID && entries[i].id == 103)
      dialog = static_cast<const Win32DialogTemplate*>(entries[i].data);
  }
  ASSERT_NE(dialog, nullptr);

  EXPECT_EQ(dialog->style, 0x80C800C0u);
  EXPECT_EQ(dialog->exStyle, 0u);
  EXPECT_EQ(dialog->x, 0);
  EXPECT_EQ(dialog->y, 0);
  EXPECT_EQ(dialog->cx, 342);
  EXPECT_EQ(dialog->cy, 127);
  EXPECT_STREQ(dialog->caption, "Working On Brush");
  EXPECT_EQ(dialog->pointSize, 8);
  EXPECT_STREQ(dialog->fontName, "MS Sans Serif");

  const DWORD edit = 0x50810880, label = 0x50020000, group = 0x50000007;
  const Win32DialogControl expected[] = {
      {1008, "EDIT", "", 32, 63, 53, 14, edit},
      {65535, "STATIC", "Mesh", 12, 66, 18, 8, label},
      {65535, "STATIC", "of", 90, 68, 8, 8, label},
      {1009, "EDIT", "", 100, 63, 55, 14, edit},
      {1010, "EDIT", "", 56, 82, 53, 14, edit},
      {65535, "STATIC", "|.... Face", 24, 84, 28, 8, label},
      {65535, "STATIC", "of", 114, 84, 8, 8, label},
      {1011, "EDIT", "", 124, 82, 55, 14, edit},
      {1014, "EDIT", "", 30, 100, 53, 14, edit},
      {65535, "STATIC", "Face", 10, 103, 17, 8, label},
      {65535, "STATIC", "of", 88, 103, 8, 8, label},
      {1015, "EDIT", "", 98, 100, 55, 14, edit},
      {65535, "BUTTON", "Meshes", 4, 52, 180, 70, group},
      {65535, "BUTTON", "Textures", 4, 3, 333, 49, group},
      {1018, "EDIT", "", 40, 15, 53, 14, edit},
      {65535, "STATIC", "Texture", 10, 18, 25, 8, label},
      {65535, "STATIC", "of", 98, 20, 8, 8, label},
      {1019, "EDIT", "", 108, 15, 55, 14, edit},
      {1012, "EDIT", "", 10, 31, 324, 14, edit},
  };
  ASSERT_EQ(dialog->controlCount, 19);
  for (int i = 0; i < 19; ++i) {
    SCOPED_TRACE(i + 1);
    const Win32DialogControl& a = dialog->controls[i];
    const Win32DialogControl& e = expected[i];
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
