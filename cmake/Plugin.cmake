# The plugin: its code as an object library (linked whole into the tests,
# which reach its internals) and the shared library that hosts load.
include(${CMAKE_CURRENT_LIST_DIR}/PluginSources.cmake)

add_library(tarnwick_plugin OBJECT ${TARNWICK_PLUGIN_SOURCES} resources/dialogs.cpp)
target_include_directories(tarnwick_plugin PUBLIC
  ${CMAKE_SOURCE_DIR}/shell ${CMAKE_SOURCE_DIR}/export ${CMAKE_SOURCE_DIR}/BSP
  ${CMAKE_SOURCE_DIR}/resources)
target_link_libraries(tarnwick_plugin PUBLIC Core win32stub PRIVATE tarnwick_warnings)

add_library(Tarnwick SHARED $<TARGET_OBJECTS:tarnwick_plugin>)
target_link_libraries(Tarnwick PRIVATE Core win32stub)
# Only the entry points, the plugin objects, DllMain and the resource table
# leave the library, as the Windows build's module definition file says.
target_link_options(Tarnwick PRIVATE
  -Wl,--version-script=${CMAKE_SOURCE_DIR}/shell/exports.map
  # Its own references stay its own, as they do in a Windows DLL, whatever a
  # host program exports under the same names.
  -Wl,-Bsymbolic)
if(NOT TARNWICK_FUZZ)
  # (clang's sanitizer runtimes come with the program, not the library)
  target_link_options(Tarnwick PRIVATE -Wl,--no-undefined)
endif()
set_target_properties(Tarnwick PROPERTIES LINK_DEPENDS ${CMAKE_SOURCE_DIR}/shell/exports.map)
