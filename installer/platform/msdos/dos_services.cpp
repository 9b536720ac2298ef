// The DOS services by their INT 21h functions, for real-mode MS-DOS 3.0 or
// later. Every buffer and path is an offset in the one data segment, which
// DS and ES hold throughout.
#include "base/text.h"
#include "platform/dos.h"
#include "platform/msdos/msdos.h"

using msdos::offset_of;
using msdos::Registers;

namespace {

const uint16_t ERROR_FILE_NOT_FOUND = 0x02;
const uint16_t ERROR_ACCESS_DENIED = 0x05;
const uint16_t ERROR_SHARING_VIOLATION = 0x20;
const uint16_t ERROR_FILE_EXISTS = 0x50;
const uint16_t UNIQUE_NAME_ATTEMPTS = 100;
const uint16_t PROGRAM_PATH_LIMIT = 125;
const uint16_t ENVIRONMENT_LIMIT = 32767;
// The run ignores Ctrl-C (see the start-up): MS-DOS raises INT 23h for it
// while reading the key and, once our handler returns, reads the next one;
// where Ctrl-C arrives as a key all the same, it is passed over too.
const uint8_t CTRL_C = 0x03;

// The state of the services themselves.
struct DosServices {
    uint32_t name_seed;  // last unique name tried; 0 until the clock seeds it
    char program_path[PROGRAM_PATH_LIMIT + 1];  // NUL-terminated; empty before DOS 3
    DosHandle hold;  // HOLD_FILE_NAME opened deny-all while the run holds it; 0 for none
};

DosServices services;

bool call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0)
{
    Registers r = {ax, bx, cx, dx, 0, 0};
    return msdos::int21(r);
}

uint16_t data_segment()
{
    uint16_t segment;
    asm("movw %%ds, %0" : "=r"(segment));
    return segment;
}

struct FarPointer {
    uint16_t offset;
    uint16_t segment;
};

FarPointer transfer_area()
{
    FarPointer area;
    uint16_t ax = 0x2F00;
    asm volatile("pushl %%es\n\t"
                 "int $0x21\n\t"
                 "movw %%es, %%cx\n\t"
                 "popl %%es"
                 : "+a"(ax), "=b"(area.offset), "=c"(area.segment)
                 :
                 : "memory");
    return area;
}

void set_transfer_area(FarPointer area)
{
    uint16_t ax = 0x1A00;
    asm volatile("pushl %%ds\n\t"
                 "movw %%cx, %%ds\n\t"
                 "int $0x21\n\t"
                 "popl %%ds"
                 : "+a"(ax)
                 : "c"(area.segment), "d"(area.offset)
                 : "memory");
}

// Runs one search call with area as the transfer area, then puts the
// previous transfer area back, so that every FindArea keeps its own search.
bool search_in(FindArea* area, Registers& r)
{
    FarPointer previous = transfer_area();
    set_transfer_area(FarPointer{offset_of(area), data_segment()});
    bool found = msdos::int21(r);
    set_transfer_area(previous);
    return found;
}

uint32_t next_name_seed()
{
    if (services.name_seed == 0) {
        Registers clock = {0x2C00, 0, 0, 0, 0, 0};
        msdos::int21(clock);
        services.name_seed = ((uint32_t)clock.cx << 16 | clock.dx) ^ 0x5EEDu;
    }
    services.name_seed = services.name_seed * 1103515245u + 12345u;
    return services.name_seed;
}

void write_hex_name(char* out, uint32_t value)
{
    static const char DIGITS[] = "0123456789ABCDEF";
    for (int8_t i = 7; i >= 0; i--) {
        out[i] = DIGITS[value & 0xF];
        value >>= 4;
    }
    out[8] = 0;
}

// Handle 0 is the keyboard itself, not a file or another device.
bool input_is_console()
{
    Registers r = {0x4400, 0, 0, 0, 0, 0};
    return msdos::int21(r) && (r.dx & 0x81) == 0x81;
}

// One key without echo; 0 for the first half of an extended key.
uint8_t read_key()
{
    Registers r = {0x0800, 0, 0, 0, 0, 0};
    msdos::int21(r);
    return (uint8_t)r.ax;
}

// The next character of the typed line, or -1 at its end: CR on the
// keyboard; CR, LF or the end of the input when it comes from a file.
int16_t next_line_char(bool console)
{
    if (!console) {
        uint8_t c;
        if (read_handle(0, &c, 1) != 1 || c == '\r' || c == '\n')
            return -1;
        return c;
    }
    for (;;) {
        uint8_t c = read_key();
        if (c == 0)
            read_key();  // an extended key: its scan code follows
        else if (c != CTRL_C)
            return c == '\r' ? -1 : c;
    }
}

}  // namespace

// Every INT 21h call of the services passes here first. The installer
// does nothing here; a test build gives it a body of its own, which stops
// the run at a chosen call as a power cut would.
extern "C" __attribute__((weak)) void dos_service_called() {}

