// The shared scenarios with dates and times to compare, for the suites of
// the platforms that keep them (FreeDOS, Windows): the tree laid out with
// one known date and time, every entry given one of its own, and each
// file's date and time afterwards the host stub's for the same package.
#pragma once

#include <map>
#include <string>

#include "dosbox_harness.h"
#include "support/scenario.h"

namespace veyrand::test {

// The date and time the trees are laid out with: 1999-12-31 23:58:00.
extern const DosStamp TREE_STAMP;

// The scenario whose package has its entries' dates and times set: each
// entry without a date gets one of its own, 2005-06-15 at its index in
// minutes. A damaged package stays as it is, since its damage is placed
// by the bytes of the package as defined.
Scenario with_times(const Scenario& s);

// The host stub's stamps after the scenario, from a tree laid out with
// TREE_STAMP.
std::map<std::string, DosStamp> host_stamps(const Scenario& s);

// Each file's stamp is the host's where the host's is the tree's or an
// entry's; a file the host wrote at the time of its run was written during
// the run here too, at run_started or later.
void expect_host_stamps(const Scenario& s, const std::map<std::string, DosStamp>& host,
                        const std::map<std::string, DosStamp>& got, DosStamp run_started);

}  // namespace veyrand::test
