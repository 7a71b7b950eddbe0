# Warnings for our own targets; -Werror when KELM_WERROR is on (CI and scripts/test turn it on).
add_library(kelm_warnings INTERFACE)
target_compile_options(kelm_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Wnon-virtual-dtor
  -Wold-style-cast -Wcast-align -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough
  $<$<BOOL:${KELM_WERROR}>:-Werror>)
