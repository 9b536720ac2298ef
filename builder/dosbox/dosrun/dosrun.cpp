// DOSRUN.EXE: runs a batch of programs inside DOSBox, which can neither
// redirect standard error nor report an exit status. BATCH.TXT in the
// current directory holds one run per line:
//
//   DIR PROGRAM IN OUT ERR STATUS [P=PATH] [E=SIZE] [K=KEYS] [S=SCREEN] [T=TAIL]
//
// For each line it changes to DIR, points handles 0, 1 and 2 at the files
// IN, OUT and ERR, runs PROGRAM and writes its exit status, in decimal, to
// STATUS ("E" and the MS-DOS error code when it could not be started).
// A DIR that names a drive makes that drive current first, and the
// helper's own again after the run.
// ERR the same name as OUT puts both handles on one open file, so that
// what the program writes to each stays in the order it was written.
// P= and E= give the child an environment block of this helper's making:
// E= strings taking SIZE bytes with their zero bytes, and P= as the program
// path behind them. K= leaves handle 0 on the keyboard and puts KEYS, in
// hexadecimal, into the BIOS keyboard buffer first: each byte one key, a 00
// byte with the next byte as scan code an extended key. S= clears the
// screen before the run and writes the text it shows after it to that file,
// 25 lines of 80 characters. T= gives the program the command tail TAIL,
// in hexadecimal, instead of an empty one.
#include "platform/dos.h"
#include "platform/msdos/msdos.h"

using msdos::offset_of;
using msdos::Registers;

#pragma pack(push, 1)
struct ExecBlock {
    uint16_t environment;  // 0: a copy of ours
    uint16_t tail_offset, tail_segment;
    uint16_t fcb1_offset, fcb1_segment;
    uint16_t fcb2_offset, fcb2_segment;
    uint32_t child_stack;  // set by a load without running
    uint32_t child_entry;
};
#pragma pack(pop)

extern "C" uint16_t dos_exec(const char* program, ExecBlock* block);
extern "C" uint16_t dos_exec_with_environment(const char* program, ExecBlock* block,
                                              uint16_t environment);

