#include "cli/output_place.h"

#include <algorithm>
#include <vector>

#include "report/refusal.h"

namespace veyrand::cli {

namespace fs = std::filesystem;

namespace {

// Paths compared as the file system resolves them: through links, "..",
// and, where both exist, as the same file under two names (hard links).
bool same_file(const fs::path& a, const fs::path& b)
{
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec))
        return fs::equivalent(a, b, ec);
    return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec);
}

bool lies_inside(const fs::path& file, const fs::path& dir)
{
    std::error_code ec;
    fs::path f = fs::weakly_canonical(file, ec);
    fs::path d = fs::weakly_canonical(dir, ec);
    return std::mismatch(d.begin(), d.end(), f.begin(), f.end()).first == d.end();
}

[[noreturn]] void refuse(const fs::path& out, const std::string& why)
{
    throw report::Refusal(out.string() + ": " + why + "; nothing was written");
}

// Refuses where the installer's directory cannot take it: the nearest part
// of the path that stands says why, a file that cannot hold one or a
// directory whose subdirectories must be made first. Told before the trees
// are read.
void check_directory(const fs::path& out)
{
    std::error_code ec;
    fs::path dir = out.parent_path();
    if (dir.empty() || fs::is_directory(dir, ec))
        return;
    fs::path standing = dir;
    while (standing.has_parent_path() && standing.parent_path() != standing &&
           !fs::exists(standing, ec))
        standing = standing.parent_path();
    if (fs::exists(standing, ec) && !fs::is_directory(standing, ec))
        refuse(out, "cannot be written: " + standing.string() + " is a file, not a directory");
    refuse(out, "cannot be written: its directory " + dir.string() + " does not exist");
}

// What stands at a path, when it is something other than an ordinary file
// or nothing.
const char* not_ordinary(fs::file_status status)
{
    switch (status.type()) {
    case fs::file_type::not_found:
    case fs::file_type::regular:
        return nullptr;
    case fs::file_type::symlink:
        return "is a symbolic link";
    case fs::file_type::fifo:
        return "is a pipe";
    case fs::file_type::block:
    case fs::file_type::character:
        return "is a device";
    case fs::file_type::socket:
        return "is a socket";
    default:
        return "is not an ordinary file";
    }
}

}  // namespace

void check_output_place(const inputs::BuildOptions& o, const fs::path& stub, bool force)
{
    const fs::path& out = o.output;
    if (same_file(out, stub))
        refuse(out, "is the stub the installer is made from; write the installer elsewhere");
    std::vector<std::pair<fs::path, const char*>> trees = {{o.old_dir, "old"}, {o.new_dir, "new"}};
    for (const fs::path& earlier : o.earlier_old_dirs)
        trees.emplace_back(earlier, "old");
    for (const auto& [dir, which] : trees)
        if (!dir.empty() && lies_inside(out, dir))
            refuse(out, std::string("lies inside the ") + which + " tree " + dir.string() +
                            ", which the installer would then carry; write it outside the trees");
    std::vector<fs::path> inputs = o.other_inputs;
    for (const inputs::HandEntry& h : o.hand_entries)
        inputs.insert(inputs.end(), {h.old_file, h.new_file});
    for (const fs::path& input : inputs)
        if (!input.empty() && same_file(out, input))
            refuse(out, "is " + input.string() + ", which this build reads");
    std::error_code ec;
    fs::file_status status = fs::status(out, ec);
    if (fs::is_directory(status))
        refuse(out, "is a directory; name the installer file to write");
    // The file is put in place by a rename, which would turn a device, a
    // pipe or a link into an ordinary file, and the link's target would
    // stay as it was.
    if (const char* kind = not_ordinary(fs::symlink_status(out, ec)))
        refuse(out, std::string(kind) + "; the installer is written only as an ordinary file, "
                                        "over nothing but an ordinary file");
    if (fs::exists(status) && !force)
        refuse(out, "already exists; give --force to replace it");
    check_directory(out);
}

void check_rollback_place(const inputs::BuildOptions& update, const fs::path& stub, bool force)
{
    if (same_file(update.rollback, update.output))
        refuse(update.rollback, "is the update " + update.output.string() +
                                    " under another name; write the rollback to a file of its own");
    // Judged as the update's own output, so the trees are named as the
    // publisher gave them.
    inputs::BuildOptions as_update = update;
    as_update.output = update.rollback;
    check_output_place(as_update, stub, force);
}

}  // namespace veyrand::cli
