// The checks of the MS-DOS process start, which the host build has no
// counterpart for: the data segment's memory, the environment's size and the
// program path's length. Each failure must print "Not enough memory to
// install!\r\n", end with status 3 and leave the tree as it was; the runs
// just inside each limit must start. Before MS-DOS 3.0 the path is empty.
#include <gtest/gtest.h>

#include <algorithm>

#include "dosbox_harness.h"

namespace veyrand::test {
namespace {

const std::string NOT_ENOUGH_MEMORY = "Not enough memory to install!\r\n";
const std::string UNREADABLE_PACKAGE =
    "\r\n\r\nUnable to Open Update File ... Aborting Update ...\r\n";

writer::PackageDefinition delete_package()
{
    writer::PackageDefinition definition;
    writer::PackageEntry e;
    e.record = writer::make_record(ENTRY_DELETE, "GONE.DAT", "", "");
    definition.entries = {e};
    return definition;
}

const Tree BEFORE = {{"GONE.DAT", "to be deleted"}, {"KEEP.DAT", "kept"}};
const Tree AFTER = {{"KEEP.DAT", "kept"}};

std::string carried_out()
{
    return opening() + "\r\nDeleting  GONE.DAT \xF0\xF0\xF0>> Successful!" +
           summary(0, 0, 0, 1, 0, 0) + "\r\n\r\n";
}

// A path of exactly `length` characters naming the run's installer, padded
// with ".\" components that MS-DOS drops when it opens the file.
std::string padded_path(const std::string& dos_path, size_t length)
{
    size_t cut = dos_path.rfind('\\') + 1;
    std::string directory = dos_path.substr(0, cut), name = dos_path.substr(cut);
    if ((length - dos_path.size()) % 2 != 0) {
        directory += "..\\" + directory.substr(3);  // C:\EXE\..\EXE\ names C:\EXE\ too
    }
    while (directory.size() + name.size() < length)
        directory += ".\\";
    std::string path = directory + name;
    if (path.size() != length)
        throw std::runtime_error("cannot pad the path to that length");
    return path;
}

// What a start leads to: the package carried out, the start refused, or a
// start whose program path MS-DOS cannot open (DOSBox opens no path of more
// than 80 characters), so the run finds no package to read.
enum class Outcome { carried_out, refused, cannot_open_own_file };

// The header's load image is the whole stub and no more, so that a package
// appended to the stub is never loaded into memory, and it asks for no
// relocation.
TEST(DosStub, HeaderDescribesTheStubAlone)
{
    writer::Bytes exe = writer::read_file_bytes(dos_stub());
    ASSERT_GE(exe.size(), 32u);
    EXPECT_EQ(header_word(exe, 0), 0x5A4D);
    uint16_t last_page = header_word(exe, 2), pages = header_word(exe, 4);
    size_t image = (pages - (last_page != 0 ? 1 : 0)) * 512u + last_page;
    EXPECT_EQ(image, exe.size());
    EXPECT_EQ(header_word(exe, 6), 0) << "relocations";
    // SS:SP, the start stack, lies above the loaded data and within the
    // header's minimum allocation.
    uint32_t data_start = header_word(exe, 8) * 16u + header_word(exe, 14) * 16u;
    uint32_t loaded_data = static_cast<uint32_t>(exe.size()) - data_start;
    EXPECT_GT(header_word(exe, 16), loaded_data);
    EXPECT_LE(header_word(exe, 16), loaded_data + header_word(exe, 10) * 16u);
}

struct StartCase {
    const char* name;
    Outcome outcome;
};

TEST(DosStart, MemoryEnvironmentPathAndVersionLimits)
{
    uint16_t needed = dos_stub_needed_paragraphs();
    std::vector<DosBatch> batches;
    batches.reserve(2);
    DosBatch& batch = batches.emplace_back();
    std::vector<std::pair<StartCase, size_t>> cases;
    writer::PackageDefinition definition = delete_package();
    writer::Bytes package = build_package(definition);
    Scratch stubs;

    writer::Bytes stub = writer::read_file_bytes(dos_stub());
    auto add_memory_case = [&](const char* name, int32_t max_alloc, Outcome outcome) {
        size_t run = batch.add(DosRun{BEFORE, {}, "", {}, {}});
        fs::path patched = stub_with_max_alloc(max_alloc, stubs / (std::to_string(run) + ".EXE"));
        writer::write_installer(patched, package, batch.installer_path(run));
        cases.push_back({{name, outcome}, run});
    };
    add_memory_case("one paragraph short of the data segment", max_alloc_for(stub, needed - 1),
                    Outcome::refused);
    add_memory_case("exactly the data segment", max_alloc_for(stub, needed), Outcome::carried_out);
    add_memory_case("no more than the header's minimum", header_word(stub, 10), Outcome::refused);

    auto add_environment_case = [&](const char* name, size_t path_length,
                                    std::optional<uint16_t> environment_size, Outcome outcome) {
        std::string path = padded_path(batch.dos_installer_path(batch.size()), path_length);
        size_t run = batch.add(DosRun{BEFORE, {}, "", path, environment_size});
        writer::write_installer(dos_stub(), package, batch.installer_path(run));
        cases.push_back({{name, outcome}, run});
    };
    const size_t plain = batch.dos_installer_path(0).size();
    add_environment_case("a program path of 125 characters", 125, {},
                         Outcome::cannot_open_own_file);
    add_environment_case("a program path of 126 characters", 126, {}, Outcome::refused);
    add_environment_case("environment strings of 32,766 bytes", plain, 32766, Outcome::carried_out);
    add_environment_case("environment strings of 32,767 bytes", plain, 32767, Outcome::refused);

    // Before MS-DOS 3.0 no program path stands behind the environment: the
    // path is empty, so the installer cannot open its own file.
    DosBatch& old_dos = batches.emplace_back();
    old_dos.set_dos_version(2, 11);
    size_t old_dos_run = old_dos.add(DosRun{BEFORE, {}, "", {}, {}});
    writer::write_installer(dos_stub(), package, old_dos.installer_path(old_dos_run));

    run_batches(batches);
    const DosResult& under_dos_2 = batches[1].result(old_dos_run);
    EXPECT_EQ(visible(under_dos_2.run.err), visible(UNREADABLE_PACKAGE))
        << batches[1].dosbox_output();
    EXPECT_EQ(under_dos_2.run.status, 2);
    EXPECT_EQ(under_dos_2.after, BEFORE);
    for (const auto& [c, run] : cases) {
        SCOPED_TRACE(c.name);
        const DosResult& result = batch.result(run);
        ASSERT_NE(result.run.status, -1) << "did not start:\n" << batch.dosbox_output();
        switch (c.outcome) {
        case Outcome::carried_out:
            EXPECT_EQ(visible(result.run.err), visible(carried_out()));
            EXPECT_EQ(result.run.status, 0);
            EXPECT_EQ(result.after, AFTER);
            break;
        case Outcome::refused:
            EXPECT_EQ(visible(result.run.err), visible(NOT_ENOUGH_MEMORY));
            EXPECT_EQ(result.run.status, 3);
            EXPECT_EQ(result.after, BEFORE);
            break;
        case Outcome::cannot_open_own_file:
            EXPECT_EQ(visible(result.run.err), visible(UNREADABLE_PACKAGE));
            EXPECT_EQ(result.run.status, 2);
            EXPECT_EQ(result.after, BEFORE);
            break;
        }
        EXPECT_EQ(result.run.out, "");
    }
}

// A command tail with anything but blanks in it ends the start with one line
// on standard error and status 2 before anything is read or changed; the
// blanks that MS-DOS leaves after the program's name are no argument.
TEST(DosStart, ArgumentsRefused)
{
    struct TailCase {
        const char* tail;
        bool refused;
    };
    const TailCase cases[] = {{" /?", true},   {" --help", true},    {" -h", true},
                              {"  x y", true}, {"\tanything", true}, {"", false},
                              {"   ", false},  {" \t ", false}};
    DosBatch batch;
    writer::Bytes package = build_package(delete_package());
    for (const TailCase& c : cases) {
        DosRun run{BEFORE, {}, "", {}, {}};
        run.command_tail = c.tail;
        writer::write_installer(dos_stub(), package, batch.installer_path(batch.add(run)));
    }
    batch.run();
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(visible(cases[i].tail));
        const DosResult& result = batch.result(i);
        ASSERT_NE(result.run.status, -1) << "did not start:\n" << batch.dosbox_output();
        EXPECT_EQ(result.run.out, "");
        if (cases[i].refused) {
            EXPECT_EQ(visible(result.run.err), visible(NO_OPTIONS));
            EXPECT_EQ(result.run.status, 2);
            EXPECT_EQ(result.after, BEFORE);
        } else {
            EXPECT_EQ(visible(result.run.err), visible(carried_out()));
            EXPECT_EQ(result.run.status, 0);
            EXPECT_EQ(result.after, AFTER);
        }
    }
}

// One bit flipped in the code that runs before the installer's file is
// proven whole, or in a header field that code once relied on, is refused
// with the text and status of an unreadable package, the tree untouched:
// the start-up checks the load image in memory before anything else runs.
// Each flip is one that made the stub run wild (and hang) when the image was
// first checked later on, from the C++ start: at a function of the later
// check and a byte offset into it. The refusal's own text stands three
// times, so a flip in any one copy still gives the whole text.
TEST(DosStart, DamageToTheCodeBeforeTheCheckIsRefused)
{
    struct Flip {
        const char* name;
        const char* symbol;  // a pattern for its name in the link map
        size_t offset;
        uint8_t mask;
    };
    const Flip flips[] = {
        {"the processor check", "dos_start_checked", 38, 0x02},
        {"the memory check", "dos_start_checked", 74, 0x04},
        {"the CRC table", "build_crc32_table\\(.*\\)", 91, 0x01},
        {"the CRC loop", "crc32_update\\(.*\\)", 55, 0x01},
        {"the CRC loop's end", "crc32_update\\(.*\\)", 71, 0x10},
        {"a file read", "read_handle\\(.*\\)", 52, 0x80},
        {"fresh static storage", "reset_installer\\(.*\\)", 76, 0x20},
        {"the C++ start", "dos_main", 169, 0x40},
    };
    const fs::path map = dos_stub().string() + ".map";
    writer::Bytes stub = writer::read_file_bytes(dos_stub());
    const size_t image_start = header_word(stub, 8) * 16u;
    Scratch scratch;
    writer::write_installer(dos_stub(), build_package(delete_package()), scratch / "INSTALL.EXE");
    const writer::Bytes whole = writer::read_file_bytes(scratch / "INSTALL.EXE");

    std::vector<std::pair<std::string, writer::Bytes>> damaged;
    auto add = [&](const std::string& name, size_t at, uint8_t mask) {
        writer::Bytes b = whole;
        b.at(at) ^= mask;
        damaged.emplace_back(name, b);
    };
    for (const Flip& f : flips)
        add(f.name, image_start + map_symbol(map, f.symbol) + f.offset, f.mask);
    // The start stack's segment, 16 bytes off: the data segment was once
    // taken from it.
    add("the header's SS", 14, 0x01);
    const std::string text(UNREADABLE_PACKAGE);
    auto first_copy = std::search(stub.begin(), stub.end(), text.begin(), text.end());
    ASSERT_NE(first_copy, stub.end());
    const size_t copy = static_cast<size_t>(first_copy - stub.begin());
    for (size_t k = 0; k < 3; k++)
        add("copy " + std::to_string(k + 1) + " of the refusal's text", copy + k * text.size() + 20,
            0x20);

    DosBatch batch;
    batch.set_time_limit(std::chrono::seconds(60));  // a run that hangs
    for (const auto& [name, bytes] : damaged)
        writer::write_file_bytes(batch.installer_path(batch.add(DosRun{BEFORE, {}, "", {}, {}})),
                                 bytes);
    batch.run();
    for (size_t i = 0; i < damaged.size(); i++) {
        SCOPED_TRACE(damaged[i].first);
        const DosResult& result = batch.result(i);
        ASSERT_NE(result.run.status, -1) << "did not end:\n" << batch.dosbox_output();
        EXPECT_EQ(visible(result.run.err), visible(UNREADABLE_PACKAGE));
        EXPECT_EQ(result.run.out, "");
        EXPECT_EQ(result.run.status, 2);
        EXPECT_EQ(result.after, BEFORE);
    }
}

}  // namespace
}  // namespace veyrand::test
