// A one-member LZH archive around an lh5 stream, so that other LHA programs
// can check the encoder's output.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace veyrand::lh5 {

// CRC-16 as LHA archives carry it: reflected polynomial 0xA001, start 0.
uint16_t lzh_crc16(std::span<const uint8_t> bytes);

// A level-0 archive holding one -lh5- member named name (at most 200
// characters) whose packed bytes are packed and whose content is original,
// followed by the archive's end mark.
std::vector<uint8_t> lzh_archive(std::string_view name, std::span<const uint8_t> original,
                                 std::span<const uint8_t> packed);

}  // namespace veyrand::lh5
