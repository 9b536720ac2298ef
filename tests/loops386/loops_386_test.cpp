// veyrand-loops-386-test PART CORPUS_DIR: the hand-written 386 loops of
// the core against their C twins, both in this 32-bit build of the core
// with the MS-DOS stub's flags, chosen by turning loops_386_on. PART is
// checksum, crc, copies or decoder; each runs its loop and its twin over
// random lengths, alignments and bytes (for the decoder: every lh5 stream
// of the corpus, then damaged copies of them) and prints every case where
// they differ. Exit status 0 when none does.
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/loops_386.h"
#include "base/text.h"
#include "format/checksum.h"
#include "format/records.h"
#include "package/block_decoder.h"
#include "package/block_stream.h"
#include "package/integrity_check.h"
#include "update/target_writer.h"

bool loops_386_on = true;

namespace {

typedef std::vector<uint8_t> Bytes;

int failures = 0;

void fail(const std::string& what)
{
    if (failures < 20)
        printf("differs: %s\n", what.c_str());
    failures++;
}

Bytes random_bytes(std::mt19937& rng, size_t n)
{
    Bytes b(n);
    for (auto& x : b)
        x = (uint8_t)rng();
    return b;
}

// Lengths around every step of the loops (groups of 8, turns of 32, words
// of 4), then random ones up to what a read or a run can be.
std::vector<uint32_t> lengths(std::mt19937& rng, uint32_t most)
{
    std::vector<uint32_t> n;
    for (uint32_t k = 0; k <= 80; k++)
        n.push_back(k);
    for (int k = 0; k < 300; k++)
        n.push_back(rng() % (most + 1));
    n.push_back(most);
    return n;
}

void checksums()
{
    std::mt19937 rng(386);
    for (uint32_t n : lengths(rng, 20000)) {
        uint32_t shift = rng() % 16;
        Bytes b = random_bytes(rng, n + shift);
        const uint8_t* at = b.data() + shift;
        uint16_t start = (uint16_t)rng();
        loops_386_on = true;
        uint16_t loop = checksum_run_by_products(start, at, n);
        loops_386_on = false;
        uint16_t twin = checksum_run_by_products(start, at, n);
        uint16_t steps = start;
        for (uint32_t i = 0; i < n; i++)
            steps = checksum_step(steps, at[i]);
        if (loop != twin || twin != steps)
            fail("checksum of " + std::to_string(n) + " bytes at +" + std::to_string(shift));
    }
}

void crcs()
{
    build_crc32_table(&crc32_table);
    std::mt19937 rng(387);
    for (uint32_t n : lengths(rng, 0xFFFF)) {
        uint32_t shift = rng() % 16;
        Bytes b = random_bytes(rng, n + shift);
        const uint8_t* at = b.data() + shift;
        uint32_t start = (uint32_t)rng();
        loops_386_on = true;
        uint32_t loop = crc_of_read(start, at, (uint16_t)n);
        loops_386_on = false;
        uint32_t twin = crc_of_read(start, at, (uint16_t)n);
        uint32_t steps = start;
        for (uint32_t i = 0; i < n; i++)
            steps = crc32_step(&crc32_table, steps, at[i]);
        if (loop != twin || twin != steps)
            fail("CRC of " + std::to_string(n) + " bytes at +" + std::to_string(shift));
    }
}

// The string stores and moves, each into a buffer with guard bytes around
// the place written, which must come out equal whichever runs.
void copies()
{
    std::mt19937 rng(388);
    const uint32_t guard = 16;
    for (uint32_t n : lengths(rng, 0xFFFF)) {
        uint32_t to_shift = rng() % 8, from_shift = rng() % 8;
        Bytes source = random_bytes(rng, n + from_shift);
        Bytes canvas = random_bytes(rng, n + to_shift + 2 * guard);
        Bytes results[2];
        for (int on = 0; on < 2; on++) {
            loops_386_on = on != 0;
            Bytes out = canvas;
            move_run(out.data() + guard + to_shift, source.data() + from_shift, (uint16_t)n);
            results[on] = out;
        }
        Bytes expected = canvas;
        memcpy(expected.data() + guard + to_shift, source.data() + from_shift, n);
        if (results[0] != results[1] || results[1] != expected)
            fail("move of " + std::to_string(n) + " bytes, +" + std::to_string(from_shift) +
                 " to +" + std::to_string(to_shift));
        for (int on = 0; on < 2; on++) {
            loops_386_on = on != 0;
            Bytes out = canvas;
            fill_zero(out.data() + guard + to_shift, n);
            results[on] = out;
        }
        expected = canvas;
        memset(expected.data() + guard + to_shift, 0, n);
        if (results[0] != results[1] || results[1] != expected)
            fail("zeroing of " + std::to_string(n) + " bytes at +" + std::to_string(to_shift));
    }
}

struct Decoded {
    Bytes content;
    bool failed;
    bool operator==(const Decoded&) const = default;
};

void put_le32(Bytes& out, uint32_t value)
{
    for (int k = 0; k < 4; k++)
        out.push_back((uint8_t)(value >> (8 * k)));
}

// A framed block: its header, the packed bytes, the trailing size.
Bytes frame(const Bytes& packed, uint32_t unpacked_size)
{
    Bytes f;
    put_le32(f, (uint32_t)packed.size());
    put_le32(f, unpacked_size);
    f.insert(f.end(), packed.begin(), packed.end());
    put_le32(f, (uint32_t)packed.size());
    return f;
}

// The block's content as the stream delivers it, from fresh storage (the
// decoder keeps its tables from block to block).
Decoded decode(const Bytes& block)
{
    reset_block_stream();
    reset_block_decoder();
    start_block_in_memory(block.data(), (uint32_t)block.size(), 0);
    BlockStream& s = block_stream;
    Decoded d;
    while (s.position < s.content_size) {
        d.content.push_back(next_byte());
        const uint8_t* run;
        uint16_t n = lend_decoded_run(&run, 0xFFFF);
        d.content.insert(d.content.end(), run, run + n);
    }
    d.failed = s.failed;
    return d;
}

void compare_decoding(const Bytes& block, const std::string& what)
{
    loops_386_on = true;
    Decoded loop = decode(block);
    loops_386_on = false;
    Decoded twin = decode(block);
    if (!(loop == twin))
        fail(what);
}

struct Member {
    std::string name;
    Bytes packed;
    uint32_t unpacked_size;
};

std::vector<std::string> split(const std::string& line)
{
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t'))
        fields.push_back(field);
    return fields;
}

// The lh5 streams of the corpus that an installer decodes: its positive
// and extra members, as MANIFEST.tsv places them in their archives.
std::vector<Member> corpus(const std::string& dir)
{
    std::ifstream manifest(dir + "/MANIFEST.tsv");
    std::string line;
    std::getline(manifest, line);
    std::vector<std::string> head = split(line);
    auto column = [&](const char* name) {
        for (size_t k = 0; k < head.size(); k++)
            if (head[k] == name)
                return k;
        return head.size();
    };
    size_t archive = column("archive"), start = column("data_offset"),
           packed = column("compressed_size"), size = column("original_size"),
           kind = column("class");
    std::vector<Member> members;
    while (std::getline(manifest, line)) {
        std::vector<std::string> f = split(line);
        if (f.size() < head.size() || (f[kind] != "positive" && f[kind] != "extra"))
            continue;
        unsigned long long unpacked = std::stoull(f[size]);
        if (unpacked == 0 || unpacked >= 1u << 24)
            continue;
        std::ifstream file(dir + "/" + f[archive], std::ios::binary);
        Bytes all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        size_t from = std::stoull(f[start]), length = std::stoull(f[packed]);
        if (from + length > all.size())
            continue;
        members.push_back({f[archive], Bytes(all.begin() + from, all.begin() + from + length),
                           (uint32_t)unpacked});
    }
    return members;
}

// Bits flipped, runs cut out, random bytes: damage that sends the decoder
// down every path, its fast loop's exits included.
Bytes damaged(std::mt19937& rng, const Bytes& packed, int k)
{
    Bytes bad = packed;
    if (k % 3 == 0) {
        for (int i = 0; i < 1 + k / 3; i++)
            bad[rng() % bad.size()] ^= (uint8_t)(1u << (rng() % 8));
    } else if (k % 3 == 1) {
        size_t cut = rng() % bad.size();
        size_t n = std::min(bad.size() - cut, (size_t)(1 + rng() % 63));
        bad.erase(bad.begin() + cut, bad.begin() + cut + n);
    } else {
        bad = random_bytes(rng, 8 + rng() % 592);
    }
    return bad;
}

void decoder(const std::string& dir)
{
    std::vector<Member> members = corpus(dir);
    if (members.empty()) {
        fail("no corpus streams in " + dir);
        return;
    }
    std::mt19937 rng(389);
    for (const Member& m : members) {
        Bytes block = frame(m.packed, m.unpacked_size);
        compare_decoding(block, m.name);
        loops_386_on = true;
        Decoded d = decode(block);
        if (d.failed || d.content.size() != m.unpacked_size)
            fail(m.name + " does not decode whole");
        for (int k = 0; k < 12; k++)
            compare_decoding(frame(damaged(rng, m.packed, k), std::min(m.unpacked_size, 1u << 16)),
                             m.name + " damaged copy " + std::to_string(k));
    }
    printf("%zu corpus streams, %zu damaged copies\n", members.size(), 12 * members.size());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: veyrand-loops-386-test checksum|crc|copies|decoder CORPUS_DIR\n");
        return 2;
    }
    std::string part = argv[1];
    if (part == "checksum")
        checksums();
    else if (part == "crc")
        crcs();
    else if (part == "copies")
        copies();
    else if (part == "decoder")
        decoder(argv[2]);
    else
        return 2;
    printf("%s: %d differences between the 386 loops and their C twins\n", part.c_str(), failures);
    return failures == 0 ? 0 : 1;
}
