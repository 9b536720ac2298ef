// An add entry's data is the new file itself. It is written to a temporary
// file in the current directory and judged by its length and checksum;
// only a file that passes takes the place of whatever stood under its
// name, so a failed addition leaves that file as it was.
#include "update/add_file.h"

#include "package/block_stream.h"
#include "outcome/console.h"
#include "outcome/failure_list.h"
#include "outcome/tally.h"
#include "run/installer_run.h"
#include "update/locate.h"
#include "update/patch.h"

// Content bytes of the entry's data still to be read: up to data_end, and
// never beyond the end of the content.
static uint32_t entry_data_left()
{
    const BlockStream& s = block_stream;
    uint32_t end = installer.entry.data_end;
    if (end > s.content_size)
        end = s.content_size;
    return end > s.position ? end - s.position : 0;
}

// Writes the entry data to a new temporary file. True when all of it was
// stored and it has the expected length and checksum; otherwise the
// temporary file is gone.
static bool write_new_file()
{
    const EntryRecord& e = installer.entry;
    const TargetWriter& w = target_writer;
    DosHandle handle = create_temporary_file();
    if (handle == NO_HANDLE)
        return false;
    start_output(handle);
    uint16_t sum = 0;
    put_content_bytes(entry_data_left(), &sum);
    flush_output();
    stamp_file_time(handle);
    close_handle(handle);
    bool passed = !w.write_failed && w.bytes_put == e.new_size && sum == e.new_checksum;
    if (!passed)
        delete_file(temporary_files.temp_path);
    return passed;
}

// True once the new file stands under new_name. When the rename fails the
// new file stays under its temporary name if the old one is already gone,
// and goes if nothing was deleted.
static bool put_new_file_in_place()
{
    const char* written = temporary_files.temp_path;
    const char* name = installer.entry.new_name;
    bool replaced = delete_file(name);
    if (rename_file(written, name))
        return true;
    if (!replaced)
        delete_file(written);
    return false;
}

void apply_add_entry()
{
    const EntryRecord& e = installer.entry;
    print_message(MSG_VERIFYING);
    print_name(e.new_name);
    if (locate_file("", e.new_name) == STATUS_UP_TO_DATE) {
        print_message(MSG_UP_TO_DATE);
        tally.files_up_to_date++;
        touch_file(e.new_name);
        return;
    }
    print_message(MSG_ADDING);
    print_name(e.new_name);
    if (write_new_file() && put_new_file_in_place()) {
        print_message(MSG_SUCCESSFUL);
        tally.files_added++;
    } else {
        print_message(MSG_ADD_FAILED);
        record_add_failure(e.new_name, e.type);
    }
}
