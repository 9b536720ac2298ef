/*
 * Reads a TOML manifest into the caller's BuildOptions, and a password from the first line of a
 * file. load_manifest checks and parses the file, then walks the top-level keys: trees, messages,
 * kept regions and hand-named entries have readers of their own, and other keys go through the
 * shared setting table. Reader does the type checks and turns a bad value into a Refusal that
 * names file and line. Options are filled in as the walk goes, so a refusal halfway leaves them
 * partly changed. One table of entry keys drives the parsing, the error texts and the help text.
 */
#include "inputs/manifest.h"

#include <fstream>
#include <map>
#include <set>
#include <stdexcept>

#include <toml++/toml.h>

#include "format/records.h"
#include "inputs/entry_type_names.h"
#include "inputs/message_names.h"
#include "inputs/setting_table.h"
#include "report/refusal.h"

namespace veyrand::inputs {

namespace fs = std::filesystem;

namespace {

// The keys that are no setting of the command line: the trees, which it
// gives as arguments, and the tables.
const std::set<std::string> OWN_KEYS = {"old", "new", "messages", "keep", "entry"};

// The keys a hand-named entry of each type takes: what the installer reads
// for that type, and the files the builder makes its data from.
struct EntryKeys {
    // Types that share one set of keys.
    std::vector<uint8_t> types;
    // Keys whose absence refuses the entry.
    std::vector<std::string> required;
    // Keys that may be left out; a key in neither list is refused.
    std::vector<std::string> optional;
};

// A type missing here cannot be named in a manifest, even if entry_type_name knows it. The order
// is the one in which messages and help list types and keys. A new key also needs a branch in
// Reader::entry, or it would be accepted and its value dropped.
const std::vector<EntryKeys> ENTRY_KEYS = {
    {{ENTRY_UPDATE, ENTRY_UPDATE_QUIET},
     {"target", "new_name", "old_file", "new_file"},
     {"backup", "keep"}},
    {{ENTRY_ADD}, {"new_name", "new_file"}, {}},
    {{ENTRY_DELETE}, {"target"}, {}},
    {{ENTRY_MAKE_DIR}, {"new_name"}, {}},
    {{ENTRY_REMOVE_DIR}, {"target"}, {}},
};

const EntryKeys& keys_of(uint8_t type)
{
    for (const EntryKeys& k : ENTRY_KEYS)
        for (uint8_t t : k.types)
            if (t == type)
                return k;
    // Types reach this from entry_type_named, which searches the same table, so coming here is a
    // mistake in the program and not in the manifest. That is why it is no Refusal.
    throw std::logic_error("no keys for entry type " + std::to_string(type));
}

bool listed(const std::vector<std::string>& keys, const std::string& key)
{
    for (const std::string& k : keys)
        if (k == key)
            return true;
    return false;
}

std::string joined(const std::vector<std::string>& words, const std::string& between)
{
    std::string out;
    for (const std::string& w : words)
        out += (out.empty() ? "" : between) + w;
    return out;
}

std::vector<std::string> type_names(const std::vector<uint8_t>& types)
{
    std::vector<std::string> names;
    for (uint8_t t : types)
        names.push_back(entry_type_name(t));
    return names;
}

// "an update entry", "a delete entry".
std::string an_entry(const std::string& type_name)
{
    bool vowel = !type_name.empty() && std::string("aeiou").find(type_name[0]) != std::string::npos;
    return (vowel ? "an " : "a ") + type_name + " entry";
}

// The entry type a manifest names, by the names list uses; 0 for none.
uint8_t entry_type_named(const std::string& name)
{
    // The names are compared as entry_type_name spells them, so there is no second list to keep in
    // step. Reader::entry takes 0 as no such type, so no type in the table may have that value.
    for (const EntryKeys& k : ENTRY_KEYS)
        for (uint8_t t : k.types)
            if (entry_type_name(t) == name)
                return t;
    return 0;
}

std::string all_type_names()
{
    std::vector<std::string> names;
    for (const EntryKeys& k : ENTRY_KEYS)
        for (const std::string& n : type_names(k.types))
            names.push_back(n);
    return joined(names, ", ");
}

// Turns TOML nodes into plain values for one manifest. It holds just the manifest's path, for
// messages, and the directory that relative paths start from; its methods are const and either
// return a value of the right type or throw through fail.
class Reader {
public:
    Reader(const fs::path& file, const fs::path& base) : file_(file), base_(base) {}

    // "file:line" of node, or the file alone when its line is not known.
    std::string where(const toml::node* node) const
    {
        std::string at = file_.string();
        if (node != nullptr && node->source().begin.line != 0)
            at += ":" + std::to_string(node->source().begin.line);
        return at;
    }

