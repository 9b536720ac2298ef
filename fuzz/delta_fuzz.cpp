// The delta stream of one update entry applied to a small installed file.
// Input: two bytes of new_checksum, one byte of options (kept region,
// backup name, deleting backups, extra-data item), then the delta stream.
// When the first byte is odd, new_checksum is instead that of what the
// stream makes, as an interpreter written here from the stream's rules
// computes it, so that rebuilds pass and are put in place. Whatever the
// stream, the installed file's old contents survive under its own name or
// its backup name, no temporary file is left behind, a stream that copies
// past the installed file's end is never put in place, and a rebuilt file
// holds exactly what the interpreter makes of the stream.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "format/checksum.h"
#include "format/delta_ops.h"
#include "format/records.h"
#include "fuzz_support.h"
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

// The installer's temporary names: "~", seven hexadecimal digits and an
// extension of its own.
bool is_temporary_name(const std::string& path)
{
    std::string name = path.substr(path.rfind('/') + 1);
    return name.size() == 12 && name[0] == '~' && name[8] == '.';
}

// The delta stream as the installer reads it: zeros past its end, which
// make the end marker.
struct StreamBytes {
    const uint8_t* bytes;
    size_t size;
    size_t at;
    uint8_t next() { return at < size ? bytes[at++] : 0; }
};

// Inserts past the stream's end put zeros, so three bytes of stream can put
// 65,535: streams that would put more than this are left out to keep runs
// quick.
const size_t MADE_LIMIT = 1u << 20;

struct Made {
    fuzz::Bytes bytes;
    bool copies_past_end = false;  // the stream failed: nothing may be rebuilt from it
    bool too_large = false;        // it would put more than MADE_LIMIT bytes
};

// What the stream makes of the installed file: operations until the end
// marker, a skip or a replace dropping nothing past the installed file's
// end. A copy beyond that end fails the stream.
Made interpret(const uint8_t* delta, size_t size)
{
    const fuzz::Bytes& source = installed();
    Made made;
    StreamBytes stream{delta, size, 0};
    size_t from = 0;
    auto drop = [&](uint32_t count) { from += std::min<size_t>(count, source.size() - from); };
    for (;;) {
        DeltaOp op = read_delta_op(stream);
        if (op.count == 0)
            return made;
        if (made.bytes.size() + op.count > MADE_LIMIT && op.kind != OP_SKIP) {
            made.too_large = true;
            return made;
        }
        switch (op.kind) {
        case OP_SKIP:
            drop(op.count);
            break;
        case OP_COPY:
            if (op.count > source.size() - from) {
                made.copies_past_end = true;
                return made;
            }
            made.bytes.insert(made.bytes.end(), source.begin() + from,
                              source.begin() + from + op.count);
            from += op.count;
            break;
        default:  // OP_INSERT and OP_REPLACE: the literal bytes, then a replace drops as many
            for (uint32_t k = 0; k < op.count; k++)
                made.bytes.push_back(stream.next());
            if (op.kind == OP_REPLACE)
                drop(op.count);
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
    if (size < 3)
        return 0;
    Made made = interpret(data + 3, size - 3);
    if (made.too_large)
        return 0;
    uint16_t new_checksum = static_cast<uint16_t>(data[0] | (data[1] << 8));
    uint8_t options = data[2];
    const bool matching = data[0] & 1;
    const bool kept_region = options & 64;
    if (matching)
        new_checksum = checksum_without(made.bytes, options & 128 ? 50 : 100, kept_region ? 20 : 0);
    fuzz::Bytes package = fuzz::standard_message_block();
    fuzz::Bytes content = fuzz::frame(content_for(new_checksum, options, data + 3, size - 3), 0);
    package.insert(package.end(), content.begin(), content.end());
    memory::reset();
    memory::add_file("A.DAT", installed());
    memory::set_program(package.data(), package.size());
    reset_installer();
    run_installer();
    auto after = memory::tree();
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
    // Without a kept region, a rebuild that passed holds exactly what the
    // stream makes.
    const char* new_path = options & 32 ? "/WORK/NEW.DAT" : "/WORK/A.DAT";
    bool put_in_place = memory::console_err().find("Successful!") != std::string::npos;
    if (made.copies_past_end && put_in_place)
        fuzz::fail("a stream that copies past the installed file's end was put in place");
    std::string expected(made.bytes.begin(), made.bytes.end());
    if (matching && !kept_region && put_in_place && after[new_path] != expected)
        fuzz::fail("the rebuilt file differs from what the stream makes");
    return 0;
}
