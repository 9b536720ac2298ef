// The operations of a delta stream, the data of an update entry: the top
// two bits of an operation byte name it, the low six give a count of 1 to
// 63, or 0 when a 16-bit little-endian count follows; an extended count of
// 0 ends the stream. The installer reads them, the builder writes them.
#ifndef VEYRAND_FORMAT_DELTA_OPS_H
#define VEYRAND_FORMAT_DELTA_OPS_H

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

// One operation: its kind (one of the OP_ values) and its count. A count of
// 0 is the end marker, whatever the kind bits say.
struct DeltaOp {
    uint8_t kind;
    uint16_t count;
};

// Reads one operation through source.next(), which gives the stream's next
// byte. A copy must stay inside the old file: a stream that copies beyond
// its end was not made for that file, and its reader fails the stream
// rather than make up the bytes.
template <typename Source>
inline DeltaOp read_delta_op(Source& source)
{
    uint8_t op = source.next();
    uint16_t count = op & OP_COUNT_MASK;
    if (count == 0) {
        uint8_t low = source.next();
        count = (uint16_t)(low | (uint16_t)source.next() << 8);
    }
    return DeltaOp{(uint8_t)(op & OP_MASK), count};
}

#endif