    // Being noreturn is what lets callers go on to use a pointer or value they have just tested,
    // with no further branch.
    [[noreturn]] void fail(const toml::node* node, const std::string& text) const
    {
        throw report::Refusal(where(node) + ": " + text);
    }

    std::string text(const toml::node& node, const std::string& key) const
    {
        if (!node.is_string())
            fail(&node, key + " must be a string");
        // value() gives an optional, which is sure to be filled here because the node's type was
        // tested first.
        return *node.value<std::string>();
    }

    bool flag(const toml::node& node, const std::string& key) const
    {
        if (!node.is_boolean())
            fail(&node, key + " must be true or false");
        return *node.value<bool>();
    }

    uint32_t number(const toml::node& node, const std::string& key) const
    {
        if (!node.is_integer())
            fail(&node, key + " must be a whole number");
        int64_t v = *node.value<int64_t>();
        // TOML integers are signed and 64 bits wide, so the range is tested before the cast;
        // 4294967296 would otherwise turn into 0.
        if (v < 0 || v > 0xFFFFFFFFll)
            fail(&node, key + " must be 0 to 4294967295");
        return (uint32_t)v;
    }

    std::vector<std::string> texts(const toml::node& node, const std::string& key) const
    {
        // A single string is not taken as a list of one. An empty list passes, so a caller that
        // needs an item must test for that itself.
        const toml::array* a = node.as_array();
        if (a == nullptr)
            fail(&node, key + " must be a list of strings");
        std::vector<std::string> out;
        // Each item goes through text() with its own node, so a wrong one is reported at its own
        // line.
        for (const toml::node& item : *a)
            out.push_back(text(item, key));
        return out;
    }

    fs::path path(const toml::node& node, const std::string& key) const
    {
        fs::path p = text(node, key);
        // Relative paths start from the manifest's directory, not from where the builder was
        // started.
        return p.is_absolute() ? p : base_ / p;
    }

    std::vector<fs::path> paths(const toml::node& node, const std::string& key) const
    {
        std::vector<fs::path> out;
        for (const std::string& t : texts(node, key))
            out.push_back(fs::path(t).is_absolute() ? fs::path(t) : base_ / t);
        return out;
    }

    const toml::table& table(const toml::node& node, const std::string& key) const
    {
        const toml::table* t = node.as_table();
        if (t == nullptr)
            fail(&node, key + " must be a table");
        return *t;
    }

    // Calls f on each table of the list in file order. An item that is no table is refused when
    // its turn comes, after f has run on those before it.
    template <class F>
    void each_table(const toml::node& node, const std::string& key, F&& f) const
    {
        const toml::array* a = node.as_array();
        if (a == nullptr)
            fail(&node, key + " must be a list of tables ([[" + key + "]])");
        for (const toml::node& item : *a)
            f(table(item, key));
    }

    // Serves both places a kept region can stand. In a top-level [[keep]] needs_file is true and
    // the region names its file; inside an entry it is false, because the entry already says which
    // file is meant, and a file key is then refused as unknown. Offsets or a length left out keep
    // the values KeptRequest starts with.
    KeptRequest kept(const toml::table& t, bool needs_file) const
    {
        KeptRequest k;
        for (const auto& [key, node] : t) {
            std::string name(key.str());
            if (name == "file" && needs_file)
                k.file = text(node, name);
            else if (name == "old_offset")
                k.old_offset = number(node, name);
            else if (name == "new_offset")
                k.new_offset = number(node, name);
            else if (name == "length")
                k.length = number(node, name);
            else
                fail(&node, "unknown key " + name + " in a kept region");
        }
        if (needs_file && k.file.empty())
            fail(&t, "a kept region needs file");
        // Kept for check_kept_requests, which names both places when a file has two regions.
        k.where = where(&t);
        return k;
    }

