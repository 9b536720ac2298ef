# Host stubs for another processor than the build machine's: the host
# stub's own sources compiled by clang for that processor against its musl
# (headers, start files and libc.a of the Debian package musl-dev of that
# architecture), linked statically and stripped by that processor's GNU ld,
# with the stub's own entry ahead of musl's start. CMake's toolchain
# targets the build machine, so these are custom commands, as the MS-DOS
# stub's are.
#
# veyrand_add_cross_stub(<target> <output file> TARGET <clang target>
#                        MUSL <folder of the musl libraries> INCLUDE <musl headers>
#                        LD <linker> LIBGCC <libgcc.a>
#                        CORE_SOURCES <files>... SOURCES <files>...
#                        [C_SOURCES <files>... C_OPTIONS <options>...]
#                        [INCLUDES <folders>...] [LINK_FLAGS <flags>...])
# CORE_SOURCES are compiled under the core's rules as well; the include
# root is installer/, and INCLUDES are searched as system headers; C_SOURCES
# (a library's C files, the zstd decoder's) are compiled as C with
# C_OPTIONS and no warnings; the compiler is VEYRAND_CLANGXX. Stubs of one
# processor share the objects of the sources they share.
function(veyrand_add_cross_stub target output)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "TARGET;MUSL;INCLUDE;LD;LIBGCC"
                        "CORE_SOURCES;SOURCES;C_SOURCES;C_OPTIONS;INCLUDES;LINK_FLAGS")
  # The host stub's flags at the build's release level (-O2), so both stubs
  # are the same program.
  set(flags --target=${ARG_TARGET} -nostdinc -isystem ${ARG_INCLUDE} -std=c++20 -O2 -DNDEBUG
      -DVEYRAND_OWN_ENTRY -fno-exceptions -fno-rtti -fno-threadsafe-statics
      -fno-asynchronous-unwind-tables -ffunction-sections -fdata-sections ${VEYRAND_WARNINGS})
  # A library's C may take the compiler's own intrinsics headers (arm_neon.h).
  execute_process(COMMAND ${VEYRAND_CLANGXX} -print-resource-dir OUTPUT_VARIABLE resource_dir
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(c_flags --target=${ARG_TARGET} -nostdinc -isystem ${ARG_INCLUDE}
      -isystem ${resource_dir}/include -O2 -DNDEBUG
      -fno-asynchronous-unwind-tables -ffunction-sections -fdata-sections -w ${ARG_C_OPTIONS})
  foreach(folder ${ARG_INCLUDES})
    list(APPEND flags -isystem ${folder})
    list(APPEND c_flags -I${folder})
  endforeach()
  set(object_dir ${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}.objects)
  file(MAKE_DIRECTORY ${object_dir})
  set(objects)
  foreach(source ${ARG_CORE_SOURCES} ${ARG_SOURCES} ${ARG_C_SOURCES})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
    string(REPLACE "/" "_" object_name ${relative})
    set(object ${object_dir}/${object_name}.o)
    list(APPEND objects ${object})
    get_property(compiled GLOBAL PROPERTY VEYRAND_CROSS_OBJECTS)
    if(object IN_LIST compiled)
      continue()
    endif()
    set_property(GLOBAL APPEND PROPERTY VEYRAND_CROSS_OBJECTS ${object})
    set(source_flags ${flags})
    if(source IN_LIST ARG_CORE_SOURCES)
      list(APPEND source_flags ${VEYRAND_CORE_FLAGS})
    elseif(source IN_LIST ARG_C_SOURCES)
      set(source_flags -x c ${c_flags})
    endif()
    add_custom_command(OUTPUT ${object}
      COMMAND ${VEYRAND_CLANGXX} ${source_flags} -I${PROJECT_SOURCE_DIR}/installer -MD
              -MF ${object}.d -c ${source} -o ${object}
      DEPENDS ${source}
      DEPFILE ${object}.d
      COMMENT "Compiling ${relative} for ${ARG_TARGET}" VERBATIM)
  endforeach()
  add_custom_command(OUTPUT ${output}
    COMMAND ${ARG_LD} -static -s --gc-sections -e veyrand_entry ${ARG_LINK_FLAGS} -o ${output}
            ${ARG_MUSL}/crt1.o ${ARG_MUSL}/crti.o ${objects} --start-group ${ARG_MUSL}/libc.a
            ${ARG_LIBGCC} --end-group ${ARG_MUSL}/crtn.o
    DEPENDS ${objects}
    COMMENT "Linking ${target}" VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()
