/*
 * Renders a PackageView that has already been read, as text for people and as JSON for programs.
 * describe_text and describe_json go through the view in the same order: the installer and its
 * stub, packing, messages, flags, then the entries with their alternatives. They share the helpers
 * for packing, flag names and timestamps, so a change there shows in both. The text form escapes
 * unprintable bytes and prints checksums in hexadecimal, while the JSON form converts texts to
 * UTF-8 and keeps numbers as numbers. The password itself appears in neither, just whether there
 * is one.
 */
#include "inspect/list.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "format/lh5_format.h"
#include "inputs/entry_type_names.h"
#include "inspect/outside_entries.h"
#include "names/shown_name.h"

namespace veyrand::inspect {
namespace {

// A text with its control characters and the bytes above 0x7E escaped, as
// the package's texts are written in this project: \r, \n, \b, \\, \xNN.
std::string escaped(const std::string& text)
{
    std::string out;
    char buf[8];
    // Unsigned, so that a byte such as 0x81 compares as 129 and prints as \x81; as a negative char
    // it would be widened to more digits than the buffer holds.
    for (unsigned char c : text) {
        switch (c) {
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        // Doubled so that a backslash followed by n in the text cannot be mistaken for an escaped
        // line feed.
        case '\\':
            out += "\\\\";
            break;
        default:
            if (c < 0x20 || c > 0x7E) {
                std::snprintf(buf, sizeof buf, "\\x%02X", c);
                out += buf;
            } else {
                out += (char)c;
            }
        }
    }
    return out;
}

// A host's bytes for JSON, which holds UTF-8 alone: as they are where they
// are UTF-8, else as the builder prints such a name, quoted with \xNN for
// its stray bytes, rather than one replacement character for them all that
// would list two names alike.
std::string json_text(const std::string& bytes)
{
    return names::is_utf8(bytes) ? bytes : names::shown_name(bytes);
}

// The position in the array is the bit number, so the order must not change. A seventh name also
// needs the loop bound in flag_names raised.
const char* const FLAG_NAMES[] = {"show-description", "ask-password",   "delete-backups",
                                  "verify-first",     "search-subdirs", "entry-extra"};

// Names the set bits from the lowest up: 0x0009 has bits 0 and 3 and gives show-description and
// verify-first. Bits above 5 get no name here, but still show in the raw flags value both listings
// give.
std::vector<std::string> flag_names(uint16_t flags)
{
    std::vector<std::string> names;
    for (int bit = 0; bit < 6; bit++)
        if (flags & (1u << bit))
            names.push_back(FLAG_NAMES[bit]);
    return names;
}

// The result takes six characters and the terminator, which the buffer of eight holds; 255 gives
// 0x00FF.
std::string hex16(uint16_t v)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%04X", v);
    return buf;
}

std::string hex32(uint32_t v)
{
    char buf[12];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

}  // namespace

// Unpacks the two words: the date holds years since 1980 in its top seven bits, then four bits of
// month and five of day; the time holds five bits of hour, six of minute and five of seconds
// halved. Date 0x5A21 and time 0x6C2F give 45, 1, 1 and 13, 33, 15, printed as 2025-01-01
// 13:33:30. Nothing is range checked, so a zero date prints as 1980-00-00.
std::string dos_timestamp(uint16_t date, uint16_t time)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", 1980 + (date >> 9),
                  (date >> 5) & 15, date & 31, time >> 11, (time >> 5) & 63, (time & 31) * 2);
    return buf;
}

