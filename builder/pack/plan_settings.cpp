// The package-wide texts and flags, each against the room the installer
// has for it.
#include "pack/plan_settings.h"

namespace veyrand {
namespace {

void take_notices(const BuildOptions& options, PackageDefinition& definition,
                  Diagnostics& diagnostics)
{
    // The title ends without a line end; each notice is a line of its own.
    auto as_line = [](const std::string& notice) {
        return notice.empty() ? notice : "\r\n" + notice;
    };
    definition.messages[MSG_NOTICE_1] = as_line(options.notice_1);
    definition.messages[MSG_NOTICE_2] = as_line(options.notice_2);
    check_message_pool(definition, "notices", "both notices", diagnostics);
    for (const std::string* notice : {&options.notice_1, &options.notice_2})
        if (notice->find('\0') != std::string::npos)
            diagnostics.error("notices", "a notice cannot hold a NUL byte");
}

void take_description(const std::string& description, PackageDefinition& definition,
                      Diagnostics& diagnostics)
{
    // No description is a normal case: the flag stays unset and the definition's text is left
    // alone.
    if (description.empty())
        return;
    if (description.size() > DESCRIPTION_SIZE - 1 || description.find('\0') != std::string::npos)
        diagnostics.error("description", "the description holds " +
                                             std::to_string(description.size()) +
                                             " characters; at most " +
                                             std::to_string(DESCRIPTION_SIZE - 1) + " fit");
    definition.flags |= PKG_SHOW_DESCRIPTION;
    definition.description = description;
}

void take_password(const std::string& password, PackageDefinition& definition,
                   Diagnostics& diagnostics)
{
    // Unlike the description, an empty text is an error here, because the caller passes a password
    // on only when the option was given at all.
    if (password.empty())
        diagnostics.error("password", "the password is empty");
    else if (password.size() > PASSWORD_SIZE - 1 || password.find('\0') != std::string::npos)
        diagnostics.error("password", "the password has " + std::to_string(password.size()) +
                                          " characters; at most " +
                                          std::to_string(PASSWORD_SIZE - 1) + " fit");
    definition.flags |= PKG_ASK_PASSWORD;
    definition.password = password;
}

}  // namespace

void check_message_pool(const PackageDefinition& definition, const std::string& name,
                        const std::string& added, Diagnostics& diagnostics)
{
    size_t pool = 0;
    for (const std::string& m : definition.messages)
        pool += m.size() + 1;
    if (pool > MESSAGE_POOL_SIZE)
        diagnostics.error(
            name, "the messages with " + added + " take " + std::to_string(pool) +
                      " bytes; the installer holds " + std::to_string(MESSAGE_POOL_SIZE) +
                      ": shorten the notices by " + std::to_string(pool - MESSAGE_POOL_SIZE));
}

void take_settings(const BuildOptions& options, PackageDefinition& definition,
                   Diagnostics& diagnostics)
{
    take_notices(options, definition, diagnostics);
    take_description(options.description, definition, diagnostics);
    if (options.password)
        take_password(*options.password, definition, diagnostics);
    if (options.verify_first)
        definition.flags |= PKG_VERIFY_FIRST;
    if (options.search_subdirs)
        definition.flags |= PKG_SEARCH_SUBDIRS;
    // The flag is set even without a backup rule; that case earns a warning, not an error.
    if (options.delete_backups) {
        definition.flags |= PKG_DELETE_BACKUPS;
        if (options.backup_rule.empty())
            diagnostics.warning("delete-backups",
                                "no backup rule is set, so there are no backups to delete");
    }
    // A field of its own rather than a flag bit, so it is written both ways and replaces whatever
    // the definition held.
    definition.set_file_times = options.set_file_times ? 1 : 0;
}

}  // namespace veyrand
