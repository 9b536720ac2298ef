/*
 * Frames packed bytes as blocks, plays them from a scratch file through the real block stream, and
 * builds bit streams and digests for checking the result. A BlockFile writes its bytes to disk
 * once and keeps the handle; a decode seeks that handle, starts the block and then pulls content
 * from the global block_stream. Since the stream and window_decoder are shared state, starting
 * another block ends the use of the one before.
 */
#include "blocks/packed_block.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "format/records.h"
#include "package/block_stream.h"
#include "platform/window/zstd_window.h"

namespace veyrand::test {

writer::Bytes frame_packed(const writer::Bytes& packed, uint32_t unpacked_size)
{
    return frame_packed(packed, static_cast<uint32_t>(packed.size()), unpacked_size);
}

// packed_size goes into the frame as given, unchecked against packed.size(), so a block can state
// a size that its bytes do not have.
writer::Bytes frame_packed(const writer::Bytes& packed, uint32_t packed_size,
                           uint32_t unpacked_size)
{
    BlockFrame f = block_frame(packed_size, unpacked_size);
    writer::Bytes out;
    for (uint8_t b : f.header)
        out.push_back(b);
    out.insert(out.end(), packed.begin(), packed.end());
    for (uint8_t b : f.trailer)
        out.push_back(b);
    return out;
}

BlockFile::BlockFile(const writer::Bytes& contents)
{
    fs::path path = scratch_ / "blocks";
    writer::write_file_bytes(path, contents);
    handle_ = open_file(path.c_str(), OPEN_READ);
    if (handle_ == NO_HANDLE)
        throw std::runtime_error("cannot open the block file");
}

// The body runs before scratch_ is destroyed, so the file is closed before its directory object
// goes.
BlockFile::~BlockFile() { close_handle(handle_); }

writer::Bytes BlockFile::decode(uint32_t offset, Taking taking, std::vector<bool>* taken,
                                uint32_t method)
{
    window_decoder = &zstd_window_decoder;
    seek_handle(handle_, offset, SEEK_FROM_START);
    start_block(handle_, method);
    uint32_t size = block_stream.content_size;
    // Content may hold 0xA5 too, so only taken tells a skipped byte from a decoded one.
    writer::Bytes out(size, 0xA5);
    if (taken != nullptr)
        taken->assign(size, true);
    // Seven sizes, an odd number, so under skips a size that is read in one round is skipped in
    // the next.
    static const uint16_t READS[] = {1, 7, 417, 8191, 8192, 8193 - 8000, 3};
    uint32_t at = 0;
    for (unsigned k = 0; at < size; k++) {
        uint32_t want = READS[k % (sizeof READS / sizeof READS[0])];
        if (want > size - at)
            want = size - at;
        switch (taking) {
        case Taking::byte_at_a_time:
            out[at] = next_byte();
            want = 1;
            break;
        case Taking::odd_reads:
            read_bytes(&out[at], static_cast<uint16_t>(want));
            break;
        case Taking::skips:
            if (k % 2 == 0)
                read_bytes(&out[at], static_cast<uint16_t>(want));
            else {
                skip_to(at + want);
                if (taken != nullptr)
                    std::fill(taken->begin() + at, taken->begin() + at + want, false);
            }
            break;
        }
        at += want;
        if (block_stream.position != at && !block_stream.failed)
            throw std::runtime_error("the stream's position went astray");
        // A damaged block's content ends where its decoder failed.
        if (block_stream.failed && at >= block_stream.content_size) {
            // size still holds the length stated at the start, so the loop would run on past the
            // failure without this break.
            out.resize(block_stream.content_size);
            break;
        }
    }
    return out;
}

writer::Bytes BlockFile::decode_part(uint32_t offset, uint32_t count)
{
    seek_handle(handle_, offset, SEEK_FROM_START);
    start_block(handle_);
    writer::Bytes out(count);
    for (uint32_t i = 0; i < count; i++)
        out[i] = next_byte();
    return out;
}

uint32_t BlockFile::file_position()
{
    // Host handles are the system's file descriptors.
    return static_cast<uint32_t>(::lseek(handle_, 0, SEEK_CUR));
}

writer::Bytes decode_framed(const writer::Bytes& framed, Taking taking)
{
    BlockFile file(framed);
    return file.decode(0, taking);
}

void BitWriter::put(uint32_t value, unsigned bits)
{
    // Longer "codes" stand for symbols that a code does not have.
    if (bits > 32)
        throw std::invalid_argument("a symbol that the code does not have");
    for (unsigned i = bits; i-- > 0;) {
        // used_ is 0 both at the start and after a full byte, so a byte is added only when a bit
        // needs it: put(6, 3) on an empty writer leaves 0xC0.
        if (used_ == 0)
            bytes_.push_back(0);
        if ((value >> i) & 1)
            bytes_.back() |= static_cast<uint8_t>(0x80 >> used_);
        used_ = (used_ + 1) % 8;
    }
}

void BitWriter::put_small_length(unsigned length)
{
    if (length < 7) {
        put(length, 3);
        return;
    }
    // Three ones are the value 7, which no shorter length uses; each further one adds 1, so 8 is
    // written 11110.
    for (unsigned i = 0; i < length - 4; i++)
        put(1, 1);
    put(0, 1);
}

writer::Bytes BitWriter::bytes() const { return bytes_; }

// Lengths 2, 1, 2 give the codes 10, 0, 11. A symbol of length 0 keeps the empty Code, for which
// put writes nothing.
std::vector<Code> canonical_codes(const std::vector<unsigned>& lengths)
{
    std::vector<Code> codes(lengths.size());
    uint32_t next = 0;
    for (unsigned length = 1; length <= 16; length++) {
        for (size_t s = 0; s < lengths.size(); s++) {
            if (lengths[s] == length)
                codes[s] = Code{next++, length};
        }
        next <<= 1;
    }
    return codes;
}

// Bits go in lowest first from a start of 0, with no final inversion: the single byte 0x01 gives
// 0xC0C1, no bytes give 0.
uint16_t lha_crc16(const writer::Bytes& bytes)
{
    uint16_t crc = 0;
    for (uint8_t b : bytes) {
        crc ^= b;
        for (int i = 0; i < 8; i++)
            crc = static_cast<uint16_t>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
}

std::string sha256_hex(const writer::Bytes& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    static const char HEX[] = "0123456789abcdef";
    std::string text;
    for (unsigned i = 0; i < length; i++) {
        text += HEX[digest[i] >> 4];
        text += HEX[digest[i] & 15];
    }
    return text;
}

}  // namespace veyrand::test
