// The importer: reads the brushes of a Radiant .map file into the scene.
#include "plugin.h"

int cimpmapmodel::Import(const char* path) {
  // Reading brushes back into meshes is not built yet; the host is told the
  // file could not be imported.
  (void)path;
  return -1;
}
