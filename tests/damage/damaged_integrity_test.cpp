// The demo installer (samples/hello-1.0 to 1.1, as the demo builds it) with
// every byte of its integrity records and its package changed in turn, and
// with random damage of several bytes, its blocks stored, packed by lh5 and
// its content packed by zstd. Each
// variant runs with the real host stub on a fresh copy of the old tree:
// damage that touches the package is refused with status 2 before anything
// is shown or changed; damage to the records alone runs exactly as the
// undamaged installer does (the same console bytes, status and tree).
#include <gtest/gtest.h>

#include <mutex>
#include <random>

#include "plan/plan.h"
#include "support/harsh_run.h"
#include "support/scenario.h"

namespace veyrand::test {
namespace {

const std::string UNREADABLE = "\r\n\r\nUnable to Open Update File ... Aborting Update ...\r\n";

// The builder's demo package, its content packed as framing says: zstd
// with prefix frames, or lh5 (or stored), whose update streams carry no
// form byte.
writer::PackageDefinition demo_definition(Framing framing = Framing::zstd)
{
    inputs::BuildOptions o;
    o.packing = framing == Framing::zstd ? inputs::Packing::zstd : inputs::Packing::lh5;
    o.old_dir = VEYRAND_SAMPLES "/hello-1.0";
    o.new_dir = VEYRAND_SAMPLES "/hello-1.1";
    o.notice_1 = "HELLO 1.0 to 1.1 update";
    o.description = "Updates HELLO to version 1.1";
    o.verify_first = true;
    plan::Plan plan = plan::plan_package(o);
    if (!plan.ok())
        throw std::runtime_error("the demo package cannot be planned");
    return plan.definition;
}

struct Damage {
    std::string what;
    std::vector<std::pair<size_t, uint8_t>> changes;  // offset, XOR mask
};

// Every byte with 0x01 and with 0xFF, then random damages of 2 to 16 bytes,
// half of them bursts and half scattered, from a fixed seed.
std::vector<Damage> sweep(size_t size, size_t random_count)
{
    std::vector<Damage> out;
    for (size_t i = 0; i < size; i++)
        for (uint8_t mask : {0x01, 0xFF})
            out.push_back(
                {"byte " + std::to_string(i) + " ^ " + std::to_string(mask), {{i, mask}}});
    std::mt19937 gen(20240611);
    for (size_t n = 0; n < random_count; n++) {
        size_t count = 2 + gen() % 15;
        bool burst = n % 2 == 0;
        size_t start = gen() % size;
        Damage d{std::string(burst ? "burst" : "scatter") + " #" + std::to_string(n), {}};
        for (size_t k = 0; k < count; k++) {
            size_t at = burst ? (start + k) % size : gen() % size;
            d.changes.push_back({at, static_cast<uint8_t>(1 + gen() % 255)});
        }
        out.push_back(d);
    }
    return out;
}

bool touches_package(const Damage& d)
{
    for (const auto& [at, mask] : d.changes)
        if (at >= INTEGRITY_AREA_SIZE)
            return true;
    return false;
}

struct Outcome {
    HarshResult run;
    Tree after;
};

// Each thread keeps one scratch tree and lays it out again only after a run
// changed it: most variants are refused and leave it as it was. The
// installer is stub + package (an empty stub: the package is the whole
// installer).
Outcome run_on_old_tree(const fs::path& stub, const writer::Bytes& package, const Tree& before)
{
    thread_local Scratch scratch;
    thread_local bool laid_out = false;
    const fs::path app = scratch / "app";
    if (!laid_out) {
        fs::remove_all(app);
        write_tree(app, before);
        laid_out = true;
    }
    fs::path installer = scratch / "INSTALL";
    write_installer_file(stub, package, installer);
    Outcome o{run_harsh(installer, app, scratch.path(), {}, 20), {}};
    o.after = read_tree(app);
    laid_out = o.after == before;
    return o;
}

class IntegritySweep : public testing::TestWithParam<Framing> {};

TEST_P(IntegritySweep, DamageIsRefusedWholeOrChangesNothing)
{
    writer::PackageDefinition definition = demo_definition(GetParam());
    definition.message_packing = definition.content_packing = GetParam() == Framing::stored
                                                                  ? writer::BlockPacking::stored
                                                                  : writer::BlockPacking::packed;
    const writer::Bytes package = build_package(definition);
    const Tree before = read_tree(VEYRAND_SAMPLES "/hello-1.0");
    const fs::path stub = stripped(host_stub());
    const Outcome whole = run_on_old_tree(stub, package, before);
    ASSERT_EQ(whole.run.status, RESULT_COMPLETE) << visible(whole.run.err);
    ASSERT_EQ(whole.after, read_tree(VEYRAND_SAMPLES "/hello-1.1"));

    const std::vector<Damage> damages = sweep(package.size(), 1000);
    std::mutex lock;
    std::vector<std::string> faults;
    size_t refused = 0, ran = 0;
    for_each_parallel(damages.size(), [&](size_t i) {
        const Damage& d = damages[i];
        writer::Bytes damaged = package;
        for (const auto& [at, mask] : d.changes)
            damaged[at] ^= mask;
        Outcome o = run_on_old_tree(stub, damaged, before);
        std::string fault;
        if (touches_package(d)) {
            if (o.run.status != RESULT_BAD_PACKAGE || o.run.err != UNREADABLE || !o.run.out.empty())
                fault = "not refused: status " + std::to_string(o.run.status) + ", " +
                        visible(o.run.err.substr(0, 200));
            else if (o.after != before)
                fault = "refused, but the tree changed";
        } else if (o.run.status != whole.run.status || o.run.err != whole.run.err ||
                   o.run.out != whole.run.out || o.after != whole.after) {
            fault = "damage to the records alone changed the run: status " +
                    std::to_string(o.run.status) + ", " + visible(o.run.err.substr(0, 200));
        }
        std::lock_guard<std::mutex> guard(lock);
        (o.run.status == RESULT_BAD_PACKAGE ? refused : ran)++;
        if (!fault.empty() && faults.size() < 20)
            faults.push_back(d.what + ": " + fault);
    });
    for (const std::string& f : faults)
        ADD_FAILURE() << f;
    printf("%zu-byte package, %zu variants: %zu refused, %zu ran as the undamaged installer\n",
           package.size(), damages.size(), refused, ran);
}

// The demo update over the host stub, its integrity record sealed over
// both, as the builder writes it.
writer::Bytes sealed_demo_installer(const writer::Bytes& stub_bytes)
{
    const writer::Bytes package = writer::seal_package(
        ~writer::package_crc(stub_bytes), stub_bytes.size(), build_package(demo_definition()));
    writer::Bytes installer = stub_bytes;
    installer.insert(installer.end(), package.begin(), package.end());
    return installer;
}

// The demo installer as the builder writes it, its records covering the
// stub: a bit flipped at offsets spread over the stub's code and data (past
// the ELF headers, which the kernel reads before the stub runs) is refused
// before anything is shown or changed, or changes nothing the run does: a
// flip in the check's own arithmetic (the start of the register that proves
// a record copy, say) leaves both copies unproven, and the copies' length
// and CRC fields, which still match the whole file, vouch for it. Nothing
// can guard the code that carries out the refusal (its text, the C
// library's write and exit) or the check's loops against a flip in
// themselves: one there may garble or silence the text, end the process by
// a signal or loop until the time limit ends it, and never shows or
// changes anything else. That code is a small part of the stub: as its
// layout falls a few of the 24 offsets land there (2 at the time of
// writing), and at least three quarters are refused whole or run as the
// undamaged installer.
TEST(IntegritySweep, StubDamageIsRefusedWhole)
{
    const writer::Bytes stub_bytes = writer::read_file_bytes(host_stub());
    const writer::Bytes installer = sealed_demo_installer(stub_bytes);
    const Tree before = read_tree(VEYRAND_SAMPLES "/hello-1.0");
    const Outcome whole = run_on_old_tree("/dev/null", installer, before);
    ASSERT_EQ(whole.run.status, RESULT_COMPLETE) << visible(whole.run.err);
    const size_t first = 4096, count = 24;
    std::mutex lock;
    std::vector<std::string> faults;
    size_t answered = 0;
    for_each_parallel(count, [&](size_t i) {
        size_t at = first + (stub_bytes.size() - first) * i / count;
        writer::Bytes damaged = installer;
        damaged[at] ^= static_cast<uint8_t>(1u << (i % 8));
        Outcome o = run_on_old_tree("/dev/null", damaged, before);
        bool refused = o.run.status == RESULT_BAD_PACKAGE && o.run.err == UNREADABLE &&
                       o.run.out.empty() && o.after == before;
        bool unchanged = o.run.status == whole.run.status && o.run.err == whole.run.err &&
                         o.run.out == whole.run.out && o.after == whole.after;
        bool struck = (o.run.status == RESULT_BAD_PACKAGE || o.run.signal != 0) &&
                      o.run.err.size() <= UNREADABLE.size() && o.run.out.empty() &&
                      o.after == before;
        std::lock_guard<std::mutex> guard(lock);
        answered += refused || unchanged ? 1 : 0;
        if (!refused && !unchanged && !struck)
            faults.push_back("stub byte " + std::to_string(at) + ": status " +
                             std::to_string(o.run.status) + ", signal " +
                             std::to_string(o.run.signal) + ", " +
                             visible(o.run.err.substr(0, 200)));
    });
    for (const std::string& f : faults)
        ADD_FAILURE() << f;
    printf("%zu of %zu stub flips refused whole or run as the undamaged installer\n", answered,
           count);
    EXPECT_GE(answered, count * 3 / 4);
}

// The same installer cut off inside its stub, as a download that broke
// off: at lengths spread over the stub past its first KiB (the ELF headers
// and the entry's own first instructions, which the kernel reads or runs
// before anything can check) and at each page boundary of the stub, where
// the kernel maps a page or does not, the installer refuses itself before
// anything is shown or changed.
TEST(IntegritySweep, StubCutIsRefusedWhole)
{
    const writer::Bytes stub_bytes = writer::read_file_bytes(host_stub());
    const writer::Bytes installer = sealed_demo_installer(stub_bytes);
    const Tree before = read_tree(VEYRAND_SAMPLES "/hello-1.0");
    std::vector<size_t> lengths;
    const size_t first = 1024, count = 48;
    for (size_t i = 0; i < count; i++)
        lengths.push_back(first + (stub_bytes.size() - first) * i / count);
    for (size_t page = 4096; page <= stub_bytes.size(); page += 4096)
        for (size_t length : {page - 1, page, page + 1})
            lengths.push_back(length);
    std::mutex lock;
    std::vector<std::string> faults;
    for_each_parallel(lengths.size(), [&](size_t i) {
        writer::Bytes cut(installer.begin(), installer.begin() + ptrdiff_t(lengths[i]));
        Outcome o = run_on_old_tree("/dev/null", cut, before);
        if (o.run.status != RESULT_BAD_PACKAGE || o.run.err != UNREADABLE || !o.run.out.empty() ||
            o.after != before) {
            std::lock_guard<std::mutex> guard(lock);
            faults.push_back("cut to " + std::to_string(lengths[i]) + " bytes: status " +
                             std::to_string(o.run.status) + ", signal " +
                             std::to_string(o.run.signal) + ", " +
                             visible(o.run.err.substr(0, 200)));
        }
    });
    for (const std::string& f : faults)
        ADD_FAILURE() << f;
}

INSTANTIATE_TEST_SUITE_P(Demo, IntegritySweep,
                         testing::Values(Framing::stored, Framing::lh5, Framing::zstd),
                         [](const testing::TestParamInfo<Framing>& info) {
                             return framing_name(info.param);
                         });

}  // namespace
}  // namespace veyrand::test
