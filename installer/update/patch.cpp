// An update entry rebuilds the installed file from two inputs read strictly
// front to back, the installed file and the delta stream, into a temporary
// file in the current directory. The installed file is only ever read; it
// is renamed or deleted only after the rebuilt file has been stored in full
// and has passed its checksum.
#include "update/patch.h"

#include "package/block_stream.h"
#include "package/checksum.h"
#include "package/delta_ops.h"
#include "package/layout.h"
#include "outcome/console.h"
#include "outcome/failure_list.h"
#include "outcome/tally.h"
#include "run/installer_run.h"
#include "base/dos_names.h"
#include "base/text.h"
#include "update/locate.h"

TargetWriter target_writer;
TemporaryFiles temporary_files;

// ---- The output writer ------------------------------------------------------

static void write_out(const uint8_t* bytes, uint16_t count)
{
    TargetWriter& w = target_writer;
    if (write_handle(w.handle, bytes, count) != count)
        w.write_failed = true;
}

void start_output(DosHandle handle)
{
    TargetWriter& w = target_writer;
    w.handle = handle;
    w.fill = 0;
    w.bytes_put = 0;
    w.spinner.step = 0;
    w.write_failed = false;
}

void write_full_buffer()
{
    TargetWriter& w = target_writer;
    write_out(w.buffer, w.fill);
    w.fill = 0;
    spin(w.spinner);
}

void flush_output()
{
    TargetWriter& w = target_writer;
    // A write of no bytes would cut the file at its position on MS-DOS.
    if (w.fill != 0)
        write_out(w.buffer, w.fill);
}


// ---- Temporary files and the kept region ------------------------------------

DosHandle create_temporary_file()
{
    char* path = temporary_files.temp_path;
    path[0] = '.';
    path[1] = '\\';
    path[2] = 0;
    return create_unique_file(path);
}

static bool has_kept_region()
{
    return (int32_t)installer.entry.kept_length > 0;
}

static bool seek_to(DosHandle handle, uint32_t offset)
{
    return seek_handle(handle, offset, SEEK_FROM_START) == offset;
}

// Bytes of the installed file that exist from offset on, up to count.
static uint16_t source_bytes_at(uint32_t offset, uint16_t count)
{
    uint32_t size = source_reader.size;
    if (offset >= size)
        return 0;
    return size - offset < count ? (uint16_t)(size - offset) : count;
}

bool save_kept_region(DosHandle kept_copy)
{
    const EntryRecord& e = installer.entry;
    DosHandle installed = source_reader.handle;
    uint8_t* piece = temporary_files.piece;
    if (!seek_to(installed, e.kept_old_offset))
        return false;
    uint32_t offset = e.kept_old_offset;
    int32_t remaining = (int32_t)e.kept_length;
    while (remaining > 0) {
        uint16_t n = remaining >= PIECE_SIZE ? PIECE_SIZE : (uint16_t)remaining;
        remaining -= n;
        uint16_t got = read_handle(installed, piece, n);
        // A read that stops short of the file's end has failed; where the
        // kept region reaches past the end, zeros stand in for it.
        if (got < source_bytes_at(offset, n))
            return false;
        fill_zero(piece + got, (uint32_t)(n - got));
        if (write_handle(kept_copy, piece, n) != n)
            return false;
        offset += n;
    }
    return seek_to(installed, 0) && seek_to(kept_copy, 0);
}

// A kept region that starts beyond the bytes put leaves a gap, which is
// filled with zeros rather than with whatever the disk held there.
static bool fill_gap_to(uint32_t offset)
{
    TargetWriter& w = target_writer;
    uint8_t* piece = temporary_files.piece;
    uint32_t end = w.bytes_put;
    if (offset <= end)
        return true;
    if (!seek_to(w.handle, end))
        return false;
    fill_zero(piece, PIECE_SIZE);
    while (end < offset) {
        uint16_t n = offset - end < PIECE_SIZE ? (uint16_t)(offset - end) : PIECE_SIZE;
        if (write_handle(w.handle, piece, n) != n)
            return false;
        end += n;
    }
    return true;
}

bool restore_kept_region(DosHandle kept_copy)
{
    const EntryRecord& e = installer.entry;
    DosHandle output = target_writer.handle;
    uint8_t* piece = temporary_files.piece;
    if (!fill_gap_to(e.kept_new_offset))
        return false;
    if (!seek_to(output, e.kept_new_offset) || !seek_to(kept_copy, 0))
        return false;
    uint32_t carried = 0;
    while (carried < e.kept_length) {
        uint32_t left = e.kept_length - carried;
        uint16_t n = left < PIECE_SIZE ? (uint16_t)left : PIECE_SIZE;
        uint16_t got = read_handle(kept_copy, piece, n);
        if (got == 0)
            break;
        if (write_handle(output, piece, got) != got)
            return false;
        carried += got;
    }
    // The checksum leaves the kept region out, so only this count shows
    // that all of it arrived.
    return carried == e.kept_length;
}

