// What the host must find through the four entry points, whichever way it
// reached them: linked in (the Linux tests) or looked up by name in the
// loaded library (the Windows tests).
#pragma once

#include <gtest/gtest.h>

#include "core.h"

struct EntryPoints {
  int (*numberClasses)();
  void* (*classDesc)(int);
  int (*type)(int);
  int (*version)();
};

inline void ExpectClassesAsTheHostListsThem(const EntryPoints& lib) {
  EXPECT_EQ(lib.numberClasses(), 2);
  EXPECT_EQ(lib.version(), 1350);
  struct Case {
    int index;
    bool present;
    int type;
  } cases[] = {{0, true, 2}, {1, true, 3}, {2, false, -1}, {-1, false, -1}, {1000, false, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(lib.classDesc(c.index) != nullptr, c.present);
    EXPECT_EQ(lib.type(c.index), c.type);
  }

  auto* exporter = static_cast<cexportplugin*>(lib.classDesc(1));
  auto* importer = static_cast<cimportplugin*>(lib.classDesc(0));
  ASSERT_NE(exporter, nullptr);
  ASSERT_NE(importer, nullptr);
  EXPECT_STREQ(exporter->Name(), "Radiant .map V1.1b");
  EXPECT_STREQ(importer->Name(), "Radiant .map V2.0b");
  for (int i : {0, 1, -5}) {
    EXPECT_STREQ(exporter->Ext(i), "map");
    EXPECT_STREQ(importer->Ext(i), "map");
  }
  EXPECT_EQ(exporter->NumExt(), 1);
  EXPECT_EQ(importer->NumExt(), 1);
}
