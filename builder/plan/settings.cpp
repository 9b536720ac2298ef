// The package-wide texts and flags, each against the room the installer
// has for it.
#include "plan/settings.h"

#include "plan/texts.h"

namespace veyrand::plan {
namespace {

// The flag is set even when the text is then refused; the error finding keeps such a definition
// from being used.
void take_description(const std::string& description, writer::PackageDefinition& definition,
                      report::Diagnostics& diagnostics)
{
    if (description.empty())
        return;
    definition.flags |= PKG_SHOW_DESCRIPTION;
    // Counted in the bytes the installer holds: one to a character.
    std::optional<std::string> bytes = printable_text("description", description, diagnostics);
    // printable_text has already reported the error.
    if (!bytes)
        return;
    // The size is that of the converted text: "é" is two bytes in UTF-8 but counts one here, while
    // a line end counts two, as CR LF. One byte of the field stays for the NUL.
    if (bytes->size() > DESCRIPTION_SIZE - 1)
        diagnostics.error("description", "the description holds " + std::to_string(bytes->size()) +
                                             " characters; at most " +
                                             std::to_string(DESCRIPTION_SIZE - 1) + " fit");
    definition.description = *bytes;
}

// Runs only when a password option was given, so an empty one is an error here, not a wish for no
// password.
void take_password(const std::string& password, writer::PackageDefinition& definition,
                   report::Diagnostics& diagnostics)
{
    if (password.empty())
        diagnostics.error("password", "the password is empty");
    else if (password.size() > PASSWORD_SIZE - 1 || password.find('\0') != std::string::npos)
        diagnostics.error("password", "the password has " + std::to_string(password.size()) +
                                          " characters; at most " +
                                          std::to_string(PASSWORD_SIZE - 1) + " fit");
    definition.flags |= PKG_ASK_PASSWORD;
    definition.password = password;
}

// The MS-DOS stub decodes lh5 alone, in 64 KiB; every host stub carries the
// zstd decoder too, whose large window makes the smaller package.
void take_packing(const inputs::BuildOptions& options, writer::PackageDefinition& definition,
                  report::Diagnostics& diagnostics)
{
    bool dos = !options.stub->host;
    if (options.packing == inputs::Packing::zstd && dos)
        diagnostics.error("packing", "the MS-DOS stub reads lh5 packing alone, not zstd");
    // With by_stub, a host stub gets zstd and the MS-DOS stub lh5.
    bool zstd = options.packing == inputs::Packing::zstd ||
                (options.packing == inputs::Packing::by_stub && !dos);
    // The second test of dos matters after the error above: zstd asked for with the MS-DOS stub
    // still leaves lh5 in the definition.
    definition.content_method = zstd && !dos ? METHOD_ZSTD_PREFIXED : METHOD_LH5;
}

}  // namespace

// No step stops at an error: each adds to diagnostics and the next still runs, so the publisher
// sees all the faulty settings at once.
void take_settings(const inputs::BuildOptions& options, writer::PackageDefinition& definition,
                   report::Diagnostics& diagnostics)
{
    take_texts(options, definition, diagnostics);
    take_description(options.description, definition, diagnostics);
    if (options.password)
        take_password(*options.password, definition, diagnostics);
    if (options.verify_first)
        definition.flags |= PKG_VERIFY_FIRST;
    if (options.search_subdirs)
        definition.flags |= PKG_SEARCH_SUBDIRS;
    // Without a backup rule the flag is still set; the warning only says that it will have no
    // effect.
    if (options.delete_backups) {
        definition.flags |= PKG_DELETE_BACKUPS;
        if (options.backup_rule.empty())
            diagnostics.warning("delete-backups",
                                "no backup rule is set, so there are no backups to delete");
    }
    definition.set_file_times = options.set_file_times ? 1 : 0;
    take_packing(options, definition, diagnostics);
}

}  // namespace veyrand::plan
