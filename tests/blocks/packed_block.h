// Packed blocks for the decoder's tests: framing packed bytes as a block,
// decoding a block file through the real block stream and decoder, a bit
// writer for hand-built lh5 streams, and the digests the corpus is checked by.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/packing.h"
#include "platform/dos.h"
#include "support/e2e.h"

namespace veyrand::test {

// BlockHeader{packed_size, unpacked_size}, the packed bytes, trailing_size.
writer::Bytes frame_packed(const writer::Bytes& packed, uint32_t unpacked_size);
writer::Bytes frame_packed(const writer::Bytes& packed, uint32_t packed_size,
                           uint32_t unpacked_size);

// How the decoded content is taken from the stream.
enum class Taking {
    byte_at_a_time,  // next_byte
    odd_reads,       // read_bytes of 1, 7, 417, 8191, ... bytes
    skips,           // read_bytes and skip_to, alternating
};

// A file that holds blocks, read through the host platform layer.
class BlockFile {
public:
    explicit BlockFile(const writer::Bytes& contents);
    ~BlockFile();
    BlockFile(const BlockFile&) = delete;
    BlockFile& operator=(const BlockFile&) = delete;

    // Starts the block at offset and takes its whole content. Bytes that a
    // skip drops come back as 0xA5, marked false in taken when it is given.
    // A block of METHOD_ZSTD is read through the zstd window decoder.
    writer::Bytes decode(uint32_t offset, Taking taking = Taking::byte_at_a_time,
                         std::vector<bool>* taken = nullptr, uint32_t method = METHOD_LH5);
    // Starts the block at offset and takes only count bytes of it.
    writer::Bytes decode_part(uint32_t offset, uint32_t count);
    // The file position now: the stream must never go past its block.
    uint32_t file_position();

private:
    Scratch scratch_;
    DosHandle handle_ = NO_HANDLE;
};

// Decodes one framed block standing alone in a file.
writer::Bytes decode_framed(const writer::Bytes& framed, Taking taking = Taking::byte_at_a_time);

// Writes bits most significant first, as the decoder reads them.
class BitWriter {
public:
    void put(uint32_t value, unsigned bits);
    // A code length of a small code: 3 bits below 7, else unary (7: 1110).
    void put_small_length(unsigned length);
    // The bytes so far, the last one padded with zero bits.
    writer::Bytes bytes() const;

private:
    writer::Bytes bytes_;
    unsigned used_ = 0;  // bits used in the last byte, 0: none
};

// The canonical codes (shorter first, by symbol within a length) of lengths.
struct Code {
    uint32_t bits = 0;
    unsigned length = 0;
};
std::vector<Code> canonical_codes(const std::vector<unsigned>& lengths);

uint16_t lha_crc16(const writer::Bytes& bytes);
std::string sha256_hex(const writer::Bytes& bytes);

}  // namespace veyrand::test
