// The pass that ties the plan together: the package's settings and rules,
// the entries of the trees and of the manifest, their checks, then the
// records of each.
#include "plan/plan.h"

#include "compare/tree_entries.h"
#include "compare/wanted_entries.h"
#include "inputs/file_rules.h"
#include "plan/entry_records.h"
#include "plan/hand_entries.h"
#include "plan/refusals.h"
#include "plan/settings.h"

namespace veyrand::plan {

bool Plan::ok() const { return !has_error(findings); }

Plan plan_package(const inputs::BuildOptions& options, const report::Progress& progress)
{
    Plan plan;
    report::Diagnostics diagnostics(plan.findings);
    take_settings(options, plan.definition, diagnostics);
    inputs::check_backup_rule(options.backup_rule, diagnostics);
    check_kept_requests(options.kept, diagnostics);
    compare::PlanTables tables;
    if (!options.old_dir.empty() || !options.new_dir.empty())
        compare_trees(options, tables, plan.summary, diagnostics);
    add_hand_entries(options.hand_entries, tables.wanted, diagnostics);
    check_names(options, tables, diagnostics);
    check_file_sizes(options, tables, diagnostics);
    check_hand_overlaps(tables.wanted, diagnostics);
    if (plan.ok())
        make_entries(tables.wanted, options.old_dir, progress, plan.definition, plan.summary,
                     diagnostics);
    // The verification list costs its bytes only where it spares the
    // verification pass the decoding of the entries' data.
    plan.definition.verify_list = verify_list_pays(plan.definition);
    if (plan.ok())
        check_totals(plan.definition, diagnostics);
    return plan;
}

}  // namespace veyrand::plan
