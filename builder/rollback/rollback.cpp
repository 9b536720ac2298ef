/*
 * Builds the rollback alongside its update in four steps. The update's options are checked, then
 * copied and turned round, and the copy goes through the same planner as any package. The
 * resulting plan keeps just the findings that are new to the rollback and gains a line under its
 * title. The last step reads the update back from disk, so it has to come after the update is
 * written and before the rollback's own package is.
 */
#include "rollback/rollback.h"

#include <algorithm>

#include "inputs/message_names.h"
#include "inspect/package_view.h"
#include "plan/texts.h"
#include "report/refusal.h"
#include "system/mapped_file.h"
#include "writer/rollback_record.h"

namespace veyrand::rollback {

namespace fs = std::filesystem;

namespace {

// Longer update names are left out of the title line, which stays one line
// under the title on an 80-column screen.
constexpr size_t TITLE_NAME_MAX = 56;

bool printable_ascii(const std::string& text)
{
    // Bytes of 0x80 and above fail whether char is signed (negative, so below 0x20) or unsigned
    // (not below 0x7F). Empty text passes, which is why rollback_title tests for it separately.
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

bool same_finding(const report::Finding& a, const report::Finding& b)
{
    return a.severity == b.severity && a.name == b.name && a.text == b.text;
}

// The publisher's words for the rollback's line in code page 437, or the
// standard ones; a [messages] table that rewords other texts but not this
// one would leave the rollback's line alone in English, which is said.
std::string rollback_words(const inputs::BuildOptions& rollback, report::Diagnostics& diagnostics)
{
    // Text that printable_text does not return becomes an empty string here, not the standard
    // words.
    for (const auto& [name, words] : rollback.messages)
        if (name == inputs::ROLLBACK_TITLE_NAME)
            return plan::printable_text("messages." + name, words, diagnostics).value_or("");
    if (!rollback.messages.empty())
        diagnostics.warning("messages", std::string(inputs::ROLLBACK_TITLE_NAME) +
                                            " is not reworded, so the rollback's line under the "
                                            "title stays in English: \"" +
                                            inputs::ROLLBACK_TITLE_WORDS + "\"");
    return inputs::ROLLBACK_TITLE_WORDS;
}

// The title line goes under the title, before the publisher's notices.
void add_title_line(writer::PackageDefinition& definition, const inputs::BuildOptions& rollback,
                    const fs::path& update_file, report::Diagnostics& diagnostics)
{
    std::string& title = definition.messages[MSG_TITLE_PLATFORM];
    // Appends to the title in place, so a second call on the same definition would add a second
    // line.
    title += "\r\n" + rollback_title(update_file, rollback_words(rollback, diagnostics));
    // Checked after the append, so that the lengthened title is counted.
    plan::check_message_pool(definition, diagnostics);
}

}  // namespace

void check_rollback_options(const inputs::BuildOptions& update)
{
    // Throws, so the first reason found is the only one told.
    auto refuse = [&](const std::string& why) {
        throw report::Refusal(update.rollback.string() + ": " + why + "; nothing was written");
    };
    if (!update.hand_entries.empty())
        refuse("a rollback is made from the trees alone, and hand-named entries have no way "
               "back it could make; build the way back of such a package as an installer of "
               "its own");
    if (update.old_dir.empty() || update.new_dir.empty())
        refuse("a rollback needs the old and the new tree");
    std::error_code ec;
    // Compares resolved paths, so "out.exe" and "./out.exe" count as one file; the weak form
    // accepts files that do not exist yet.
    if (fs::weakly_canonical(fs::absolute(update.rollback), ec) ==
        fs::weakly_canonical(fs::absolute(update.output), ec))
        refuse("the rollback and the update cannot be the same file");
}

inputs::BuildOptions rollback_options(const inputs::BuildOptions& update)
{
    // Whatever is not reset below carries over from the update, so an option that depends on
    // direction needs its own line here. A kept region at old offset 100 and new offset 160
    // becomes old 160, new 100.
    inputs::BuildOptions back = update;
    back.old_dir = update.new_dir;
    back.new_dir = update.old_dir;
    back.earlier_old_dirs.clear();
    back.output = update.rollback;
    back.rollback.clear();
    back.verify_first = true;
    back.set_file_times = true;
    back.identify_added_files = true;
    back.downgrade = true;
    for (inputs::KeptRequest& k : back.kept)
        std::swap(k.old_offset, k.new_offset);
    // Neither installer is written over the other.
    back.other_inputs.push_back(update.output);
    return back;
}

std::string rollback_title(const fs::path& update_file, const std::string& words)
{
    std::string name = update_file.filename().string();
    // The limit counts bytes: a name of 56 is shown, one of 57 is left out.
    if (name.empty() || name.size() > TITLE_NAME_MAX || !printable_ascii(name))
        return words;
    return words + " " + name;
}

plan::Plan plan_rollback(const inputs::BuildOptions& rollback, const fs::path& update_file,
                         const plan::Plan& update, const report::Progress& progress)
{
    plan::Plan back = plan::plan_package(rollback, progress);
    std::vector<report::Finding> own;
    // Compared before the prefix is added, since a prefixed name would never match the update's.
    for (report::Finding& f : back.findings)
        if (std::none_of(update.findings.begin(), update.findings.end(),
                         [&](const report::Finding& u) { return same_finding(f, u); }))
            own.push_back({f.severity, "rollback: " + f.name, f.text});
    back.findings = std::move(own);
    // Made after the move, so findings about the title line join the filtered list, without the
    // "rollback: " prefix.
    report::Diagnostics diagnostics(back.findings);
    add_title_line(back.definition, rollback, update_file, diagnostics);
    return back;
}

void name_the_update(writer::PackageDefinition& rollback, const fs::path& update_file,
                     const fs::path& written_at)
{
    inspect::PackageView view = inspect::read_package(written_at);
    system::MappedFile file(written_at);
    writer::RollbackOf update;
    update.update_name = update_file.filename().string();
    // Length and CRC cover the same bytes, from the message offset to the end of the file: with
    // 50000 bytes and an offset of 12000, the last 38000.
    update.package_length = view.file_size - view.message_offset;
    update.package_crc = writer::package_crc(file.bytes().subspan(view.message_offset));
    rollback.before_package = rollback_record(update);
}

}  // namespace veyrand::rollback
