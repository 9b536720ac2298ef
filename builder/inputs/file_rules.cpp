// The backup rule and the kept regions: checked once, then applied to each
// file the trees update.
#include "inputs/file_rules.h"

#include <cstring>
#include <map>

#include "names/name_parts.h"

namespace veyrand::inputs {

void check_backup_rule(const std::string& rule, report::Diagnostics& diagnostics)
{
    for (size_t open = rule.find('{'); open != std::string::npos; open = rule.find('{', open + 1)) {
        // Without a closing brace the part runs to the end of the rule, matches none of the four
        // and is reported.
        size_t close = rule.find('}', open);
        std::string part = rule.substr(open, close == std::string::npos ? std::string::npos
                                                                        : close - open + 1);
        if (part != "{dir}" && part != "{name}" && part != "{stem}" && part != "{ext}")
            diagnostics.error("backup rule " + rule,
                              part + " is none of {dir} {name} {stem} {ext}");
    }
}

void check_kept_requests(const std::vector<KeptRequest>& kept, report::Diagnostics& diagnostics)
{
    std::map<std::string, std::string> seen;
    for (const KeptRequest& k : kept) {
        // Folding the name makes two spellings of one file collide. emplace keeps the first entry,
        // so it->second still tells where the first region was given.
        auto [it, fresh] = seen.emplace(names::fold(k.file), k.where);
        if (!fresh)
            diagnostics.error(k.file, "has a second kept region (" + k.where + ", the first " +
                                          it->second + "); a file has at most one");
    }
}

std::string backup_name(const std::string& rule, const std::string& target)
{
    if (rule.empty())
        return "";
    size_t slash = target.rfind('\\');
    std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string name = target.substr(dir.size());
    // The dot is sought in the name alone, so one in a directory's name does not count. The
    // extension is held without its dot.
    size_t dot = name.rfind('.');
    std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    // A rule without braces replaces the extension and brings its own dot: .BAK turns
    // GAME\DATA.BIN into GAME\DATA.BAK.
    if (rule.find('{') == std::string::npos)
        return dir + stem + rule;
    std::string out;
    for (size_t i = 0; i < rule.size();) {
        // On a match this appends the value and moves i past the placeholder. Inserted values are
        // not scanned again, so a brace in a file name stays as it is.
        auto take = [&](const char* key, const std::string& value) {
            size_t n = std::strlen(key);
            if (rule.compare(i, n, key) != 0)
                return false;
            out += value;
            i += n;
            return true;
        };
        if (take("{dir}", dir) || take("{name}", name) || take("{stem}", stem) ||
            take("{ext}", ext))
            continue;
        // Other characters are copied as they stand: {dir}OLD\{stem}.{ext} makes GAME\OLD\DATA.BIN
        // from GAME\DATA.BIN.
        out += rule[i++];
    }
    return out;
}

delta::KeptRegion region_of(const KeptRequest& request)
{
    return delta::KeptRegion{request.old_offset, request.new_offset, request.length};
}

std::optional<delta::KeptRegion> kept_for(const std::vector<KeptRequest>& kept,
                                          const std::string& name)
{
    for (const KeptRequest& k : kept)
        if (k.file == name)
            return region_of(k);
    return std::nullopt;
}

}  // namespace veyrand::inputs
