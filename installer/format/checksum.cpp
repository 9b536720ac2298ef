// The file checksum over a run of bytes: the one loop that every run of the
// installer's output and of identification goes through. Out of line, so
// that its lanes stand in a frame of their own, off the callers' stacks.
#include "format/checksum.h"

#include "base/loops_386.h"

// Eight steps in one: s * 17^8 plus each byte times 17^7, ..., 17 and 1,
// the first seven products taken from tables. On the 386 that is a load and
// an add for a byte and one multiply for eight, where a step by itself
// takes a load, a multiply (or two address computations) and an add.
const uint8_t GROUP = 8;

struct ByteProducts {
    uint16_t times[GROUP - 1][256];  // [j][b]: b * 17^(7 - j), mod 2^16
};

static constexpr ByteProducts byte_products()
{
    ByteProducts p{};
    for (uint32_t j = 0; j < GROUP - 1; j++)
        for (uint32_t b = 0; b < 256; b++)
            p.times[j][b] = (uint16_t)(b * checksum_factor((uint8_t)(GROUP - 1 - j)));
    return p;
}

static constexpr ByteProducts products = byte_products();

// The groups of eight bytes, in C: the twin of the 386's own loop below.
static uint16_t groups_in_c(uint16_t sum, const uint8_t* bytes, uint32_t groups)
{
    for (; groups > 0; groups--, bytes += GROUP) {
        sum = (uint16_t)(sum * checksum_factor(GROUP) + bytes[GROUP - 1]);
        for (uint8_t j = 0; j < GROUP - 1; j++)
            sum = (uint16_t)(sum + products.times[j][bytes[j]]);
    }
    return sum;
}

#ifdef __i386__
// Eight bytes as a multiply, then a string load and a table add for each:
// eleven instructions fewer than the compiler makes of groups_in_c's loop.
// clang-format off
#define VEYRAND_EIGHT_STEPS                         \
    "imulw %w[factor], %w[s]\n\t"                   \
    "lodsb\n\taddw %c[t](,%[byte],2), %w[s]\n\t"      \
    "lodsb\n\taddw %c[t]+512(,%[byte],2), %w[s]\n\t"  \
    "lodsb\n\taddw %c[t]+1024(,%[byte],2), %w[s]\n\t" \
    "lodsb\n\taddw %c[t]+1536(,%[byte],2), %w[s]\n\t" \
    "lodsb\n\taddw %c[t]+2048(,%[byte],2), %w[s]\n\t" \
    "lodsb\n\taddw %c[t]+2560(,%[byte],2), %w[s]\n\t" \
    "lodsb\n\taddw %c[t]+3072(,%[byte],2), %w[s]\n\t" \
    "lodsb\n\taddw %w[byte], %w[s]\n\t"
// clang-format on

static uint16_t groups_on_386(uint16_t sum, const uint8_t* bytes, uint32_t groups)
{
    uint32_t s = sum;
    uint32_t byte = 0;  // the loads fill its low 8 bits only
    const uint32_t factor = checksum_factor(GROUP);
    // Two groups a turn of the loop, the odd one first.
    if (groups % 2 != 0)
        asm(VEYRAND_EIGHT_STEPS
            : [s] "+r"(s), "+S"(bytes), [byte] "+a"(byte)
            : [factor] "r"(factor), [t] "i"(&products.times[0][0])
            : "cc", "memory");
    uint32_t pairs = groups / 2;
    if (pairs != 0)
        asm("1:\n\t" VEYRAND_EIGHT_STEPS VEYRAND_EIGHT_STEPS "decl %[n]\n\t"
            "jnz 1b"
            : [s] "+r"(s), "+S"(bytes), [n] "+r"(pairs), [byte] "+a"(byte)
            : [factor] "r"(factor), [t] "i"(&products.times[0][0])
            : "cc", "memory");
    return (uint16_t)s;
}
#undef VEYRAND_EIGHT_STEPS
static_assert(sizeof(ByteProducts::times[0]) == 512, "the loop's table offsets");
#endif

static uint16_t sum_groups(uint16_t sum, const uint8_t* bytes, uint32_t groups)
{
#ifdef __i386__
    if (use_386_loops())
        return groups_on_386(sum, bytes, groups);
#endif
    return groups_in_c(sum, bytes, groups);
}

uint16_t checksum_run_by_products(uint16_t sum, const uint8_t* bytes, uint32_t count)
{
    uint32_t groups = count / GROUP;
    sum = sum_groups(sum, bytes, groups);
    for (uint32_t i = groups * GROUP; i < count; i++)
        sum = checksum_step(sum, bytes[i]);
    return sum;
}

// LANES sums run side by side: lane k takes bytes k, k + LANES,
// k + 2 LANES, ... with LANES steps folded into one (a factor of 17^LANES),
// and the last lane starts from sum. Weighed by 17^(LANES - 1 - k), the
// lanes add up to the sum over the whole groups of LANES. They are
// independent of each other, so the compiler can work them as vectors; the
// bytes after the last group go a step at a time.
template <uint8_t LANES>
static uint16_t sum_in_lanes(uint16_t sum, const uint8_t* bytes, uint32_t count)
{
    const uint16_t factor = checksum_factor(LANES);
    uint16_t lanes[LANES] = {};
    lanes[LANES - 1] = sum;
    uint32_t i = 0;
    for (; i + LANES <= count; i += LANES)
#pragma GCC unroll 64
        for (uint32_t k = 0; k < LANES; k++)
            lanes[k] = (uint16_t)((uint32_t)lanes[k] * factor + bytes[i + k]);
    sum = 0;
    for (uint32_t k = 0; k < LANES; k++)
        sum = (uint16_t)(sum * 17u + lanes[k]);
    for (; i < count; i++)
        sum = checksum_step(sum, bytes[i]);
    return sum;
}

// A long run goes in 64 lanes, eight vectors whose multiplies overlap; a
// short one (a delta's copies are mostly short) in 16, which cost less to
// set up and add up.
uint16_t checksum_run_in_lanes(uint16_t sum, const uint8_t* bytes, uint32_t count)
{
    return count < 256 ? sum_in_lanes<16>(sum, bytes, count) : sum_in_lanes<64>(sum, bytes, count);
}

uint16_t checksum_run(uint16_t sum, const uint8_t* bytes, uint32_t count)
{
#ifdef VEYRAND_MSDOS
    return checksum_run_by_products(sum, bytes, count);
#else
    return checksum_run_in_lanes(sum, bytes, count);
#endif
}
