// The installer's check of its own package against the integrity record in
// front of the message block.
#include "package/integrity_check.h"

#include "base/loops_386.h"
#include "base/text.h"

Crc32Table crc32_table;

// A copy that keeps this many of the tag's eight bytes is taken for a copy
// of ours that was damaged: bytes another program left in front of the
// package match that many by chance about once in 10^10.
const uint16_t DAMAGED_TAG_BYTES_MIN = 5;

// A copy whose own CRC holds is whole, even when its version is one this
// installer does not know: a later record, which reads as no record.
static bool looks_like_a_damaged_copy(const IntegrityRecord* copy)
{
    uint16_t kept = 0;
    for (uint16_t i = 0; i < INTEGRITY_TAG_SIZE; i++)
        if (copy->tag[i] == INTEGRITY_TAG[i])
            kept++;
    return kept >= DAMAGED_TAG_BYTES_MIN &&
           copy->record_crc != integrity_record_crc(&crc32_table, copy);
}

// What the area in front of the message block holds: a copy that holds
// (record set), copies of ours too damaged to hold, or no record at all.
enum AreaState : uint8_t { AREA_NO_RECORD, AREA_HOLDS, AREA_DAMAGED };

static AreaState read_area(const IntegrityRecord copies[INTEGRITY_COPIES],
                           const IntegrityRecord** record)
{
    *record = readable_integrity_record(&crc32_table, copies);
    if (*record != 0)
        return AREA_HOLDS;
    for (uint16_t i = 0; i < INTEGRITY_COPIES; i++)
        if (looks_like_a_damaged_copy(&copies[i]))
            return AREA_DAMAGED;
    return AREA_NO_RECORD;
}

// What a record may cover and the CRCs found for it: the package alone
// (version 1) or the file outside the record area (version 2). A copy that
// holds asks for one of them; with both copies damaged, both are found.
struct Coverage {
    bool package, whole;
    uint32_t package_length, file_length;
    uint32_t package_crc, file_crc;
};

// The verdict on what was found. With both copies damaged, the installer
// still holds when a copy's own length and CRC fields came through and
// match the package or the file; otherwise nothing vouches for it, and an
// installer whose record was damaged may be damaged too.
static IntegrityVerdict verdict_on(const IntegrityRecord copies[INTEGRITY_COPIES],
                                   const IntegrityRecord* record, const Coverage& c)
{
    for (uint16_t i = 0; i < INTEGRITY_COPIES; i++) {
        const IntegrityRecord* r = record != 0 ? record : &copies[i];
        if (c.package && r->package_length == c.package_length && r->package_crc == c.package_crc)
            return INTEGRITY_HOLDS;
        if (c.whole && r->package_length == c.file_length && r->package_crc == c.file_crc)
            return INTEGRITY_HOLDS;
    }
    return INTEGRITY_FAILS;
}

// Which CRCs the area asks for, and whether a copy that holds gives the
// length the file has. False when it does not: nothing need be read.
static bool plan_coverage(AreaState state, const IntegrityRecord* record, uint32_t message_offset,
                          uint32_t file_size, Coverage* c)
{
    c->package = state == AREA_DAMAGED || record->version == INTEGRITY_VERSION;
    c->whole = state == AREA_DAMAGED || record->version == INTEGRITY_VERSION_FILE;
    c->package_length = file_size - message_offset;
    c->file_length = file_size;
    c->package_crc = c->file_crc = CRC32_START;
    return state != AREA_HOLDS ||
           record->package_length == (c->whole ? c->file_length : c->package_length);
}

#ifdef __i386__
// The register over 32 bytes a turn of the loop: each 32-bit word of them
// added to it, then a table step for each of the word's bytes, low byte
// first as they stand in the file. The index runs up from minus the length
// to 0, so that one add both moves on and ends the loop: 3.3 instructions a
// byte on the 386, where the four chains side by side that serve a
// processor which overlaps them take three times that. An 8 KiB read then
// costs less than four of a 386DX-33's milliseconds.
// clang-format off
#define VEYRAND_CRC_BYTE              \
    "movzbl %b[c], %[i]\n\t"          \
    "shrl $8, %[c]\n\t"               \
    "xorl %c[t](,%[i],4), %[c]\n\t"
#define VEYRAND_CRC_BYTES VEYRAND_CRC_BYTE VEYRAND_CRC_BYTE VEYRAND_CRC_BYTE VEYRAND_CRC_BYTE
#define VEYRAND_CRC_TURN                                 \
    "xorl (%[end],%[k]), %[c]\n\t"   VEYRAND_CRC_BYTES   \
    "xorl 4(%[end],%[k]), %[c]\n\t"  VEYRAND_CRC_BYTES   \
    "xorl 8(%[end],%[k]), %[c]\n\t"  VEYRAND_CRC_BYTES   \
    "xorl 12(%[end],%[k]), %[c]\n\t" VEYRAND_CRC_BYTES   \
    "xorl 16(%[end],%[k]), %[c]\n\t" VEYRAND_CRC_BYTES   \
    "xorl 20(%[end],%[k]), %[c]\n\t" VEYRAND_CRC_BYTES   \
    "xorl 24(%[end],%[k]), %[c]\n\t" VEYRAND_CRC_BYTES   \
    "xorl 28(%[end],%[k]), %[c]\n\t" VEYRAND_CRC_BYTES
