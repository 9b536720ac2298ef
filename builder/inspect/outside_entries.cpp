// Which names of a package lie outside the directory its installer runs in.
#include "inspect/outside_entries.h"

#include "inputs/entry_type_names.h"

namespace veyrand::inspect {

// Tests run from drive to root to depth, and the first that fits gives the reason. An empty name
// passes them all and counts as within.
std::string reaches_outside(const std::string& name)
{
    // The colon alone decides, with or without a separator after it: "C:GAME.DAT" is relative to
    // drive C's own current directory, not to the installer's.
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return "it names the drive " + name.substr(0, 2);
    if (!name.empty() && (name[0] == '\\' || name[0] == '/'))
        return "it begins at the root of the drive";
    // Each part of dots alone climbs one directory fewer than its dots:
    // ".." the parent, and "..." two up on the systems that take it.
    long depth = 0;
    size_t from = 0;
    // An empty part, from a doubled or trailing separator, leaves the depth as it is. The last
    // part sets from to size + 1, which ends the loop.
    while (from <= name.size()) {
        size_t end = name.find_first_of("\\/", from);
        if (end == std::string::npos)
            end = name.size();
        std::string part = name.substr(from, end - from);
        bool dots = !part.empty() && part.find_first_not_of('.') == std::string::npos;
        if (dots)
            depth -= (long)part.size() - 1;
        else if (!part.empty())
            depth++;
        // Tested after each part rather than at the end: "..\A" finishes at depth 0 but has
        // already left the directory, while "A\..\B" runs 1, 0, 1 and stays within.
        if (depth < 0)
            return "its \"..\" climbs above the directory";
        from = end + 1;
    }
    return "";
}

std::vector<std::string> outside_entries(const PackageView& view)
{
    std::vector<std::string> lines;
    for (size_t k = 0; k < view.entries.size(); k++) {
        const EntryRecord& r = view.entries[k].record;
        for (const char* field : {r.target_name, r.new_name, r.backup_name}) {
            std::string name = field_text(field, NAME_SIZE);
            std::string why = reaches_outside(name);
            if (why.empty())
                continue;
            // This compares addresses, not text, so a backup name that equals the target name is
            // still told apart. It works because r refers to the record the field pointers came
            // from.
            std::string what = field == r.backup_name ? "the backup " : "";
            lines.push_back("entry " + std::to_string(k + 1) + ", " +
                            inputs::entry_type_name(r.type) + " " + what + name_text(view, name) +
                            ": " + why);
            // The first name that reaches outside speaks for the entry, so the number of lines is
            // also the number of entries that outside_warning counts.
            break;
        }
    }
    return lines;
}

std::string outside_warning(const PackageView& view)
{
    std::vector<std::string> lines = outside_entries(view);
    if (lines.empty())
        return "";
    std::string out = "WARNING: " + std::to_string(lines.size()) +
                      (lines.size() == 1 ? " entry reaches" : " entries reach") +
                      " outside the directory the installer is run in:\n";
    for (const std::string& line : lines)
        out += "  " + line + "\n";
    return out + "veyrand-pack never writes such names: this installer was made or changed "
                 "elsewhere.\n";
}

}  // namespace veyrand::inspect
