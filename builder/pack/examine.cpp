#include "pack/examine.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "package/block_stream.h"
#include "package/integrity.h"
#include "package/layout.h"
#include "platform/dos.h"

namespace veyrand {
namespace {

// A text with its control characters and the bytes above 0x7E escaped, as
// the package's texts are written in this project: \r, \n, \b, \\, \xNN.
std::string escaped(const std::string& text, bool json)
{
    std::string out;
    char buf[8];
    for (unsigned char c : text) {
        switch (c) {
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        case '"':
            out += json ? "\\\"" : "\"";
            break;
        default:
            if (c < 0x20 || c > 0x7E) {
                std::snprintf(buf, sizeof buf, json ? "\\u%04x" : "\\x%02X", c);
                out += buf;
            } else {
                out += (char)c;
            }
        }
    }
    return out;
}

std::string field_text(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

const char* const FLAG_NAMES[] = {"show-description", "ask-password", "delete-backups",
                                  "verify-first", "search-subdirs", "entry-extra"};

std::vector<std::string> flag_names(uint16_t flags)
{
    std::vector<std::string> names;
    for (int bit = 0; bit < 6; bit++)
        if (flags & (1u << bit))
            names.push_back(FLAG_NAMES[bit]);
    return names;
}

std::string hex16(uint16_t v)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%04X", v);
    return buf;
}

}  // namespace

std::string entry_type_name(uint8_t type)
{
    switch (type) {
    case ENTRY_UPDATE: return "update";
    case ENTRY_ADD: return "add";
    case ENTRY_DELETE: return "delete";
    case ENTRY_MAKE_DIR: return "make-dir";
    case ENTRY_UPDATE_QUIET: return "update-quiet";
    case ENTRY_REMOVE_DIR: return "remove-dir";
    default: return "type " + std::to_string(type);
    }
}

std::string dos_timestamp(uint16_t date, uint16_t time)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", 1980 + (date >> 9), (date >> 5) & 15,
                  date & 31, time >> 11, (time >> 5) & 63, (time & 31) * 2);
    return buf;
}

PackageView read_package(const std::filesystem::path& path)
{
    std::string name = path.string();
    DosHandle file = open_file(name.c_str(), OPEN_READ);
    if (file == NO_HANDLE)
        throw std::runtime_error(name + ": cannot be opened");
    struct Closer {
        DosHandle h;
        ~Closer() { close_handle(h); }
    } closer{file};
    PackageView view;
    view.file_size = seek_handle(file, 0, SEEK_FROM_END);
    BlockOffsets offsets{};
    if (!find_blocks(file, &offsets))
        throw std::runtime_error(name + ": holds no package (its end does not lead to a message "
                                        "block and a content block)");
    view.message_offset = offsets.message_offset;
    view.content_offset = offsets.content_offset;
    view.integrity = check_package_integrity(file, offsets.message_offset, block_stream.input_buffer,
                                             STREAM_BUFFER_SIZE);
    if (view.integrity == INTEGRITY_FAILS)
        throw std::runtime_error(name + ": is damaged (its package differs from its integrity "
                                        "record); the installer refuses it");
    start_block(file);
    if (!load_message_table())
        throw std::runtime_error(name + ": its message block does not hold the 35 messages");
    for (uint16_t i = 0; i < MESSAGE_COUNT; i++)
        view.messages[i] = std::string(message_table.pool + message_table.start[i],
                                       message_table.start[i + 1] - message_table.start[i] - 1);
    seek_handle(file, offsets.content_offset, SEEK_FROM_START);
    start_block(file);
    view.content_packed = block_stream.packed_remaining;
    view.content_size = block_stream.content_size;
    if (view.content_size < sizeof(PackageHeader))
        throw std::runtime_error(name + ": its content is shorter than a package header");
    read_bytes(&view.header, sizeof view.header);
    view.has_password = view.header.password[0] != 0;
    std::memset(view.header.password, 0, sizeof view.header.password);
    for (uint16_t k = 0; k < view.header.entry_count; k++) {
        ListedEntry e;
        e.position = block_stream.position;
        if (e.position + sizeof(EntryRecord) > view.content_size)
            throw std::runtime_error(name + ": its content ends inside entry " + std::to_string(k + 1));
        read_bytes(&e.record, sizeof e.record);
        uint32_t data_start = block_stream.position;
        if (e.record.data_end < data_start || e.record.data_end > view.content_size)
            throw std::runtime_error(name + ": entry " + std::to_string(k + 1) +
                                     " has its data end outside the content");
        e.data_size = e.record.data_end - data_start;
        skip_to(e.record.data_end);
        if ((view.header.flags & PKG_ENTRY_EXTRA) && entry_has_extra_data(e.record.type)) {
            e.has_extra = true;
            read_bytes(&e.extra_length, 4);
            if (e.extra_length > 0)
                skip_to(block_stream.position + (uint32_t)e.extra_length);
        }
        view.entries.push_back(e);
    }
    return view;
}

