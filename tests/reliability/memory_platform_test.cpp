// The in-memory DOS layer that the fuzz targets run the core on gives the
// same results as the host layer: every shared scenario, run in this
// process over it, ends with the console bytes, status and tree that the
// real installer gives on the host, with the content packed by lh5 and by
// zstd.
#include <gtest/gtest.h>

#include "platform/memory/memory_dos.h"
#include "platform/window/zstd_window.h"
#include "run/installer_run.h"
#include "support/scenario.h"

namespace veyrand::test {
namespace {

using Variant = std::tuple<size_t, Framing>;

class InMemoryScenario : public testing::TestWithParam<Variant> {};

TEST_P(InMemoryScenario, SameAsOnTheHost)
{
    const auto& [index, framing] = GetParam();
    const Scenario s = framed(shared_scenarios()[index], framing);
    if (s.host_names_only)
        GTEST_SKIP() << "holds names that only letter case tells apart";
    window_decoder = &zstd_window_decoder;
    writer::Bytes package = build_package(s.package);
    if (s.damage)
        package = s.damage(std::move(package));
    // Here the program has no stub: a few bytes in its place stand for one,
    // covered by the records as a stub is.
    if (s.stub_flip_at >= 0 || s.stub_cut_at >= 0) {
        writer::Bytes program(4000);
        for (size_t i = 0; i < program.size(); i++)
            program[i] = static_cast<uint8_t>(i * 37 + 11);
        writer::Bytes sealed = writer::seal_package(~writer::package_crc(program), program.size(),
                                                    package);
        if (s.stub_flip_at >= 0)
            program.at(size_t(4000 * s.stub_flip_at)) ^= 0x10;
        program.insert(program.end(), sealed.begin(), sealed.end());
        if (s.stub_cut_at >= 0)
            program.resize(size_t(4000 * s.stub_cut_at));
        package = program;
    }
    memory::reset();
    for (const auto& [name, contents] : s.before) {
        if (!name.empty() && name.back() == '/')
            memory::add_directory(name);
        else
            memory::add_file(name, bytes_of(contents), s.read_only.count(name) > 0);
    }
    memory::set_program(package.data(), package.size());
    memory::set_typed_line(s.typed);
    memory::hold_elsewhere(s.held_elsewhere);
    reset_installer();
    int status = run_installer();
    EXPECT_FALSE(memory::directory_held()) << "the run ended holding the directory";
    Tree after;
    for (const auto& [path, contents] : memory::tree()) {
        if (path.rfind("/WORK/", 0) == 0 && path.size() > 6)
            after[path.substr(6)] = contents;
    }
    EXPECT_EQ(visible(memory::console_err()), visible(s.expected_err));
    EXPECT_EQ(visible(memory::console_out()), visible(s.expected_out));
    EXPECT_EQ(status, s.expected_status);
    EXPECT_EQ(after, s.after);
}

std::string scenario_name(const testing::TestParamInfo<Variant>& info)
{
    const auto& [index, framing] = info.param;
    return scenario_test_name(index) + "_" + framing_name(framing);
}

INSTANTIATE_TEST_SUITE_P(Shared, InMemoryScenario,
                         testing::Combine(testing::Range<size_t>(0, shared_scenarios().size()),
                                          testing::Values(Framing::lh5, Framing::zstd)),
                         scenario_name);

}  // namespace
}  // namespace veyrand::test
