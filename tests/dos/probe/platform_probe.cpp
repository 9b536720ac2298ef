// A fixed series of DOS service calls whose results are printed, one line
// each, on standard output. Built for MS-DOS and for the host, it shows that
// both layers give the calls the same meaning: the two outputs and the
// trees they leave must be equal. It runs in a directory holding A.TXT,
// B.TXT and SUB\ with C.TXT and D.TXT, and with "abc\r\ndefgh\nlast" on
// standard input: four lines, since CR and LF each end one, the second empty.
#include "base/text.h"
#include "platform/dos.h"

#include "probe.h"

namespace {

void put(const char* text) { write_handle(STDOUT_HANDLE, text, text_length(text)); }

void put_number(uint32_t value)
{
    char text[11];
    text[write_decimal(text, value)] = 0;
    put(text);
}

void put_line(const char* label, uint32_t value)
{
    put(label);
    put(" ");
    put_number(value);
    put("\r\n");
}

void put_name_line(const char* label, const char* name)
{
    put(label);
    put(" ");
    put(name);
    put("\r\n");
}

bool is_dot_entry(const char* name) { return name[0] == '.'; }

// The listing of the current directory with every directory's files listed
// by a second search while the first one is still open.
void nested_searches()
{
    FindArea outer;
    for (bool found = find_first("*.*", &outer, ATTR_DIRECTORY); found; found = find_next(&outer)) {
        if (is_dot_entry(outer.name))
            continue;
        bool directory = (outer.attribute & ATTR_DIRECTORY) != 0;
        put_name_line(directory ? "dir" : "file", outer.name);
        if (!directory)
            continue;
        char pattern[20] = {};
        uint8_t n = 0;
        for (; outer.name[n] != 0 && n < 12; n++)
            pattern[n] = outer.name[n];
        const char tail[] = "\\*.*";
        for (uint8_t i = 0; tail[i] != 0; i++)
            pattern[n + i] = tail[i];
        FindArea inner;
        for (bool more = find_first(pattern, &inner, 0); more; more = find_next(&inner))
            put_name_line("  inner", inner.name);
    }
    FindArea single;
    put_line("find_first B.TXT", find_first("B.TXT", &single, 0));
    put_line("  size", single.size);
    put_line("find_first missing", find_first("NONE.TXT", &single, 0));
}

void files_and_seeks()
{
    DosHandle h = create_file("NEW.DAT");
    put_line("create NEW.DAT", h != NO_HANDLE);
    put_line("write", write_handle(h, "0123456789", 10));
    put_line("seek end", seek_handle(h, 0, SEEK_FROM_END));
    put_line("seek start 4", seek_handle(h, 4, SEEK_FROM_START));
    char three[4] = {};
    put_line("read", read_handle(h, three, 3));
    put_name_line("  bytes", three);
    seek_handle(h, 10, SEEK_FROM_START);
    put_line("read past end", read_handle(h, three, 3));
    close_handle(h);
    put_line("open missing", open_file("NONE.DAT", OPEN_READ) == NO_HANDLE);
    DosHandle again = create_file("NEW.DAT");
    put_line("create empties", seek_handle(again, 0, SEEK_FROM_END));
    write_handle(again, "kept", 4);
    close_handle(again);
}

void names_and_directories()
{
    put_line("rename onto existing", rename_file("A.TXT", "B.TXT"));
    put_line("rename into SUB", rename_file("A.TXT", "SUB\\A.TXT"));
    put_line("make existing dir", make_directory("SUB"));
    put_line("make NEWDIR", make_directory("NEWDIR"));
    put_line("remove non-empty dir", remove_directory("SUB"));
    put_line("delete a directory", delete_file("NEWDIR"));
    put_line("remove NEWDIR", remove_directory("NEWDIR"));
    put_line("delete SUB\\C.TXT", delete_file("SUB\\C.TXT"));
    put_line("delete missing", delete_file("NONE.TXT"));
}

bool is_hex_name(const char* name)
{
    for (uint8_t i = 0; i < 8; i++)
        if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'A' && name[i] <= 'F')))
            return false;
    return name[8] == 0;
}

// Unique files: new names of eight hexadecimal digits, each a fresh empty
// file; written and deleted again so that the tree left is known.
void unique_files()
{
    char paths[4][TEMP_PATH_SIZE];
    bool all_fresh = true;
    for (uint8_t i = 0; i < 4; i++) {
        char* path = paths[i];
        path[0] = '.';
        path[1] = '\\';
        path[2] = 0;
        DosHandle h = create_unique_file(path);
        all_fresh = all_fresh && h != NO_HANDLE && is_hex_name(path + 2) &&
                    seek_handle(h, 0, SEEK_FROM_END) == 0;
        write_handle(h, "t", 1);
        close_handle(h);
        for (uint8_t j = 0; j < i; j++) {
            bool same = true;
            for (uint8_t k = 2; k < 11; k++)
                same = same && paths[j][k] == path[k];
            all_fresh = all_fresh && !same;
        }
    }
    put_line("unique files fresh and distinct", all_fresh);
    for (uint8_t i = 0; i < 4; i++)
        delete_file(paths[i]);
}

void typed_lines()
{
    const uint8_t capacities[] = {80, 80, 3, 80};
    for (uint8_t capacity : capacities) {
        uint8_t line[82] = {};
        line[0] = capacity;
        read_line(line);
        char text[82] = {};
        for (uint8_t i = 0; i < line[1]; i++)
            text[i] = (char)line[2 + i];
        put_line("line count", line[1]);
        put_name_line("  text", text);
        put_line("  ends with CR", line[2 + line[1]] == '\r');
    }
}

void wide_division()
{
    volatile uint64_t a = 0x123456789ABCDEF0ull, b = 0x1234567ull;
    volatile int64_t c = -1000000000007ll, d = 1000003;
    put_line("u64 quotient high", (uint32_t)((a / b) >> 32));
    put_line("u64 quotient low", (uint32_t)(a / b));
    put_line("u64 remainder", (uint32_t)(a % b));
    put_line("s64 quotient", (uint32_t)(c / d));
    put_line("s64 remainder", (uint32_t)(c % d));
}

}  // namespace

uint8_t run_probe()
{
    nested_searches();
    files_and_seeks();
    names_and_directories();
    unique_files();
    typed_lines();
    wide_division();
    return 42;
}
