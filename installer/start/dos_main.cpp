// The installer's process start on MS-DOS, after the start-up has checked
// the memory and set the stack: the program path, fresh static storage,
// the load image in memory against the file it came from and the file
// against its integrity record, then the run, whose result code is the exit
// status.
#include "package/block_stream.h"
#include "platform/dos.h"
#include "platform/msdos/msdos.h"
#include "run/installer_run.h"
#include "run/package_gate.h"

// The MZ header's fields that give where the load image stands in the file.
const uint16_t MZ_LAST_PAGE_BYTES = 2;
const uint16_t MZ_PAGES = 4;
const uint16_t MZ_HEADER_PARAGRAPHS = 8;
const uint16_t MZ_FIELDS_SIZE = 10;

static uint16_t le16_at(const uint8_t* bytes, uint16_t at)
{
    return (uint16_t)(bytes[at] | (bytes[at + 1] << 8));
}

// Compares the load image that the header in buffer gives with the memory
// MS-DOS loaded it into, right behind the program segment prefix. Nothing
// has written there yet: the code is never written, and the data segment's
// loaded part holds constants alone.
static bool image_matches(DosHandle file, uint8_t* buffer)
{
    uint16_t pages = le16_at(buffer, MZ_PAGES);
    uint16_t last = le16_at(buffer, MZ_LAST_PAGE_BYTES);
    uint32_t end = (uint32_t)pages * 512 - (last != 0 ? 512 - last : 0);
    uint32_t start = (uint32_t)le16_at(buffer, MZ_HEADER_PARAGRAPHS) * 16;
    if (pages == 0 || end <= start || seek_handle(file, start, SEEK_FROM_START) != start)
        return false;
    uint16_t image_segment = (uint16_t)(dos_psp_segment + 0x10);
    for (uint32_t at = 0; at < end - start;) {
        uint32_t left = end - start - at;
        uint16_t count = left < STREAM_BUFFER_SIZE ? (uint16_t)left : STREAM_BUFFER_SIZE;
        if (read_handle(file, buffer, count) != count)
            return false;
        for (uint16_t i = 0; i < count; i++, at++)
            if (msdos::peek_byte((uint16_t)(image_segment + (at >> 4)), (uint16_t)(at & 15)) !=
                buffer[i])
                return false;
    }
    return true;
}

// The program as loaded is the program as stored, and the stored file is
// whole by its integrity record, before anything else of the run: a copy
// damaged on its way into memory, a file that is not the one MS-DOS ran or
// a damaged installer is refused before the code that the damage may have
// hit has run.
static bool own_file_holds()
{
    DosHandle file = open_file(program_path(), OPEN_READ);
    if (file == NO_HANDLE)
        return false;
    uint8_t* buffer = block_stream.input_buffer;
    bool holds = read_handle(file, buffer, MZ_FIELDS_SIZE) == MZ_FIELDS_SIZE &&
                 image_matches(file, buffer) && own_file_may_run(file);
    close_handle(file);
    return holds;
}

extern "C" void dos_main()
{
    if (!msdos::take_program_path())
        dos_start_failure();
    reset_installer();
    if (!own_file_holds())
        exit_process(refuse_unreadable_package());
    exit_process(run_installer());
}
