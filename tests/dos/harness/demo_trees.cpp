/*
 * Builds two versions of one small directory tree in memory and has the package builder turn the
 * pair into an installer. File contents come from fixed seeds and counters, so repeated calls give
 * the same bytes. The trees are written to disk first, then the builder runs on them as a program
 * of its own.
 */
#include "demo_trees.h"

#include <cstdint>
#include <stdexcept>

namespace veyrand::test {

namespace {

// Deterministic bytes that pack like a program: runs of code-like records
// with a few varying fields, broken by stretches of noise.
std::string program_image(uint32_t seed, size_t size)
{
    std::string bytes;
    uint32_t state = seed;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // The top byte gives 0 to 255, so the test against 40 below picks noise in about 40 of 256
        // rounds.
        return state >> 24;
    };
    while (bytes.size() < size) {
        if (next() < 40) {
            for (int i = 0; i < 64; i++)
                bytes += static_cast<char>(next());
        } else {
            static const char record[] =
                "\x55\x8B\xEC\x83\xEC\x10\x56\x57\xE8\x00\x00\x5F\x5E\xC9\xC3";
            // The length is passed because the record holds zero bytes, which would end a C string
            // early.
            bytes.append(record, sizeof record - 1);
            // Sixth from the end of a 15-byte record is the byte right after E8; it varies from 0
            // to 63.
            bytes[bytes.size() - 6] = static_cast<char>(next() & 0x3F);
        }
    }
    bytes.resize(size);
    return bytes;
}

std::string table_file(int records, int changed_every)
{
    std::string text;
    for (int i = 0; i < records; i++) {
        char line[64];
        // With changed_every 97, records 0, 97, 194 and so on differ by one: record 97 holds 680
        // instead of 679. Lines stay 32 bytes long, so nothing after them moves. Zero changes no
        // record and must not reach the modulus.
        int value = changed_every > 0 && i % changed_every == 0 ? i * 7 + 1 : i * 7;
        snprintf(line, sizeof line, "%05d;ITEM%05d;%08d;%s\r\n", i, i, value,
                 i % 3 == 0 ? "STOCK" : "ORDER");
        text += line;
    }
    return text;
}

}  // namespace

DemoTrees demo_trees()
{
    DemoTrees t;
    std::string program = program_image(1, 96 * 1024);
    std::string program_next = program;
    program_next.replace(20000, 2048, program_image(2, 2048));  // a changed routine
    program_next.insert(50000, program_image(3, 600));          // new code
    // The offset counts in the string already lengthened by 600, so this is 79400 in the installed
    // program.
    program_next.erase(80000, 300);                             // dropped code
    std::string readme = "LEDGER 2.0\r\n\r\nRun LEDGER.EXE in this directory.\r\n";

    t.installed = {
        {"LEDGER.EXE", program},
        {"README.TXT", readme},
        {"HELP.TXT", "Press F1 for help.\r\n"},
        {"DATA/", ""},
        {"DATA/TABLES.DAT", table_file(1500, 0)},
        {"DATA/RATES.DAT", table_file(200, 0)},
        {"OLDCONV/", ""},
        {"OLDCONV/CONVERT.EXE", program_image(4, 8000)},
    };
    t.release = {
        {"LEDGER.EXE", program_next},
        {"README.TXT", readme + "\r\nRelease 2.1: faster reports, new rates table.\r\n"},
        {"NEWS.TXT", "2.1: reports twice as fast.\r\n"},
        {"DATA/", ""},
        {"DATA/TABLES.DAT", table_file(1500, 97)},
        {"DATA/RATES.DAT", table_file(260, 0)},
        {"LANG/", ""},
        {"LANG/FR.TXT", "Appuyez sur F1 pour l'aide.\r\n"},
    };
    return t;
}

void build_demo_installer(const fs::path& pack, const fs::path& dir, const std::string& stub,
                          const fs::path& installer)
{
    DemoTrees demo = demo_trees();
    write_tree(dir / "old", demo.installed);
    write_tree(dir / "new", demo.release);
    RunResult made = run_program(pack, dir, "",
                                 {"build", (dir / "old").string(), (dir / "new").string(), "-o",
                                  installer.string(), "--stub", stub, "--no-progress", "--force"});
    if (made.status != 0)
        throw std::runtime_error("veyrand-pack failed:\n" + made.err);
}

}  // namespace veyrand::test
