// The installer's process start on MS-DOS, after the start-up has checked
// the memory and set the stack: an empty command tail, the program path,
// fresh static storage, the load image in memory against the file it came
// from and the file against its integrity record, then the run, whose result
// code is the exit status.
#include "package/block_stream.h"
#include "platform/dos.h"
#include "platform/msdos/msdos.h"
#include "run/installer_run.h"
#include "run/package_gate.h"
#include "start/no_options.h"

// The command tail in the program segment prefix: its length at 80h, the
// characters from 81h, ended by CR. MS-DOS keeps the blanks that stood
// between the program's name and its arguments, so blanks alone are none.
static bool command_tail_has_argument()
{
    uint8_t length = msdos::peek_byte(dos_psp_segment, 0x80);
    for (uint8_t i = 0; i < length && i < 127; i++) {
        uint8_t c = msdos::peek_byte(dos_psp_segment, (uint16_t)(0x81 + i));
        if (c == '\r')
            return false;
        if (c != ' ' && c != '\t')
            return true;
    }
    return false;
}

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
    static_assert(STREAM_BUFFER_SIZE % 16 == 0, "each block starts a paragraph");
    uint16_t image_segment = (uint16_t)(dos_psp_segment + 0x10);
    for (uint32_t at = 0; at < end - start;) {
        uint32_t left = end - start - at;
        uint16_t count = left < STREAM_BUFFER_SIZE ? (uint16_t)left : STREAM_BUFFER_SIZE;
        if (read_handle(file, buffer, count) != count)
            return false;
        if (!msdos::far_bytes_match((uint16_t)(image_segment + (at >> 4)), buffer, count))
            return false;
        at += count;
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

extern "C" {
// The vectors that dos_fault_answer puts back: offset and segment of
// vector 0, then of vector 6.
uint16_t dos_saved_fault_vectors[4];
void dos_fault_answer();
}

// A divide error or an invalid instruction before the program has proven
// its own file is taken for damage to the program itself: the vectors go
// back to what they were, and the process ends with the text and status of
// an unreadable package. The processor's own answer to an invalid
// instruction in real mode would run it again for ever. DS is set from CS,
// since nothing else can be trusted; the stack is the one the processor
// pushed the fault onto.
asm(R"(
        .text
        .globl  dos_fault_answer
dos_fault_answer:
        movw    %cs, %ax
        addw    $code_paragraphs, %ax
        movw    %ax, %ds
        xorw    %ax, %ax
        movw    %ax, %es
        movw    dos_saved_fault_vectors, %ax
        movw    %ax, %es:0
        movw    dos_saved_fault_vectors + 2, %ax
        movw    %ax, %es:2
        movw    dos_saved_fault_vectors + 4, %ax
        movw    %ax, %es:24
        movw    dos_saved_fault_vectors + 6, %ax
        movw    %ax, %es:26
        movw    $UNREADABLE_PACKAGE, %dx
        movw    UNREADABLE_PACKAGE_LENGTH, %cx
        movw    $2, %bx
        movw    $0x4000, %ax
        int     $0x21
        movw    $0x4C02, %ax
        int     $0x21
)");

// The interrupt vectors of a divide error and of an invalid instruction.
const uint16_t FAULT_VECTORS[2] = {0, 6};

// Points both fault vectors at the start-up's answer until the own file is
// proven, or puts back the vectors saved: the vector table is written
// directly, since no hardware interrupt uses these two.
static void answer_faults(bool answer)
{
    uint16_t code_segment = (uint16_t)(dos_psp_segment + 0x10);
    for (uint16_t i = 0; i < 2; i++) {
        uint16_t at = (uint16_t)(FAULT_VECTORS[i] * 4);
        uint16_t* saved = &dos_saved_fault_vectors[2 * i];
        if (answer) {
            saved[0] = msdos::peek_word(0, at);
            saved[1] = msdos::peek_word(0, (uint16_t)(at + 2));
        }
        msdos::poke_word(0, at, answer ? (uint16_t)(uintptr_t)dos_fault_answer : saved[0]);
        msdos::poke_word(0, (uint16_t)(at + 2), answer ? code_segment : saved[1]);
    }
}

extern "C" void dos_main()
{
    if (command_tail_has_argument())
        refuse_arguments();
    if (!msdos::take_program_path())
        dos_start_failure();
    reset_installer();
    answer_faults(true);
    bool holds = own_file_holds();
    answer_faults(false);
    if (!holds)
        exit_process(refuse_unreadable_package());
    exit_process(run_installer());
}
