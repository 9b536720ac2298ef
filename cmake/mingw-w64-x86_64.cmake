# Cross-compiling the builder for 64-bit Windows with Debian's mingw-w64
# (the posix thread model, which std::thread needs), linked statically so
# that the executable needs no DLL beside it, under Windows or wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VEYRAND_MINGW x86_64-w64-mingw32)
set(CMAKE_CXX_COMPILER ${VEYRAND_MINGW}-g++-posix)
set(CMAKE_C_COMPILER ${VEYRAND_MINGW}-gcc-posix)
set(CMAKE_RC_COMPILER ${VEYRAND_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${VEYRAND_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
