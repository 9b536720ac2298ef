// The tally's report: the five-digit counts, the failure list's layout and
// its limit.
#include <gtest/gtest.h>

#include "capture.h"
#include "outcome/console.h"
#include "outcome/failure_list.h"
#include "outcome/report.h"
#include "outcome/tally.h"
#include "run/installer_run.h"

namespace veyrand::test {
namespace {

class Report : public testing::Test {
protected:
    void SetUp() override { reset_installer(); }
};

TEST_F(Report, CountsAreFiveDigits)
{
    const std::pair<uint16_t, const char*> cases[] = {
        {0, "00000"}, {7, "00007"}, {4096, "04096"}, {65535, "65535"}};
    for (const auto& [count, text] : cases)
        EXPECT_EQ(capture_stderr([&] { print_count(count); }), text);
}

TEST_F(Report, NothingToReport)
{
    EXPECT_EQ(capture_stderr([] { EXPECT_FALSE(report_failures()); }), "");
}

TEST_F(Report, FailuresListedInOrderAndCountedDown)
{
    // The message table is not loaded here, so the heading prints empty.
    record_add_failure("NEW.DAT", ENTRY_ADD);
    record_update_failure("SUB\\OLD.EXE", ENTRY_UPDATE_QUIET);
    record_update_failure("NEW.DAT", ENTRY_UPDATE);
    EXPECT_EQ(tally.add_failures, 1);
    EXPECT_EQ(tally.update_failures, 2);
    std::string printed;
    printed = capture_stderr([] { EXPECT_TRUE(report_failures()); });
    EXPECT_EQ(printed, "NEW.DAT \r\nSUB\\OLD.EXE \r\nNEW.DAT \r\n");
    EXPECT_EQ(tally.add_failures, 0);
    EXPECT_EQ(tally.update_failures, 0);
}

// A full list stores no more items and counts none, so the report prints
// exactly what is stored and nothing is written outside the area.
TEST_F(Report, FullListKeepsCountersInStep)
{
    std::string name(127, 'n');
    int stored = 0;
    for (int i = 0; i < 70; i++)
        if (add_failure(name.c_str(), ENTRY_UPDATE))
            stored++;
    // Each item takes 129 bytes, and one zero byte stands behind the last.
    EXPECT_EQ(stored, (FAILURE_AREA_SIZE - 1) / 129);
    reset_installer();
    for (int i = 0; i < 70; i++)
        record_update_failure(name.c_str(), ENTRY_UPDATE);
    EXPECT_EQ(tally.update_failures, stored);
    // Short names still fit into the space that is left.
    record_update_failure("A", ENTRY_UPDATE);
    EXPECT_EQ(tally.update_failures, stored + 1);
    std::string printed = capture_stderr([] { report_failures(); });
    size_t lines = 0;
    for (char c : printed)
        lines += c == '\n';
    EXPECT_EQ(lines, static_cast<size_t>(stored + 1));
    EXPECT_LE(failure_list.used, FAILURE_AREA_SIZE - 1);
}

}  // namespace
}  // namespace veyrand::test