std::string describe_text(const PackageView& v, const std::string& path)
{
    std::string out;
    auto line = [&](const std::string& s) { out += s + "\n"; };
    const PackageHeader& h = v.header;
    line("Installer   " + path + " (" + std::to_string(v.file_size) + " bytes; package at " +
         std::to_string(v.message_offset) + ", content " + std::to_string(v.content_size) + " bytes decoded)");
    line("Title       \"" + escaped(v.messages[MSG_TITLE], false) + "\"");
    line("            \"" + escaped(v.messages[MSG_TITLE_PLATFORM], false) + "\"");
    line("Notice 1    \"" + escaped(v.messages[MSG_NOTICE_1], false) + "\"");
    line("Notice 2    \"" + escaped(v.messages[MSG_NOTICE_2], false) + "\"");
    std::string flags;
    for (const std::string& f : flag_names(h.flags))
        flags += " " + f;
    line("Flags       " + hex16(h.flags) + flags);
    line("File times  " + std::string(h.set_file_times ? "set from the package" : "left as written"));
    line("Description \"" + escaped(field_text(h.description, sizeof h.description), false) + "\"" +
         ((h.flags & PKG_SHOW_DESCRIPTION) ? "" : " (not shown)"));
    line("Password    " + std::string(v.has_password ? "set (not shown)" : "none") +
         ((h.flags & PKG_ASK_PASSWORD) ? ", asked" : ", not asked"));
    line(v.integrity == INTEGRITY_HOLDS ? "Integrity   record holds: the package is as written"
                                        : "Integrity   no record (the installer walks the content first)");
    line("Entries     " + std::to_string(h.entry_count));
    for (size_t k = 0; k < v.entries.size(); k++) {
        const EntryRecord& r = v.entries[k].record;
        std::string s = "  " + std::to_string(k + 1) + ". " + entry_type_name(r.type);
        std::string target = field_text(r.target_name, NAME_SIZE);
        std::string fresh = field_text(r.new_name, NAME_SIZE);
        std::string backup = field_text(r.backup_name, NAME_SIZE);
        if (!target.empty())
            s += " " + target;
        if (!fresh.empty() && fresh != target)
            s += (target.empty() ? " " : " -> ") + fresh;
        if (!backup.empty())
            s += " (backup " + backup + ")";
        line(s);
        if (is_update_entry(r.type) || r.type == ENTRY_ADD) {
            std::string d = "       ";
            if (is_update_entry(r.type))
                d += "old " + std::to_string(r.old_size) + " bytes " + hex16(r.old_checksum) + ", ";
            d += "new " + std::to_string(r.new_size) + " bytes " + hex16(r.new_checksum) + ", data " +
                 std::to_string(v.entries[k].data_size) + " bytes, " + dos_timestamp(r.file_date, r.file_time);
            line(d);
            if (r.kept_length != 0)
                line("       kept " + std::to_string(r.kept_length) + " bytes from old offset " +
                     std::to_string(r.kept_old_offset) + " to new offset " + std::to_string(r.kept_new_offset));
        } else if (v.entries[k].data_size != 0) {
            line("       data " + std::to_string(v.entries[k].data_size) + " bytes (skipped)");
        }
        if (v.entries[k].has_extra)
            line("       extra item of " + std::to_string(v.entries[k].extra_length));
    }
    return out;
}

std::string describe_json(const PackageView& v, const std::string& path)
{
    const PackageHeader& h = v.header;
    auto str = [](const std::string& s) { return "\"" + escaped(s, true) + "\""; };
    std::string out = "{\n";
    out += "  \"installer\": " + str(path) + ",\n";
    out += "  \"file_size\": " + std::to_string(v.file_size) + ",\n";
    out += "  \"package_offset\": " + std::to_string(v.message_offset) + ",\n";
    out += "  \"content_size\": " + std::to_string(v.content_size) + ",\n";
    out += "  \"title\": [" + str(v.messages[MSG_TITLE]) + ", " + str(v.messages[MSG_TITLE_PLATFORM]) + "],\n";
    out += "  \"notices\": [" + str(v.messages[MSG_NOTICE_1]) + ", " + str(v.messages[MSG_NOTICE_2]) + "],\n";
    out += "  \"flags\": " + std::to_string(h.flags) + ",\n";
    out += "  \"flag_names\": [";
    std::vector<std::string> names = flag_names(h.flags);
    for (size_t k = 0; k < names.size(); k++)
        out += (k ? ", " : "") + str(names[k]);
    out += "],\n";
    out += "  \"set_file_times\": " + std::string(h.set_file_times ? "true" : "false") + ",\n";
    out += "  \"description\": " + str(field_text(h.description, sizeof h.description)) + ",\n";
    out += "  \"has_password\": " + std::string(v.has_password ? "true" : "false") + ",\n";
    out += "  \"integrity_record\": " + std::string(v.integrity == INTEGRITY_HOLDS ? "true" : "false") + ",\n";
    out += "  \"entries\": [";
    for (size_t k = 0; k < v.entries.size(); k++) {
        const EntryRecord& r = v.entries[k].record;
        out += k ? ",\n" : "\n";
        out += "    {\"type\": " + str(entry_type_name(r.type)) + ", \"type_code\": " + std::to_string(r.type) +
               ", \"target_name\": " + str(field_text(r.target_name, NAME_SIZE)) +
               ", \"backup_name\": " + str(field_text(r.backup_name, NAME_SIZE)) +
               ", \"new_name\": " + str(field_text(r.new_name, NAME_SIZE)) +
               ", \"old_size\": " + std::to_string(r.old_size) +
               ", \"new_size\": " + std::to_string(r.new_size) +
               ", \"old_checksum\": " + std::to_string(r.old_checksum) +
               ", \"new_checksum\": " + std::to_string(r.new_checksum) +
               ", \"file_date\": " + std::to_string(r.file_date) +
               ", \"file_time\": " + std::to_string(r.file_time) +
               ", \"timestamp\": " + str(dos_timestamp(r.file_date, r.file_time)) +
               ", \"data_size\": " + std::to_string(v.entries[k].data_size) +
               ", \"kept_old_offset\": " + std::to_string(r.kept_old_offset) +
               ", \"kept_new_offset\": " + std::to_string(r.kept_new_offset) +
               ", \"kept_length\": " + std::to_string(r.kept_length) + "}";
    }
    out += v.entries.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

}  // namespace veyrand
