#include "run/installer_run.h"

#include "base/text.h"
#include "outcome/console.h"
#include "outcome/failure_list.h"
#include "outcome/report.h"
#include "outcome/tally.h"
#include "package/block_decoder.h"
#include "package/block_stream.h"
#include "package/entry_walk.h"
#include "package/layout.h"
#include "run/package_gate.h"
#include "run/verify_pass.h"
#include "update/add_file.h"
#include "update/known_sums.h"
#include "update/leftovers.h"
#include "update/update_engine.h"
#include "update/update_entry.h"

InstallerRun installer;

// Printed when the package cannot be read, since the package's own message
// table is then not available.
const char UNREADABLE_PACKAGE[] = "\r\n\r\nUnable to Open Update File ... Aborting Update ...\r\n";
const uint16_t UNREADABLE_PACKAGE_LENGTH = sizeof UNREADABLE_PACKAGE - 1;

// Printed in place of the title when another run holds the directory: the
// package's own texts are for a run that goes ahead.
static const char DIRECTORY_BUSY[] =
    "Another installer is running in this directory: nothing was changed.\r\n";

void reset_installer()
{
    fill_zero(&installer, sizeof installer);
    reset_message_table();
    reset_block_stream();
    reset_block_decoder();
    reset_tally();
    reset_failure_list();
    reset_update_engine();
}

// Opens the own executable, finds both blocks and loads the messages.
// False when any of it fails; nothing has been printed then.
static bool open_package()
{
    InstallerRun& run = installer;
    run.self_handle = open_file(program_path(), OPEN_READ);
    if (run.self_handle == NO_HANDLE)
        return false;
    BlockOffsets offsets;
    if (!find_blocks(run.self_handle, &offsets))
        return false;
    run.message_offset = offsets.message_offset;
    run.content_offset = offsets.content_offset;
    run.content_method = offsets.content_method;
    start_block_at(run.self_handle, run.message_offset);
    return load_message_table() && !block_stream.failed;
}

// False when the header could not be read from the own file.
static bool start_content()
{
    InstallerRun& run = installer;
    start_block_at(run.self_handle, run.content_offset, run.content_method);
    read_bytes(&run.header, sizeof run.header);
    return !block_stream.failed;
}

// The own file could not be read after all (a read came short or a seek
// missed): the run stops with the text of an unreadable package. Entries
// carried out before stay done; those whose names failed are listed.
static uint8_t end_unreadable()
{
    write_handle(STDERR_HANDLE, UNREADABLE_PACKAGE, UNREADABLE_PACKAGE_LENGTH);
    if (report_failures()) {
        print_newline();
        print_newline();
    }
    return RESULT_BAD_PACKAGE;
}

static void unscramble_password()
{
    char* password = installer.header.password;
    for (uint16_t i = 0; i < PASSWORD_SIZE && password[i] != 0; i++)
        password[i] = (char)unscramble_password_byte((uint8_t)password[i]);
}

// Drops the CR and LF characters that end the description.
static void trim_description()
{
    char* description = installer.header.description;
    uint16_t length = field_length(description, DESCRIPTION_SIZE);
    while (length > 0 && (description[length - 1] == '\r' || description[length - 1] == '\n'))
        description[--length] = 0;
}

static void show_description()
{
    const char* description = installer.header.description;
    uint16_t length = field_length(description, DESCRIPTION_SIZE);
    if (length > 0)
        write_handle(STDERR_HANDLE, description, length);
    write_handle(STDERR_HANDLE, "  ", 2);
}

// The typed line must begin with the stored password, byte for byte; an
// empty stored password accepts any line.
static bool check_password()
{
    InstallerRun& run = installer;
    run.password_line[0] = PASSWORD_LINE_CAPACITY;
    read_line(run.password_line);
    const char* password = run.header.password;
    for (uint16_t i = 0; i < PASSWORD_SIZE && password[i] != 0; i++) {
        if ((uint8_t)password[i] != run.password_line[2 + i])
            return false;
    }
    return true;
}

uint8_t refuse_unreadable_package()
{
    write_handle(STDERR_HANDLE, UNREADABLE_PACKAGE, UNREADABLE_PACKAGE_LENGTH);
    return RESULT_BAD_PACKAGE;
}

