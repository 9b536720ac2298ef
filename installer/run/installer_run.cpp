#include "run/installer_run.h"

#include "package/block_decoder.h"
#include "package/block_stream.h"
#include "package/layout.h"
#include "run/console.h"
#include "run/package_gate.h"
#include "run/report.h"
#include "base/text.h"
#include "run/verify_pass.h"
#include "update/add_file.h"
#include "update/locate.h"
#include "update/patch.h"

InstallerRun installer;

// Printed when the package cannot be read, since the package's own message
// table is then not available.
static const char UNREADABLE_PACKAGE[] =
    "\r\n\r\nUnable to Open Update File ... Aborting Update ...\r\n";

void clear_static_storage()
{
    fill_zero(&installer, sizeof installer);
    fill_zero(&message_table, sizeof message_table);
    fill_zero(&block_stream, sizeof block_stream);
    fill_zero(&block_decoder, sizeof block_decoder);
    fill_zero(&tally, sizeof tally);
    fill_zero(&failure_list, sizeof failure_list);
    fill_zero(&source_reader, sizeof source_reader);
    fill_zero(&file_search, sizeof file_search);
    fill_zero(&target_writer, sizeof target_writer);
    fill_zero(&temporary_files, sizeof temporary_files);
}

void print_message(int16_t index)
{
    if (index < 0 || index >= (int16_t)MESSAGE_COUNT)
        return;
    // Before the table is loaded every message is empty.
    const MessageTable& t = message_table;
    if (t.start[index + 1] <= t.start[index])
        return;
    uint16_t length = (uint16_t)(t.start[index + 1] - t.start[index] - 1);
    if (length > 0)
        write_handle(STDERR_HANDLE, t.pool + t.start[index], length);
}

void print_name(const char* name)
{
    write_handle(STDERR_HANDLE, name, text_length(name));
    write_handle(STDERR_HANDLE, " ", 1);
}

void print_newline()
{
    write_handle(STDERR_HANDLE, "\r\n", 2);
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
    start_block_at(run.self_handle, run.message_offset);
    return load_message_table() && !block_stream.failed;
}

// False when the header could not be read from the own file.
static bool start_content()
{
    InstallerRun& run = installer;
    start_block_at(run.self_handle, run.content_offset);
    read_bytes(&run.header, sizeof run.header);
    return !block_stream.failed;
}

// The own file could not be read after all (a read came short or a seek
// missed): the run stops with the text of an unreadable package. Entries
// carried out before stay done; those whose names failed are listed.
static uint8_t end_unreadable()
{
    write_handle(STDERR_HANDLE, UNREADABLE_PACKAGE, sizeof UNREADABLE_PACKAGE - 1);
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

uint8_t run_installer()
{
    InstallerRun& run = installer;
    // A damaged package is refused like an unreadable one: before the title
    // lines, so nothing is shown that could pass for progress, and before any
    // entry could change a file.
    if (!open_package() || !package_may_run()) {
        write_handle(STDERR_HANDLE, UNREADABLE_PACKAGE, sizeof UNREADABLE_PACKAGE - 1);
        return RESULT_BAD_PACKAGE;
    }
    print_message(MSG_TITLE);
    print_message(MSG_TITLE_PLATFORM);
    print_message(MSG_NOTICE_1);
    print_message(MSG_NOTICE_2);

    if (!start_content())
        return end_unreadable();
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

void read_entry_record()
{
    EntryRecord& entry = installer.entry;
    read_bytes(&entry, sizeof entry);
    // A name must end inside its field, since every path operation takes a
    // NUL-terminated text.
    entry.target_name[NAME_SIZE - 1] = 0;
    entry.backup_name[NAME_SIZE - 1] = 0;
    entry.new_name[NAME_SIZE - 1] = 0;
}

int32_t read_extra_length()
{
    uint8_t bytes[EXTRA_LENGTH_SIZE];
    read_bytes(bytes, EXTRA_LENGTH_SIZE);
    return (int32_t)read_le32(bytes);
}

void skip_extra_data()
{
    if (!(installer.header.flags & PKG_ENTRY_EXTRA))
        return;
    int32_t length = read_extra_length();
    if (length > 0) {
        uint32_t end = block_stream.position + (uint32_t)length;
        // Past the 32-bit end the item would run beyond any content.
        skip_to(end < block_stream.position ? 0xFFFFFFFFu : end);
    }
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

static bool delete_entry_file(const char* name)
{
    return delete_file(name) || !listed(name, false);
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
static void carry_out_simple_entry(int16_t message, const char* name,
                                   bool (*action)(const char*), uint16_t* counter)
{
    print_message(message);
    print_name(name);
    if (!action(name)) {
        record_add_failure(name);
        return;
    }
    print_message(MSG_SUCCESSFUL);
    (*counter)++;
}

void run_update_pass()
{
    EntryRecord& entry = installer.entry;
    for (uint16_t i = 0; i < installer.header.entry_count; i++) {
        read_entry_record();
        switch (entry.type) {
        case ENTRY_UPDATE:
        case ENTRY_UPDATE_QUIET:
            apply_update_entry();
            break;
        case ENTRY_ADD:
            apply_add_entry();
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
        skip_to(entry.data_end);
        if (entry_has_extra_data(entry.type))
            skip_extra_data();
    }
}
