// Helpers shared by the fuzz targets: framing bytes as blocks and packages,
// and stopping loudly when an invariant of the run does not hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

using Bytes = std::vector<uint8_t>;

// BlockHeader, the bytes, trailing_size; unpacked_size 0 makes it stored.
Bytes frame(const Bytes& body, uint32_t unpacked_size);
// The standard 35 messages as a stored message block.
Bytes standard_message_block();
uint16_t checksum(const Bytes& bytes);
// True when an installer file's blocks, found from its end as the run finds
// them, declare more than limit decoded bytes. The decoding time of a block
// grows with its declared size (up to 4 GiB from a few packed bytes, since
// codes of no bits make output without input), so the run targets leave
// such inputs out to keep every input quick.
bool declares_more_than(const uint8_t* data, size_t size, uint32_t limit);
// The package found from the end of an installer file as the run finds it
// (the message block to the end), behind an integrity record that holds
// for it: the same package as the builder would seal it, which the run
// carries out without its walk over the content. Empty when the trailers
// lead outside the file.
Bytes sealed(const uint8_t* data, size_t size);
// Prints what went wrong and aborts, so that the fuzzer keeps the input.
[[noreturn]] void fail(const std::string& what);

}  // namespace fuzz