namespace {

const uint16_t BATCH_SIZE = 16384;
const uint8_t FIELD_COUNT = 11;
const uint8_t TAIL_LIMIT = 126;  // characters of a command tail before its CR

struct Helper {
    char batch[BATCH_SIZE];        // BATCH.TXT, NUL-terminated
    char* field[FIELD_COUNT];      // the current line's fields, NUL-terminated in batch
    uint8_t field_count;           // fields of the current line
    uint8_t tail[TAIL_LIMIT + 2];  // the command tail: count, characters, CR
    uint8_t fcb[37];               // an empty FCB for both FCB pointers
    ExecBlock block;
    char status_text[8];
};

Helper helper;

uint16_t data_segment()
{
    uint16_t segment;
    asm("movw %%ds, %0" : "=r"(segment));
    return segment;
}

uint16_t length_of(const char* text)
{
    uint16_t n = 0;
    while (text[n] != 0)
        n++;
    return n;
}

bool same_text(const char* a, const char* b)
{
    while (*a != 0 && *a == *b) {
        a++;
        b++;
    }
    return *a == *b;
}

bool starts_with(const char* text, const char* prefix)
{
    for (uint16_t i = 0; prefix[i] != 0; i++)
        if (text[i] != prefix[i])
            return false;
    return true;
}

uint16_t number_of(const char* text)
{
    uint16_t n = 0;
    for (; *text >= '0' && *text <= '9'; text++)
        n = (uint16_t)(n * 10 + (*text - '0'));
    return n;
}

void write_number(char* out, uint16_t value)
{
    char digits[6];
    uint8_t n = 0;
    do {
        digits[n++] = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0)
        *out++ = digits[--n];
    *out = 0;
}

bool change_directory(const char* path)
{
    Registers r = {0x3B00, 0, 0, offset_of(path), 0, 0};
    return msdos::int21(r);
}

// Makes drive (0 for A:) the current drive (0Eh).
void select_drive(uint8_t drive)
{
    Registers r = {0x0E00, 0, 0, drive, 0, 0};
    msdos::int21(r);
}

uint8_t current_drive()
{
    Registers r = {0x1900, 0, 0, 0, 0, 0};
    msdos::int21(r);
    return (uint8_t)r.ax;
}

// Changes to path, and to its drive first when it begins with one: a run's
// tree may lie on another drive than the helper's files.
bool enter_directory(const char* path)
{
    if (path[0] != 0 && path[1] == ':')
        select_drive((uint8_t)((path[0] | 0x20) - 'a'));
    return change_directory(path);
}

DosHandle duplicate(DosHandle handle)
{
    Registers r = {0x4500, (uint16_t)handle, 0, 0, 0, 0};
    return msdos::int21(r) ? (DosHandle)r.ax : NO_HANDLE;
}

void force_duplicate(DosHandle from, DosHandle onto)
{
    Registers r = {0x4600, (uint16_t)from, (uint16_t)onto, 0, 0, 0};
    msdos::int21(r);
}

uint16_t child_status()
{
    Registers r = {0x4D00, 0, 0, 0, 0, 0};
    msdos::int21(r);
    return (uint8_t)r.ax;
}

// A block of environment strings filling size bytes with their zero bytes,
// the closing zero byte, a count of 1 and the program path; 0 on failure.
uint16_t make_environment(uint16_t size, const char* path)
{
    uint16_t path_size = (uint16_t)(length_of(path) + 1);
    uint32_t total = (uint32_t)size + 3 + path_size;
    Registers r = {0x4800, (uint16_t)((total + 15) / 16), 0, 0, 0, 0};
    if (!msdos::int21(r))
        return 0;
    uint16_t segment = r.ax;
    // Strings "V=aaa..." of at most 200 bytes, the last one taking the rest.
    uint16_t at = 0;
    while (at + 4 <= size) {
        uint16_t left = (uint16_t)(size - at);
        uint16_t length = left > 200 && left - 200 >= 4 ? 200 : left;
        msdos::poke_byte(segment, at, 'V');
        msdos::poke_byte(segment, (uint16_t)(at + 1), '=');
        for (uint16_t i = 2; i + 1 < length; i++)
            msdos::poke_byte(segment, (uint16_t)(at + i), 'a');
        msdos::poke_byte(segment, (uint16_t)(at + length - 1), 0);
        at = (uint16_t)(at + length);
    }
    msdos::poke_byte(segment, at, 0);
    msdos::poke_word(segment, (uint16_t)(at + 1), 1);
    for (uint16_t i = 0; i < path_size; i++)
        msdos::poke_byte(segment, (uint16_t)(at + 3 + i), (uint8_t)path[i]);
    return segment;
}

// Fills paragraphs of memory from segment on with a byte of 0xF6, 32 KiB
// at a time.
void fill_block(uint16_t segment, uint16_t paragraphs)
{
    while (paragraphs > 0) {
        uint16_t chunk = paragraphs < 0x800 ? paragraphs : 0x800;
        uint16_t words = (uint16_t)(chunk * 8);
        asm volatile("pushl %%es\n\t"
                     "movw %%dx, %%es\n\t"
                     "xorl %%edi, %%edi\n\t"
                     "cld\n\t"
                     "rep stosw\n\t"
                     "popl %%es"
                     : "+c"(words)
                     : "d"(segment), "a"(0xF6F6)
                     : "memory", "edi");
        segment = (uint16_t)(segment + chunk);
        paragraphs = (uint16_t)(paragraphs - chunk);
    }
}

void free_block(uint16_t segment);

// Leaves all free memory dirty, as a machine that ran other programs has
// it, so that a child relying on memory it did not clear fails here too.
void dirty_free_memory()
{
    Registers r = {0x4800, 0xFFFF, 0, 0, 0, 0};
    msdos::int21(r);  // fails, and tells the largest block in BX
    uint16_t paragraphs = r.bx;
    r = Registers{0x4800, paragraphs, 0, 0, 0, 0};
    if (paragraphs == 0 || !msdos::int21(r))
        return;
    fill_block(r.ax, paragraphs);
    free_block(r.ax);
}

void free_block(uint16_t segment)
{
    uint16_t ax = 0x4900;
    asm volatile("pushl %%es\n\tmovw %%cx, %%es\n\tint $0x21\n\tpopl %%es"
                 : "+a"(ax)
                 : "c"(segment)
                 : "memory");
}

// Runs the program with handles 0, 1 and 2 already pointed at the files.
// Returns the exit status, or 0x100 plus the error code.
uint16_t run_program(const char* program, const char* path, int32_t environment_size)
{
    ExecBlock& b = helper.block;
    uint16_t ds = data_segment();
    b = ExecBlock{};
    b.tail_offset = offset_of(helper.tail);
    b.tail_segment = ds;
    b.fcb1_offset = b.fcb2_offset = offset_of(helper.fcb);
    b.fcb1_segment = b.fcb2_segment = ds;
    dirty_free_memory();
    if (path == nullptr && environment_size < 0) {
        uint16_t error = dos_exec(program, &b);
        return error != 0 ? (uint16_t)(0x100 | error) : child_status();
    }
    uint16_t environment = make_environment(environment_size < 0 ? 4 : (uint16_t)environment_size,
                                            path != nullptr ? path : program);
    if (environment == 0)
        return 0x100 | 8;
    uint16_t error = dos_exec_with_environment(program, &b, environment);
    free_block(environment);
    return error != 0 ? (uint16_t)(0x100 | error) : child_status();
}

void write_status(const char* file, uint16_t status)
{
    char* text = helper.status_text;
    if (status >= 0x100) {
        text[0] = 'E';
        write_number(text + 1, (uint16_t)(status & 0xFF));
    } else {
        write_number(text, status);
    }
    DosHandle h = create_file(file);
    write_handle(h, text, length_of(text));
    close_handle(h);
}

uint8_t hex_digit(char c) { return (uint8_t)(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10); }

// Stores keystrokes in the BIOS keyboard buffer (INT 16h, function 05h).
void type_keys(const char* hex)
{
    for (; hex[0] != 0 && hex[1] != 0; hex += 2) {
        uint8_t key = (uint8_t)(hex_digit(hex[0]) << 4 | hex_digit(hex[1]));
        uint8_t scan = 0;
        if (key == 0 && hex[2] != 0 && hex[3] != 0) {
            hex += 2;
            scan = (uint8_t)(hex_digit(hex[0]) << 4 | hex_digit(hex[1]));
        }
        uint16_t ax = 0x0500;
        uint16_t cx = (uint16_t)(scan << 8 | key);
        asm volatile("int $0x16" : "+a"(ax) : "c"(cx) : "memory", "cc");
    }
}

// Puts the characters given in hexadecimal into the command tail.
void set_tail(const char* hex)
{
    uint8_t n = 0;
    for (; hex[0] != 0 && hex[1] != 0 && n < TAIL_LIMIT; hex += 2)
        helper.tail[1 + n++] = (uint8_t)(hex_digit(hex[0]) << 4 | hex_digit(hex[1]));
    helper.tail[0] = n;
    helper.tail[1 + n] = '\r';
}

void clear_screen()
{
    uint16_t ax = 0x0003;  // text mode 3, which clears the screen
    asm volatile("int $0x10" : "+a"(ax) : : "memory", "cc", "bx", "cx", "dx");
}

void write_screen(const char* file)
{
    DosHandle h = create_file(file);
    for (uint16_t row = 0; row < 25; row++) {
        char line[82];
        for (uint16_t column = 0; column < 80; column++)
            line[column] = (char)msdos::peek_byte(0xB800, (uint16_t)((row * 80 + column) * 2));
        line[80] = '\r';
        line[81] = '\n';
        write_handle(h, line, sizeof line);
    }
    close_handle(h);
}

void run_line()
{
    if (helper.field_count < 6)
        return;
    char** f = helper.field;
    const char* path = nullptr;
    int32_t environment_size = -1;
    const char* keys = nullptr;
    const char* screen = nullptr;
    set_tail("");
    for (uint8_t i = 6; i < helper.field_count; i++) {
        if (starts_with(f[i], "S="))
            screen = f[i] + 2;
        else if (starts_with(f[i], "K="))
            keys = f[i] + 2;
        else if (starts_with(f[i], "P="))
            path = f[i] + 2;
        else if (starts_with(f[i], "E="))
            environment_size = number_of(f[i] + 2);
        else if (starts_with(f[i], "T="))
            set_tail(f[i] + 2);
    }
    DosHandle in = open_file(f[2], OPEN_READ);
    DosHandle out = create_file(f[3]);
    DosHandle err = same_text(f[4], f[3]) ? duplicate(out) : create_file(f[4]);
    uint16_t status = 0x100 | 0xFF;
    uint8_t home = current_drive();
    if (in != NO_HANDLE && out != NO_HANDLE && err != NO_HANDLE && enter_directory(f[0])) {
        DosHandle saved[3] = {duplicate(0), duplicate(1), duplicate(2)};
        if (screen != nullptr)
            clear_screen();
        if (keys != nullptr)
            type_keys(keys);
        else
            force_duplicate(in, 0);
        force_duplicate(out, 1);
        force_duplicate(err, 2);
        status = run_program(f[1], path, environment_size);
        for (DosHandle h = 0; h < 3; h++) {
            force_duplicate(saved[h], h);
            close_handle(saved[h]);
        }
        change_directory("\\");
        select_drive(home);
        if (screen != nullptr)
            write_screen(screen);
    }
    select_drive(home);
    close_handle(in);
    close_handle(out);
    close_handle(err);
    write_status(f[5], status);
}

// Splits the line at p into fields in place; returns the next line.
char* split_line(char* p)
{
    helper.field_count = 0;
    while (*p != 0 && *p != '\n') {
        while (*p == ' ' || *p == '\r')
            *p++ = 0;
        if (*p == 0 || *p == '\n')
            break;
        if (helper.field_count < FIELD_COUNT)
            helper.field[helper.field_count++] = p;
        while (*p != 0 && *p != ' ' && *p != '\r' && *p != '\n')
            p++;
    }
    if (*p == '\n')
        *p++ = 0;
    return p;
}

}  // namespace

extern "C" void dos_main()
{
    DosHandle h = open_file("BATCH.TXT", OPEN_READ);
    uint16_t size = read_handle(h, helper.batch, BATCH_SIZE - 1);
    close_handle(h);
    helper.batch[size] = 0;
    for (char* line = helper.batch; *line != 0;) {
        line = split_line(line);
        run_line();
    }
    exit_process(0);
}
