// The operations of a delta stream, the data of an update entry: the top
// two bits of an operation byte name it, the low six give a count of 1 to
// 63, or 0 when a 16-bit little-endian count follows; an extended count of
// 0 ends the stream. The installer reads them, the builder writes them.
#ifndef VEYRAND_PACKAGE_DELTA_OPS_H
#define VEYRAND_PACKAGE_DELTA_OPS_H

#include <stdint.h>

const uint8_t OP_MASK = 0xC0;
const uint8_t OP_COUNT_MASK = 0x3F;
const uint8_t OP_SKIP = 0x00;
const uint8_t OP_COPY = 0x40;
const uint8_t OP_INSERT = 0x80;
const uint8_t OP_REPLACE = 0xC0;

// The longest count in the operation byte itself and in the extended form.
const uint32_t OP_SHORT_COUNT_MAX = OP_COUNT_MASK;
const uint32_t OP_EXTENDED_COUNT_MAX = 65535;

#endif
