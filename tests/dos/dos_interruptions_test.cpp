// What the MS-DOS stub does about the three things that would otherwise
// end it wherever it stood: a processor older than the 386, a critical disk
// error, and Ctrl-C. DOSBox emulates a 386 and raises neither of the other
// two on its own, so test builds bring each of them: two whose processor
// check reads the flags as an 8086 and as a 286 give them, and one whose
// INT 21h raises a critical error at a chosen file write and INT 23h before
// every message.
#include <gtest/gtest.h>

#include <fstream>

#include "dosbox_harness.h"
#include "platform/msdos/image_sum.h"
#include "support/sample_update.h"

namespace veyrand::test {
namespace {

const std::string OLD_PROCESSOR = "This update needs an 80386 or later processor.\r\n";

struct ProcessorCase {
    const char* name;
    fs::path stub;
};

// Refused before anything else: with all memory, and with less memory than
// the data segment needs, whose own refusal comes after the processor's.
TEST(DosProcessor, OlderThanA386IsRefusedBeforeAnythingElse)
{
    const ProcessorCase processors[] = {{"8086", VEYRAND_DOS_8086_STUB},
                                        {"286", VEYRAND_DOS_286_STUB}};
    writer::PackageDefinition definition;
    writer::PackageEntry e;
    e.record = writer::make_record(ENTRY_DELETE, "GONE.DAT", "", "");
    definition.entries = {e};
    const Tree before = {{"GONE.DAT", "to be deleted"}};
    writer::Bytes package = build_package(definition);
    Scratch stubs;

    std::vector<DosBatch> batches(1);
    DosBatch& batch = batches[0];
    std::vector<std::string> names;
    for (const ProcessorCase& p : processors) {
        fs::path short_of_memory = stub_with_max_alloc(
            header_word(writer::read_file_bytes(p.stub), 10),
            stubs / (std::string(p.name) + ".EXE"), p.stub);
        for (const fs::path& stub : {p.stub, short_of_memory}) {
            size_t run = batch.add(DosRun{before, {}, "", {}, {}});
            writer::write_installer(stub, package, batch.installer_path(run));
            names.push_back(std::string(p.name) +
                            (stub == p.stub ? " with all memory" : " short of memory"));
        }
    }
    run_batches(batches);

    for (size_t run = 0; run < batch.size(); run++) {
        SCOPED_TRACE(names[run]);
        const DosResult& result = batch.result(run);
        EXPECT_EQ(visible(result.run.err), visible(OLD_PROCESSOR)) << batch.dosbox_output();
        EXPECT_EQ(result.run.out, "");
        EXPECT_EQ(result.run.status, 3);
        EXPECT_EQ(result.after, before);
    }
}

fs::path faults_stub() { return VEYRAND_FAULTS_STUB; }

// The host stub's run of the package on before, with the n-th file write
// failing (none for 0).
RunResult host_run(const writer::Bytes& package, const Tree& before, unsigned n, Tree& after)
{
    Scratch scratch;
    fs::path installer = scratch / "INSTALL";
    writer::write_installer(faults_stub(), package, installer);
    write_tree(scratch / "app", before);
    setenv("VEYRAND_FAULT", ("write_error:" + std::to_string(n)).c_str(), 1);
    RunResult run = run_program(installer, scratch / "app");
    unsetenv("VEYRAND_FAULT");
    after = read_tree(scratch / "app");
    return run;
}

// How many file writes the host stub makes in a run of the package.
unsigned host_file_writes(const writer::Bytes& package, const Tree& before)
{
    Scratch scratch;
    fs::path installer = scratch / "INSTALL";
    writer::write_installer(faults_stub(), package, installer);
    write_tree(scratch / "app", before);
    setenv("VEYRAND_FAULT_LOG", (scratch / "calls.log").c_str(), 1);
    run_program(installer, scratch / "app");
    unsetenv("VEYRAND_FAULT_LOG");
    std::ifstream log(scratch / "calls.log");
    std::string kind;
    unsigned long count;
    while (log >> kind >> count)
        if (kind == "write")
            return static_cast<unsigned>(count);
    throw std::runtime_error("no count of writes in the host's log");
}

// The test build with its critical error at the n-th file write.
fs::path trouble_stub_at(unsigned n, const fs::path& path)
{
    const fs::path stub = VEYRAND_DOS_TROUBLE_STUB;
    writer::Bytes exe = writer::read_file_bytes(stub);
    size_t at = header_word(exe, 8) * 16u +
                map_symbol(stub.string() + ".map", "trouble_file_write");
    exe.at(at) = static_cast<uint8_t>(n);
    exe.at(at + 1) = static_cast<uint8_t>(n >> 8);
    // The start-up would refuse the changed image as damaged.
    if (!msdos::write_image_sums(exe.data(), exe.size()))
        throw std::runtime_error("no load image in " + stub.string());
    writer::write_file_bytes(path, exe);
    return path;
}

// Each file write of the real multi-entry update (in both its forms) meets
// a write-protected disk in turn, with Ctrl-C at every message; the stub
// answers Fail and returns from Ctrl-C, so every run goes on to its end
// exactly as the host stub's run does when that write fails (and, without
// a disk error, as the update without fault). The vectors still lead to
// the stub's own handlers when the run is over.
TEST(DosInterruptions, DiskErrorAndCtrlCLeaveTheRunToCarryOn)
{
    struct Run {
        std::string name;
        const SampleUpdate* sample;
        const writer::Bytes* package;
        unsigned write;
    };
    const SampleUpdate samples[] = {sample_update(SampleKind::plain),
                                    sample_update(SampleKind::searched)};
    const char* const sample_names[] = {"plain", "searched"};
    writer::Bytes packages[std::size(samples)];
    std::vector<Run> runs;
    Scratch stubs;
    std::vector<DosBatch> batches(1);
    DosBatch& batch = batches[0];
    for (size_t k = 0; k < std::size(samples); k++) {
        packages[k] = build_package(samples[k].package);
        unsigned writes = host_file_writes(packages[k], samples[k].before);
        ASSERT_GT(writes, 1u);
        for (unsigned n = 0; n <= writes; n++) {
            std::string name = std::string(sample_names[k]) +
                               (n == 0 ? ", no disk error"
                                       : ", disk error at file write " + std::to_string(n));
            runs.push_back({name, &samples[k], &packages[k], n});
            fs::path stub = trouble_stub_at(n, stubs / (std::to_string(runs.size()) + ".EXE"));
            writer::write_installer(
                stub, packages[k],
                batch.installer_path(batch.add(DosRun{samples[k].before, {}, "", {}, {}})));
        }
    }
    run_batches(batches);

    for (size_t i = 0; i < runs.size(); i++) {
        const Run& r = runs[i];
        SCOPED_TRACE(r.name);
        Tree host_after;
        RunResult host = host_run(*r.package, r.sample->before, r.write, host_after);
        if (r.write == 0) {
            EXPECT_EQ(host_after, r.sample->after);
        }
        const DosResult& dos = batch.result(i);
        ASSERT_NE(dos.run.status, -1) << "did not start:\n" << batch.dosbox_output();
        EXPECT_EQ(visible(dos.run.err), visible(host.err));
        EXPECT_EQ(visible(dos.run.out), visible(host.out));
        EXPECT_EQ(dos.run.status, host.status);
        EXPECT_EQ(dos.after, host_after);
    }
    std::ifstream log(batch.drive() / "VECTORS.LOG");
    size_t lines = 0;
    for (std::string line; std::getline(log, line); lines++)
        EXPECT_EQ(line, "23 own 24 own\r");
    EXPECT_EQ(lines, batch.size());
}

}  // namespace
}  // namespace veyrand::test
