// An add entry's data is the new file itself. It is written to a temporary
// file in the current directory and judged by its length and checksum;
// only a file that passes takes the place of whatever stood under its
// name, so a failed addition leaves that file as it was, and where the
// package keeps backups that file stays under the backup name.
#include "update/add_file.h"

#include "outcome/console.h"
#include "outcome/failure_list.h"
#include "outcome/tally.h"
#include "package/block_stream.h"
#include "update/file_time.h"
#include "update/leftovers.h"
#include "update/locate.h"
#include "update/place_file.h"
#include "update/target_writer.h"
#include "update/temporary_file.h"

// Content bytes of the entry's data still to be read: up to data_end, and
// never beyond the end of the content.
static uint32_t entry_data_left(const EntryRecord& e)
{
    const BlockStream& s = block_stream;
    uint32_t end = e.data_end;
    if (end > s.content_size)
        end = s.content_size;
    return end > s.position ? end - s.position : 0;
}

// Writes the entry data to a new temporary file. True when all of it was
// stored and it has the expected length and checksum; otherwise the
// temporary file is gone.
static bool write_new_file(const EntryStep& step)
{
    const EntryRecord& e = step.entry;
    const TargetWriter& w = target_writer;
    DosHandle handle = create_temporary_file(step.names.built);
    if (handle == NO_HANDLE)
        return false;
    start_output(handle);
    uint16_t sum = 0;
    put_content_bytes(entry_data_left(e), &sum);
    flush_output();
    stamp_file_time(handle, step);
    close_handle(handle);
    bool passed = !w.write_failed && w.bytes_put == e.new_size && sum == e.new_checksum;
    if (!passed)
        delete_file(step.names.built);
    return passed;
}

void apply_add_entry(EntryRecord& entry, uint16_t flags, uint8_t set_file_times)
{
    EntryStep step = {entry, flags, set_file_times, temporary_file};
    print_message(MSG_VERIFYING);
    print_name(entry.new_name);
    if (locate_added_file(step) == STATUS_UP_TO_DATE) {
        print_message(MSG_UP_TO_DATE);
        tally.files_up_to_date++;
        touch_file(entry.new_name, step);
        remove_add_leftovers(step);
        return;
    }
    print_message(MSG_ADDING);
    print_name(entry.new_name);
    if (write_new_file(step) && put_added_file_in_place(step)) {
        print_message(MSG_SUCCESSFUL);
        tally.files_added++;
    } else {
        print_message(MSG_ADD_FAILED);
        record_add_failure(entry.new_name, entry.type);
    }
}
