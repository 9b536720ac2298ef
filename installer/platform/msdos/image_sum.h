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
// The end of the load image of the executable of `size` bytes at exe, as its
// header gives it, with its sums computed; false where the header gives no
// image that fits in the file.
inline bool image_sums(const uint8_t* exe, size_t size, size_t* end, uint16_t sums[2])
{
    if (size < 32 || image_word(exe, 0) != 0x5A4D)
        return false;
    size_t pages = image_word(exe, 4), last = image_word(exe, 2);
    size_t start = (size_t)image_word(exe, 8) * 16;
    *end = pages * 512 - (last != 0 ? 512 - last : 0);
    if (pages == 0 || *end > size || *end < start + 4 || (*end - start) % 2 != 0)
        return false;
    uint16_t sum = 0, sum_of_sums = 0;
    for (size_t at = start; at < *end - 4; at += 2) {
        sum = (uint16_t)(sum + image_word(exe, at));
        sum_of_sums = (uint16_t)(sum_of_sums + sum);
    }
    sums[0] = sum;
    sums[1] = sum_of_sums;
    return true;
}

// Writes the sums into the load image of the executable of `size` bytes at
// exe; false, with nothing written, where the header gives no image that
// fits in the file.
inline bool write_image_sums(uint8_t* exe, size_t size)
{
    size_t end = 0;
    uint16_t sums[2];
    if (!image_sums(exe, size, &end, sums))
        return false;
    for (size_t i = 0; i < 2; i++) {
        exe[end - 4 + 2 * i] = (uint8_t)sums[i];
        exe[end - 3 + 2 * i] = (uint8_t)(sums[i] >> 8);
    }
    return true;
}

// True where the executable's load image carries the sums of its own
// words, as the build writes them into every MS-DOS program of ours.
inline bool image_sums_hold(const uint8_t* exe, size_t size)
{
    size_t end = 0;
    uint16_t sums[2];
    return image_sums(exe, size, &end, sums) && image_word(exe, end - 4) == sums[0] &&
           image_word(exe, end - 2) == sums[1];
}

}  // namespace msdos
