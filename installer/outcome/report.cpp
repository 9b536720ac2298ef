// The summary shows every counter of the tally; the failure report walks
// the failure list as far as the failure counters say it holds items.
#include "outcome/report.h"

#include "format/records.h"
#include "outcome/console.h"
#include "outcome/failure_list.h"
#include "outcome/tally.h"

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
