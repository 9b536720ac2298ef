// Writes the seed corpora of the fuzz targets: the packages of every shared
// scenario (whole installer files without the stub, which the run never
// reads), a few delta streams, and the packed streams of the lh5 corpus.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "lh5/lh5_encoder.h"
#include "support/sample_update.h"
#include "support/scenario.h"

using namespace veyrand;
using namespace veyrand::test;

namespace {

void write(const fs::path& dir, const std::string& name, const writer::Bytes& bytes)
{
    fs::create_directories(dir);
    writer::write_file_bytes(dir / name, bytes);
}

writer::Bytes delta(std::initializer_list<uint8_t> prefix, const writer::Bytes& tail = {})
{
    writer::Bytes b = prefix;
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

// The packed data of each lh5 member of the corpus, behind three bytes of
// its unpacked size; members over 16 KiB of packed data are left out to
// keep the corpus small.
void lh5_seeds(const fs::path& corpus, const fs::path& dir)
{
    std::ifstream manifest(corpus / "MANIFEST.tsv");
    std::string line;
    std::getline(manifest, line);
    int n = 0;
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        std::string archive, member, level, header_offset, data_offset, packed, original;
        std::getline(fields, archive, '\t');
        std::getline(fields, member, '\t');
        std::getline(fields, level, '\t');
        std::getline(fields, header_offset, '\t');
        std::getline(fields, data_offset, '\t');
        std::getline(fields, packed, '\t');
        std::getline(fields, original, '\t');
        uint64_t offset = std::stoull(data_offset), size = std::stoull(packed);
        uint64_t unpacked = std::stoull(original);
        if (size > 16384 || unpacked >= (256u << 10))
            continue;
        writer::Bytes file = writer::read_file_bytes(corpus / archive);
        if (offset + size > file.size())
            continue;
        uint32_t declared = static_cast<uint32_t>(unpacked - 1);
        writer::Bytes seed = {static_cast<uint8_t>(declared), static_cast<uint8_t>(declared >> 8),
                              static_cast<uint8_t>(declared >> 16)};
        seed.insert(seed.end(), file.begin() + static_cast<long>(offset),
                    file.begin() + static_cast<long>(offset + size));
        write(dir, "lh5_" + std::to_string(n++), seed);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s FUZZ_CORPUS_DIR [LZH_CORPUS_DIR]\n", argv[0]);
        return 2;
    }
    fs::path out = argv[1];
    int n = 0;
    for (const Scenario& s : shared_scenarios()) {
        for (Framing framing : {Framing::stored, Framing::lh5, Framing::zstd}) {
            // Framed as the scenario runs (zstd with prefix frames where the
            // scenario leaves the packing to the writer), then its blocks
            // stored or packed whatever it asked; a package with lh5 streams
            // packed by zstd is one of the older zstd method.
            writer::PackageDefinition definition = framed(s, framing).package;
            definition.message_packing = definition.content_packing =
                framing == Framing::stored ? writer::BlockPacking::stored
                                           : writer::BlockPacking::packed;
            if (framing == Framing::zstd && definition.content_method == METHOD_LH5)
                definition.content_method = METHOD_ZSTD;
            writer::Bytes package = build_package(definition);
            if (s.damage)
                package = s.damage(std::move(package));
            std::string name = s.name +
                               (framing == Framing::stored ? "" : "_" + framing_name(framing));
            write(out / "run", name, package);
            write(out / "block_stream", name, package);
            // The same package with its 20th, then 40th platform call failing.
            for (uint8_t call : {20, 40}) {
                writer::Bytes failing = {call, 0};
                failing.insert(failing.end(), package.begin(), package.end());
                write(out / "run_faults", name + "_call" + std::to_string(call), failing);
            }
            n++;
        }
    }
    SampleUpdate sample = sample_update();
    for (writer::BlockPacking packing :
         {writer::BlockPacking::stored, writer::BlockPacking::packed}) {
        sample.package.message_packing = sample.package.content_packing = packing;
        writer::Bytes package = build_package(sample.package);
        std::string name = packing == writer::BlockPacking::packed ? "sample_update_packed"
                                                                   : "sample_update";
        write(out / "run", name, package);
        write(out / "block_stream", name, package);
    }
    // The plain update with a prefix frame, small enough for the fuzzers'
    // longest input, and with its 20th platform call failing.
    {
        writer::Bytes package = build_package(sample_update(SampleKind::framed).package);
        write(out / "run", "sample_update_framed", package);
        write(out / "block_stream", "sample_update_framed", package);
        writer::Bytes failing = {20, 0};
        failing.insert(failing.end(), package.begin(), package.end());
        write(out / "run_faults", "sample_update_framed_call20", failing);
    }
    // The raw packed bytes of content streams, for the decoder.
    for (const Scenario& s : shared_scenarios()) {
        writer::Bytes content = build_content_stream(s.package);
        writer::Bytes packed = lh5::lh5_encode(content);
        if (packed.empty() || content.size() >= (256u << 10))
            continue;
        uint32_t declared = static_cast<uint32_t>(content.size() - 1);
        writer::Bytes seed = {static_cast<uint8_t>(declared), static_cast<uint8_t>(declared >> 8),
                              static_cast<uint8_t>(declared >> 16)};
        seed.insert(seed.end(), packed.begin(), packed.end());
        write(out / "block_decoder", "content_" + s.name, seed);
    }
    // new_checksum (2 bytes), options, then the delta stream.
    const writer::Bytes insert_300(300, 'n');
    write(out / "delta", "end_only", delta({0, 0, 0, 0, 0, 0}));
    write(out / "delta", "copy_all", delta({0, 0, 0x50, 0x40, 0x2C, 0x01, 0, 0, 0}));
    write(out / "delta", "skip_insert",
          delta({0, 0, 0x10, 0x00, 0x2C, 0x01, 0x85, 'a', 'b', 'c', 'd', 'e', 0, 0, 0}));
    write(out / "delta", "replace_copy_kept",
          delta({0, 0, 0x40, 0xC2, 'x', 'y', 0x7F, 0x40, 0x40, 0x00, 0, 0, 0}));
    write(out / "delta", "insert_long", delta({0, 0, 0x14, 0x80, 0x2C, 0x01}, insert_300));
    // An odd first byte asks for the checksum of what the stream makes, so
    // these rebuilds pass: in place, with a backup, with a kept region and
    // backups deleted.
    write(out / "delta", "rebuild_in_place",
          delta({1, 0, 0x00, 0x40, 0xC8, 0x00, 0x83, 'a', 'b', 'c', 0, 0, 0}));
    write(out / "delta", "rebuild_with_backup",
          delta({1, 0, 0x10, 0x40, 0xC8, 0x00, 0x83, 'a', 'b', 'c', 0, 0, 0}));
    write(out / "delta", "rebuild_kept_region_backups_deleted",
          delta({1, 0, 0x51, 0x40, 0xC8, 0x00, 0x83, 'a', 'b', 'c', 0, 0, 0}));
    if (argc > 2)
        lh5_seeds(argv[2], out / "block_decoder");
    printf("%d package seeds written\n", n);
    return 0;
}
