// What the publisher's per-file rules say of one file (its backup name, its
// kept region), and the refusal of rules that cannot work as given.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "delta/delta.h"
#include "inputs/options.h"
#include "report/findings.h"

namespace veyrand::inputs {

// A rule's braces hold one of the four parts; anything else is a typing
// slip that would give every backup the same literal name.
void check_backup_rule(const std::string& rule, report::Diagnostics& diagnostics);

// A file has at most one kept region, whatever the spelling of its name.
void check_kept_requests(const std::vector<KeptRequest>& kept, report::Diagnostics& diagnostics);

// The backup name the rule gives the installed DOS name target ('\' between
// parts); empty when the rule is empty, for no backup.
std::string backup_name(const std::string& rule, const std::string& target);

delta::KeptRegion region_of(const KeptRequest& request);

// The kept region given for the new tree's file name, if any.
std::optional<delta::KeptRegion> kept_for(const std::vector<KeptRequest>& kept,
                                          const std::string& name);

}  // namespace veyrand::inputs
