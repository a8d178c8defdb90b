# The plugin's own sources, the same for every platform. The Linux build adds
# the win32 stand-in's resource table; the Windows build (windows/) compiles
# the resource script instead.
set(TARNWICK_PLUGIN_SOURCES
  shell/entry.cpp
  shell/progress.cpp
  export/mapformat.cpp
  export/driver.cpp
  export/loops.cpp
  export/convex.cpp
  export/closed.cpp
  export/brushwriter.cpp
  export/alignment.cpp
  BSP/map.cpp
  BSP/brushsolid.cpp
  BSP/meshlist.cpp
  BSP/textreader.cpp
  BSP/planeline.cpp
  BSP/shaders.cpp
  BSP/texmap.cpp
)
