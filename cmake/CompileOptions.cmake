# Compile options that every target shares, set once: the warnings (errors
# in CI), and the language subset of the installer core, which the host
# build, the fuzz build and the MS-DOS build all compile it with.
option(VEYRAND_WERROR "Treat compiler warnings as errors (scripts/test.sh turns this on)" OFF)

set(VEYRAND_WARNINGS -Wall -Wextra)
if(VEYRAND_WERROR)
  list(APPEND VEYRAND_WARNINGS -Werror)
endif()
add_compile_options(${VEYRAND_WARNINGS})

# No heap, no exceptions, no run-time type information, no library: what
# real-mode MS-DOS can run, so the host builds of the core hold to it too.
set(VEYRAND_CORE_FLAGS -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics)

# Release code is built at -O2, the level the benchmarks measure (the lh5
# encoder's inner loops ask for -O3 themselves); gcc 12 at -O3 also warns
# of overlaps inside the standard library's own string code.
string(REPLACE "-O3" "-O2" CMAKE_CXX_FLAGS_RELEASE "${CMAKE_CXX_FLAGS_RELEASE}")