static void discard_kept_copy(DosHandle kept_copy)
{
    close_handle(kept_copy);
    delete_file(temporary_files.kept_copy_path);
}

// ---- The delta stream --------------------------------------------------------

// The stream ends at data_end at the latest: beyond it the stream reads as
// zeros, which make the end marker, so a stream without its marker never
// reads the next entry's bytes.
static uint8_t next_delta_byte()
{
    if (block_stream.position >= installer.entry.data_end)
        return 0;
    return next_byte();
}

static uint16_t read_extended_count()
{
    uint16_t low = next_delta_byte();
    uint16_t high = next_delta_byte();
    return (uint16_t)(low | (high << 8));
}

// Puts x into the rebuilt file; the checksum leaves out the bytes that the
// kept region will overwrite.
static inline void put_checked(uint8_t x, uint16_t* sum)
{
    const EntryRecord& e = installer.entry;
    if (!in_kept_region(target_writer.bytes_put, e.kept_new_offset, e.kept_length))
        *sum = checksum_step(*sum, x);
    put_byte(x);
}

static void skip_source(uint16_t count)
{
    for (uint16_t k = 0; k < count; k++)
        next_source_byte();
}

static uint16_t smallest(uint32_t a, uint32_t b, uint32_t c)
{
    uint32_t m = a < b ? a : b;
    return (uint16_t)(m < c ? m : c);
}

// Moves n bytes that both buffers hold room for straight from one to the
// other, with the checksum on the way. Only without a kept region, where
// every byte counts.
static void put_run(const uint8_t* from, uint16_t n, uint16_t* sum)
{
    TargetWriter& w = target_writer;
    uint8_t* to = w.buffer + w.fill;
    uint16_t s = *sum;
    for (uint16_t k = 0; k < n; k++) {
        to[k] = from[k];
        s = checksum_step(s, from[k]);
    }
    *sum = s;
    w.fill += n;
    w.bytes_put += n;
}

// Bytes of a run that can move in one piece, or 0 where a byte must go on
// its own: a buffer to refill or write out first, or a kept region to leave
// out of the checksum.
static uint16_t run_length(uint16_t count, uint32_t input_left)
{
    if (installer.entry.kept_length != 0)
        return 0;
    return smallest(count, input_left, OUTPUT_BUFFER_SIZE - target_writer.fill);
}

static void copy_source(uint16_t count, uint16_t* sum)
{
    SourceReader& r = source_reader;
    while (count > 0) {
        uint16_t n = run_length(count, (uint32_t)(r.limit - r.index));
        if (n == 0) {
            put_checked(next_source_byte(), sum);
            count--;
            continue;
        }
        put_run(r.buffer + r.index, n, sum);
        r.index += n;
        r.position += n;
        count -= n;
    }
}

void put_content_bytes(uint32_t count, uint16_t* sum)
{
    BlockStream& b = block_stream;
    while (count > 0) {
        uint16_t n = smallest(count, (uint32_t)(b.decode_limit - b.decode_index),
                              (uint32_t)(OUTPUT_BUFFER_SIZE - target_writer.fill));
        if (n == 0) {
            uint8_t x = next_byte();
            *sum = checksum_step(*sum, x);
            put_byte(x);
            count--;
            continue;
        }
        put_run(b.decode_buffer + b.decode_index, n, sum);
        b.decode_index += n;
        b.position += n;
        count -= n;
    }
}

static void insert_literal(uint16_t count, uint16_t* sum)
{
    if (installer.entry.kept_length == 0) {
        const BlockStream& b = block_stream;
        uint32_t data_end = installer.entry.data_end;
        uint32_t in_data = b.position < data_end ? data_end - b.position : 0;
        uint16_t n = count < in_data ? count : (uint16_t)in_data;
        put_content_bytes(n, sum);
        count -= n;
    }
    for (; count > 0; count--)
        put_checked(next_delta_byte(), sum);
}

// A stream made against the old version copies only bytes that the
// installed file holds.
static bool source_holds(uint16_t count)
{
    const SourceReader& r = source_reader;
    return count <= r.size - r.position;
}

// Runs the operations up to the end marker and sets sum to the
// verification checksum of the bytes put. False when the stream copies
// beyond the installed file's end: it was not made for this file, and
// each of its 3-byte copies could otherwise put 65,535 zeros on the disk.
static bool apply_delta_stream(uint16_t* sum)
{
    *sum = 0;
    for (;;) {
        uint8_t op = next_delta_byte();
        uint16_t count = op & OP_COUNT_MASK;
        if (count == 0) {
            count = read_extended_count();
            if (count == 0)
                return true;
        }
        switch (op & OP_MASK) {
        case OP_SKIP:
            skip_source(count);
            break;
        case OP_COPY:
            if (!source_holds(count))
                return false;
            copy_source(count, sum);
            break;
        case OP_INSERT:
            insert_literal(count, sum);
            break;
        default:    // OP_REPLACE: the literal bytes first, then the dropped ones
            insert_literal(count, sum);
            skip_source(count);
            break;
        }
    }
}

