// A real installer cut at every point of its package, and with single bits
// of its package flipped, either refuses the package before anything is
// shown or changed, or carries out only what a consistent package could.
//
// "Only what a consistent package could" is checked against what the core
// reads from the damaged package once it accepts it: its messages and its
// decoded content stream, which the integrity record or the content walk
// has found whole. Put into two
// stored blocks they make a consistent package; the damaged installer's
// run must give exactly the console bytes, status and tree that this
// package gives. Besides: every path that changed, appeared or went is
// named by one of the entries (by its last component, since a search may
// find a name in a subdirectory) or is a temporary file kept by a run that
// reported a failure; the installer's own file is untouched; the run ends
// by itself with a result code, never by a signal or past its time limit.
#include <gtest/gtest.h>

#include <mutex>

#include "damage/package_view.h"
#include "support/harsh_run.h"
#include "support/sample_update.h"

namespace veyrand::test {
namespace {

const std::string UNREADABLE = "\r\n\r\nUnable to Open Update File ... Aborting Update ...\r\n";

std::string folded_base(const std::string& path)
{
    std::string p = path;
    if (!p.empty() && p.back() == '/')
        p.pop_back();
    size_t cut = p.find_last_of("\\/");
    std::string base = cut == std::string::npos ? p : p.substr(cut + 1);
    for (char& c : base)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return base;
}

// Empty when the run did only what its accepted entries allow.
std::string confinement_fault(const Tree& before, const Tree& after, const PackageView& view,
                              const HarshResult& run)
{
    if (run.timed_out)
        return "did not end";
    if (run.signal != 0)
        return "ended by signal " + std::to_string(run.signal);
    if (!view.accepted) {
        if (run.status != RESULT_BAD_PACKAGE || run.err != UNREADABLE || !run.out.empty())
            return "a refused package: status " + std::to_string(run.status) + ", " +
                   visible(run.err.substr(0, 200));
        return after == before ? "" : "a refused package changed the tree";
    }
    if (run.status != RESULT_COMPLETE && run.status != RESULT_BAD_PASSWORD &&
        run.status != RESULT_VERIFY_FAILED && run.status != RESULT_COMPLETE_WITH_FAILURES)
        return "an accepted package ended with status " + std::to_string(run.status);
    std::set<std::string> named;
    for (const EntryRecord& e : view.entries)
        for (const char* name : {e.target_name, e.backup_name, e.new_name})
            named.insert(folded_base(name));
    auto allowed = [&](const std::string& path) {
        return named.count(folded_base(path)) ||
               (is_temporary_name(path) && run.status == RESULT_COMPLETE_WITH_FAILURES);
    };
    for (const auto& [path, contents] : before) {
        auto it = after.find(path);
        if ((it == after.end() || it->second != contents) && !allowed(path))
            return path + " changed though no entry names it";
    }
    for (const auto& [path, contents] : after)
        if (!before.count(path) && !allowed(path))
            return path + " appeared though no entry names it";
    return "";
}

// A tree with its temporary files' names, which differ from run to run,
// left out: their contents stay, in order.
std::multimap<std::string, std::string> without_temporary_names(const Tree& tree)
{
    std::multimap<std::string, std::string> out;
    for (const auto& [path, contents] : tree)
        out.emplace(is_temporary_name(path) ? "(temporary)" : path, contents);
    return out;
}

struct Damaged {
    std::string what;
    writer::Bytes package;
};

// Runs each damaged package's installer and checks it; the views are read
// first, one at a time, since the core's state is the process's own.
void run_all(const SampleUpdate& sample, const std::vector<Damaged>& cases, size_t* accepted_count)
{
    fs::path stub_path = stripped(host_stub());
    writer::Bytes stub = writer::read_file_bytes(stub_path);
    std::vector<PackageView> views;
    std::vector<bool> runnable;
    for (const Damaged& d : cases) {
        writer::Bytes file = stub;
        file.insert(file.end(), d.package.begin(), d.package.end());
        views.push_back(view_package(file));
        // A name that could reach outside the scratch tree is not run on
        // this machine; the in-memory fuzz target covers such packages.
        runnable.push_back(!names_outside_tree(views.back()));
    }
    std::mutex lock;
    std::vector<std::string> faults;
    size_t accepted = 0;
    for_each_parallel(cases.size(), [&](size_t i) {
        if (!runnable[i])
            return;
        Scratch scratch;
        fs::path installer = scratch / "INSTALL";
        write_installer_file(stub_path, cases[i].package, installer);
        fs::path app = scratch / "app";
        write_tree(app, sample.before);
        HarshResult run = run_harsh(installer, app, scratch.path(), {}, 20);
        Tree after = read_tree(app);
        std::string fault = confinement_fault(sample.before, after, views[i], run);
        if (fault.empty() &&
            writer::read_file_bytes(installer).size() != stub.size() + cases[i].package.size())
            fault = "the installer's own file changed";
        if (fault.empty() && views[i].accepted) {
            Scratch twin;
            fs::path consistent = twin / "INSTALL";
            write_installer_file(stub_path, consistent_package(views[i]), consistent);
            write_tree(twin / "app", sample.before);
            HarshResult same = run_harsh(consistent, twin / "app", twin.path(), {}, 20);
            Tree twin_after = read_tree(twin / "app");
            if (same.err != run.err || same.out != run.out || same.status != run.status ||
                without_temporary_names(twin_after) != without_temporary_names(after))
                fault = "differs from the consistent package it reads as: status " +
                        std::to_string(run.status) + " against " + std::to_string(same.status) +
                        (same.out != run.out ? ", standard output differs" : "") +
                        (twin_after != after ? ", tree differs" : "") + "; console " +
                        visible(run.err) + " against " + visible(same.err);
        }
        std::lock_guard<std::mutex> guard(lock);
        if (views[i].accepted)
            accepted++;
        if (!fault.empty() && faults.size() < 20)
            faults.push_back(cases[i].what + ": " + fault);
    });
    for (const std::string& f : faults)
        ADD_FAILURE() << f;
    size_t outside = std::count(runnable.begin(), runnable.end(), false);
    printf("%zu damaged packages: %zu accepted and run, %zu accepted naming paths outside the "
           "tree (not run here)\n",
           cases.size(), accepted, outside);
    *accepted_count = accepted;
}

TEST(DamagedPackage, CutAtEveryPointIsRefusedUntouched)
{
    SampleUpdate sample = sample_update();
    std::vector<Damaged> cases;
    for (uint32_t method : {METHOD_LH5, METHOD_ZSTD}) {
        sample.package.content_method = method;
        writer::Bytes package = build_package(sample.package);
        for (size_t length = 0; length < package.size(); length++)
            cases.push_back(
                {(method == METHOD_ZSTD ? "zstd cut to " : "cut to ") + std::to_string(length) +
                     " bytes",
                 writer::Bytes(package.begin(), package.begin() + static_cast<long>(length))});
    }
    size_t accepted = 0;
    run_all(sample, cases, &accepted);
    // The integrity record gives the package's length, and the trailer (the
    // file's last four bytes) leads to it: no cut leaves a package, not
    // even one cut just before its packing trailer.
    EXPECT_EQ(accepted, 0u);
}

// The package without its integrity record, as another writer leaves it,
// so that the flips reach the content walk and the clamps behind it; the
// sealed package's flips are the integrity sweep's.
TEST(DamagedPackage, SingleBitFlipsAreRefusedOrConfined)
{
    SampleUpdate sample = sample_update();
    sample.package.integrity_record = false;
    writer::Bytes package = build_package(sample.package);
    std::vector<Damaged> cases;
    // Every byte of the package twice, the bit turning with the position
    // and its mirror; every byte of its zstd twin once, and every third byte
    // of its stored twin.
    writer::Bytes stored_package = package, zstd_package = package;
    {
        writer::PackageDefinition stored = sample.package;
        stored.message_packing = stored.content_packing = writer::BlockPacking::stored;
        stored_package = build_package(stored);
        writer::PackageDefinition zstd = sample.package;
        zstd.content_packing = writer::BlockPacking::packed;
        zstd.content_method = METHOD_ZSTD;
        zstd_package = build_package(zstd);
    }
    for (const writer::Bytes* p : {&package, &zstd_package, &stored_package})
        for (size_t i = 0; i < p->size(); i++)
            for (int bit : {static_cast<int>(i % 8), 7 - static_cast<int>(i % 8)}) {
                if (p != &package && bit != static_cast<int>(i % 8))
                    continue;
                if (p == &stored_package && i % 3 != 0)
                    continue;
                writer::Bytes flipped = *p;
                flipped[i] ^= static_cast<uint8_t>(1 << bit);
                std::string what = p == &package        ? "packed"
                                   : p == &zstd_package ? "zstd"
                                                        : "stored";
                cases.push_back(
                    {what + " byte " + std::to_string(i) + " bit " + std::to_string(bit), flipped});
            }
    size_t accepted = 0;
    run_all(sample, cases, &accepted);
    RecordProperty("flips", static_cast<int>(cases.size()));
    RecordProperty("accepted", static_cast<int>(accepted));
    // Flips inside names, checksums and data leave consistent packages.
    EXPECT_GT(accepted, 0u);
}

}  // namespace
}  // namespace veyrand::test