namespace msdos {

bool int21(Registers& r)
{
    dos_service_called();
    bool failed;
    asm volatile("int $0x21"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di),
                   "=@ccc"(failed)
                 :
                 : "memory");
    return !failed;
}

uint8_t peek_byte(uint16_t segment, uint16_t offset)
{
    uint8_t value;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%k2), %0"
                 : "=q"(value)
                 : "r"(segment), "r"((uint32_t)offset)
                 : "memory");
    return value;
}

uint16_t peek_word(uint16_t segment, uint16_t offset)
{
    return (uint16_t)(peek_byte(segment, offset) | peek_byte(segment, offset + 1) << 8);
}

void poke_byte(uint16_t segment, uint16_t offset, uint8_t value)
{
    asm volatile("movw %w0, %%fs\n\tmovb %b2, %%fs:(%k1)"
                 :
                 : "r"(segment), "r"((uint32_t)offset), "q"(value)
                 : "memory");
}

void poke_word(uint16_t segment, uint16_t offset, uint16_t value)
{
    poke_byte(segment, offset, (uint8_t)value);
    poke_byte(segment, offset + 1, (uint8_t)(value >> 8));
}

// Four bytes a step, then the last few, as one string compare each: the
// start-up's comparison of its load image with its file, some 40 KiB, takes
// a few thousand steps in place of a call for each byte. ZF is set first, so
// that a compare of no bytes leaves it set.
bool far_bytes_match(uint16_t segment, const uint8_t* bytes, uint16_t count)
{
    uint32_t words = count / 4;
    uint32_t far_at = 0;
    bool same;
    asm volatile("pushl %%es\n\t"
                 "movw %w[segment], %%es\n\t"
                 "cld\n\t"
                 "cmpl %%ecx, %%ecx\n\t"
                 "repe cmpsl\n\t"
                 "jne 1f\n\t"
                 "movl %[rest], %%ecx\n\t"
                 "repe cmpsb\n"
                 "1:\n\t"
                 "popl %%es"
                 : "=@cce"(same), "+S"(bytes), "+D"(far_at), "+c"(words)
                 : [segment] "r"(segment), [rest] "r"((uint32_t)(count % 4))
                 : "memory");
    return same;
}

bool take_program_path()
{
    services.program_path[0] = 0;
    Registers version = {0x3000, 0, 0, 0, 0, 0};
    int21(version);
    uint16_t environment = peek_word(dos_psp_segment, 0x2C);
    if ((uint8_t)version.ax < 3 || environment == 0)
        return true;
    // The strings, each ended by a zero byte, then one more zero byte.
    uint16_t at = 0;
    while (peek_byte(environment, at) != 0) {
        while (at < ENVIRONMENT_LIMIT && peek_byte(environment, at) != 0)
            at++;
        if (at >= ENVIRONMENT_LIMIT)
            return false;
        at++;
    }
    if (at >= ENVIRONMENT_LIMIT)
        return false;
    // Behind the last zero byte: a 16-bit count, then the path.
    at += 3;
    for (uint16_t i = 0; i <= PROGRAM_PATH_LIMIT; i++) {
        char c = (char)peek_byte(environment, (uint16_t)(at + i));
        services.program_path[i] = c;
        if (c == 0)
            return true;
    }
    services.program_path[0] = 0;
    return false;
}

}  // namespace msdos

DosHandle open_file(const char* path, uint8_t mode)
{
    Registers r = {(uint16_t)(0x3D00 | mode), 0, 0, offset_of(path), 0, 0};
    return msdos::int21(r) ? (DosHandle)r.ax : NO_HANDLE;
}

DosHandle create_file(const char* path)
{
    Registers r = {0x3C00, 0, 0, offset_of(path), 0, 0};
    return msdos::int21(r) ? (DosHandle)r.ax : NO_HANDLE;
}

// Creates with "create new", which fails on an existing name, under names
// of eight hexadecimal digits; an existing file is never truncated.
DosHandle create_unique_file(char* temp_path)
{
    uint16_t prefix = text_length(temp_path);
    if (prefix + 9 > TEMP_PATH_SIZE)
        return NO_HANDLE;
    char* name = temp_path + prefix;
    for (uint16_t attempt = 0; attempt < UNIQUE_NAME_ATTEMPTS; attempt++) {
        write_hex_name(name, next_name_seed());
        Registers r = {0x5B00, 0, 0, offset_of(temp_path), 0, 0};
        if (msdos::int21(r))
            return (DosHandle)r.ax;
        // A file or a directory of that name: try another name.
        if (r.ax != ERROR_FILE_EXISTS && r.ax != ERROR_ACCESS_DENIED)
            break;
    }
    name[0] = 0;
    return NO_HANDLE;
}

uint16_t read_handle(DosHandle handle, void* buffer, uint16_t count)
{
    Registers r = {0x3F00, (uint16_t)handle, count, offset_of(buffer), 0, 0};
    return msdos::int21(r) ? r.ax : 0;
}

uint16_t write_handle(DosHandle handle, const void* buffer, uint16_t count)
{
    Registers r = {0x4000, (uint16_t)handle, count, offset_of(buffer), 0, 0};
    return msdos::int21(r) ? r.ax : 0;
}