    HandEntry entry(const toml::table& t) const
    {
        HandEntry e;
        e.where = where(&t);
        const toml::node* type = t.get("type");
        // The type is fetched before the loop because it decides which other keys are allowed,
        // wherever in the entry it was written.
        if (type == nullptr)
            fail(&t, "an entry needs a type: one of " + all_type_names());
        std::string type_name = text(*type, "type");
        e.type = entry_type_named(type_name);
        if (e.type == 0)
            fail(type, "entry type \"" + type_name + "\" is none of " + all_type_names());
        const EntryKeys& keys = keys_of(e.type);
        for (const auto& [key, node] : t) {
            std::string name(key.str());
            if (name == "type")
                continue;
            // Testing the key before reading its value lets the chain below do without a final
            // else. For a delete entry with a backup key the message reads: a delete entry takes
            // no backup (it takes target).
            if (!listed(keys.required, name) && !listed(keys.optional, name))
                fail(&node, an_entry(type_name) + " takes no " + name + " (it takes " +
                                joined(keys.required, ", ") +
                                (keys.optional.empty()
                                     ? ""
                                     : "; " + joined(keys.optional, ", ") + " if wanted") +
                                ")");
            if (name == "target")
                e.target = entry_name(node, name);
            else if (name == "new_name")
                e.new_name = entry_name(node, name);
            else if (name == "backup")
                e.backup = text(node, name);
            else if (name == "old_file")
                e.old_file = path(node, name);
            else if (name == "new_file")
                e.new_file = path(node, name);
            else if (name == "keep")
                e.kept = kept(table(node, name), false);
        }
        // Only presence is tested here; an empty target or new_name has already been refused by
        // entry_name. The message points at the entry itself, since a missing key has no line.
        for (const std::string& key : keys.required)
            if (!t.contains(key))
                fail(&t, an_entry(type_name) + " needs " + key);
        return e;
    }

    const fs::path& base() const { return base_; }

private:
    // An empty name would make an entry the installer can only fail.
    std::string entry_name(const toml::node& node, const std::string& key) const
    {
        // Used for target and new_name alone; backup is read with text(), so it may be empty.
        std::string name = text(node, key);
        if (name.empty())
            fail(&node, key + " is empty; an entry names a file or directory");
        return name;
    }

    fs::path file_;
    fs::path base_;
};

}  // namespace

namespace {

// Refuses the publisher's file named what where it cannot be read as one:
// a directory, a device or a pipe would be read as nothing, without end or
// never.
void check_ordinary_file(const fs::path& path, const char* what)
{
    // The error_code form keeps a failed query from throwing a filesystem error in place of a
    // Refusal. Links are followed, so a link to an ordinary file is accepted.
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status))
        throw report::Refusal(path.string() + ": the " + what + " does not exist");
    if (!fs::is_regular_file(status))
        throw report::Refusal(path.string() + ": the " + what + " is not an ordinary file");
}

// A manifest is a page of settings and hand-named entries; one this large
// is no manifest.
constexpr size_t MANIFEST_SIZE_MAX = size_t(16) << 20;

}  // namespace

