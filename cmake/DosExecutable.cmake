# MS-DOS executables: C++ compiled by g++ as real-mode code for a 386 or
# later, assembler start-up code, linked by GNU ld with a script that writes
# the MZ header itself (a section the script does not place is an error),
# and copied out of the linked ELF file by objcopy.
# CMake's own toolchain targets the host, so these are custom commands.
# The one list of MS-DOS compile flags: the build, the freestanding check
# (tests/check_freestanding.sh) and bench/stack-depth (through
# dos_cxx_flags.txt in the build directory) all take it from here.
# VEYRAND_MSDOS selects the core's MS-DOS sizes where they differ from the
# host's.
set(VEYRAND_DOS_CXX_FLAGS
  -DVEYRAND_MSDOS -m16 -march=i386 -fno-pie -fno-pic -nostdlib ${VEYRAND_CORE_FLAGS}
  -fno-asynchronous-unwind-tables -fno-stack-protector
  -fno-tree-loop-distribute-patterns -ffunction-sections -fdata-sections -Os -std=c++20
  ${VEYRAND_WARNINGS})
string(JOIN "\n" dos_flag_lines ${VEYRAND_DOS_CXX_FLAGS})
file(WRITE ${CMAKE_BINARY_DIR}/dos_cxx_flags.txt "${dos_flag_lines}\n")
# The sources that every byte of an output passes through (the decoder, the
# checksum, the block stream, the output writer and the delta copies) are
# built for speed rather than size; the rest stays small. Their flags follow
# the others, so these win. The list, one source a line behind its flags,
# is written for bench/stack-depth.
set(VEYRAND_DOS_SPEED_SOURCES
  installer/package/block_decoder.cpp
  installer/package/block_stream.cpp
  installer/format/checksum.cpp
  installer/update/target_writer.cpp
  installer/update/delta_apply.cpp
  installer/update/source_reader.cpp)
set(VEYRAND_DOS_SPEED_FLAGS -O2)
list(TRANSFORM VEYRAND_DOS_SPEED_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)
string(JOIN " " dos_speed_flag_line ${VEYRAND_DOS_SPEED_FLAGS})
string(JOIN "\n" dos_speed_lines "${dos_speed_flag_line}" ${VEYRAND_DOS_SPEED_SOURCES})
file(WRITE ${CMAKE_BINARY_DIR}/dos_speed_sources.txt "${dos_speed_lines}\n")

# veyrand_dos_source_flags(<source> <variable>): the compile flags of one
# MS-DOS source.
function(veyrand_dos_source_flags source variable)
  set(flags ${VEYRAND_DOS_CXX_FLAGS})
  if(source IN_LIST VEYRAND_DOS_SPEED_SOURCES)
    list(APPEND flags ${VEYRAND_DOS_SPEED_FLAGS})
  endif()
  set(${variable} ${flags} PARENT_SCOPE)
endfunction()
# Real-mode code comes from gcc's -m16, whatever compiler builds the host.
find_program(VEYRAND_DOS_CXX NAMES g++ REQUIRED)
find_program(VEYRAND_DOS_LD NAMES ld REQUIRED)
find_program(VEYRAND_DOS_OBJCOPY NAMES objcopy REQUIRED)
set(VEYRAND_DOS_LINK_SCRIPT ${PROJECT_SOURCE_DIR}/installer/platform/msdos/msdos_exe.ld)
set(VEYRAND_DOS_RUNTIME_SOURCES
  ${PROJECT_SOURCE_DIR}/installer/platform/msdos/start.S
  ${PROJECT_SOURCE_DIR}/installer/platform/msdos/dos_services.cpp
  ${PROJECT_SOURCE_DIR}/installer/platform/msdos/runtime.cpp)

# The host tool that writes the load image's sums into a linked executable,
# which its start-up checks the image in memory against.
add_executable(veyrand-dos-image-sum ${PROJECT_SOURCE_DIR}/cmake/dos_image_sum.cpp)
target_include_directories(veyrand-dos-image-sum PRIVATE ${PROJECT_SOURCE_DIR}/installer)

# veyrand_add_dos_executable(<target> <output file> SOURCES <files>...
#                            [DEFINES <names>...])
# Builds <output file> (and <output file>.map, the link map) from the DOS
# runtime and the given sources; the include root is installer/. DEFINES
# names preprocessor symbols defined for every source, for test builds.
function(veyrand_add_dos_executable target output)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "" "SOURCES;DEFINES")
  list(TRANSFORM ARG_DEFINES PREPEND -D)
  set(object_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}.dos)
  # Ninja makes the folders of its outputs; the Makefiles generator does not.
  file(MAKE_DIRECTORY ${object_dir})
  set(objects)
  foreach(source ${VEYRAND_DOS_RUNTIME_SOURCES} ${ARG_SOURCES})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
    string(REPLACE "/" "_" object_name ${relative})
    set(object ${object_dir}/${object_name}.o)
    if(source MATCHES "\\.S$")
      add_custom_command(OUTPUT ${object}
        COMMAND ${VEYRAND_DOS_CXX} -m32 ${ARG_DEFINES} -c ${source} -o ${object}
        DEPENDS ${source}
        COMMENT "Assembling ${relative} for MS-DOS" VERBATIM)
    else()
      veyrand_dos_source_flags(${source} flags)
      add_custom_command(OUTPUT ${object}
        COMMAND ${VEYRAND_DOS_CXX} ${flags} ${ARG_DEFINES}
                -I${PROJECT_SOURCE_DIR}/installer -MD -MF ${object}.d -c ${source} -o ${object}
        DEPENDS ${source}
        DEPFILE ${object}.d
        COMMENT "Compiling ${relative} for MS-DOS" VERBATIM)
    endif()
    list(APPEND objects ${object})
  endforeach()
  add_custom_command(OUTPUT ${output} ${output}.map
    COMMAND ${VEYRAND_DOS_LD} -m elf_i386 --gc-sections --orphan-handling=error -T ${VEYRAND_DOS_LINK_SCRIPT}
            -Map=${output}.map -o ${object_dir}/linked.elf ${objects}
    COMMAND ${VEYRAND_DOS_OBJCOPY} -O binary ${object_dir}/linked.elf ${output}
    COMMAND veyrand-dos-image-sum ${output}
    DEPENDS ${objects} ${VEYRAND_DOS_LINK_SCRIPT} veyrand-dos-image-sum
    COMMENT "Linking MS-DOS executable ${output}" VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()
