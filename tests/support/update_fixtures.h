// Building blocks for update and add entries in end-to-end tests: delta
// streams written operation by operation, entries whose checksums follow
// from the files they describe, and the console lines of the engine.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "format/checksum.h"
#include "support/scenario.h"
#include "update/temporary_name.h"

namespace veyrand::test {

inline const std::string OK = "\xF0\xF0\xF0>> Successful!";
inline const std::string CORRUPT = "\xF0\xF0\xF0>> Updated file is corrupt!";
inline const std::string ADD_FAILED = "\xF0\xF0\xF0>> Unable to add new file!";
inline const std::string UP_TO_DATE = "\xF0\xF0\xF0>> Up To Date!";
inline const std::string INVALID = "\xF0\xF0\xF0>> Invalid File!";
inline const std::string VERIFIED = "\xF0\xF0\xF0>> Verified!";
inline const std::string NOT_FOUND = "\xF0\xF0\xF0>> File Not Found!!\r\n";

inline std::string verifying(const std::string& name) { return "\r\nVerifying " + name + " "; }
inline std::string updating(const std::string& name) { return "\r\nUpdating  " + name + " "; }
inline std::string adding(const std::string& name) { return "\r\nAdding    " + name + " "; }
inline std::string deleting(const std::string& name) { return "\r\nDeleting  " + name + " " + OK; }

// The file checksum of text, leaving out [kept_offset, kept_offset + kept_length).
inline uint16_t checksum_of(const std::string& text, uint32_t kept_offset = 0,
                            uint32_t kept_length = 0)
{
    return ::file_checksum(reinterpret_cast<const uint8_t*>(text.data()),
                           static_cast<uint32_t>(text.size()), kept_offset, kept_length);
}

// Letters in a sequence that does not repeat within a few thousand bytes.
inline std::string pattern(size_t size, uint32_t seed)
{
    std::string text(size, 'a');
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : text) {
        x = x * 1103515245u + 12345u;
        c = (char)('a' + (x >> 16) % 26);
    }
    return text;
}

// ---- Delta streams -------------------------------------------------------------

inline const writer::Bytes END = {0x00, 0x00, 0x00};

inline writer::Bytes cat(std::initializer_list<writer::Bytes> parts)
{
    writer::Bytes out;
    for (const writer::Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// An operation of count 1 to 63 in its short form.
inline writer::Bytes short_op(uint8_t op, uint8_t count) { return {(uint8_t)(op | count)}; }
inline writer::Bytes extended_op(uint8_t op, uint16_t count)
{
    return {op, (uint8_t)(count & 0xFF), (uint8_t)(count >> 8)};
}

inline writer::Bytes copy(uint8_t count) { return short_op(0x40, count); }
inline writer::Bytes skip(uint8_t count) { return short_op(0x00, count); }
inline writer::Bytes copy_extended(uint16_t count) { return extended_op(0x40, count); }

// Inserts the literal bytes of text, in as many operations as it needs.
inline writer::Bytes insert(const std::string& text)
{
    writer::Bytes out;
    for (size_t at = 0; at < text.size(); at += 65535) {
        size_t n = std::min<size_t>(65535, text.size() - at);
        writer::Bytes op = n < 64 ? short_op(0x80, (uint8_t)n) : extended_op(0x80, (uint16_t)n);
        out.insert(out.end(), op.begin(), op.end());
        out.insert(out.end(), text.begin() + at, text.begin() + at + n);
    }
    return out;
}

// ---- Entries ---------------------------------------------------------------------

struct Kept {
    uint32_t old_offset = 0;
    uint32_t new_offset = 0;
    uint32_t length = 0;
};

// An update entry. Its checksums are those of old_file and new_file
// around the kept region unless given.
struct Update {
    std::string target{};
    std::string backup{};
    std::string new_name{};  // empty: the target's name
    uint8_t type = ENTRY_UPDATE;
    std::string old_file{};
    std::string new_file{};
    writer::Bytes delta{};
    Kept kept{};
    std::optional<uint16_t> old_checksum{};
    std::optional<uint16_t> new_checksum{};
};

inline writer::PackageEntry entry_of(const Update& u)
{
    writer::PackageEntry e;
    e.record = writer::make_record(u.type, u.target, u.backup,
                                   u.new_name.empty() ? u.target : u.new_name);
    e.record.old_checksum = u.old_checksum.value_or(
        checksum_of(u.old_file, u.kept.old_offset, u.kept.length));
    e.record.new_checksum = u.new_checksum.value_or(
        checksum_of(u.new_file, u.kept.new_offset, u.kept.length));
    e.record.old_size = (uint32_t)u.old_file.size();
    e.record.new_size = (uint32_t)u.new_file.size();
    e.record.kept_old_offset = u.kept.old_offset;
    e.record.kept_new_offset = u.kept.new_offset;
    e.record.kept_length = u.kept.length;
    e.data = u.delta;
    return e;
}

// An add entry whose data is the new file.
inline writer::PackageEntry add_entry(const std::string& name, const std::string& data)
{
    writer::PackageEntry e;
    e.record = writer::make_record(ENTRY_ADD, "", "", name);
    e.record.new_size = (uint32_t)data.size();
    e.record.new_checksum = checksum_of(data);
    e.data = bytes_of(data);
    return e;
}

// The name the installer gives the entry's temporary file of one part:
// "TMP" the file being built, "KPT" the kept region's copy, "OLD" a file
// moved aside.
inline std::string temporary_name(const writer::PackageEntry& entry, const char* part)
{
    char name[DOS_NAME_SIZE];
    write_temporary_name(name, entry_identity(entry.record), part);
    return name;
}

inline writer::PackageEntry plain_entry(uint8_t type, const std::string& target,
                                        const std::string& new_name = "")
{
    writer::PackageEntry e;
    e.record = writer::make_record(type, target, "", new_name);
    return e;
}

}  // namespace veyrand::test
