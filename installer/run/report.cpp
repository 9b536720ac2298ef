/*
 * Collects the names of failed entries and prints the closing summary. Failures are packed back to
 * back into one byte area, while two counters track how many items of each kind it holds. The
 * report walks the area from its start and counts both down to zero, so a second call prints
 * nothing.
 */
#include "run/report.h"

#include "package/records.h"
#include "platform/dos.h"
#include "run/console.h"
#include "run/installer_run.h"
#include "base/text.h"

OutcomeTally tally;
FailureList failure_list;

bool add_failure(const char* name)
{
    FailureList& list = failure_list;
    uint16_t length = field_length(name, NAME_SIZE - 1);
    // The item and the zero byte kept behind its name must fit the area.
    if ((uint32_t)list.used + 2 + length + 1 > FAILURE_AREA_SIZE)
        return false;
    // With a 12-character name the item takes 14 bytes and still fits at used 8177: the zero byte
    // then lands on index 8191, the area's last.
    list.area[list.used++] = (uint8_t)length;
    list.area[list.used++] = installer.entry.type;
    copy_bytes(list.area + list.used, name, length);
    list.used += length;
    list.area[list.used] = 0;
    return true;
}

void record_update_failure(const char* name)
{
    // A name that did not fit is not counted, or the report would walk past the last stored item.
    if (add_failure(name))
        tally.update_failures++;
}

void record_add_failure(const char* name)
{
    if (add_failure(name))
        tally.add_failures++;
}

bool report_failures()
{
    if ((uint16_t)(tally.add_failures + tally.update_failures) == 0)
        return false;
    print_message(MSG_FAILURE_HEAD);
    uint8_t* item = failure_list.area;
    while ((uint16_t)(tally.add_failures + tally.update_failures) != 0) {
        uint8_t length = item[0];
        if (is_update_entry(item[1]))
            tally.update_failures--;
        else
            tally.add_failures--;
        char* name = (char*)item + 2;
        // The byte behind the name is the next item's length: lend it as the
        // name's terminator for the print.
        uint8_t behind = (uint8_t)name[length];
        name[length] = 0;
        print_name(name);
        // Without this the next item's length would read as 0 and the walk would lose its place.
        name[length] = (char)behind;
        print_newline();
        item += 2 + length;
    }
    return true;
}

struct SummaryRow {
    int16_t message;
    const uint16_t* counter;
};

bool report_summary()
{
    const SummaryRow rows[] = {
        {MSG_DIRS_ADDED, &tally.dirs_added},       {MSG_DIRS_DELETED, &tally.dirs_deleted},
        {MSG_FILES_ADDED, &tally.files_added},     {MSG_FILES_DELETED, &tally.files_deleted},
        {MSG_FILES_UPDATED, &tally.files_updated}, {MSG_FILES_UP_TO_DATE, &tally.files_up_to_date},
    };
    print_message(MSG_COMPLETE);
    for (const SummaryRow& row : rows) {
        print_message(row.message);
        print_count(*row.counter);
    }
    return report_failures();
}

void print_count(uint16_t count)
{
    char digits[6];
    // Filled from the right, so 42 becomes 00042; five digits hold the largest count, 65535.
    for (int16_t k = 4; k >= 0; k--) {
        digits[k] = (char)('0' + count % 10);
        count /= 10;
    }
    digits[5] = 0;
    write_handle(STDERR_HANDLE, digits, 5);
}
