/*
 * Reads the package an installer carries into a PackageView and renders that view as text or JSON.
 * read_package maps the file, finds its message and content blocks, checks the integrity record,
 * then decodes the messages, the header and the entries in that order. Decoding goes through the
 * shared block_stream and message_table, so one block is started and read before the next. A
 * package that is damaged or cut short ends in an exception that names the file, so the describe
 * functions work from a view that was read to its end. The small predicates on records and names
 * serve both listings.
 */
#include "pack/examine.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "base/code_page_437.h"
#include "base/dos_names.h"
#include "pack/mapped_file.h"
#include "package/block_stream.h"
#include "package/entry_walk.h"
#include "package/integrity.h"
#include "package/layout.h"

namespace veyrand {
namespace {

// A text with its control characters and the bytes above 0x7E escaped, as
// the package's texts are written in this project: \r, \n, \b, \\, \xNN.
std::string escaped(const std::string& text)
{
    std::string out;
    char buf[8];
    // The bytes are taken as unsigned, so that 0xB0 is formatted as \xB0; a negative char would be
    // widened and print as eight hex digits.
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

// A text that fills its field has no NUL at the end, so strnlen stops at the field's size instead
// of running into the next field.
std::string field_text(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

// The position in this table is the bit number in the header's flags, so the order must follow the
// bits.
const char* const FLAG_NAMES[] = {"show-description", "ask-password",   "delete-backups",
                                  "verify-first",     "search-subdirs", "entry-extra"};

std::vector<std::string> flag_names(uint16_t flags)
{
    std::vector<std::string> names;
    // Flags of 0x0005 have bits 0 and 2 set and give show-description and delete-backups. Bits
    // above 5 get no name here; the listings print the whole number as well, so they still show.
    for (int bit = 0; bit < 6; bit++)
        if (flags & (1u << bit))
            names.push_back(FLAG_NAMES[bit]);
    return names;
}

// Code page 437 bytes, the installer's character set, in UTF-8.
std::string cp437_text(const std::string& cp437)
{
    std::string utf8;
    // Each code page 437 character lies in Unicode's basic plane, so three bytes of UTF-8 are
    // enough; the call's return value is the number to append.
    uint8_t character[3];
    for (unsigned char c : cp437)
        utf8.append((const char*)character, put_cp437_as_utf8(c, character));
    return utf8;
}

std::string hex16(uint16_t v)
{
    // The longest result is six characters and a NUL.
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

// The size is tested first, so an empty or one-byte file is simply not a program and neither byte
// is read.
bool is_msdos_program(std::span<const uint8_t> bytes)
{
    return bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z';
}

// A file that cannot be opened or holds fewer than two bytes makes the read fail and gives false,
// not an exception.
bool is_msdos_program(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    uint8_t signature[2] = {};
    return in.read((char*)signature, 2) && is_msdos_program(signature);
}

// Names follow the installer that carries them: with an MS-DOS stub they are code page 437 and are
// converted, with another stub they are passed on byte for byte.
std::string name_text(const PackageView& view, const std::string& name)
{
    return view.msdos_stub ? cp437_text(name) : name;
}

// Tells a real change of name from one in letter case only, which is_case_rename reports; no
// record satisfies both. A.TXT to B.TXT is a move, A.TXT to a.txt is not. An empty new name means
// the file keeps its name.
bool is_move(const EntryRecord& r)
{
    // A package's name field need not hold its NUL: the names are taken out first.
    std::string target = field_text(r.target_name, NAME_SIZE),
                fresh = field_text(r.new_name, NAME_SIZE);
    return is_update_entry(r.type) && !fresh.empty() &&
           !same_dos_name(fresh.c_str(), target.c_str());
}

// The names must differ as bytes yet be the same to DOS. With equal bytes there is nothing to
// rename, and with different DOS names is_move applies.
bool is_case_rename(const EntryRecord& r)
{
    std::string target = field_text(r.target_name, NAME_SIZE),
                fresh = field_text(r.new_name, NAME_SIZE);
    return is_update_entry(r.type) && !fresh.empty() && fresh != target &&
           same_dos_name(fresh.c_str(), target.c_str());
}

// A type without a case is shown by its number, so a listing can still print an entry it has no
// word for.
std::string entry_type_name(uint8_t type)
{
    switch (type) {
    case ENTRY_UPDATE:
        return "update";
    case ENTRY_ADD:
        return "add";
    case ENTRY_DELETE:
        return "delete";
    case ENTRY_MAKE_DIR:
        return "make-dir";
    case ENTRY_UPDATE_QUIET:
        return "update-quiet";
    case ENTRY_REMOVE_DIR:
        return "remove-dir";
    default:
        return "type " + std::to_string(type);
    }
}

// Unpacks the DOS fields: the date holds years since 1980 in its top seven bits, then four bits of
// month and five of day; the time holds five bits of hour, six of minutes and five of seconds
// halved. A date of 0x0021 gives 1980-01-01, and a time of 0x6B4F gives 13:26:30, as 15 * 2 is 30.
// Nothing is checked for range, so a date of 0 prints as 1980-00-00.
std::string dos_timestamp(uint16_t date, uint16_t time)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", 1980 + (date >> 9),
                  (date >> 5) & 15, date & 31, time >> 11, (time >> 5) & 63, (time & 31) * 2);
    return buf;
}

namespace {

// Called only once a walk has broken off; entry_number counts from 1, as the text listing does.
std::string walk_break_text(WalkBreak broken, uint32_t entry_number)
{
    std::string entry = "entry " + std::to_string(entry_number);
    switch (broken) {
    case WALK_RECORD_CUT:
        return "its content ends inside " + entry;
    case WALK_DATA_END_OUTSIDE:
        return entry + " has its data end outside the content";
    default:
        return entry + " has an extra-data item that runs past the content's end";
    }
}

}  // namespace

// Every failure throws with the path in front of the reason. What the view needs is copied out of
// the mapping, which ends when this function returns.
PackageView read_package(const std::filesystem::path& path)
{
    std::string name = path.string();
    MappedFile file(path);
    std::span<const uint8_t> bytes = file.bytes();
    // Offsets and sizes in the package code are 32 bits wide, so a file above 4294967295 bytes is
    // refused before its size is narrowed.
    if (bytes.size() > UINT32_MAX)
        throw std::runtime_error(name + ": is too large to be an installer");
    PackageView view;
    view.file_size = (uint32_t)bytes.size();
    view.msdos_stub = is_msdos_program(bytes);
    // Both blocks must be found from the file's end before anything else is read, since every
    // later step starts from one of these two offsets.
    BlockOffsets offsets{};
    if (!find_blocks_in_memory(bytes.data(), view.file_size, &offsets))
        throw std::runtime_error(name + ": holds no package (its end does not lead to a message "
                                        "block and a content block)");
    view.message_offset = offsets.message_offset;
    view.rollback_of = read_rollback_record(bytes, offsets.message_offset);
    view.content_offset = offsets.content_offset;
    view.integrity = check_package_integrity_in_memory(bytes.data(), view.file_size,
                                                       offsets.message_offset);
    // Only a record that is present and does not match stops the reading. A package without a
    // record goes on, and the listings say that it has none.
    if (view.integrity == INTEGRITY_FAILS)
        throw std::runtime_error(name + ": is damaged (it differs from its integrity record); "
                                        "the installer refuses it");
    // Starting a block points the shared block_stream at it, and load_message_table then reads
    // from there; the two calls belong together.
    start_block_in_memory(bytes.data(), view.file_size, offsets.message_offset);
    if (!load_message_table())
        throw std::runtime_error(name + ": its message block does not hold the 35 messages");
    // A message runs from its start to the next one, less the byte that closes it: starts of 0 and
    // 6 give a length of 5. The last message needs start[MESSAGE_COUNT], so that table holds one
    // more value than there are messages.
    for (uint16_t i = 0; i < MESSAGE_COUNT; i++)
        view.messages[i] = std::string(message_table.pool + message_table.start[i],
                                       message_table.start[i + 1] - message_table.start[i] - 1);
    // The messages are finished with, so the stream can move on to the content block.
    start_block_in_memory(bytes.data(), view.file_size, offsets.content_offset);
    // Both figures are taken straight after the start, before the first read of the content.
    view.content_packed = block_stream.packed_remaining;
    view.content_size = block_stream.content_size;
    // Without this test a short content would leave the header partly filled.
    if (!content_holds(sizeof(PackageHeader)))
        throw std::runtime_error(name + ": its content is shorter than a package header");
    read_bytes(&view.header, sizeof view.header);
    // Only the fact that a password is set is kept. The field is then zeroed in the view, so
    // neither listing has the password to print; the test has to come before the zeroing.
    view.has_password = view.header.password[0] != 0;
    std::memset(view.header.password, 0, sizeof view.header.password);
    // One ListedEntry serves the whole walk: the walk writes each record into e.record, and
    // push_back stores a copy. Whatever the walk does not overwrite must therefore be reset in
    // each round.
    ListedEntry e;
    EntryWalk walk;
    start_entry_walk(&walk, &view.header, &e.record, WALK_CHECKING);
    while (next_entry(&walk)) {
        e.position = walk.record_position;
        // The entry's data ends where the record says and starts where the walk stands after it:
        // an end of 1480 and a start of 1000 give 480 bytes.
        e.data_size = e.record.data_end - walk.data_start;
        // An add entry that follows an update would otherwise be listed with the update's
        // alternatives.
        e.alternatives.clear();
        // Only update entries have an old version, and so alternatives to it. They are read
        // between next_entry and finish_entry, while the walk is still inside the entry.
        if (is_update_entry(e.record.type)) {
            AlternativeList list;
            read_alternatives(&walk, &list);
            e.alternatives.assign(list.version, list.version + list.count);
        }
        finish_entry(&walk);
        // The extra item's fields are taken from the walk after finish_entry, not before it.
        e.has_extra = walk.extra_read;
        e.extra_length = walk.extra_length;
        if (walk.broken == WALK_WHOLE)
            view.entries.push_back(e);
    }
    // The entry at which the walk broke was not stored, so its number is one more than the count
    // of those that were: after four whole entries the message names entry 5.
    if (walk.broken != WALK_WHOLE)
        throw std::runtime_error(name + ": " +
                                 walk_break_text(walk.broken, (uint32_t)view.entries.size() + 1));
    return view;
}

// Builds the whole listing in memory, with names converted by name_text and the package's texts
// escaped so that each stays on its line.
std::string describe_text(const PackageView& v, const std::string& path)
{
    std::string out;
    auto line = [&](const std::string& s) { out += s + "\n"; };
    const PackageHeader& h = v.header;
    line("Listed by   veyrand-pack " VEYRAND_VERSION
         " (an installer does not record the version of the builder "
         "that made it)");
    line("Installer   " + path + " (" + std::to_string(v.file_size) + " bytes; package at " +
         std::to_string(v.message_offset) + ", content " + std::to_string(v.content_size) +
         " bytes decoded)");
    line("Title       \"" + escaped(v.messages[MSG_TITLE]) + "\"");
    line("            \"" + escaped(v.messages[MSG_TITLE_PLATFORM]) + "\"");
    line("Notice 1    \"" + escaped(v.messages[MSG_NOTICE_1]) + "\"");
    line("Notice 2    \"" + escaped(v.messages[MSG_NOTICE_2]) + "\"");
    std::string flags;
    for (const std::string& f : flag_names(h.flags))
        flags += " " + f;
    line("Flags       " + hex16(h.flags) + flags);
    line("File times  " +
         std::string(h.set_file_times ? "set from the package" : "left as written"));
    line("Description \"" + escaped(field_text(h.description, sizeof h.description)) + "\"" +
         ((h.flags & PKG_SHOW_DESCRIPTION) ? "" : " (not shown)"));
    // Whether a password is stored and whether the installer asks for one are separate facts, the
    // first from the field and the second from a flag, so both are shown.
    line("Password    " + std::string(v.has_password ? "set (not shown)" : "none") +
         ((h.flags & PKG_ASK_PASSWORD) ? ", asked" : ", not asked"));
    // A record that fails never gets this far, since read_package throws, so anything other than a
    // holding record means that there is none.
    line(v.integrity == INTEGRITY_HOLDS
             ? "Integrity   record holds: the package is as written"
             : "Integrity   no record (the installer walks the content first)");
    if (v.rollback_of) {
        line("Rollback    of the update " + v.rollback_of->update_name + " (its package " +
             std::to_string(v.rollback_of->package_length) + " bytes, CRC-32 " +
             hex32(v.rollback_of->package_crc) + ")");
        line("            a delete checks no content: a change made since the update to a file");
        line("            the update added goes with it");
    }
    line("Entries     " + std::to_string(h.entry_count));
    for (size_t k = 0; k < v.entries.size(); k++) {
        const EntryRecord& r = v.entries[k].record;
        std::string s = "  " + std::to_string(k + 1) + ". " + entry_type_name(r.type);
        std::string target = name_text(v, field_text(r.target_name, NAME_SIZE));
        std::string fresh = name_text(v, field_text(r.new_name, NAME_SIZE));
        std::string backup = name_text(v, field_text(r.backup_name, NAME_SIZE));
        if (!target.empty())
            s += " " + target;
        // A new name equal to the target is not repeated. An update from A.TXT to B.TXT reads
        // A.TXT -> B.TXT, and an entry with no target shows its new name alone.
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
        line(s);
        if (is_update_entry(r.type) || r.type == ENTRY_ADD) {
            std::string d = "       ";
            // An added file has no old version, so only updates get the old size and checksum.
            if (is_update_entry(r.type))
                d += "old " + std::to_string(r.old_size) + " bytes " + hex16(r.old_checksum) + ", ";
            d += "new " + std::to_string(r.new_size) + " bytes " + hex16(r.new_checksum) +
                 ", data " + std::to_string(v.entries[k].data_size) + " bytes, " +
                 dos_timestamp(r.file_date, r.file_time);
            line(d);
            if (r.kept_length != 0)
                line("       kept " + std::to_string(r.kept_length) + " bytes from old offset " +
                     std::to_string(r.kept_old_offset) + " to new offset " +
                     std::to_string(r.kept_new_offset));
        } else if (v.entries[k].data_size != 0) {
            // Entries of the other types need no data, so any they carry is worth a line of its
            // own.
            line("       data " + std::to_string(v.entries[k].data_size) + " bytes (skipped)");
        }
        if (v.entries[k].has_extra)
            line("       extra item of " + std::to_string(v.entries[k].extra_length));
        // Each alternative has its own stream, whose length is the distance between its two
        // offsets: 300 to 420 is 120 bytes.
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
    // These short helpers keep the two kinds of string apart: texts are always converted from code
    // page 437, names only when name_text finds an MS-DOS stub.
    auto text = cp437_text;
    auto name = [&](const char* field) { return name_text(v, field_text(field, NAME_SIZE)); };
    // The records are packed; their fields are copied out before the
    // library takes a reference to them.
    auto value = [](auto field) { return field; };
    Json out;
    out["installer"] = path;
    out["listed_by"] = "veyrand-pack " VEYRAND_VERSION;
    out["file_size"] = v.file_size;
    out["package_offset"] = v.message_offset;
    out["content_size"] = v.content_size;
    // A braced list of two strings becomes a JSON array, while the lists of key and value pairs
    // further down become objects.
    out["title"] = {text(v.messages[MSG_TITLE]), text(v.messages[MSG_TITLE_PLATFORM])};
    out["notices"] = {text(v.messages[MSG_NOTICE_1]), text(v.messages[MSG_NOTICE_2])};
    out["flags"] = value(h.flags);
    out["flag_names"] = flag_names(h.flags);
    out["set_file_times"] = h.set_file_times != 0;
    out["description"] = text(field_text(h.description, sizeof h.description));
    out["has_password"] = v.has_password;
    // False means that the package has no record, not that the record failed.
    out["integrity_record"] = v.integrity == INTEGRITY_HOLDS;
    // The key is left out for a package that is no rollback, so a script must test for it rather
    // than expect null.
    if (v.rollback_of)
        out["rollback_of"] = {{"update", v.rollback_of->update_name},
                              {"package_length", v.rollback_of->package_length},
                              {"package_crc", v.rollback_of->package_crc}};
    out["entries"] = Json::array();
    for (const ListedEntry& e : v.entries) {
        const EntryRecord& r = e.record;
        Json entry;
        entry["type"] = entry_type_name(r.type);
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
        // The same moment as file_date and file_time, in readable form; the raw numbers stay
        // beside it for exact comparison.
        entry["timestamp"] = dos_timestamp(r.file_date, r.file_time);
        entry["data_size"] = e.data_size;
        entry["kept_old_offset"] = value(r.kept_old_offset);
        entry["kept_new_offset"] = value(r.kept_new_offset);
        entry["kept_length"] = value(r.kept_length);
        // As with the alternatives below, the key appears only where the entry has such an item,
        // so an item of length 0 can be told from none.
        if (e.has_extra)
            entry["extra_length"] = e.extra_length;
        if (!e.alternatives.empty()) {
            entry["alternatives"] = Json::array();
            for (const AlternativeVersion& a : e.alternatives)
                entry["alternatives"].push_back({{"old_size", a.old_size},
                                                 {"old_checksum", a.old_checksum},
                                                 {"stream_length", a.stream_end - a.stream_start},
                                                 {"absent", is_absent_version(a)}});
        }
        out["entries"].push_back(entry);
    }
    // The installer's path and a host package's names are the host's bytes:
    // a byte that is not UTF-8 there is shown as U+FFFD rather than refused.
    return out.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace veyrand