namespace {

// The content block's method as list names it.
std::string packing_name(const PackageView& v)
{
    // Asked before the method is looked at: content that nothing packed is stored, whatever its
    // method says. packing_line compares against the words returned here and JSON passes them on,
    // so they must change together.
    if (!v.content_packed_by)
        return "stored";
    return is_window_method(v.content_method) ? "zstd" : "lh5";
}

// The window in bytes, 0 for stored content. A window method keeps the base 2 logarithm, so 23
// gives 8388608; the one is widened to 64 bits first so that large logarithms do not overflow an
// int. The other packing has the fixed WINDOW_SIZE.
uint64_t window_bytes(const PackageView& v)
{
    if (!v.content_packed_by)
        return 0;
    return is_window_method(v.content_method) ? uint64_t(1) << v.content_window_log : WINDOW_SIZE;
}

// How many update streams take each form, where they have one.
std::string forms_text(const PackageView& v)
{
    // Depends on the method alone, so stored content can have stream forms too, and packing_line
    // adds this text to its stored line as well.
    if (!method_has_stream_forms(v.content_method))
        return "";
    auto count = [](uint32_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    return "; update streams: " + count(v.prefix_frames, "prefix frame", "prefix frames") + ", " +
           count(v.delta_streams, "delta stream", "delta streams");
}

// Builds the text form's packing line from packing_name and window_bytes. The stored case leaves
// first because it has no window to print.
std::string packing_line(const PackageView& v)
{
    std::string name = packing_name(v);
    if (name == "stored")
        return "stored (not packed)" + forms_text(v);
    uint64_t window = window_bytes(v);
    // Whole units by shifting: 8388608 bytes print as 8 MiB and 8192 bytes as 8 KiB. Anything
    // below 1 MiB is given in KiB.
    std::string size = window >= (1u << 20) ? std::to_string(window >> 20) + " MiB"
                                            : std::to_string(window >> 10) + " KiB";
    if (name == "lh5")
        return "lh5, window " + size + " (every stub reads it)";
    if (method_has_stream_forms(v.content_method))
        return "zstd, one window of " + size +
               " over all the data, installed files as prefixes (host stubs alone read it)" +
               forms_text(v);
    return "zstd, one window of " + size + " over all the data (host stubs alone read it)";
}

}  // namespace

std::string describe_text(const PackageView& v, const std::string& path)
{
    // Entries that reach outside the directory come before anything else.
    std::string out = outside_warning(v);
    // Adds the line feed, so the callers below pass lines without one. It writes into out, which
    // may already hold the warning.
    auto line = [&](const std::string& s) { out += s + "\n"; };
    const PackageHeader& h = v.header;
    line("Listed by   veyrand-pack " VEYRAND_VERSION
         " (an installer does not record the version of the builder "
         "that made it)");
    line("Installer   " + path + " (" + std::to_string(v.file_size) + " bytes; package at " +
         std::to_string(v.message_offset) + ", content " + std::to_string(v.content_size) +
         " bytes decoded)");
    // A null stub means the program in front was not recognised; the names of the known stubs are
    // then listed instead.
    line("Stub        " + (v.stub != nullptr
                               ? std::string(v.stub->name) + ", for " + v.stub->platform
                               : "none of this tool's (" + inputs::stub_names() + ")"));
    line("Packing     " + packing_line(v));
    line("Title       \"" + escaped(v.messages[MSG_TITLE]) + "\"");
    line("            \"" + escaped(v.messages[MSG_TITLE_PLATFORM]) + "\"");
    line("Notice 1    \"" + escaped(v.messages[MSG_NOTICE_1]) + "\"");
    line("Notice 2    \"" + escaped(v.messages[MSG_NOTICE_2]) + "\"");
    std::string flags;
    // Each name brings its own leading space, so a package without flags ends its line right after
    // the hexadecimal value.
    for (const std::string& f : flag_names(h.flags))
        flags += " " + f;
    line("Flags       " + hex16(h.flags) + flags);
    line("File times  " +
         std::string(h.set_file_times ? "set from the package" : "left as written"));
    line("Description \"" + escaped(field_text(h.description, sizeof h.description)) + "\"" +
         ((h.flags & PKG_SHOW_DESCRIPTION) ? "" : " (not shown)"));
    line("Password    " + std::string(v.has_password ? "set (not shown)" : "none") +
         ((h.flags & PKG_ASK_PASSWORD) ? ", asked" : ", not asked"));
    line(v.integrity == INTEGRITY_HOLDS
             ? "Integrity   record holds: the package is as written"
             : "Integrity   no record (the installer walks the content first)");
    // rollback_of is optional and must be tested before it is dereferenced, here and in the entry
    // loop.
    if (v.rollback_of) {
        line("Rollback    of the update " + names::shown_name(v.rollback_of->update_name) +
             " (its package " + std::to_string(v.rollback_of->package_length) + " bytes, CRC-32 " +
             hex32(v.rollback_of->package_crc) + ")");
        line("            a delete checks no content: a change made since the update to a file");
        line("            the update added goes with it");
    }
    // With a verification list in front, the count is that of the entries in the view, and the
    // list is mentioned by size alone. Without one the header's own count is printed.
    if (v.verify_list_size != 0)
        line("Entries     " + std::to_string(v.entries.size()) +
             ", behind the verification list of " + std::to_string(v.verify_list_size) +
             " bytes (the verification pass reads it and stops)");
    else
        line("Entries     " + std::to_string(h.entry_count));
    // Entries are numbered from 1 in the text, while k indexes the view from 0.
    for (size_t k = 0; k < v.entries.size(); k++) {
        const EntryRecord& r = v.entries[k].record;
        std::string s = "  " + std::to_string(k + 1) + ". " + inputs::entry_type_name(r.type);
        std::string target = name_text(v, field_text(r.target_name, NAME_SIZE));
        std::string fresh = name_text(v, field_text(r.new_name, NAME_SIZE));
        std::string backup = name_text(v, field_text(r.backup_name, NAME_SIZE));
        if (!target.empty())
            s += " " + target;
        // The new name is added only where it says something new. Target A.DAT with new name B.DAT
        // prints A.DAT -> B.DAT, equal names print once, and an entry without a target prints just
        // its new name.
        if (!fresh.empty() && fresh != target)
            s += (target.empty() ? " " : " -> ") + fresh;
        if (is_move(r))
            s += " (moved)";
        if (is_case_rename(r))
            s += " (renamed only in letter case: the same file)";
        if (!backup.empty())
            s += " (backup " + backup + ")";
        if (v.rollback_of && r.type == ENTRY_DELETE)
            s += " (whatever its content)";
        // Looks at all three names as the record holds them, including one the line above did not
        // print. The break keeps the mark from appearing more than once when several names reach
        // outside.
        for (const char* name : {r.target_name, r.new_name, r.backup_name})
            if (!reaches_outside(field_text(name, NAME_SIZE)).empty()) {
                s += " (outside the directory)";
                break;
            }
        line(s);
        // Only updates and adds write a file, so sizes, checksums and a file date are printed for
        // them alone; an add has no old version to show.
        if (is_update_entry(r.type) || r.type == ENTRY_ADD) {
            std::string d = "       ";
            if (is_update_entry(r.type))
                d += "old " + std::to_string(r.old_size) + " bytes " + hex16(r.old_checksum) + ", ";
            d += "new " + std::to_string(r.new_size) + " bytes " + hex16(r.new_checksum) +
                 ", data " + std::to_string(v.entries[k].data_size) + " bytes, " +
                 dos_timestamp(r.file_date, r.file_time);
            line(d);
            // A length of zero means no kept range, and the two offsets are then left out.
            if (r.kept_length != 0)
                line("       kept " + std::to_string(r.kept_length) + " bytes from old offset " +
                     std::to_string(r.kept_old_offset) + " to new offset " +
                     std::to_string(r.kept_new_offset));
        } else {
            // The installer sets no directory's time, but the record holds
            // one, so the installer's bytes depend on it.
            if (r.type == ENTRY_MAKE_DIR || r.type == ENTRY_REMOVE_DIR)
                line("       dated " + dos_timestamp(r.file_date, r.file_time) +
                     (r.type == ENTRY_MAKE_DIR ? " (the directory's time in the new tree"
                                               : " (the directory's time in the old tree") +
                     ", which no run sets)");
            if (v.entries[k].data_size != 0)
                line("       data " + std::to_string(v.entries[k].data_size) + " bytes (skipped)");
        }
        if (v.entries[k].has_extra)
            line("       extra item of " + std::to_string(v.entries[k].extra_length));
        // One line for each other old version the entry accepts. A stream's length is the distance
        // between its offsets, so one from 100 to 350 has 250 bytes. An absent version stands for
        // a missing file, so no size or checksum is printed.
        for (const AlternativeVersion& a : v.entries[k].alternatives)
            line("       or " +
                 (is_absent_version(a)
                      ? std::string("no old file")
                      : "old " + std::to_string(a.old_size) + " bytes " + hex16(a.old_checksum)) +
                 ", its stream " + std::to_string(a.stream_end - a.stream_start) + " bytes");
    }
    return out;
}

// Texts come out of the package as code page 437 bytes, which both
// installers show as those characters, and go into JSON converted to
// UTF-8; names go in as the installer that carries them writes them.
std::string describe_json(const PackageView& v, const std::string& path)
{
    using Json = nlohmann::ordered_json;
    const PackageHeader& h = v.header;
    auto text = cp437_text;
    // Bounds the field by NAME_SIZE, converts it as the package's stub calls for, then passes it
    // through json_text, since a host name need not be UTF-8 even after that.
    auto name = [&](const char* field) {
        return json_text(name_utf8(v, field_text(field, NAME_SIZE)));
    };
    // The records are packed; their fields are copied out before the
    // library takes a reference to them.
    auto value = [](auto field) { return field; };
    // An ordered object writes its keys in the order they are first assigned, so the order of the
    // statements below is the order in the output.
    Json out;
    out["installer"] = json_text(path);
    out["listed_by"] = "veyrand-pack " VEYRAND_VERSION;
    out["file_size"] = v.file_size;
    out["package_offset"] = v.message_offset;
    out["content_size"] = v.content_size;
    // The stub and platform keys are present even for an unknown stub, with null as their value,
    // so a reader need not test for the keys.
    out["stub"] = v.stub != nullptr ? Json(v.stub->name) : Json(nullptr);
    out["platform"] = v.stub != nullptr ? Json(v.stub->platform) : Json(nullptr);
    out["packing"] = packing_name(v);
    out["window_bytes"] = window_bytes(v);
    out["prefix_frames"] = v.prefix_frames;
    out["delta_streams"] = v.delta_streams;
    // A braced list of two plain strings becomes a JSON array: the title first, then its platform
    // part.
    out["title"] = {text(v.messages[MSG_TITLE]), text(v.messages[MSG_TITLE_PLATFORM])};
    out["notices"] = {text(v.messages[MSG_NOTICE_1]), text(v.messages[MSG_NOTICE_2])};
    out["flags"] = value(h.flags);
    out["flag_names"] = flag_names(h.flags);
    out["set_file_times"] = h.set_file_times != 0;
    out["description"] = text(field_text(h.description, sizeof h.description));
    out["has_password"] = v.has_password;
    out["integrity_record"] = v.integrity == INTEGRITY_HOLDS;
    out["outside_entries"] = outside_entries(v);
    // Here every inner pair starts with a string, which the library turns into an object rather
    // than an array of arrays. The key exists only for a rollback, as verify_list_size does only
    // for a package with that list.
    if (v.rollback_of)
        out["rollback_of"] = {{"update", json_text(v.rollback_of->update_name)},
                              {"package_length", v.rollback_of->package_length},
                              {"package_crc", v.rollback_of->package_crc}};
    if (v.verify_list_size != 0)
        out["verify_list_size"] = v.verify_list_size;
    out["entries"] = Json::array();
    for (const ListedEntry& e : v.entries) {
        const EntryRecord& r = e.record;
        // Unlike the text form, this gives every entry the same basic keys whatever its type, so a
        // directory entry also carries sizes, checksums and kept offsets as its record holds them.
        Json entry;
        entry["type"] = inputs::entry_type_name(r.type);
        entry["type_code"] = value(r.type);
        entry["moved"] = is_move(r);
        entry["target_name"] = name(r.target_name);
        entry["backup_name"] = name(r.backup_name);
        entry["new_name"] = name(r.new_name);
        entry["old_size"] = value(r.old_size);
        entry["new_size"] = value(r.new_size);
        entry["old_checksum"] = value(r.old_checksum);
        entry["new_checksum"] = value(r.new_checksum);
        entry["file_date"] = value(r.file_date);
        entry["file_time"] = value(r.file_time);
        // Repeats file_date and file_time in readable form; the packed numbers stay beside it for
        // a reader that compares them exactly.
        entry["timestamp"] = dos_timestamp(r.file_date, r.file_time);
        entry["data_size"] = e.data_size;
        entry["kept_old_offset"] = value(r.kept_old_offset);
        entry["kept_new_offset"] = value(r.kept_new_offset);
        entry["kept_length"] = value(r.kept_length);
        // Left out rather than written as zero, so that the key itself tells whether the entry has
        // an extra item.
        if (e.has_extra)
            entry["extra_length"] = e.extra_length;
        if (!e.alternatives.empty()) {
            entry["alternatives"] = Json::array();
            // Size and checksum are written for an absent version too, so a reader must look at
            // absent before using them. stream_length is computed as in the text form; the offsets
            // themselves are not given.
            for (const AlternativeVersion& a : e.alternatives)
                entry["alternatives"].push_back({{"old_size", a.old_size},
                                                 {"old_checksum", a.old_checksum},
                                                 {"stream_length", a.stream_end - a.stream_start},
                                                 {"absent", is_absent_version(a)}});
        }
        out["entries"].push_back(entry);
    }
    // The installer's path and a host package's names are the host's bytes,
    // escaped above where they are not UTF-8; the rollback's update name too.
    return out.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace veyrand::inspect
