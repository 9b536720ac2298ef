// The delta stream of an update entry: encoding a new file against a
// forward-only read of the old one, and replaying a stream exactly as the
// installer carries it out. Pure functions over buffers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "format/delta_ops.h"

namespace veyrand::delta {

using Bytes = std::vector<uint8_t>;

// Bytes of a file carried over by the installer: [old_offset, +length) of
// the installed file lands at [new_offset, +length) of the rebuilt one, and
// both checksums leave those bytes out.
struct KeptRegion {
    uint32_t old_offset = 0;
    uint32_t new_offset = 0;
    uint32_t length = 0;
};

// A run of length bytes of the new file at new_pos that equals the old
// file at old_pos.
struct Match {
    uint64_t new_pos = 0;
    uint64_t old_pos = 0;
    uint64_t length = 0;
    uint64_t new_end() const { return new_pos + length; }
    uint64_t old_end() const { return old_pos + length; }
};

// What packing makes of a stream, in bits, for weighing one match against
// another: literal[j] is what byte j of the new file costs carried as a
// literal (bytes past its end cost 8), operations what the operations that
// a match brings cost (its copy, and the literal operation after it).
struct DeltaPrices {
    std::vector<float> literal;
    float operations = 0;
};

struct AlignOptions {
    // Without prices every byte copied weighs one and operations nothing:
    // the chain copies the most bytes.
    const DeltaPrices* prices = nullptr;
    // Indexes every position, walks longer hash chains and goes down to
    // shorter matches: slower, for references of what the format can do.
    bool thorough = false;
};

// Matches in increasing order of both files, none overlapping another in
// either file: what a forward-only read of the old file can copy.
std::vector<Match> align_files(std::span<const uint8_t> old_file, std::span<const uint8_t> new_file,
                               const AlignOptions& options = {});

// How a stream is written along an alignment.
struct StreamForm {
    // Equal bytes along a gap's diagonals shorter than this go as literals.
    // A copy between literals costs two operation bytes (the copy's, and the
    // one of the literals after it), about what two literals cost once
    // packed; on real executables runs of two pack a little smaller than of
    // three, in text runs of three.
    uint32_t diagonal_run_min = 2;
    // Copies and skips of up to this many times 63 bytes are written as
    // one-byte operations rather than in the extended form; 1 writes each
    // count in the fewest bytes.
    uint32_t short_parts_max = 1;
};

// Where each byte of a stream comes from: the new file's byte j for a
// literal (j + 1), or an operation byte (0).
using StreamSources = std::vector<uint32_t>;

// The stream that builds new_file from old_file along matches (an
// alignment as align_files gives), each count in its shortest form, ended
// by the end marker. Between matches, bytes that still agree along either
// neighbour's diagonal are copied too.
struct DeltaStats;
Bytes write_delta_stream(std::span<const uint8_t> old_file, std::span<const uint8_t> new_file,
                         const std::vector<Match>& matches, DeltaStats* stats = nullptr,
                         const StreamForm& form = {}, StreamSources* sources = nullptr);

// What the installer will rebuild: new_file with the kept region replaced
// by the old file's kept bytes (the file grows when the region reaches past
// its end).
Bytes rebuilt_file(std::span<const uint8_t> old_file, std::span<const uint8_t> new_file,
                   const KeptRegion& kept);

struct DeltaStats {
    uint64_t copied = 0;   // bytes taken from the old file
    uint64_t literal = 0;  // bytes carried in the stream
    uint64_t operations = 0;
};

// How hard a delta is looked for. Each round aligns the files, writes a
// stream in every form, and keeps the stream that packs smallest; the first
// round weighs bytes copied alone, each later one by the prices that packing
// the best stream so far showed. On real executables and sources the later
// rounds gain less than 0.1%, so the builder makes one; the forms gain 1 to
// 2% on executables.
struct DeltaEffort {
    int rounds = 1;
    std::vector<StreamForm> forms{{2, 1}, {2, 4}, {2, 10}, {3, 4}};
    bool thorough = false;
};

// The delta of an update entry: the stream that turns old_file into
// rebuilt_file(old_file, new_file, kept) and packs smallest of those the
// effort tries.
Bytes encode_delta(std::span<const uint8_t> old_file, std::span<const uint8_t> new_file,
                   const KeptRegion& kept, DeltaStats* stats = nullptr,
                   const DeltaEffort& effort = {});

// The file checksum with the bytes of [start, start + length) left out.
uint16_t file_checksum(std::span<const uint8_t> bytes, uint32_t start = 0, uint32_t length = 0);

struct Replay {
    bool ok = false;
    std::string error;           // why the stream cannot be carried out
    Bytes output;                // the rebuilt file, kept region written back
    uint16_t checksum = 0;       // the verification checksum the installer computes
    uint64_t stream_length = 0;  // bytes of the stream up to and with the end marker
};

// Carries out stream against old_file as the installer does: the operation
// loop, then the kept region written over the output. A stream that reads
// past its own end or past the old file is refused rather than padded.
Replay replay_delta(std::span<const uint8_t> old_file, std::span<const uint8_t> stream,
                    const KeptRegion& kept);

// Carries out stream as replay_delta does and compares the rebuilt file
// with expected on the way, without holding it: ok only when every byte and
// the length agree. error says where they part.
Replay verify_delta(std::span<const uint8_t> old_file, std::span<const uint8_t> stream,
                    const KeptRegion& kept, std::span<const uint8_t> expected);

}  // namespace veyrand::delta
