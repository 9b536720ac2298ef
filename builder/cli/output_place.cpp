#include "cli/output_place.h"

#include <algorithm>
#include <vector>

namespace veyrand {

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

// Why the installer's directory cannot take it: the nearest part of the
// path that stands says it, a file that cannot hold one or a directory
// whose subdirectories must be made first. Told before the trees are read.
std::string directory_refusal(const fs::path& out)
{
    std::error_code ec;
    fs::path dir = out.parent_path();
    if (dir.empty() || fs::is_directory(dir, ec))
        return "";
    fs::path standing = dir;
    while (standing.has_parent_path() && standing.parent_path() != standing &&
           !fs::exists(standing, ec))
        standing = standing.parent_path();
    if (fs::exists(standing, ec) && !fs::is_directory(standing, ec))
        return "cannot be written: " + standing.string() + " is a file, not a directory";
    return "cannot be written: its directory " + dir.string() + " does not exist";
}

}  // namespace

std::string output_refusal(const BuildOptions& o, const fs::path& stub, bool force)
{
    const fs::path& out = o.output;
    if (same_file(out, stub))
        return "is the stub the installer is made from; write the installer elsewhere";
    std::vector<std::pair<fs::path, const char*>> trees = {{o.old_dir, "old"}, {o.new_dir, "new"}};
    for (const fs::path& earlier : o.earlier_old_dirs)
        trees.emplace_back(earlier, "old");
    for (const auto& [dir, which] : trees)
        if (!dir.empty() && lies_inside(out, dir))
            return std::string("lies inside the ") + which + " tree " + dir.string() +
                   ", which the installer would then carry; write it outside the trees";
    std::vector<fs::path> inputs = o.other_inputs;
    for (const HandEntry& h : o.hand_entries)
        inputs.insert(inputs.end(), {h.old_file, h.new_file});
    for (const fs::path& input : inputs)
        if (!input.empty() && same_file(out, input))
            return "is " + input.string() + ", which this build reads";
    std::error_code ec;
    fs::file_status status = fs::status(out, ec);
    if (fs::is_directory(status))
        return "is a directory; name the installer file to write";
    if (fs::exists(status) && !force)
        return "already exists; give --force to replace it";
    return directory_refusal(out);
}

}  // namespace veyrand
