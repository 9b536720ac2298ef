/*
 * Builds a sample update in memory: a package, the directory tree it is applied to, and the tree
 * and file list expected afterwards. File contents come from a seeded generator, so repeated calls
 * give identical packages. Old and new contents go through a small delta encoder and a checksum
 * wrapper to fill the update entries. The plain kind is the base; the framed kind swaps the
 * streams of the two updates for prefixed forms, and the searched kind alters flags, records and
 * trees after the shared entries are built.
 */
#include "support/sample_update.h"

#include "format/checksum.h"
#include "format/stream_form.h"
#include "window/prefix_frame.h"

namespace veyrand::test {

namespace {

// Writes an operation with its count: one byte below 64, else the bare operation and a 16-bit
// count, low byte first. A copy of 1200 becomes 0x40 0xB0 0x04. The count must lie in 1 to 65535:
// zero would leave a bare operation byte, which reads as the long form, and higher bits are
// dropped.
void put_count(writer::Bytes& out, uint8_t op, size_t count)
{
    if (count < 64) {
        out.push_back(static_cast<uint8_t>(op | count));
        return;
    }
    out.push_back(op);
    out.push_back(static_cast<uint8_t>(count));
    out.push_back(static_cast<uint8_t>(count >> 8));
}

// Both values lie above the low six bits, which leaves those free for a short count.
const uint8_t COPY = 0x40, INSERT = 0x80;

std::string pattern(size_t size, unsigned seed)
{
    std::string s;
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; i++) {
        // Unsigned arithmetic wraps at 32 bits. The letter is picked from the upper half because
        // the low bits of such a generator repeat after short periods; the modulus 17 leaves out
        // the literal's closing null.
        x = x * 1103515245u + 12345u;
        // Text-like bytes, so that the content packs as a real one does.
        s.push_back(static_cast<char>("ABCDEFGH etaoin\r\n"[(x >> 16) % 17]));
    }
    return s;
}

}  // namespace

uint16_t file_checksum(const std::string& contents, uint32_t kept_offset, uint32_t kept_length)
{
    // The leading :: is needed: inside this namespace the plain name finds only this wrapper.
    return ::file_checksum(reinterpret_cast<const uint8_t*>(contents.data()),
                           static_cast<uint32_t>(contents.size()), kept_offset, kept_length);
}

// Copies the common start of both contents and inserts all the rest of the new one, without
// looking for later matches. With empty old contents the stream holds inserts alone.
writer::Bytes make_delta(const std::string& old_contents, const std::string& new_contents)
{
    writer::Bytes out;
    size_t common = 0;
    while (common < old_contents.size() && common < new_contents.size() &&
           old_contents[common] == new_contents[common])
        common++;
    for (size_t done = 0; done < common;) {
        // The long form holds at most 65535, so a longer run is split: 70000 bytes become 65535
        // and 4465.
        size_t n = std::min<size_t>(common - done, 65535);
        put_count(out, COPY, n);
        done += n;
    }
    for (size_t done = common; done < new_contents.size();) {
        size_t n = std::min<size_t>(new_contents.size() - done, 65535);
        put_count(out, INSERT, n);
        out.insert(out.end(), new_contents.begin() + static_cast<long>(done),
                   new_contents.begin() + static_cast<long>(done + n));
        done += n;
    }
    // Three zero bytes end the stream, even when nothing was copied or inserted.
    out.insert(out.end(), {0, 0, 0});
    return out;
}

