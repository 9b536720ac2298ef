#include "inputs/setting_table.h"

#include <map>

#include "inputs/manifest.h"

namespace veyrand::inputs {

namespace fs = std::filesystem;

fs::path SettingValue::path() const
{
    fs::path p = texts.empty() ? fs::path() : fs::path(texts.front());
    return p.is_absolute() || base.empty() ? p : base / p;
}

namespace {

void append(std::vector<std::string>& list, const SettingValue& v)
{
    list.insert(list.end(), v.texts.begin(), v.texts.end());
}

uint32_t parse_number(const std::string& text, const std::string& what)
{
    size_t used = 0;
    unsigned long long v = 0;
    try {
        v = std::stoull(text, &used, 0);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || text.empty() || text[0] == '-' || v > 0xFFFFFFFFull)
        throw SettingError(what + " must be a number from 0 to 4294967295, not \"" + text + "\"");
    return (uint32_t)v;
}

// FILE:OLD_OFFSET:NEW_OFFSET:LENGTH, split at its last three colons so that
// the file's name may hold colons of its own.
KeptRequest parse_keep(const std::string& text)
{
    size_t c3 = text.rfind(':');
    size_t c2 = c3 == std::string::npos || c3 == 0 ? std::string::npos : text.rfind(':', c3 - 1);
    size_t c1 = c2 == std::string::npos || c2 == 0 ? std::string::npos : text.rfind(':', c2 - 1);
    if (c1 == std::string::npos || c1 == 0)
        throw SettingError("takes FILE:OLD_OFFSET:NEW_OFFSET:LENGTH, not \"" + text + "\"");
    KeptRequest k;
    k.file = text.substr(0, c1);
    k.old_offset = parse_number(text.substr(c1 + 1, c2 - c1 - 1), "the old offset");
    k.new_offset = parse_number(text.substr(c2 + 1, c3 - c2 - 1), "the new offset");
    k.length = parse_number(text.substr(c3 + 1), "the length");
    k.where = "--keep " + text;
    return k;
}

void take_stub(BuildOptions& o, const SettingValue& v)
{
    StubChoice chosen = choose_stub(v.texts.front(), v.path());
    if (chosen.stub == nullptr)
        throw SettingError(chosen.problem);
    o.stub = chosen.stub;
    o.stub_file = chosen.file;
}

// The stubs by name, from the one list of them.
const char* stub_help()
{
    static const std::string help = [] {
        std::string text = "the installer program the package is appended to, by its name or its "
                           "file:";
        for (const Stub& s : stubs()) {
            text += std::string(" ") + s.name + " (" + s.platform + ", " + s.file;
            if (&s == &default_stub())
                text += "; the default, also called host";
            if (!s.host)
                text += "; every name must then be 8.3";
            text += "),";
        }
        return text + " or the file of one of them (any other file is refused); the stubs are "
                      "looked for in ../lib/veyrand/ beside this program, then beside it";
    }();
    return help.c_str();
}

void take_packing(BuildOptions& o, const SettingValue& v)
{
    const std::string& given = v.texts.front();
    if (given != "lh5" && given != "zstd")
        throw SettingError("takes \"zstd\" or \"lh5\", not \"" + given + "\"");
    o.packing = given == "lh5" ? Packing::lh5 : Packing::zstd;
}

void take_notices(BuildOptions& o, const SettingValue& v)
{
    if (v.texts.size() > 2)
        throw SettingError("holds at most two lines");
    o.notice_1 = v.texts.size() > 0 ? v.texts[0] : "";
    o.notice_2 = v.texts.size() > 1 ? v.texts[1] : "";
}

void take_password_file(BuildOptions& o, const SettingValue& v)
{
    o.password = read_password_file(v.path());
    o.ask_password = false;
    o.other_inputs.push_back(v.path());
}

void take_ask_password(BuildOptions& o, const SettingValue& v)
{
    if (!v.on)
        return;
    o.password.reset();
    o.ask_password = true;
}

const std::vector<Setting> SETTINGS = {
    {"-o,--output", SettingKind::path, "FILE", "the installer to write",
     [](BuildOptions& o, const SettingValue& v) { o.output = v.path(); }},
    {"--rollback", SettingKind::path, "FILE",
     "also write the way back: an installer that turns NEW_DIR back into the last OLD_DIR, with "
     "the same stub, texts and checks, every file verified first and the old dates set; it "
     "deletes the files the update added whatever their content (a delete checks none, so a "
     "change made to such a file goes with it), and brings back deleted ones only where no file "
     "stands",
     [](BuildOptions& o, const SettingValue& v) { o.rollback = v.path(); }},
    {"--title", SettingKind::text, "TEXT",
     "the first line the installer shows, in place of the builder's own",
     [](BuildOptions& o, const SettingValue& v) { o.title = v.texts.front(); }},
    {"--notice", SettingKind::texts, "TEXT", "a line shown under the title (give it twice for two)",
     take_notices},
    {"--description", SettingKind::text, "TEXT",
     "a description shown before the update (at most 66 characters); with a password it is the "
     "prompt, \"Password:\" when none is given",
     [](BuildOptions& o, const SettingValue& v) { o.description = v.texts.front(); }},
    {"--password-file", SettingKind::path, "FILE", "ask for the password in the first line of FILE",
     take_password_file},
    {"--ask-password", SettingKind::flag, "", "ask for the password, read here from the terminal",
     take_ask_password},
    {"--no-verify-first", SettingKind::negation, "",
     "change files without first checking every file to be updated (the check is the default)",
     [](BuildOptions& o, const SettingValue& v) { o.verify_first = !v.on; }},
    // Kept for the scripts written when the check had to be asked for.
    {"--verify-first", SettingKind::flag, "", "",
     [](BuildOptions& o, const SettingValue& v) { o.verify_first = v.on; }},
    {"--search-subdirs", SettingKind::flag, "",
     "look for installed files in subdirectories as well",
     [](BuildOptions& o, const SettingValue& v) { o.search_subdirs = v.on; }},
    {"--backup", SettingKind::text, "RULE",
     "keep each updated file's old version, and a file an add replaces, under a name made by "
     "RULE: \".BAK\" replaces the extension; {dir} {name} {stem} {ext} stand for parts of the "
     "name (\"{dir}{stem}.OLD\"); a name of a file of either tree is refused",
     [](BuildOptions& o, const SettingValue& v) { o.backup_rule = v.texts.front(); }},
    {"--delete-backups", SettingKind::flag, "", "delete the backups once each update has succeeded",
     [](BuildOptions& o, const SettingValue& v) { o.delete_backups = v.on; }},
    {"--quiet-update", SettingKind::texts, "GLOB",
     "update matching files quietly: a file of neither version (customised) is passed over "
     "without a failure; a missing one still fails (\"File Not Found!!\")",
     [](BuildOptions& o, const SettingValue& v) { append(o.quiet_patterns, v); }},
    {"--send-whole", SettingKind::texts, "GLOB",
     "send matching changed files whole instead of as deltas; they are still identified as the "
     "old version before being replaced",
     [](BuildOptions& o, const SettingValue& v) { append(o.whole_patterns, v); }},
    {"--keep", SettingKind::texts, "FILE:OLD:NEW:LEN",
     "carry LEN bytes of FILE at offset OLD of the installed file over to offset NEW of the new "
     "version (serial numbers, settings); those bytes are left out of the checksums; one per "
     "file",
     [](BuildOptions& o, const SettingValue& v) {
         for (const std::string& k : v.texts)
             o.kept.push_back(parse_keep(k));
     }},
    {"--exclude", SettingKind::texts, "GLOB",
     "leave matching names (and all below them) out of both trees",
     [](BuildOptions& o, const SettingValue& v) { append(o.exclude_patterns, v); }},
    {"--follow-symlinks", SettingKind::flag, "",
     "take a symbolic link in a tree for the file or directory it points to (else it is refused)",
     [](BuildOptions& o, const SettingValue& v) { o.follow_symlinks = v.on; }},
    {"--no-file-times", SettingKind::negation, "",
     "leave written files with the time they were written",
     [](BuildOptions& o, const SettingValue& v) { o.set_file_times = !v.on; }},
    {"--no-moves", SettingKind::negation, "",
     "send a file that moved or was renamed as a delete and an add, never as an update from its "
     "old name",
     [](BuildOptions& o, const SettingValue& v) { o.moves = !v.on; }},
    {"--downgrade", SettingKind::flag, "",
     "build even though every changed file is older in NEW_DIR than in OLD_DIR: the installer "
     "takes its users back a version on purpose",
     [](BuildOptions& o, const SettingValue& v) { o.downgrade = v.on; }},
    {"--stub", SettingKind::text, "NAME|FILE", stub_help(), take_stub},
    {"--packing", SettingKind::text, "zstd|lh5",
     "how the files' data are packed: zstd (a host stub's default: one frame with a window of up "
     "to 32 MiB over all of them, and a changed file's data a frame that may refer to any byte "
     "of the installed file where that is smaller; the smaller package, which only the host "
     "stubs read) or lh5 (an 8 KiB window; what the MS-DOS stub reads, and its default)",
     take_packing},
    {"--no-progress", SettingKind::negation, "", "no progress bar even on a terminal",
     [](BuildOptions& o, const SettingValue& v) { o.progress = !v.on; }},
    {"-q,--quiet", SettingKind::flag, "", "print errors only: no progress, warnings or summary",
     [](BuildOptions& o, const SettingValue& v) { o.quiet = v.on; }},
    {"--force", SettingKind::flag, "", "replace an existing installer file",
     [](BuildOptions& o, const SettingValue& v) { o.force = v.on; }},
};

// Keys older manifests gave settings before each key was its flag's name.
const std::map<std::string, std::string> OLDER_KEYS = {
    {"notices", "notice"},
    {"quiet_updates", "quiet_update"},
    {"set_file_times", "file_times"},
};

std::string example_value(const Setting& s)
{
    switch (s.kind) {
    case SettingKind::flag:
        return "true";
    case SettingKind::negation:
        return "false";
    case SettingKind::text:
    case SettingKind::path:
        return "\"" + std::string(s.value_name) + "\"";
    case SettingKind::texts:
        break;
    }
    return "[\"" + std::string(s.value_name) + "\"]";
}

}  // namespace

const std::vector<Setting>& build_settings() { return SETTINGS; }

const Setting& setting_named(const std::string& flag)
{
    for (const Setting& s : SETTINGS)
        if (long_flag(s) == flag)
            return s;
    throw std::logic_error("no setting " + flag);
}

std::string long_flag(const Setting& setting)
{
    std::string flags = setting.flags;
    return flags.substr(flags.find("--"));
}

std::string manifest_key(const Setting& setting)
{
    std::string key = long_flag(setting).substr(2);
    if (key.rfind("no-", 0) == 0)
        key = key.substr(3);
    for (char& c : key)
        if (c == '-')
            c = '_';
    return key;
}

const Setting* setting_for_key(const std::string& key)
{
    auto older = OLDER_KEYS.find(key);
    const std::string& wanted = older == OLDER_KEYS.end() ? key : older->second;
    // Two settings may share a key (a negation and the flag older scripts
    // give): the first, the one the help lists, reads the manifest.
    for (const Setting& s : SETTINGS)
        if (manifest_key(s) == wanted)
            return &s;
    return nullptr;
}

std::string describe_setting_keys(const std::string& indent)
{
    std::string out, line;
    for (const Setting& s : SETTINGS) {
        if (*s.help == '\0')
            continue;
        std::string item = manifest_key(s) + " = " + example_value(s);
        if (!line.empty() && indent.size() + line.size() + 2 + item.size() > 79) {
            out += indent + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : "  ") + item;
    }
    return line.empty() ? out : out + indent + line + "\n";
}

}  // namespace veyrand::inputs
