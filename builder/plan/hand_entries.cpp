// Hand-named entries: their names and files as the manifest gives them, the
// date and size of the new version from its file.
#include "plan/hand_entries.h"

#include "inputs/file_rules.h"

namespace veyrand::plan {

namespace fs = std::filesystem;

// Turns each hand entry of the manifest into a wanted entry, appended in the manifest's order. A
// named file that is not an ordinary one is reported as an error, but its entry is appended all
// the same.
void add_hand_entries(const std::vector<inputs::HandEntry>& hand_entries,
                      std::vector<compare::Wanted>& wanted, report::Diagnostics& diagnostics)
{
    for (const inputs::HandEntry& h : hand_entries) {
        compare::Wanted w;
        w.type = h.type;
        w.target = h.target;
        w.new_name = h.new_name;
        // Only the backup name is converted here; record_for converts target and new_name when it
        // makes the record.
        w.backup = inputs::dos_name(h.backup);
        w.old_file = h.old_file;
        w.new_file = h.new_file;
        w.by_hand = true;
        w.label = h.where + ": " + (!h.new_name.empty() ? h.new_name : h.target);
        if (h.kept)
            w.kept = region_of(*h.kept);
        for (const fs::path& f : {w.old_file, w.new_file})
            if (!f.empty() && !fs::is_regular_file(f))
                diagnostics.error(w.label, f.string() + " is not an ordinary file");
        // Without an ordinary new file, date, time and size keep their defaults.
        if (!w.new_file.empty() && fs::is_regular_file(w.new_file)) {
            std::error_code ec;
            host::dos_time_of(system::modification_time(w.new_file), &w.item.dos_time,
                              &w.item.dos_date);
            w.item.size = fs::file_size(w.new_file, ec);
        }
        wanted.push_back(w);
    }
}

}  // namespace veyrand::plan
