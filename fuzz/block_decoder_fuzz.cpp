// The block decoder on raw packed bytes. The first three bytes declare the
// unpacked size less one (capped at 64 KiB, eight windows, so that every
// input decodes quickly); the rest are the packed bytes of one packed block.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "package/block_stream.h"
#include "platform/memory/memory_dos.h"
#include "run/installer_run.h"

const uint32_t DECLARED_LIMIT = 64u << 10;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    uint32_t declared = (data[0] | (data[1] << 8) | ((uint32_t)data[2] << 16)) + 1;
    if (declared > DECLARED_LIMIT)
        declared = DECLARED_LIMIT;
    fuzz::Bytes packed(data + 3, data + size);
    fuzz::Bytes block = fuzz::frame(packed, declared);
    memory::reset();
    memory::set_program(block.data(), block.size());
    reset_installer();
    DosHandle file = open_file(program_path(), OPEN_READ);
    start_block(file);
    skip_to(declared);
    if (block_stream.position != declared)
        fuzz::fail("the stream stopped before its declared end");
    // Past the end the stream gives zeros and takes nothing more.
    if (next_byte() != 0 || block_stream.position != declared)
        fuzz::fail("a byte delivered past the content's end");
    return 0;
}
