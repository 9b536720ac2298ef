/*
 * Feeds an installer image through the core's global state and copies out what the core decodes,
 * then rebuilds or judges that copy. Since the core keeps its run, message table and block stream
 * in globals, each view starts by resetting them, and a later view replaces them. The other
 * functions work only on the copied view, so they stay usable after that.
 */
#include "damage/package_view.h"

#include "package/block_stream.h"
#include "package/entry_walk.h"
#include "package/layout.h"
#include "platform/memory/memory_dos.h"
#include "platform/window/zstd_window.h"
#include "run/installer_run.h"
#include "run/package_gate.h"

namespace veyrand::test {

PackageView view_package(const writer::Bytes& installer_file)
{
    PackageView view;
    window_decoder = &zstd_window_decoder;
    memory::reset();
    memory::set_program(installer_file.data(), installer_file.size());
    reset_installer();
    InstallerRun& run = installer;
    run.self_handle = open_file(program_path(), OPEN_READ);
    BlockOffsets offsets;
    if (!find_blocks(run.self_handle, &offsets))
        return view;
    run.message_offset = offsets.message_offset;
    run.content_offset = offsets.content_offset;
    run.content_method = offsets.content_method;
    start_block(run.self_handle);
    // A refusal here returns the view with accepted still false and its header, entries and bytes
    // empty.
    if (!load_message_table() || !package_may_run())
        return view;
    view.accepted = true;
    const MessageTable& t = message_table;
    view.messages.assign(t.pool, t.pool + t.start[MESSAGE_COUNT]);
    start_block_at(run.self_handle, run.content_offset, run.content_method);
    for (uint32_t i = 0; i < block_stream.content_size; i++)
        view.content.push_back(next_byte());
    // The byte loop above has used up the stream, so the block is started again to read the header
    // and records from its beginning.
    start_block_at(run.self_handle, run.content_offset, run.content_method);
    read_bytes(&run.header, sizeof run.header);
    view.header = run.header;
    EntryWalk walk;
    start_entry_walk(&walk, &run.header, &run.entry, WALK_TRUSTING);
    while (next_entry(&walk)) {
        // Copied at once because the walk reuses run.entry for each record.
        view.entries.push_back(run.entry);
        finish_entry(&walk);
    }
    return view;
}

writer::Bytes consistent_package(const PackageView& view)
{
    // Messages go first, then content, with no integrity record in front.
    writer::Bytes package = frame_block(view.messages, writer::BlockPacking::stored);
    writer::Bytes content = frame_block(view.content, writer::BlockPacking::stored);
    package.insert(package.end(), content.begin(), content.end());
    return package;
}

namespace {

bool leaves_tree(const char* name)
{
    std::string s(name);
    if (s.empty())
        return false;
    if (s[0] == '\\' || s[0] == '/' || s.find(':') != std::string::npos)
        return true;
    std::string part;
    for (size_t i = 0; i <= s.size(); i++) {
        // Running to i == size tests the last component too: "A\.." is caught at i = 4, while
        // "A..B" is one harmless part.
        if (i == s.size() || s[i] == '\\' || s[i] == '/') {
            if (part == "..")
                return true;
            part.clear();
        } else {
            part += s[i];
        }
    }
    return false;
}

}  // namespace

bool names_outside_tree(const PackageView& view)
{
    for (const EntryRecord& e : view.entries) {
        if (e.type < ENTRY_UPDATE || e.type > ENTRY_REMOVE_DIR)
            continue;
        // All three names count, whichever of them the entry's type uses.
        if (leaves_tree(e.target_name) || leaves_tree(e.backup_name) || leaves_tree(e.new_name))
            return true;
    }
    return false;
}

}  // namespace veyrand::test