std::string read_password_file(const fs::path& path)
{
    check_ordinary_file(path, "password file");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw report::Refusal(path.string() + ": the password file cannot be read");
    // No more than the longest password and its line end, and one byte
    // beyond, so a longer line is still refused as too long.
    std::string line(PASSWORD_SIZE + 2, '\0');
    in.read(line.data(), std::streamsize(line.size()));
    // A file shorter than the buffer makes read() set the stream's fail state, which is no error
    // here; gcount tells how much really arrived, and the padding is cut off.
    line.resize(size_t(in.gcount()));
    size_t end = line.find('\n');
    // The longest password is PASSWORD_SIZE - 1 characters, and with a carriage return and newline
    // it takes PASSWORD_SIZE + 1 bytes. A buffer filled to PASSWORD_SIZE + 2 without a newline
    // therefore holds a longer line. A shorter read without a newline is just a file whose last
    // line is not ended.
    if (end == std::string::npos && line.size() == PASSWORD_SIZE + 2)
        throw report::Refusal(path.string() +
                              ": the password file's first line is longer "
                              "than a password, which holds at most " +
                              std::to_string(PASSWORD_SIZE - 1) + " characters");
    // When no newline was found end is npos, and substr keeps the whole text. An empty file gives
    // an empty password.
    line = line.substr(0, end);
    // Drops the carriage return of a file with DOS line ends, which would otherwise become part of
    // the password. Only one is removed, and spaces stay.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// Makes one line for each row of ENTRY_KEYS, so the help cannot drift from what the reader
// accepts. The first begins with update, update-quiet: target, and ends with; also backup, keep.
std::string describe_entry_keys()
{
    std::string out;
    for (const EntryKeys& k : ENTRY_KEYS) {
        out += "   " + joined(type_names(k.types), ", ") + ": " + joined(k.required, ", ");
        if (!k.optional.empty())
            out += "; also " + joined(k.optional, ", ");
        out += "\n";
    }
    return out;
}

// old = ["v1", "v2"]: several old versions, oldest first; the last is the
// one each entry's own stream is made for.
static void take_old_trees(const Reader& r, const toml::node& node, BuildOptions& o)
{
    std::vector<fs::path> trees = r.paths(node, "old");
    // This test must come before back(), which may not be called on an empty vector.
    if (trees.empty())
        r.fail(&node, "old must name at least one tree");
    // For v1, v2, v3 old_dir becomes v3, and earlier_old_dirs holds v1 and v2 in that order,
    // replacing what was there.
    o.old_dir = trees.back();
    trees.pop_back();
    o.earlier_old_dirs = trees;
}

// [messages]: standard texts in the publisher's words, by their names.
static void take_messages(const Reader& r, const toml::table& table, BuildOptions& o)
{
    for (const auto& [key, node] : table) {
        std::string name(key.str());
        // An unknown name is refused with the list of valid ones, so a misspelt message does not
        // silently leave the standard text in place.
        if (!is_message_name(name))
            r.fail(&node, "messages has no " + name + "; the messages are " + message_names());
        o.messages.emplace_back(name, r.text(node, "messages." + name));
    }
}

// A setting of the table from its node, in the kind its flag takes.
static void take_setting(const Reader& r, const Setting& setting, const std::string& key,
                         const toml::node& node, BuildOptions& o)
{
    SettingValue v;
    // Path settings are passed on as written, with the manifest's directory beside them, unlike
    // the trees and entry files, which Reader::path joins at once.
    v.base = r.base();
    switch (setting.kind) {
    case SettingKind::flag:
        v.on = r.flag(node, key);
        break;
    case SettingKind::negation:
        // The key states the positive and the flag switches it off, so false in the manifest sets
        // on to true.
        v.on = !r.flag(node, key);
        break;
    case SettingKind::text:
    case SettingKind::path:
        v.texts = {r.text(node, key)};
        break;
    case SettingKind::texts:
        v.texts = r.texts(node, key);
        break;
    }
    // SettingError carries no place in the manifest, so it is turned into a Refusal with the key
    // and its line.
    try {
        setting.apply(o, v);
    } catch (const SettingError& e) {
        r.fail(&node, key + " " + e.what());
    }
}

void load_manifest(const fs::path& file, BuildOptions& o)
{
    check_ordinary_file(file, "manifest");
    std::error_code ec;
    // The size is tested before parsing because the parser takes in the whole file. A failed size
    // query returns the largest possible number, so it is refused here too.
    if (fs::file_size(file, ec) > MANIFEST_SIZE_MAX)
        throw report::Refusal(file.string() + ": the manifest is larger than " +
                              std::to_string(MANIFEST_SIZE_MAX >> 20) +
                              " MiB, which no manifest needs");
    toml::table doc;
    try {
        doc = toml::parse_file(file.string());
    } catch (const toml::parse_error& e) {
        // Syntax errors get the same file:line form that Reader::fail gives, so the user sees one
        // style of message.
        throw report::Refusal(file.string() + ":" + std::to_string(e.source().begin.line) + ": " +
                              std::string(e.description()));
    }
    // For a bare file name the parent path is empty, and joining to it leaves relative paths to
    // start from the current directory.
    fs::path base = file.parent_path();
    Reader r(file, base);
    o.other_inputs.push_back(file);
    for (const auto& [key, node] : doc) {
        std::string name(key.str());
        // Keys in OWN_KEYS are not looked up here, so they are handled by name below. keep has two
        // meanings: a list of tables gives kept regions, and any other value goes to the setting
        // of that name, which the setting table must hold because the result is used without a
        // test for null.
        const Setting* setting = OWN_KEYS.count(name) ? nullptr : setting_for_key(name);
        // The list form must be tested before the plain one, whose Reader::path takes a single
        // string and would refuse a list.
        if (name == "old" && node.is_array())
            take_old_trees(r, node, o);
        else if (name == "old")
            o.old_dir = r.path(node, name);
        else if (name == "new")
            o.new_dir = r.path(node, name);
        else if (name == "messages")
            take_messages(r, r.table(node, name), o);
        else if (name == "keep" && node.is_array() && node.as_array()->is_array_of_tables())
            r.each_table(node, name,
                         [&](const toml::table& t) { o.kept.push_back(r.kept(t, true)); });
        else if (name == "keep")
            take_setting(r, *setting_for_key(name), name, node, o);
        else if (name == "entry")
            r.each_table(node, name,
                         [&](const toml::table& t) { o.hand_entries.push_back(r.entry(t)); });
        else if (setting != nullptr)
            take_setting(r, *setting, name, node, o);
        else
            r.fail(&node, "unknown key " + name);
    }
}

}  // namespace veyrand::inputs
