# One target carries the warning flags; every target of the project links it.
add_library(tarnwick_warnings INTERFACE)
target_compile_options(tarnwick_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion)
if(TARNWICK_WERROR)
  target_compile_options(tarnwick_warnings INTERFACE -Werror)
endif()
