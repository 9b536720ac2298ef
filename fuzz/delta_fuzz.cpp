// The delta stream of one update entry applied to a small installed file.
// Input: two bytes of new_checksum, one byte of options (kept region,
// backup name, deleting backups, extra-data item), then the delta stream.
// When the first byte is odd, new_checksum is instead that of what the
// stream makes, as an interpreter written here from the stream's rules
// computes it, so that rebuilds pass and are put in place. Whatever the
// stream, the installed file's old contents survive under its own name or
// its backup name, no temporary file is left behind, and a rebuilt file
// holds exactly what the interpreter makes of the stream, and a stream that
// copies beyond the installed file's end is never put in place.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "package/checksum.h"
#include "package/records.h"
#include "platform/memory/memory_dos.h"
#include "run/installer_run.h"

namespace {

const fuzz::Bytes& installed()
{
    static const fuzz::Bytes bytes = [] {
        fuzz::Bytes b;
        for (int i = 0; i < 300; i++)
            b.push_back(static_cast<uint8_t>(i * 7 + (i >> 3)));
        return b;
    }();
    return bytes;
}

void set_name(char* field, const char* text) { strncpy(field, text, NAME_SIZE - 1); }

fuzz::Bytes content_for(uint16_t new_checksum, uint8_t options, const uint8_t* delta, size_t size)
{
    PackageHeader header{};
    header.entry_count = 1;
    header.flags = (options & 1 ? PKG_DELETE_BACKUPS : 0) | (options & 2 ? PKG_ENTRY_EXTRA : 0);
    header.set_file_times = options & 4;
    EntryRecord entry{};
    entry.type = options & 8 ? ENTRY_UPDATE_QUIET : ENTRY_UPDATE;
    set_name(entry.target_name, "A.DAT");
    set_name(entry.backup_name, options & 16 ? "A.BAK" : "");
    set_name(entry.new_name, options & 32 ? "NEW.DAT" : "A.DAT");
    if (options & 64) {
        entry.kept_old_offset = 100;
        entry.kept_new_offset = options & 128 ? 50 : 100;
        entry.kept_length = 20;
    }
    const fuzz::Bytes& old = installed();
    entry.old_checksum = file_checksum(old.data(), static_cast<uint32_t>(old.size()),
                                       entry.kept_old_offset, entry.kept_length);
    entry.new_checksum = new_checksum;
    entry.data_end = static_cast<uint32_t>(sizeof header + sizeof entry + size);
    // The extra-data item, when there is one, is four zero bytes.
    const size_t extra = header.flags & PKG_ENTRY_EXTRA ? 4 : 0;
    fuzz::Bytes content(entry.data_end + extra, 0);
    memcpy(content.data(), &header, sizeof header);
    memcpy(content.data() + sizeof header, &entry, sizeof entry);
    if (size > 0)
        memcpy(content.data() + sizeof header + sizeof entry, delta, size);
    return content;
}

bool is_temporary_name(const std::string& path)
{
    std::string name = path.substr(path.rfind('/') + 1);
    if (name.size() != 8)
        return false;
    for (char c : name)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

// Bytes a delta stream puts into the rebuilt file. Copies past the end of
// the installed file put zeros, so three bytes of stream can put 65,535:
// inputs that would write more than a MiB are left out to keep runs quick.
uint64_t bytes_put(const uint8_t* delta, size_t size)
{
    uint64_t put = 0;
    size_t at = 0;
    auto next = [&]() -> uint8_t { return at < size ? delta[at++] : 0; };
    for (;;) {
        uint8_t op = next();
        uint32_t count = op & 0x3F;
        if (count == 0) {
            count = next();
            count |= next() << 8;
            if (count == 0)
                return put;
        }
        if ((op & 0xC0) != 0x00)
            put += count;
        if ((op & 0xC0) >= 0x80)
            at += count;
        if (at >= size && (op & 0xC0) != 0x40)
            return put;
    }
}

// What the stream makes of the installed file: operations until the end
// marker, the stream reading as zeros past its end and the installed file
// past its own. copies_past_end tells whether a copy reached beyond the
// installed file's end.
fuzz::Bytes interpret(const uint8_t* delta, size_t size, bool* copies_past_end)
{
    const fuzz::Bytes& source = installed();
    fuzz::Bytes out;
    *copies_past_end = false;
    size_t at = 0, from = 0;
    auto next = [&]() -> uint8_t { return at < size ? delta[at++] : 0; };
    auto take = [&]() -> uint8_t { return from < source.size() ? source[from++] : 0; };
    for (;;) {
        uint8_t op = next();
        uint32_t count = op & 0x3F;
        if (count == 0) {
            count = next();
            count |= next() << 8;
            if (count == 0)
                return out;
        }
        switch (op & 0xC0) {
        case 0x00:
            for (uint32_t k = 0; k < count; k++)
                take();
            break;
        case 0x40:
            if (count > source.size() - from)
                *copies_past_end = true;
            for (uint32_t k = 0; k < count; k++)
                out.push_back(take());
            break;
        case 0x80:
            for (uint32_t k = 0; k < count; k++)
                out.push_back(next());
            break;
        default:
            for (uint32_t k = 0; k < count; k++)
                out.push_back(next());
            for (uint32_t k = 0; k < count; k++)
                take();
            break;
        }
    }
}

uint16_t checksum_without(const fuzz::Bytes& bytes, uint32_t kept_offset, uint32_t kept_length)
{
    return file_checksum(bytes.data(), static_cast<uint32_t>(bytes.size()), kept_offset,
                         kept_length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || bytes_put(data + 3, size - 3) > (1u << 20))
        return 0;
    uint16_t new_checksum = static_cast<uint16_t>(data[0] | (data[1] << 8));
    uint8_t options = data[2];
    const bool matching = data[0] & 1;
    const bool kept_region = options & 64;
    bool copies_past_end = false;
    fuzz::Bytes made = interpret(data + 3, size - 3, &copies_past_end);
    if (matching)
        new_checksum = checksum_without(made, options & 128 ? 50 : 100, kept_region ? 20 : 0);
    fuzz::Bytes package = fuzz::standard_message_block();
    fuzz::Bytes content = fuzz::frame(content_for(new_checksum, options, data + 3, size - 3), 0);
    package.insert(package.end(), content.begin(), content.end());
    memdos::reset();
    memdos::add_file("A.DAT", installed());
    memdos::set_program(package.data(), package.size());
    clear_static_storage();
    run_installer();
    auto after = memdos::tree();
    std::string old(installed().begin(), installed().end());
    bool kept = (after.count("/WORK/A.DAT") && after["/WORK/A.DAT"] == old) ||
                (after.count("/WORK/A.BAK") && after["/WORK/A.BAK"] == old);
    // Only a rebuild that passed its checksum may drop the old version, and
    // then only when backups are deleted or it had no backup name.
    bool rebuilt = after.count("/WORK/A.DAT") || after.count("/WORK/NEW.DAT");
    if (!kept && !(rebuilt && ((options & 1) || !(options & 16))))
        fuzz::fail("the installed file was lost");
    for (const auto& [path, bytes] : after)
        if (is_temporary_name(path))
            fuzz::fail("temporary file left: " + path);
    const bool passed = memdos::console_err().find("Successful!") != std::string::npos;
    // A stream that copies beyond the installed file was made for another
    // file; putting its zeros in place would let three bytes of stream write
    // 65,535 to the disk.
    if (copies_past_end && passed)
        fuzz::fail("a stream that copies beyond the installed file was put in place");
    // Without a kept region, a rebuild that passed holds exactly what the
    // stream makes.
    const char* new_path = options & 32 ? "/WORK/NEW.DAT" : "/WORK/A.DAT";
    std::string expected(made.begin(), made.end());
    if (matching && !kept_region && passed && after[new_path] != expected)
        fuzz::fail("the rebuilt file differs from what the stream makes");
    return 0;
}
