// The stub's own entry answers a processor fault that comes before the
// installer has proven its own file with the refusal of a damaged
// installer, by system calls alone: an undefined instruction in place of
// the entry's branch on to the C library's start (the first instruction
// after it has pointed the faults at its answer) ends the run with the text
// and status of an unreadable package, the tree untouched, where the
// process would otherwise end by the signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "e2e/stub_under_test.h"
#include "format/records.h"

namespace veyrand::test {
namespace {

const std::string UNREADABLE = "\r\n\r\nUnable to Open Update File ... Aborting Update ...\r\n";

uint64_t field(const writer::Bytes& b, size_t at, size_t size)
{
    uint64_t v = 0;
    for (size_t i = size; i-- > 0;)
        v = v << 8 | b.at(at + i);
    return v;
}

// Where the processor starts in the file: the ELF entry point, in the
// loaded segment that holds it.
size_t entry_offset(const writer::Bytes& elf)
{
    uint64_t entry = field(elf, 24, 8), headers = field(elf, 32, 8);
    for (uint64_t k = 0; k < field(elf, 56, 2); k++) {
        size_t h = size_t(headers + k * 56);
        uint64_t offset = field(elf, h + 8, 8), address = field(elf, h + 16, 8),
                 size = field(elf, h + 32, 8);
        if (field(elf, h, 4) == 1 && entry >= address && entry < address + size)
            return size_t(entry - address + offset);
    }
    throw std::runtime_error("no loaded segment holds the entry point");
}

// The entry's last instructions, which clear the registers it used; the
// branch on that follows them, told by one byte of it under a mask; and the
// undefined instruction that takes the branch's place.
struct Branch {
    writer::Bytes before;
    size_t opcode_byte;
    uint8_t mask, opcode;
    writer::Bytes undefined;
};

Branch entry_branch(uint16_t machine)
{
    constexpr uint16_t X86_64 = 62;
    if (machine == X86_64)  // xorl %ebx,%ebx; xorl %r12d,%r12d; jmp rel32; ud2
        return {{0x31, 0xDB, 0x45, 0x31, 0xE4}, 0, 0xFF, 0xE9, {0x0F, 0x0B}};
    // mov x19, #0; mov x20, #0; b imm26; udf #0
    return {{0x13, 0x00, 0x80, 0xD2, 0x14, 0x00, 0x80, 0xD2}, 3, 0xFC, 0x14, {0, 0, 0, 0}};
}

TEST(FaultAnswer, AFaultBeforeTheCheckIsRefusedAsDamage)
{
    if (*EMULATOR_MISSING != 0)
        GTEST_SKIP() << EMULATOR_MISSING;
    Scratch scratch;
    writer::PackageDefinition definition;
    writer::PackageEntry gone;
    gone.record = writer::make_record(ENTRY_DELETE, "GONE.DAT", "", "");
    definition.entries = {gone};
    fs::path installer = scratch / "INSTALL";
    writer::write_installer(STUB_UNDER_TEST, build_package(definition), installer);
    writer::Bytes bytes = writer::read_file_bytes(installer);
    Branch branch = entry_branch(uint16_t(field(bytes, 18, 2)));
    size_t entry = entry_offset(bytes);
    auto found = std::search(bytes.begin() + ptrdiff_t(entry),
                             bytes.begin() + ptrdiff_t(entry + 200), branch.before.begin(),
                             branch.before.end());
    ASSERT_NE(found, bytes.begin() + ptrdiff_t(entry + 200));
    size_t at = size_t(found - bytes.begin()) + branch.before.size();
    ASSERT_EQ(bytes.at(at + branch.opcode_byte) & branch.mask, branch.opcode) << "the branch on";
    std::memcpy(bytes.data() + at, branch.undefined.data(), branch.undefined.size());
    writer::write_file_bytes(installer, bytes);

    const Tree before = {{"GONE.DAT", "to be deleted"}};
    write_tree(scratch / "app", before);
    RunResult run = run_installer(installer, scratch / "app");
    EXPECT_EQ(visible(run.err), visible(UNREADABLE));
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(read_tree(scratch / "app"), before);
}

}  // namespace
}  // namespace veyrand::test