// The run from its title lines on, with the directory held or unheld.
static uint8_t run_proven_package()
{
    InstallerRun& run = installer;
    // A content block whose first bytes cannot be decoded (a zstd frame
    // damaged behind a record that vouches for it) is refused before the
    // title lines, as every unreadable package is.
    if (!start_content())
        return refuse_unreadable_package();
    print_message(MSG_TITLE);
    print_message(MSG_TITLE_PLATFORM);
    print_message(MSG_NOTICE_1);
    print_message(MSG_NOTICE_2);

    unscramble_password();
    trim_description();
    print_newline();
    if (run.header.flags & PKG_SHOW_DESCRIPTION)
        show_description();
    if ((run.header.flags & PKG_ASK_PASSWORD) && !check_password()) {
        print_message(MSG_BAD_PASSWORD);
        return RESULT_BAD_PASSWORD;
    }
    print_newline();

    if ((run.header.flags & PKG_VERIFY_FIRST) && run_verification_pass()) {
        print_message(MSG_VERIFY_FAILED);
        report_failures();
        print_newline();
        print_newline();
        return RESULT_VERIFY_FAILED;
    }
    // A verification pass that could not read every entry verified nothing.
    if (block_stream.failed || !start_content())
        return end_unreadable();
    print_newline();
    run_update_pass();
    if (block_stream.failed)
        return end_unreadable();
    close_handle(run.self_handle);
    uint8_t result = report_summary() ? RESULT_COMPLETE_WITH_FAILURES : RESULT_COMPLETE;
    print_newline();
    print_newline();
    return result;
}

uint8_t run_installer()
{
    // A damaged installer is refused like an unreadable one: before the
    // title lines, so nothing is shown that could pass for progress, and
    // before any entry could change a file.
    if (!open_package() || !package_may_run())
        return refuse_unreadable_package();
    // Two runs at once in one directory would undo each other's steps; the
    // second ends before it shows or changes anything.
    DirectoryHold hold = hold_directory();
    if (hold == HOLD_BUSY) {
        write_handle(STDERR_HANDLE, DIRECTORY_BUSY, sizeof DIRECTORY_BUSY - 1);
        return RESULT_DIRECTORY_BUSY;
    }
    uint8_t result = run_proven_package();
    if (hold == HOLD_TAKEN)
        release_directory();
    return result;
}

// Whether name is listed, as a directory when directory is set. Asked only
// after a simple action's platform call failed, to tell an end state that
// already held (a file already gone, a directory already there) from an
// action that did not happen.
static bool listed(const char* name, bool directory)
{
    FindArea area;
    fill_zero(&area, sizeof area);
    if (!find_first(name, &area, directory ? ATTR_DIRECTORY : 0))
        return false;
    return !directory || (area.attribute & ATTR_DIRECTORY) != 0;
}

// A file an add of the same name was building when its run was cut off
// goes too, so that a way back run after a cut-off update leaves none of
// the update's files behind.
static bool delete_entry_file(const char* name)
{
    forget_sums();
    bool gone = delete_file(name) || !listed(name, false);
    remove_added_file_leftover(name);
    return gone;
}

static bool make_entry_directory(const char* name)
{
    return make_directory(name) || listed(name, true);
}

static bool remove_entry_directory(const char* name)
{
    return remove_directory(name) || !listed(name, true);
}

// A simple action: the message, the name, the platform call, then message
// 22 and the counter once the entry's end state holds. A missing file to
// delete or an existing directory to make counts as done; an action that
// failed is never shown as successful: its name goes to the failure report.
static void carry_out_simple_entry(int16_t message, const char* name, bool (*action)(const char*),
                                   uint16_t* counter)
{
    print_message(message);
    print_name(name);
    if (!action(name)) {
        record_add_failure(name, installer.entry.type);
        return;
    }
    print_message(MSG_SUCCESSFUL);
    (*counter)++;
}

void run_update_pass()
{
    InstallerRun& run = installer;
    EntryRecord& entry = run.entry;
    EntryWalk walk;
    start_entry_walk(&walk, &run.header, &entry, WALK_TRUSTING);
    while (next_entry(&walk)) {
        switch (entry.type) {
        case ENTRY_UPDATE:
        case ENTRY_UPDATE_QUIET:
            apply_update_entry(&walk, run.header.set_file_times);
            break;
        case ENTRY_ADD:
            apply_add_entry(entry, run.header.flags, run.header.set_file_times);
            break;
        case ENTRY_DELETE:
            carry_out_simple_entry(MSG_DELETING, entry.target_name, delete_entry_file,
                                   &tally.files_deleted);
            break;
        case ENTRY_MAKE_DIR:
            carry_out_simple_entry(MSG_CREATING_DIR, entry.new_name, make_entry_directory,
                                   &tally.dirs_added);
            break;
        case ENTRY_REMOVE_DIR:
            carry_out_simple_entry(MSG_DELETING_DIR, entry.target_name, remove_entry_directory,
                                   &tally.dirs_deleted);
            break;
        default:
            break;
        }
        finish_entry(&walk);
    }
}
