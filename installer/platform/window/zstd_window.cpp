// zstd's streaming decoder over one static workspace: the library carves its
// context, its input buffer and its window out of it, so that it never asks
// for memory and the installer's peak grows only by the window the block
// asks for (the library uses no more of the workspace than the frame's
// window, or its content when that is smaller, and two blocks).
//
// Prefix frames have a second decoder over a workspace of its own, since
// the first stands in the middle of the content block meanwhile. It writes
// straight into the span, right behind the installed file's bytes, so the
// prefix and the output stand as one run and the library needs neither a
// window of its own nor a copy of the prefix: the span is all the memory a
// frame takes, and the kernel gives its pages only as they are used.
#include "platform/window/zstd_window.h"

#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#ifdef __linux__
#include <stdint.h>
#include <sys/mman.h>
#endif

namespace {

const size_t WINDOW_MAX = (size_t)1 << WINDOW_DECODER_LOG;
// The context (about 160 KiB), an input buffer and two blocks of output
// beyond the window, with room to spare.
const size_t WORKSPACE_SIZE = WINDOW_MAX + ((size_t)1 << 20);

alignas(64) unsigned char workspace[WORKSPACE_SIZE];
ZSTD_DStream* stream;

// A large window is written once over, a page at a time: on Linux, where a
// fault costs about as much as zeroing the page it brings, the storage past
// its first 4 MiB is offered 2 MiB pages, so that a window of 32 MiB takes
// sixteen faults rather than eight thousand. A small window (the context and
// the buffers come first) never reaches those pages, so that a small update's
// memory stays what it was. The span of prefix frames, filled from its start
// with the installed file and the new version, is offered them the same way.
void advise_large_pages(unsigned char* storage, size_t size)
{
#ifdef __linux__
    const uintptr_t LARGE_PAGE = (uintptr_t)1 << 21;
    const uintptr_t SMALL_PART = (uintptr_t)1 << 22;
    uintptr_t from = ((uintptr_t)storage + SMALL_PART + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
    uintptr_t to = ((uintptr_t)storage + size) & ~(LARGE_PAGE - 1);
    // Advice alone: where the system gives no such pages, nothing changes.
    if (to > from)
        madvise((void*)from, to - from, MADV_HUGEPAGE);
#else
    (void)storage;
    (void)size;
#endif
}

bool begin()
{
    if (stream == 0) {
        advise_large_pages(workspace, WORKSPACE_SIZE);
        if (ZSTD_estimateDStreamSize(WINDOW_MAX) > WORKSPACE_SIZE)
            return false;
        ZSTD_DStream* made = ZSTD_initStaticDStream(workspace, WORKSPACE_SIZE);
        if (made == 0 ||
            ZSTD_isError(ZSTD_DCtx_setParameter(made, ZSTD_d_windowLogMax, WINDOW_DECODER_LOG)))
            return false;
        stream = made;
    }
    return !ZSTD_isError(ZSTD_DCtx_reset(stream, ZSTD_reset_session_only));
}

bool run(const uint8_t* in, uint32_t in_size, uint32_t* in_used, uint8_t* out, uint32_t out_size,
         uint32_t* out_made)
{
    ZSTD_inBuffer input = {in, in_size, 0};
    ZSTD_outBuffer output = {out, out_size, 0};
    size_t result = ZSTD_decompressStream(stream, &output, &input);
    *in_used = (uint32_t)input.pos;
    *out_made = (uint32_t)output.pos;
    return !ZSTD_isError(result);
}

// The second decoder's context and its input buffer of one block; the
// prefix's dictionary record, which refers to the span's bytes.
const size_t PREFIXED_WORKSPACE_SIZE = (size_t)512 << 10;
const size_t PREFIX_RECORD_SIZE = (size_t)64 << 10;

alignas(64) unsigned char prefixed_workspace[PREFIXED_WORKSPACE_SIZE];
alignas(64) unsigned char prefix_record[PREFIX_RECORD_SIZE];
alignas(64) unsigned char span[PREFIXED_SPAN_SIZE];
ZSTD_DStream* prefixed;
// The frame's output: the same buffer on every call, as the library's
// stable output asks.
ZSTD_outBuffer prefixed_output;

bool ready_prefixed()
{
    if (prefixed != 0)
        return true;
    advise_large_pages(span, PREFIXED_SPAN_SIZE);
    ZSTD_DStream* made = ZSTD_initStaticDStream(prefixed_workspace, PREFIXED_WORKSPACE_SIZE);
    if (made == 0 ||
        ZSTD_isError(ZSTD_DCtx_setParameter(made, ZSTD_d_windowLogMax, PREFIXED_DECODER_LOG)) ||
        ZSTD_isError(ZSTD_DCtx_setParameter(made, ZSTD_d_format, ZSTD_f_zstd1_magicless)) ||
        ZSTD_isError(ZSTD_DCtx_setParameter(made, ZSTD_d_stableOutBuffer, 1)))
        return false;
    prefixed = made;
    return true;
}

bool begin_prefixed(uint32_t prefix_size, uint32_t out_size)
{
    if (prefix_size > PREFIXED_SPAN_SIZE || out_size > PREFIXED_SPAN_SIZE - prefix_size ||
        !ready_prefixed() || ZSTD_isError(ZSTD_DCtx_reset(prefixed, ZSTD_reset_session_only)))
        return false;
    const ZSTD_DDict* dictionary = 0;
    if (prefix_size != 0) {
        dictionary = ZSTD_initStaticDDict(prefix_record, PREFIX_RECORD_SIZE, span, prefix_size,
                                          ZSTD_dlm_byRef, ZSTD_dct_rawContent);
        if (dictionary == 0)
            return false;
    }
    if (ZSTD_isError(ZSTD_DCtx_refDDict(prefixed, dictionary)))
        return false;
    prefixed_output.dst = span + prefix_size;
    prefixed_output.size = out_size;
    prefixed_output.pos = 0;
    return true;
}

bool run_prefixed(const uint8_t* in, uint32_t in_size, uint32_t* in_used, uint32_t* out_made,
                  bool* ended)
{
    ZSTD_inBuffer input = {in, in_size, 0};
    size_t result = ZSTD_decompressStream(prefixed, &prefixed_output, &input);
    *in_used = (uint32_t)input.pos;
    *out_made = (uint32_t)prefixed_output.pos;
    *ended = result == 0;
    return !ZSTD_isError(result);
}

}  // namespace

const WindowDecoder zstd_window_decoder = {begin, run, span, begin_prefixed, run_prefixed};

size_t zstd_window_storage_size() { return WORKSPACE_SIZE; }

size_t zstd_window_storage_needed() { return ZSTD_estimateDStreamSize(WINDOW_MAX); }