// ---- One update entry ---------------------------------------------------------

// Builds the new version in a temporary file from the open installed file.
// True when it was stored in full and passed its checksum; otherwise the
// temporary files are gone.
static bool build_from_source()
{
    const EntryRecord& e = installer.entry;
    TemporaryFiles& t = temporary_files;
    DosHandle kept_copy = NO_HANDLE;
    if (has_kept_region()) {
        kept_copy = create_temporary_file();
        if (kept_copy == NO_HANDLE)
            return false;
        copy_bytes(t.kept_copy_path, t.temp_path, TEMP_PATH_SIZE);
        if (!save_kept_region(kept_copy)) {
            discard_kept_copy(kept_copy);
            return false;
        }
    }
    DosHandle output = create_temporary_file();
    if (output == NO_HANDLE) {
        if (kept_copy != NO_HANDLE)
            discard_kept_copy(kept_copy);
        return false;
    }
    start_output(output);
    restart_source();
    uint16_t sum = 0;
    bool applied = apply_delta_stream(&sum);
    flush_output();
    bool carried = true;
    if (kept_copy != NO_HANDLE) {
        carried = restore_kept_region(kept_copy);
        discard_kept_copy(kept_copy);
    }
    stamp_file_time(output);
    close_handle(output);
    bool verified = applied && carried && !target_writer.write_failed &&
                    !source_reader.read_short && sum == e.new_checksum;
    if (!verified)
        delete_file(t.temp_path);
    return verified;
}

static bool rebuild_installed_file()
{
    SourceReader& r = source_reader;
    r.handle = open_file(installer.entry.target_name, OPEN_READ);
    if (r.handle == NO_HANDLE)
        return false;
    bool built = build_from_source();
    close_handle(r.handle);
    r.handle = NO_HANDLE;
    return built;
}

// The backup name names a file of its own: not nothing, not a bare
// directory, and neither the installed file nor the new name, which the
// backup steps would otherwise delete.
static bool has_separate_backup()
{
    const EntryRecord& e = installer.entry;
    uint16_t length = text_length(e.backup_name);
    if (length == 0 || e.backup_name[length - 1] == '\\')
        return false;
    return !same_dos_name(e.backup_name, e.target_name) && !same_dos_name(e.backup_name, e.new_name);
}

// Deletes each destination name before renaming onto it. True once the
// rebuilt file stands under new_name. When the installed file cannot be
// moved to its backup name and the rebuilt file would replace it, nothing
// is changed and the rebuilt file goes, so the installed file is not lost.
// When the last rename fails the rebuilt file stays under its temporary
// name and an installed file moved to the backup name goes back.
static bool put_rebuilt_file_in_place()
{
    const EntryRecord& e = installer.entry;
    const char* rebuilt = temporary_files.temp_path;
    bool backing_up = has_separate_backup();
    bool backed_up = false;
    if (backing_up) {
        delete_file(e.backup_name);
        backed_up = rename_file(e.target_name, e.backup_name);
        if (!backed_up && same_dos_name(e.new_name, e.target_name)) {
            delete_file(rebuilt);
            return false;
        }
    }
    delete_file(e.new_name);
    if (!rename_file(rebuilt, e.new_name)) {
        if (backed_up)
            rename_file(e.backup_name, e.target_name);
        return false;
    }
    if (backing_up && (installer.header.flags & PKG_DELETE_BACKUPS))
        delete_file(e.backup_name);
    return true;
}

// The verdict of an entry whose file is not the old version; the delta
// stream stays unread.
static void report_not_old(FileStatus status)
{
    const EntryRecord& e = installer.entry;
    bool counted = e.type == ENTRY_UPDATE;
    switch (status) {
    case STATUS_WRONG_VERSION:
        if (counted) {
            print_message(MSG_INVALID_FILE);
            record_update_failure(e.target_name, e.type);
        }
        break;
    case STATUS_UP_TO_DATE:
        print_message(MSG_UP_TO_DATE);
        if (counted) {
            tally.files_up_to_date++;
            touch_file(e.target_name);
        }
        break;
    default:
        print_message(MSG_NOT_FOUND);
        record_update_failure(e.target_name, e.type);
        break;
    }
}

bool apply_update_entry()
{
    const EntryRecord& e = installer.entry;
    print_message(MSG_VERIFYING);
    print_name(e.target_name);
    FileStatus status = locate_file("", e.target_name);
    if (status != STATUS_OLD_VERSION) {
        report_not_old(status);
        return false;
    }
    print_message(MSG_UPDATING);
    print_name(e.new_name);
    if (!rebuild_installed_file() || !put_rebuilt_file_in_place()) {
        print_message(MSG_CORRUPT);
        record_update_failure(e.new_name, e.type);
        return false;
    }
    print_message(MSG_SUCCESSFUL);
    if (e.type == ENTRY_UPDATE)
        tally.files_updated++;
    return true;
}
