#include "inputs/message_names.h"

#include "format/records.h"

namespace veyrand::inputs {

const std::vector<SettableMessage>& settable_messages()
{
    static const std::vector<SettableMessage> names = {
        {MSG_BAD_PASSWORD, "bad_password"},
        {MSG_VERIFYING, "verifying"},
        {MSG_VERIFIED, "verified"},
        {MSG_UP_TO_DATE, "up_to_date"},
        {MSG_INVALID_FILE, "invalid_file"},
        {MSG_VERIFY_FAILED, "verify_failed"},
        {MSG_CREATING_DIR, "creating_dir"},
        {MSG_DELETING_DIR, "deleting_dir"},
        {MSG_ADDING, "adding"},
        {MSG_DELETING, "deleting"},
        {MSG_SPIN_1, "spin_1"},
        {MSG_SPIN_2, "spin_2"},
        {MSG_SPIN_3, "spin_3"},
        {MSG_SPIN_4, "spin_4"},
        {MSG_UPDATING, "updating"},
        {MSG_SUCCESSFUL, "successful"},
        {MSG_ADD_FAILED, "add_failed"},
        {MSG_CORRUPT, "corrupt"},
        {MSG_COMPLETE, "complete"},
        {MSG_DIRS_ADDED, "dirs_added"},
        {MSG_DIRS_DELETED, "dirs_deleted"},
        {MSG_FILES_ADDED, "files_added"},
        {MSG_FILES_DELETED, "files_deleted"},
        {MSG_FILES_UPDATED, "files_updated"},
        {MSG_FILES_UP_TO_DATE, "files_up_to_date"},
        {MSG_FAILURE_HEAD, "failure_head"},
        {MSG_NOT_FOUND, "not_found"},
    };
    return names;
}

bool is_message_name(const std::string& name)
{
    for (const SettableMessage& m : settable_messages())
        if (name == m.name)
            return true;
    return name == ROLLBACK_TITLE_NAME;
}

std::string message_names()
{
    std::string out;
    for (const SettableMessage& m : settable_messages())
        out += (out.empty() ? "" : ", ") + std::string(m.name);
    return out + ", " + ROLLBACK_TITLE_NAME;
}

}  // namespace veyrand::inputs