// The plain and framed kinds return from inside the branch below; the searched kind goes on and
// changes the package already built.
SampleUpdate sample_update(SampleKind kind)
{
    SampleUpdate s;
    std::string app_old = pattern(1500, 1), app_new = app_old.substr(0, 1200) + pattern(400, 2);
    std::string data_old = pattern(700, 3), data_new = data_old.substr(0, 100) + pattern(50, 4);
    std::string added = pattern(600, 5);
    s.package.flags = PKG_ENTRY_EXTRA;

    // The checksums and sizes describe the file contents, not the stream, so they stay right when
    // the framed kind replaces the data.
    auto update = [&](const std::string& name, const std::string& backup, const std::string& o,
                      const std::string& n) {
        writer::PackageEntry e;
        e.record = writer::make_record(ENTRY_UPDATE, name, backup, name);
        e.record.old_checksum = file_checksum(o);
        e.record.new_checksum = file_checksum(n);
        e.record.old_size = static_cast<uint32_t>(o.size());
        e.record.new_size = static_cast<uint32_t>(n.size());
        e.data = make_delta(o, n);
        return e;
    };
    writer::PackageEntry add;
    add.record = writer::make_record(ENTRY_ADD, "", "", "NEW.DAT");
    add.record.new_size = static_cast<uint32_t>(added.size());
    add.record.new_checksum = file_checksum(added);
    add.data = bytes_of(added);
    add.extra_length = 3;
    add.extra_bytes = {1, 2, 3};
    writer::PackageEntry unknown;
    unknown.record = writer::make_record(9, "", "", "");
    unknown.data = writer::Bytes(10, 0x77);

    // Later code reaches the two updates by index, APP.EXE at 0 and DATA.DAT at 1, so they must
    // stay in front.
    s.package.entries = {
        update("APP.EXE", "APP.BAK", app_old, app_new),
        update("DATA.DAT", "", data_old, data_new),
        add,
        {writer::make_record(ENTRY_DELETE, "OLD.TXT", "", ""), {}, {}, 0, {}},
        {writer::make_record(ENTRY_MAKE_DIR, "", "", "NEWDIR"), {}, {}, 0, {}},
        {writer::make_record(ENTRY_REMOVE_DIR, "OLDDIR", "", ""), {}, {}, 0, {}},
        unknown,
    };
    s.directories = {"NEWDIR/", "OLDDIR/"};
    if (kind != SampleKind::searched) {
        if (kind == SampleKind::framed) {
            s.package.content_method = METHOD_ZSTD_PREFIXED;
            auto span_of = [](const std::string& t) {
                return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(t.data()),
                                                t.size());
            };
            writer::Bytes frame = window::encode_prefix_frame(span_of(app_old), span_of(app_new));
            s.package.entries[0].data = {FORM_PREFIX_FRAME};
            s.package.entries[0].data.insert(s.package.entries[0].data.end(), frame.begin(),
                                             frame.end());
            // Under this content method a delta stream also starts with a form byte. The added
            // file's data gets none.
            s.package.entries[1].data.insert(s.package.entries[1].data.begin(), FORM_DELTA);
        }
        s.before = {{"APP.EXE", app_old},
                    {"DATA.DAT", data_old},
                    {"OLD.TXT", "old text"},
                    {"OLDDIR/", ""},
                    {"KEEP.TXT", "kept by every entry"}};
        s.after = {{"APP.EXE", app_new}, {"APP.BAK", app_old}, {"DATA.DAT", data_new},
                   {"NEW.DAT", added},   {"NEWDIR/", ""},      {"KEEP.TXT", "kept by every entry"}};
        // Each row gives path, contents before, contents after and backup path; empty contents
        // stand for a file that is absent on that side.
        s.files = {{"APP.EXE", app_old, app_new, "APP.BAK"},
                   {"DATA.DAT", data_old, data_new, ""},
                   {"NEW.DAT", "", added, ""},
                   {"OLD.TXT", "old text", "", ""},
                   {"KEEP.TXT", "kept by every entry", "kept by every entry", ""}};
        return s;
    }
    s.package.flags |= PKG_VERIFY_FIRST | PKG_DELETE_BACKUPS | PKG_SEARCH_SUBDIRS;
    // The installed data file has its own first 16 bytes, which the
    // checksums leave out and the rebuilt file takes over.
    const uint32_t kept = 16;
    // Must be exactly 16 characters, or the installed file would no longer line up with the old
    // version: 16 + 684 gives its 700 bytes.
    std::string serial = "SERIAL-0042-XYZ!";
    std::string data_installed = serial + data_old.substr(kept);
    std::string data_rebuilt = serial + data_new.substr(kept);
    // This reference must not be used after the insert into entries below, which can move the
    // records.
    EntryRecord& data = s.package.entries[1].record;
    data.kept_length = kept;
    data.old_checksum = file_checksum(data_old, 0, kept);
    data.new_checksum = file_checksum(data_new, 0, kept);
    s.directories.push_back("SUB/");
    // A library of a later release than the installed one, which lacks it:
    // an update that builds it from nothing, and refuses a copy of no
    // version.
    std::string library = pattern(300, 6);
    writer::PackageEntry lib = update("LIB.DLL", "", pattern(200, 7), library);
    lib.extra_bytes = alternatives_item({{"", make_delta("", library), true}});
    lib.extra_length = static_cast<int32_t>(lib.extra_bytes.size());
    // Placed behind the two updates, so their indices hold.
    s.package.entries.insert(s.package.entries.begin() + 2, lib);
    // The new file replaces one of an earlier release.
    std::string added_before = "an earlier NEW.DAT";
    s.before = {{"SUB/", ""},
                {"SUB/APP.EXE", app_old},
                {"DATA.DAT", data_installed},
                {"NEW.DAT", added_before},
                {"OLD.TXT", "old text"},
                {"OLDDIR/", ""},
                {"KEEP.TXT", "kept by every entry"}};
    // No APP.BAK here, unlike the plain tree, because the package now deletes backups; the file
    // list still names its path.
    s.after = {{"SUB/", ""},        {"SUB/APP.EXE", app_new}, {"DATA.DAT", data_rebuilt},
               {"NEW.DAT", added},  {"NEWDIR/", ""},          {"KEEP.TXT", "kept by every entry"},
               {"LIB.DLL", library}};
    s.files = {{"SUB/APP.EXE", app_old, app_new, "SUB/APP.BAK"},
               {"DATA.DAT", data_installed, data_rebuilt, ""},
               {"LIB.DLL", "", library, ""},
               {"NEW.DAT", added_before, added, ""},
               {"OLD.TXT", "old text", "", ""},
               {"KEEP.TXT", "kept by every entry", "kept by every entry", ""}};
    return s;
}

std::string sample_kind_name(SampleKind kind)
{
    return kind == SampleKind::plain      ? "plain"
           : kind == SampleKind::searched ? "searched"
                                          : "framed";
}

}  // namespace veyrand::test
