// What the package writer writes through and what the writing of files
// gives it: an output that takes a package as it is made (in memory or in
// the installer's file), the data of an entry read from its file, and the
// one CRC-32 table of the writer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "format/crc32.h"
#include "writer/package_writer.h"

namespace veyrand::writer {

using Piece = std::span<const uint8_t>;
// Takes the bytes of a block's content in order, piece by piece.
using PieceSink = std::function<void(Piece)>;

// Where a package is written as it is made: bytes appended in order, a
// block's sizes written once its body is out, and the end cut back to write
// a block again stored.
class PackageOutput {
public:
    virtual ~PackageOutput() = default;
    virtual void append(Piece bytes) = 0;
    virtual void write_at(uint64_t offset, Piece bytes) = 0;
    virtual void cut_to(uint64_t size) = 0;
    virtual uint64_t size() const = 0;
    // The CRC-32 of what was written from offset on, read back, the
    // register carried on from crc.
    virtual uint32_t crc_from(uint64_t offset, uint32_t crc = CRC32_START) const = 0;
};

const Crc32Table& crc_table();

// The integrity area (unless the definition leaves it out), then the
// message block and the content block, written to out as they are made;
// lead is the CRC register of the stub already in out, when there is one.
void write_package(const PackageDefinition& definition, PackageOutput& out, unsigned workers,
                   std::optional<uint32_t> lead = std::nullopt);

// Hands the data of an entry whose data_file is set to put, a window at a
// time; throws when the file is not as it was when the entry was made.
void put_file_data(const PackageEntry& entry, const PieceSink& put);

}  // namespace veyrand::writer
