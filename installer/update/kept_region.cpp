// The kept region moves in pieces of 512 bytes through seeks of the three
// files involved; the rebuild's own buffers are not touched, so the
// installed file and the output can be read and written around it.
#include "update/kept_region.h"

#include "base/text.h"

KeptCopy kept_copy;

bool has_kept_region(const EntryRecord& entry) { return (int32_t)entry.kept_length > 0; }

static bool seek_to(DosHandle handle, uint32_t offset)
{
    return seek_handle(handle, offset, SEEK_FROM_START) == offset;
}

// Bytes of the installed file that exist from offset on, up to count.
static uint16_t source_bytes_at(const SourceReader& installed, uint32_t offset, uint16_t count)
{
    uint32_t size = installed.size;
    if (offset >= size)
        return 0;
    return size - offset < count ? (uint16_t)(size - offset) : count;
}

static bool copy_kept_region(const EntryRecord& e, const SourceReader& installed, DosHandle copy)
{
    uint8_t* piece = kept_copy.piece;
    if (!seek_to(installed.handle, e.kept_old_offset))
        return false;
    uint32_t offset = e.kept_old_offset;
    int32_t remaining = (int32_t)e.kept_length;
    while (remaining > 0) {
        uint16_t n = remaining >= PIECE_SIZE ? PIECE_SIZE : (uint16_t)remaining;
        remaining -= n;
        uint16_t got = read_handle(installed.handle, piece, n);
        // A read that stops short of the file's end has failed; where the
        // kept region reaches past the end, zeros stand in for it.
        if (got < source_bytes_at(installed, offset, n))
            return false;
        fill_zero(piece + got, (uint32_t)(n - got));
        if (write_handle(copy, piece, n) != n)
            return false;
        offset += n;
    }
    return seek_to(installed.handle, 0) && seek_to(copy, 0);
}

DosHandle save_kept_region(const EntryStep& step, const SourceReader& installed)
{
    DosHandle copy = create_temporary_file(step.names.kept);
    if (copy == NO_HANDLE)
        return NO_HANDLE;
    if (!copy_kept_region(step.entry, installed, copy)) {
        discard_kept_copy(step, copy);
        return NO_HANDLE;
    }
    return copy;
}

// A kept region that starts beyond the bytes put leaves a gap, which is
// filled with zeros rather than with whatever the disk held there.
static bool fill_gap_to(const TargetWriter& output, uint32_t offset)
{
    uint8_t* piece = kept_copy.piece;
    uint32_t end = output.bytes_put;
    if (offset <= end)
        return true;
    if (!seek_to(output.handle, end))
        return false;
    fill_zero(piece, PIECE_SIZE);
    while (end < offset) {
        uint16_t n = offset - end < PIECE_SIZE ? (uint16_t)(offset - end) : PIECE_SIZE;
        if (write_handle(output.handle, piece, n) != n)
            return false;
        end += n;
    }
    return true;
}

bool restore_kept_region(const EntryRecord& entry, DosHandle copy, const TargetWriter& output)
{
    uint8_t* piece = kept_copy.piece;
    if (!fill_gap_to(output, entry.kept_new_offset))
        return false;
    if (!seek_to(output.handle, entry.kept_new_offset) || !seek_to(copy, 0))
        return false;
    uint32_t carried = 0;
    while (carried < entry.kept_length) {
        uint32_t left = entry.kept_length - carried;
        uint16_t n = left < PIECE_SIZE ? (uint16_t)left : PIECE_SIZE;
        uint16_t got = read_handle(copy, piece, n);
        if (got == 0)
            break;
        if (write_handle(output.handle, piece, got) != got)
            return false;
        carried += got;
    }
    // The checksum leaves the kept region out, so only this count shows
    // that all of it arrived.
    return carried == entry.kept_length;
}

void discard_kept_copy(const EntryStep& step, DosHandle copy)
{
    close_handle(copy);
    delete_file(step.names.kept);
}
