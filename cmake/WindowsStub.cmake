# The Windows installer stub: the core and the Windows layer compiled by
# mingw-w64 as 64-bit Windows code, linked statically against the C runtime
# that every Windows has (msvcrt.dll) and kernel32 alone, stripped, and with
# no time stamp in its header, so that it is the same bytes on every build.
# CMake's own toolchain targets the host, so these are custom commands, as
# for the MS-DOS stub.
find_program(VEYRAND_WINDOWS_CXX NAMES x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++)
find_program(VEYRAND_WINDOWS_CC NAMES x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-gcc)

# The one list of its compile flags. No -fdata-sections: for PE targets
# gcc then puts zero-initialised storage into .data sections, which would
# carry every static buffer of the core in the file as zeros. localtime_r is the C runtime's local
# time under the name POSIX gives it, as in the Windows builder.
set(VEYRAND_WINDOWS_CXX_FLAGS
  -O2 -DNDEBUG -std=c++20 -fno-exceptions -fno-rtti -fno-threadsafe-statics
  -ffunction-sections -D_POSIX_THREAD_SAFE_FUNCTIONS -DUNICODE
  ${VEYRAND_WARNINGS})
set(VEYRAND_WINDOWS_LINK_FLAGS -static -s -Wl,--gc-sections -Wl,--no-insert-timestamp)

# veyrand_add_windows_executable(<target> <output file> [CORE <files>...]
#                                [PLATFORM <files>...] [C_SOURCES <files>...]
#                                [C_OPTIONS <options>...] [INCLUDES <dirs>...]
#                                [LINK <flags>...])
# The core's sources take the core's flags as well; C_SOURCES (a library's,
# the zstd decoder's) are compiled as C with C_OPTIONS and without our
# warnings, which are not that library's to hold to.
function(veyrand_add_windows_executable target output)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "" "CORE;PLATFORM;C_SOURCES;C_OPTIONS;INCLUDES;LINK")
  set(includes -I${PROJECT_SOURCE_DIR}/installer)
  foreach(dir ${ARG_INCLUDES})
    list(APPEND includes -isystem ${dir})
  endforeach()
  set(object_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}.windows)
  file(MAKE_DIRECTORY ${object_dir})
  set(objects)
  foreach(source ${ARG_CORE} ${ARG_PLATFORM})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
    string(REPLACE "/" "_" object_name ${relative})
    set(object ${object_dir}/${object_name}.o)
    set(flags ${VEYRAND_WINDOWS_CXX_FLAGS})
    if(source IN_LIST ARG_CORE)
      list(APPEND flags ${VEYRAND_CORE_FLAGS})
    endif()
    add_custom_command(OUTPUT ${object}
      COMMAND ${VEYRAND_WINDOWS_CXX} ${flags} ${includes}
              -MD -MF ${object}.d -c ${source} -o ${object}
      DEPENDS ${source}
      DEPFILE ${object}.d
      COMMENT "Compiling ${relative} for Windows" VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  foreach(source ${ARG_C_SOURCES})
    get_filename_component(object_name ${source} NAME)
    set(object ${object_dir}/c_${object_name}.o)
    add_custom_command(OUTPUT ${object}
      COMMAND ${VEYRAND_WINDOWS_CC} -O2 -w -ffunction-sections ${ARG_C_OPTIONS} ${includes}
              -MD -MF ${object}.d -c ${source} -o ${object}
      DEPENDS ${source}
      DEPFILE ${object}.d
      COMMENT "Compiling ${object_name} for Windows" VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  add_custom_command(OUTPUT ${output}
    COMMAND ${VEYRAND_WINDOWS_CXX} ${VEYRAND_WINDOWS_LINK_FLAGS} ${ARG_LINK} -o ${output} ${objects}
    DEPENDS ${objects}
    COMMENT "Linking Windows executable ${output}" VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()
