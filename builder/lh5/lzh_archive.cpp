/*
 * Builds a complete archive in memory, front to back in one vector: header, packed bytes, end
 * mark. Multi-byte header fields go out low byte first, whatever the host's byte order. The
 * header's CRC is taken over the unpacked content, so a reader can check what its decoder
 * produced.
 */
#include "lh5/lzh_archive.h"

#include <array>
#include <stdexcept>

namespace veyrand::lh5 {

uint16_t lzh_crc16(std::span<const uint8_t> bytes)
{
    // Built once, on the first call; entry i is the CRC of the single byte i.
    static const auto table = [] {
        std::array<uint16_t, 256> t{};
        for (unsigned i = 0; i < 256; ++i) {
            uint16_t c = uint16_t(i);
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? uint16_t((c >> 1) ^ 0xA001) : uint16_t(c >> 1);
            t[i] = c;
        }
        return t;
    }();
    uint16_t crc = 0;
    for (uint8_t b : bytes)
        crc = uint16_t((crc >> 8) ^ table[(crc ^ b) & 0xFF]);
    return crc;
}

namespace {

void put_u16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put_u32(std::vector<uint8_t>& out, uint32_t v)
{
    put_u16(out, v & 0xFFFF);
    put_u16(out, v >> 16);
}

}  // namespace

std::vector<uint8_t> lzh_archive(std::string_view name, std::span<const uint8_t> original,
                                 std::span<const uint8_t> packed)
{
    // The size byte counts 22 bytes plus the name, so a 200-character name gives 222, which still
    // fits.
    if (name.size() > 200 || original.size() > 0xFFFFFFFFu || packed.size() > 0xFFFFFFFFu)
        throw std::invalid_argument("member does not fit a level-0 header");
    std::vector<uint8_t> out{0, 0};  // header size and checksum, set below
    for (char c : std::string_view("-lh5-"))
        out.push_back(uint8_t(c));
    put_u32(out, uint32_t(packed.size()));
    put_u32(out, uint32_t(original.size()));
    put_u16(out, 0);                            // DOS time 00:00:00
    put_u16(out, (46u << 9) | (1u << 5) | 1u);  // DOS date 2026-01-01
    out.push_back(0x20);                        // archive attribute
    out.push_back(0);                           // header level
    out.push_back(uint8_t(name.size()));
    for (char c : name)
        out.push_back(uint8_t(c));
    put_u16(out, lzh_crc16(original));
    out[0] = uint8_t(out.size() - 2);
    uint8_t sum = 0;
    // Sums the header modulo 256 from the method id on; this has to come before the packed bytes
    // join the vector.
    for (size_t i = 2; i < out.size(); ++i)
        sum = uint8_t(sum + out[i]);
    out[1] = sum;
    out.insert(out.end(), packed.begin(), packed.end());
    out.push_back(0);
    return out;
}

}  // namespace veyrand::lh5