uint32_t seek_handle(DosHandle handle, uint32_t offset, uint8_t origin)
{
    Registers r = {(uint16_t)(0x4200 | origin),
                   (uint16_t)handle,
                   (uint16_t)(offset >> 16),
                   (uint16_t)offset,
                   0,
                   0};
    if (!msdos::int21(r))
        return 0xFFFFFFFFu;
    return (uint32_t)r.dx << 16 | r.ax;
}

void close_handle(DosHandle handle)
{
    if (handle >= 0)
        call(0x3E00, (uint16_t)handle);
}

bool delete_file(const char* path)
{
    Registers r = {0x4300, 0, 0, offset_of(path), 0, 0};
    if (msdos::int21(r) && (r.cx & ATTR_READ_ONLY))
        call(0x4301, 0, (uint16_t)(r.cx & ~ATTR_READ_ONLY), offset_of(path));
    return call(0x4100, 0, 0, offset_of(path));
}

bool rename_file(const char* old_path, const char* new_path)
{
    Registers r = {0x5600, 0, 0, offset_of(old_path), 0, offset_of(new_path)};
    return msdos::int21(r);
}

bool make_directory(const char* path) { return call(0x3900, 0, 0, offset_of(path)); }

bool remove_directory(const char* path) { return call(0x3A00, 0, 0, offset_of(path)); }

bool find_first(const char* pattern, FindArea* area, uint8_t attributes)
{
    Registers r = {0x4E00, 0, attributes, offset_of(pattern), 0, 0};
    return search_in(area, r);
}

bool find_next(FindArea* area)
{
    Registers r = {0x4F00, 0, 0, 0, 0, 0};
    return search_in(area, r);
}

bool set_file_time(DosHandle handle, uint16_t time, uint16_t date)
{
    return call(0x5701, (uint16_t)handle, time, date);
}

// Keeps at most capacity - 1 characters and drops the rest of the line, so
// the CR always fits. On the keyboard, backspace takes back a character.
void read_line(uint8_t* buffer)
{
    uint8_t capacity = buffer[0];
    uint8_t kept = 0;
    bool console = input_is_console();
    for (int16_t c = next_line_char(console); c >= 0; c = next_line_char(console)) {
        if (console && c == '\b') {
            if (kept > 0)
                kept--;
        } else if (capacity > 0 && kept < capacity - 1) {
            buffer[2 + kept++] = (uint8_t)c;
        }
    }
    buffer[1] = kept;
    if (capacity > 0)
        buffer[2 + kept] = '\r';
}

void display_char(char c) { call(0x0200, 0, 0, (uint8_t)c); }

void exit_process(uint8_t code)
{
    call((uint16_t)(0x4C00 | code));
    for (;;) {
    }
}

const char* program_path() { return services.program_path; }

namespace {

// SHARE's installation check (INT 2Fh, AX 1000h): AL comes back FFh once it
// is loaded. Without it MS-DOS takes no notice of sharing modes, so a file
// opened for this process alone would hold nothing.
bool share_loaded()
{
    uint16_t ax = 0x1000;
    asm volatile("int $0x2F" : "+a"(ax) : : "bx", "cx", "dx", "si", "di", "memory");
    return (uint8_t)ax == 0xFF;
}

// Opens the hold's file read/write, denying every other open; its DOS
// error in *error when it fails.
DosHandle open_denying_all(uint16_t* error)
{
    Registers r = {0x3D12, 0, 0, offset_of(HOLD_FILE_NAME), 0, 0};
    if (msdos::int21(r))
        return (DosHandle)r.ax;
    *error = r.ax;
    return NO_HANDLE;
}

}  // namespace

// Where SHARE is loaded: HOLD_FILE_NAME opened deny-all, made first (by
// "create new", never truncating) when it is missing. Another run that
// holds it makes the open fail with a sharing violation, which MS-DOS
// gives as access denied to a handle call.
DirectoryHold hold_directory()
{
    if (!share_loaded())
        return HOLD_UNAVAILABLE;
    uint16_t error = 0;
    DosHandle handle = open_denying_all(&error);
    if (handle == NO_HANDLE && error == ERROR_FILE_NOT_FOUND) {
        Registers r = {0x5B00, 0, 0, offset_of(HOLD_FILE_NAME), 0, 0};
        if (msdos::int21(r))
            close_handle((DosHandle)r.ax);
        handle = open_denying_all(&error);
    }
    if (handle != NO_HANDLE) {
        services.hold = handle;
        return HOLD_TAKEN;
    }
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ? HOLD_BUSY
                                                                            : HOLD_UNAVAILABLE;
}

// The file goes with the hold; a run that opened it in the moment between
// the close and the delete keeps it, and deletes it at its own release.
void release_directory()
{
    if (services.hold <= 0)
        return;
    close_handle(services.hold);
    services.hold = 0;
    call(0x4100, 0, 0, offset_of(HOLD_FILE_NAME));
}