// clang-format on
static uint32_t crc_on_386(uint32_t crc, const uint8_t* bytes, uint16_t count)
{
    uint16_t turns = count / 32;
    const uint8_t* end = bytes + turns * 32;
    if (turns != 0) {
        uint32_t k = -(uint32_t)(turns * 32), index;
        asm("1:\n\t" VEYRAND_CRC_TURN "addl $32, %[k]\n\t"
            "jnz 1b"
            : [c] "+q"(crc), [k] "+r"(k), [i] "=&r"(index)
            : [end] "r"(end), [t] "i"(&crc32_table.entry[0]), "m"(*(const uint8_t(*)[])bytes)
            : "cc");
    }
    for (uint16_t i = 0; i < count % 32; i++)
        crc = crc32_step(&crc32_table, crc, end[i]);
    return crc;
}
#undef VEYRAND_CRC_TURN
#undef VEYRAND_CRC_BYTES
#undef VEYRAND_CRC_BYTE
#endif

uint32_t crc_of_read(uint32_t crc, const uint8_t* bytes, uint16_t count)
{
#ifdef __i386__
    if (use_386_loops())
        return crc_on_386(crc, bytes, count);
#endif
    return crc32_update(&crc32_table, crc, bytes, count);
}

// The register carried over length bytes of file from offset, read through
// buffer. False when a seek misses or a read comes short.
static bool add_file_crc(DosHandle file, uint32_t offset, uint32_t length, uint8_t* buffer,
                         uint16_t buffer_size, uint32_t* crc)
{
    if (seek_handle(file, offset, SEEK_FROM_START) != offset)
        return false;
    uint32_t c = *crc;
    while (length > 0) {
        uint16_t count = length < buffer_size ? (uint16_t)length : buffer_size;
        if (read_handle(file, buffer, count) != count)
            return false;
        c = crc_of_read(c, buffer, count);
        length -= count;
    }
    *crc = c;
    return true;
}

static IntegrityVerdict read_and_compare(DosHandle file, uint32_t message_offset, uint8_t* buffer,
                                         uint16_t buffer_size)
{
    // A package at the very start of its file has no room for the record.
    if (message_offset < INTEGRITY_AREA_SIZE)
        return INTEGRITY_NO_RECORD;
    if (buffer_size == 0)
        return INTEGRITY_FAILS;
    build_crc32_table(&crc32_table);
    IntegrityRecord copies[INTEGRITY_COPIES];
    uint32_t area = message_offset - INTEGRITY_AREA_SIZE;
    if (seek_handle(file, area, SEEK_FROM_START) != area ||
        read_handle(file, copies, sizeof copies) != sizeof copies)
        return INTEGRITY_FAILS;
    const IntegrityRecord* record = 0;
    AreaState state = read_area(copies, &record);
    if (state == AREA_NO_RECORD)
        return INTEGRITY_NO_RECORD;
    uint32_t file_size = seek_handle(file, 0, SEEK_FROM_END);
    Coverage c;
    if (file_size < message_offset || !plan_coverage(state, record, message_offset, file_size, &c))
        return INTEGRITY_FAILS;
    if (c.package &&
        !add_file_crc(file, message_offset, c.package_length, buffer, buffer_size, &c.package_crc))
        return INTEGRITY_FAILS;
    if (c.whole &&
        (!add_file_crc(file, 0, area, buffer, buffer_size, &c.file_crc) ||
         !add_file_crc(file, message_offset, c.package_length, buffer, buffer_size, &c.file_crc)))
        return INTEGRITY_FAILS;
    c.package_crc = crc32_final(c.package_crc);
    c.file_crc = crc32_final(c.file_crc);
    return verdict_on(copies, record, c);
}

IntegrityVerdict check_package_integrity(DosHandle file, uint32_t message_offset, uint8_t* buffer,
                                         uint16_t buffer_size)
{
    IntegrityVerdict verdict = read_and_compare(file, message_offset, buffer, buffer_size);
    seek_handle(file, message_offset, SEEK_FROM_START);
    return verdict;
}

IntegrityVerdict check_package_integrity_in_memory(const uint8_t* file, uint32_t file_size,
                                                   uint32_t message_offset)
{
    if (message_offset < INTEGRITY_AREA_SIZE || message_offset > file_size)
        return INTEGRITY_NO_RECORD;
    build_crc32_table(&crc32_table);
    IntegrityRecord copies[INTEGRITY_COPIES];
    uint32_t area = message_offset - INTEGRITY_AREA_SIZE;
    copy_bytes(copies, file + area, sizeof copies);
    const IntegrityRecord* record = 0;
    AreaState state = read_area(copies, &record);
    if (state == AREA_NO_RECORD)
        return INTEGRITY_NO_RECORD;
    Coverage c;
    if (!plan_coverage(state, record, message_offset, file_size, &c))
        return INTEGRITY_FAILS;
    const uint8_t* package = file + message_offset;
    uint32_t lead = crc32_update(&crc32_table, CRC32_START, file, area);
    c.package_crc = crc32_final(crc32_update(&crc32_table, CRC32_START, package, c.package_length));
    c.file_crc = crc32_final(crc32_update(&crc32_table, lead, package, c.package_length));
    return verdict_on(copies, record, c);
}
