// The two sums over an MS-DOS program's load image that its start-up checks
// the image in memory against (start.S), which the build writes into the
// image's last four bytes: over the 16-bit little-endian words before them,
// the sum of the words and the sum of the running sums, each modulo 2^16.
// Any one flipped bit of the image changes the first.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace msdos {

inline uint16_t image_word(const uint8_t* bytes, size_t at)
{
    return (uint16_t)(bytes[at] | (bytes[at + 1] << 8));
}

// Writes the sums into the load image of the executable of `size` bytes at
// exe, as its header gives the image; false, with nothing written, where
// the header gives none that fits in the file.
inline bool write_image_sums(uint8_t* exe, size_t size)
{
    if (size < 32 || image_word(exe, 0) != 0x5A4D)
        return false;
    size_t pages = image_word(exe, 4), last = image_word(exe, 2);
    size_t start = (size_t)image_word(exe, 8) * 16;
    size_t end = pages * 512 - (last != 0 ? 512 - last : 0);
    if (pages == 0 || end > size || end < start + 4 || (end - start) % 2 != 0)
        return false;
    uint16_t sum = 0, sum_of_sums = 0;
    for (size_t at = start; at < end - 4; at += 2) {
        sum = (uint16_t)(sum + image_word(exe, at));
        sum_of_sums = (uint16_t)(sum_of_sums + sum);
    }
    const uint16_t sums[2] = {sum, sum_of_sums};
    for (size_t i = 0; i < 2; i++) {
        exe[end - 4 + 2 * i] = (uint8_t)sums[i];
        exe[end - 3 + 2 * i] = (uint8_t)(sums[i] >> 8);
    }
    return true;
}

}  // namespace msdos
