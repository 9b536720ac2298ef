// Prefix frames, the second form of an update stream for the host stubs
// (format/stream_form.h): one zstd frame, without its magic number, that
// rebuilds the new version with the old one's bytes as its prefix, so that
// the new version may refer to any byte of the old one, and the choice
// between it and the delta stream.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace veyrand::window {

using Bytes = std::vector<uint8_t>;

// The frame that rebuilds target from old_file: zstd's strongest search,
// its window covering both files (prefix_frame_fits must hold). Its bytes
// depend on the two files alone.
Bytes encode_prefix_frame(std::span<const uint8_t> old_file, std::span<const uint8_t> target);

// What the installer rebuilds from frame and old_file, with the limits its
// decoder keeps (the window, the output's size of at most size_max);
// nothing when the frame fails there or has bytes behind its end.
std::optional<Bytes> decode_prefix_frame(std::span<const uint8_t> old_file,
                                         std::span<const uint8_t> frame, size_t size_max);

// What packing a delta stream alone makes of it, in bytes: the cost the
// frame is weighed against (the content block packs it with the entries
// around it, which can only make it smaller).
uint64_t packed_stream_size(std::span<const uint8_t> stream);

// The update stream with its form byte in front: the prefix frame where
// frames are allowed, it fits the installer's span and it is smaller than
// the delta stream once packed, else the delta stream. A frame is decoded
// against old_file before it is chosen; one that does not rebuild target
// throws std::logic_error.
Bytes formed_stream(std::span<const uint8_t> old_file, std::span<const uint8_t> target,
                    std::span<const uint8_t> delta, bool frames_allowed);

}  // namespace veyrand::window
