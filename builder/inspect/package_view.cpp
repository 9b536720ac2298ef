/*
 * Turns an installer file into a PackageView and answers questions about its program kind and its
 * names. read_package maps the file, drops a Windows signature, locates the message and content
 * blocks, checks integrity, then decodes the messages, the header and the entries in turn. The
 * decoding goes through state shared with the package reader (window_decoder, block_stream,
 * message_table), so each block must be started before it is read, and what is wanted from it
 * copied into the view. Structural faults end in a std::runtime_error that begins with the path.
 */
#include "inspect/package_view.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "base/code_page_437.h"
#include "base/dos_names.h"
#include "base/signed_pe.h"
#include "format/stream_form.h"
#include "format/verify_list.h"
#include "names/shown_name.h"
#include "package/alternatives_reader.h"
#include "package/block_stream.h"
#include "package/entry_walk.h"
#include "package/layout.h"
#include "platform/window/zstd_window.h"
#include "system/mapped_file.h"
#include "window/zstd_encoder.h"

namespace veyrand::inspect {

namespace fs = std::filesystem;

// strnlen stops at size, so a field filled to its last byte without a NUL yields all size
// characters instead of running on into the next field.
std::string field_text(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

// Code page 437 bytes, the installer's character set, in UTF-8.
std::string cp437_text(const std::string& cp437)
{
    std::string utf8;
    // Three bytes are enough for one character: byte 0x82 becomes the two bytes of U+00E9, and
    // 0xDB the three of U+2588.
    uint8_t character[3];
    for (unsigned char c : cp437)
        utf8.append((const char*)character, put_cp437_as_utf8(c, character));
    return utf8;
}

namespace {

bool pe_signing_of(std::span<const uint8_t> head, uint64_t file_size, PeSigning* signing)
{
    // The PE reader takes the file size as 32 bits; a larger size would be cut short by the cast
    // below, so such a file is not taken for a Windows program.
    if (file_size > UINT32_MAX)
        return false;
    uint32_t size = uint32_t(std::min<uint64_t>(head.size(), PE_HEAD_SIZE));
    return read_pe_signing(head.data(), size, uint32_t(file_size), signing);
}

// The first PE_HEAD_SIZE bytes of path (fewer for a shorter file).
std::vector<uint8_t> head_of(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> head(PE_HEAD_SIZE);
    in.read((char*)head.data(), std::streamsize(head.size()));
    // Cutting the buffer to what was read keeps its zero filling from passing as file content. A
    // file that can't be opened gives an empty head.
    head.resize(size_t(std::max<std::streamsize>(in.gcount(), 0)));
    return head;
}

}  // namespace

bool is_windows_program(std::span<const uint8_t> bytes)
{
    PeSigning signing;
    return pe_signing_of(bytes, bytes.size(), &signing);
}

bool is_windows_program(const std::filesystem::path& path)
{
    std::error_code ec;
    uint64_t size = std::filesystem::file_size(path, ec);
    PeSigning signing;
    return !ec && pe_signing_of(head_of(path), size, &signing);
}

bool is_msdos_program(std::span<const uint8_t> bytes)
{
    return bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z' && !is_windows_program(bytes);
}

bool is_msdos_program(const std::filesystem::path& path)
{
    std::vector<uint8_t> head = head_of(path);
    std::error_code ec;
    uint64_t size = std::filesystem::file_size(path, ec);
    PeSigning signing;
    // Unlike the test on bytes, the size may be unknown here. Then the PE test can't be made, and
    // the MZ signature alone decides.
    return head.size() >= 2 && head[0] == 'M' && head[1] == 'Z' &&
           !(!ec && pe_signing_of(head, size, &signing));
}

std::vector<uint8_t> unsigned_bytes(std::span<const uint8_t> bytes)
{
    PeSigning signing;
    if (!pe_signing_of(bytes, bytes.size(), &signing))
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    // The copy ends at unsigned_size, which leaves the certificate table out. The fields are
    // cleared in the copy, so the caller's bytes stay untouched.
    std::vector<uint8_t> view(bytes.begin(), bytes.begin() + signing.unsigned_size);
    clear_pe_signing_fields(signing, 0, view.data(), uint32_t(view.size()));
    return view;
}

std::string name_utf8(const PackageView& view, const std::string& name)
{
    return view.msdos_stub ? cp437_text(name) : name;
}

std::string name_text(const PackageView& view, const std::string& name)
{
    return names::shown_name(name_utf8(view, name));
}

bool is_move(const EntryRecord& r)
{
    // A package's name field need not hold its NUL: the names are taken out first.
    std::string target = field_text(r.target_name, NAME_SIZE),
                fresh = field_text(r.new_name, NAME_SIZE);
    // An empty new name means the file keeps its name, so it is neither a move nor a case rename.
    // OLD.EXE to NEW.EXE is a move; readme.txt to README.TXT is left to is_case_rename.
    return is_update_entry(r.type) && !fresh.empty() &&
           !same_dos_name(fresh.c_str(), target.c_str());
}

bool is_case_rename(const EntryRecord& r)
{
    std::string target = field_text(r.target_name, NAME_SIZE),
                fresh = field_text(r.new_name, NAME_SIZE);
    return is_update_entry(r.type) && !fresh.empty() && fresh != target &&
           same_dos_name(fresh.c_str(), target.c_str());
}

namespace {

// Expects a walk that did break: the default branch takes every value not named above it, so
// WALK_WHOLE must be ruled out by the caller.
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

namespace {

// The form byte of the update stream at the block stream's position.
void count_stream_form(PackageView& view)
{
    // Without form bytes the first byte belongs to the stream itself, so nothing is read and both
    // counts stay 0. With them, the caller must stand at the start of a stream that is not empty.
    if (!block_stream.stream_forms)
        return;
    (next_byte() == FORM_PREFIX_FRAME ? view.prefix_frames : view.delta_streams)++;
}

}  // namespace

PackageView read_package(const std::filesystem::path& path)
{
    std::string name = path.string();
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    if (fs::is_directory(status))
        throw std::runtime_error(name + ": is a directory, not an installer");
    // A missing path fails neither test and goes on to the mapping below; exists() keeps it from
    // being called "not an ordinary file".
    if (fs::exists(status) && !fs::is_regular_file(status))
        throw std::runtime_error(name + ": is not an ordinary file, so not an installer");
    system::MappedFile file(path);
    std::span<const uint8_t> bytes = file.bytes();
    // Sizes and offsets are held in 32 bits from here on, so this must come before the casts.
    if (bytes.size() > UINT32_MAX)
        throw std::runtime_error(name + ": is too large to be an installer");
    PackageView view;
    view.windows_stub = is_windows_program(bytes);
    // A Windows installer is read as it reads itself, less its signature.
    std::vector<uint8_t> unsigned_view;
    if (view.windows_stub) {
        unsigned_view = unsigned_bytes(bytes);
        // Clearing the signing fields keeps the length, so only a removed certificate table makes
        // the copy shorter.
        view.signed_program = unsigned_view.size() < bytes.size();
        // From here bytes points into unsigned_view, which is declared outside this branch so that
        // it outlives the reading. The view's file_size and offsets therefore count the unsigned
        // bytes, not the file on disk.
        bytes = unsigned_view;
    }
    view.file_size = (uint32_t)bytes.size();
    // The builder reads every package a host stub reads.
    window_decoder = &zstd_window_decoder;
    BlockOffsets offsets{};
    if (!find_blocks_in_memory(bytes.data(), view.file_size, &offsets))
        throw std::runtime_error(name + ": holds no package (its end does not lead to a message "
                                        "block and a content block)");
    view.message_offset = offsets.message_offset;
    // The stub is whatever precedes the message block. One that is recognised says itself whether
    // it is the host's; only an unknown program is judged by its MZ signature.
    view.stub = inputs::stub_of(bytes.first(offsets.message_offset));
    view.msdos_stub = view.stub != nullptr ? !view.stub->host : is_msdos_program(bytes);
    view.rollback_of = writer::read_rollback_record(bytes, offsets.message_offset);
    view.content_offset = offsets.content_offset;
    view.content_method = offsets.content_method;
    view.integrity = check_package_integrity_in_memory(bytes.data(), view.file_size,
                                                       offsets.message_offset);
    // Checked before either block is decoded. Only a failed check stops the reading; a package
    // without an integrity record goes on, and the verdict is kept in the view.
    if (view.integrity == INTEGRITY_FAILS)
        throw std::runtime_error(name + ": is damaged (it differs from its integrity record); "
                                        "the installer refuses it");
    start_block_in_memory(bytes.data(), view.file_size, offsets.message_offset);
    if (!load_message_table())
        throw std::runtime_error(name + ": its message block does not hold the 35 messages");
    // A message runs up to the start of the next, less its closing byte: starts 0 and 6 give 5
    // characters. The last round reads start[MESSAGE_COUNT], so the table holds one start more
    // than there are messages.
    for (uint16_t i = 0; i < MESSAGE_COUNT; i++)
        view.messages[i] = std::string(message_table.pool + message_table.start[i],
                                       message_table.start[i + 1] - message_table.start[i] - 1);
    start_block_in_memory(bytes.data(), view.file_size, offsets.content_offset,
                          offsets.content_method);
    // Taken straight after the block is started, before any content is read, while
    // packed_remaining still stands for the whole block.
    view.content_packed = block_stream.packed_remaining;
    view.content_size = block_stream.content_size;
    view.content_packed_by = block_stream.unpacked_size != 0;
    // The window size is read from the frame itself, which follows the BlockHeader. Stored content
    // has no frame, so content_window_log stays 0.
    if (is_window_method(view.content_method) && view.content_packed_by)
        view.content_window_log = window::zstd_frame_window_log(
            bytes.subspan(offsets.content_offset + sizeof(BlockHeader), view.content_packed));
    if (!content_holds(sizeof(PackageHeader)))
        throw std::runtime_error(name + ": its content is shorter than a package header");
    read_bytes(&view.header, sizeof view.header);
    // Whether there is a password must be noted before the field is wiped. The walk below is then
    // given the header already wiped.
    view.has_password = view.header.password[0] != 0;
    std::memset(view.header.password, 0, sizeof view.header.password);
    ListedEntry e;
    EntryWalk walk;
    // The walk fills e.record anew for each entry, so e is one reused buffer: every other field
    // must be set again in each round, and push_back keeps a copy.
    start_entry_walk(&walk, &view.header, &e.record, WALK_CHECKING);
    while (next_entry(&walk)) {
        e.position = walk.record_position;
        // The data's length follows from where it ends: a data_end of 500 with data starting at
        // 420 gives 80 bytes.
        e.data_size = e.record.data_end - walk.data_start;
        e.alternatives.clear();
        if (is_update_entry(e.record.type)) {
            // An entry without data has no form byte; reading one would take a byte of whatever
            // comes next. The count comes before read_alternatives, while the stream still stands
            // at the entry's own data.
            if (e.data_size != 0)
                count_stream_form(view);
            AlternativeList list;
            read_alternatives(&walk, &list);
            e.alternatives.assign(list.version, list.version + list.count);
            for (const AlternativeVersion& a : e.alternatives) {
                // The list gives only positions, so the reader must be moved to each old version's
                // stream before its form byte can be counted.
                skip_to(a.stream_start);
                if (a.stream_end > a.stream_start)
                    count_stream_form(view);
            }
        }
        finish_entry(&walk);
        // Both values are copied after finish_entry, once the walk is done with the entry's extra
        // data.
        e.has_extra = walk.extra_read;
        e.extra_length = walk.extra_length;
        // An entry the walk broke in is not kept; the break is reported after the loop.
        if (walk.broken != WALK_WHOLE)
            continue;
        // Only a list whose record directly follows the header is set apart. One found later is
        // kept among the entries like any other.
        if (e.position == sizeof view.header && e.record.type == ENTRY_VERIFY_LIST)
            view.verify_list_size = e.data_size;
        else
            view.entries.push_back(e);
    }
    // The broken entry was not added, so its number is one past those kept: after three whole
    // entries it is "entry 4". A verification list in front is not counted.
    if (walk.broken != WALK_WHOLE)
        throw std::runtime_error(name + ": " +
                                 walk_break_text(walk.broken, (uint32_t)view.entries.size() + 1));
    return view;
}

}  // namespace veyrand::inspect
