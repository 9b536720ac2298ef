/*
 * Prepares scenarios whose entries carry file times, runs them with the host installer and uses
 * the stamps it leaves as the measure for another run. with_times fills in the dates, host_stamps
 * gives the expected map, and expect_host_stamps compares it with the stamps got elsewhere.
 */
#include "stamped_scenarios.h"

#include <gtest/gtest.h>

#include <set>

namespace veyrand::test {

const DosStamp TREE_STAMP = dos_stamp((19 << 9) | (12 << 5) | 31, (23 << 11) | (58 << 5));

namespace {

const uint16_t ENTRY_DATE = (25 << 9) | (6 << 5) | 15;  // 2005-06-15

}  // namespace

Scenario with_times(const Scenario& s)
{
    Scenario copy = s;
    if (copy.damage)
        return copy;
    copy.package.set_file_times = 1;
    for (size_t i = 0; i < copy.package.entries.size(); i++) {
        EntryRecord& r = copy.package.entries[i].record;
        if (r.file_date == 0) {
            r.file_date = ENTRY_DATE;
            // Each entry gets its index as minutes past midnight, so entry 75 has 01:15; times
            // repeat after 1440 entries.
            r.file_time = static_cast<uint16_t>((i / 60 % 24) << 11 | (i % 60) << 5);
        }
    }
    return copy;
}

std::map<std::string, DosStamp> host_stamps(const Scenario& s)
{
    Scratch scratch;
    fs::path installer = make_scenario_installer(s, host_stub(), scratch / "INSTALL");
    fs::path app = scratch / "app";
    write_tree(app, s.before);
    // Names ending in a slash are directories, which tree_stamps leaves out as well.
    for (const auto& [name, contents] : s.before)
        if (name.back() != '/')
            set_dos_stamp(app / name, TREE_STAMP);
    for (const std::string& name : s.read_only)
        set_read_only(app / name, true);
    run_program(installer, app, s.typed);
    return tree_stamps(app);
}

void expect_host_stamps(const Scenario& s, const std::map<std::string, DosStamp>& host,
                        const std::map<std::string, DosStamp>& got, DosStamp run_started)
{
    std::set<DosStamp> given = {TREE_STAMP};
    for (const writer::PackageEntry& e : s.package.entries)
        given.insert(dos_stamp(e.record.file_date, e.record.file_time));
    for (const auto& [name, stamp] : host) {
        SCOPED_TRACE(name);
        if (got.count(name) == 0)
            continue;  // the tree comparison tells
        // A stamp from the tree or the package must match exactly. Any other came from the clock
        // during the host's run, so the file need only be no older than run_started.
        if (given.count(stamp) != 0)
            EXPECT_EQ(stamp_text(got.at(name)), stamp_text(stamp));
        else
            EXPECT_GE(got.at(name), run_started) << stamp_text(got.at(name));
    }
}

}  // namespace veyrand::test
