// What signing a Windows program changes in its file: it appends a
// certificate table (after padding the file to a multiple of 8 bytes, which
// the builder's Windows installers already are) and rewrites two fields of
// the PE header, the checksum and the security entry that points at the
// table. The installer's own file, as its package check reads it, is the
// file without those: the table left out and both fields read as zero, as
// the builder writes them. The one copy of that rule for the Windows
// platform layer and the builder.
#ifndef VEYRAND_BASE_SIGNED_PE_H
#define VEYRAND_BASE_SIGNED_PE_H

#include <stdint.h>

// The bytes at the front of the file that hold every header field read here.
const uint16_t PE_HEAD_SIZE = 1024;
// A signed file's certificate table starts at a multiple of this.
const uint16_t PE_TABLE_ALIGNMENT = 8;

const uint16_t PE_CHECKSUM_SIZE = 4;
const uint16_t PE_SECURITY_ENTRY_SIZE = 8;

struct PeSigning {
    uint32_t checksum_at;        // the optional header's checksum field
    uint32_t security_entry_at;  // the certificate table's file offset and size
    uint32_t unsigned_size;      // the file's length less a certificate table
};

inline uint32_t pe_u32(const uint8_t* at)
{
    return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
}

inline uint16_t pe_u16(const uint8_t* at) { return (uint16_t)(at[0] | at[1] << 8); }

// Reads where the signing fields stand from the first head_size bytes of a
// file of file_size bytes. False when they are not those of a PE program.
// A certificate table counts only where the security entry points at one
// that ends the file and starts on its alignment; any other entry leaves the
// file whole, so damage to it cannot cut the file short.
inline bool read_pe_signing(const uint8_t* head, uint32_t head_size, uint32_t file_size,
                            PeSigning* signing)
{
    if (head_size > file_size || head_size < 0x40 || head[0] != 'M' || head[1] != 'Z')
        return false;
    uint32_t pe = pe_u32(head + 0x3C);
    // Signature, file header, the optional header up to its directories.
    if (pe > head_size || head_size - pe < 24 + 112 + 5 * 8)
        return false;
    if (head[pe] != 'P' || head[pe + 1] != 'E' || head[pe + 2] != 0 || head[pe + 3] != 0)
        return false;
    uint32_t optional = pe + 24;
    uint16_t magic = pe_u16(head + optional);
    if (magic != 0x10B && magic != 0x20B)
        return false;
    uint32_t directories = optional + (magic == 0x20B ? 112 : 96);
    uint32_t count = pe_u32(head + directories - 4);
    uint32_t needed = directories + 5 * 8 - optional;
    if (count < 5 || pe_u16(head + pe + 20) < needed)
        return false;
    signing->checksum_at = optional + 64;
    signing->security_entry_at = directories + 4 * 8;
    signing->unsigned_size = file_size;
    uint32_t table_at = pe_u32(head + signing->security_entry_at);
    uint32_t table_size = pe_u32(head + signing->security_entry_at + 4);
    if (table_size != 0 && table_at % PE_TABLE_ALIGNMENT == 0 && table_at >= head_size &&
        table_at <= file_size && file_size - table_at == table_size)
        signing->unsigned_size = table_at;
    return true;
}

// Zeroes what of the two signing fields falls within count bytes read from
// the file at offset.
inline void clear_pe_signing_fields(const PeSigning& signing, uint32_t offset, uint8_t* bytes,
                                    uint32_t count)
{
    const uint32_t starts[2] = {signing.checksum_at, signing.security_entry_at};
    const uint32_t sizes[2] = {PE_CHECKSUM_SIZE, PE_SECURITY_ENTRY_SIZE};
    for (int field = 0; field < 2; field++)
        for (uint32_t at = starts[field]; at < starts[field] + sizes[field]; at++)
            if (at >= offset && at - offset < count)
                bytes[at - offset] = 0;
}

#endif
