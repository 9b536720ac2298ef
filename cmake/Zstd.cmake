# zstd, compiled from Debian's own source package (scripts/zstd_source.sh
# unpacks it in .cache/zstd/, outside the repository's files) by whichever
# toolchain a target is built with: the decoder alone for the host stubs
# (musl, and any other stub's C library), the whole library for the builder
# (glibc, mingw-w64). Debian's libzstd-dev serves glibc alone; building from
# the one source gives every toolchain the same library, so that the Linux
# and the Windows builder write the same bytes.
enable_language(C)
set(VEYRAND_ZSTD_SOURCE ${PROJECT_SOURCE_DIR}/.cache/zstd/source CACHE PATH
    "Debian's zstd source, unpacked (scripts/zstd_source.sh)")
if(NOT EXISTS ${VEYRAND_ZSTD_SOURCE}/lib/zstd.h)
  message(FATAL_ERROR "${VEYRAND_ZSTD_SOURCE} holds no zstd source: run scripts/setup.sh "
                      "(or scripts/zstd_source.sh) first")
endif()

set(VEYRAND_ZSTD_DECODER_SOURCES
  common/entropy_common.c common/error_private.c common/fse_decompress.c common/zstd_common.c
  common/xxhash.c decompress/huf_decompress.c decompress/zstd_ddict.c
  decompress/zstd_decompress.c decompress/zstd_decompress_block.c)
set(VEYRAND_ZSTD_ENCODER_SOURCES
  common/debug.c compress/fse_compress.c compress/hist.c compress/huf_compress.c
  compress/zstd_compress.c compress/zstd_compress_literals.c compress/zstd_compress_sequences.c
  compress/zstd_compress_superblock.c compress/zstd_double_fast.c compress/zstd_fast.c
  compress/zstd_lazy.c compress/zstd_ldm.c compress/zstd_opt.c)

# The decoder as a stub wants it: one variant of each function (no run-time
# choice between two, one sequence decoder, the one without prefetching,
# which measured as fast on our packages), no error strings, no older
# formats, no assembly, so that it adds less than 64 KB to the stub, and no
# heap: the stub gives it fixed storage, and its calls for memory are built
# to give none, so that no allocator is linked. Function-like, so given as
# options: CMake's definitions take none. A stub built by custom commands
# (cmake/CrossStub.cmake) compiles the same files with the same options.
set(VEYRAND_ZSTD_COMMON_OPTIONS -DZSTD_LEGACY_SUPPORT=0 -DZSTD_STRIP_ERROR_STRINGS -DDYNAMIC_BMI2=0
    -DZSTD_DISABLE_ASM -DXXH_NAMESPACE=ZSTD_)
set(VEYRAND_ZSTD_DECODER_OPTIONS ${VEYRAND_ZSTD_COMMON_OPTIONS}
    -DZSTD_FORCE_DECOMPRESS_SEQUENCES_SHORT -DZSTD_DEPS_MALLOC "-DZSTD_malloc(s)=((void*)0)"
    "-DZSTD_calloc(n,s)=((void*)0)" "-DZSTD_free(p)=((void)(p))")
# The Windows stub keeps one of the two Huffman decoders of literals, the
# one of single symbols: a PE file carries unwind tables for every function,
# and with both decoders the stub would grow by 77 KB over its size without
# zstd, past the 64 KB that a stub may grow by; with one it grows by 61 KB.
set(VEYRAND_ZSTD_WINDOWS_DECODER_OPTIONS ${VEYRAND_ZSTD_DECODER_OPTIONS}
    -DHUF_FORCE_DECOMPRESS_X1)
set(VEYRAND_ZSTD_DECODER_FILES ${VEYRAND_ZSTD_DECODER_SOURCES})
list(TRANSFORM VEYRAND_ZSTD_DECODER_FILES PREPEND ${VEYRAND_ZSTD_SOURCE}/lib/)

# NAME: the library; PART: DECODER (for a stub) or WHOLE (for the builder,
# single-threaded); FLAGS: the toolchain's own compile flags (a stub's C
# library, its sections).
function(veyrand_zstd_library name part)
  set(sources ${VEYRAND_ZSTD_DECODER_SOURCES})
  set(options ${VEYRAND_ZSTD_COMMON_OPTIONS})
  if(part STREQUAL "WHOLE")
    list(APPEND sources ${VEYRAND_ZSTD_ENCODER_SOURCES})
  else()
    set(options ${VEYRAND_ZSTD_DECODER_OPTIONS})
  endif()
  list(TRANSFORM sources PREPEND ${VEYRAND_ZSTD_SOURCE}/lib/)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} SYSTEM PUBLIC ${VEYRAND_ZSTD_SOURCE}/lib)
  # The library's own code is not ours to hold to our warnings.
  target_compile_options(${name} PRIVATE -w -O2 ${options} ${ARGN})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
endfunction()
