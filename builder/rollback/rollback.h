// The way back from an update: the same plan with the trees swapped, so
// that the rollback turns the new tree back into the last old one, with the
// update's texts and checks, a title line that says whose rollback it is,
// and the record that names that update.
#pragma once

#include <filesystem>
#include <string>

#include "inputs/options.h"
#include "plan/plan.h"

namespace veyrand::rollback {

// Throws a Refusal saying why the update's options give no rollback.
void check_rollback_options(const inputs::BuildOptions& update);

// The rollback's options: the update's new tree as its one old tree, the
// update's last old tree as its new one, every file verified first, the
// old version's dates set, a file the update deleted brought back only
// where none stands, kept regions read the other way round.
inputs::BuildOptions rollback_options(const inputs::BuildOptions& update);

// Plans the rollback of the update written to update_file; its findings
// that the update's plan made already are left out, the others named as
// the rollback's.
plan::Plan plan_rollback(const inputs::BuildOptions& rollback,
                         const std::filesystem::path& update_file, const plan::Plan& update,
                         const report::Progress& progress = {});

// Names the update in the rollback's package, once the update is written
// (to written_at, before it is put in place as update_file): its file name
// and the length and CRC-32 of its package.
void name_the_update(writer::PackageDefinition& rollback, const std::filesystem::path& update_file,
                     const std::filesystem::path& written_at);

// The title line of the rollback of the update written to update_file: the
// words, then the update's name where it is short printable ASCII.
std::string rollback_title(const std::filesystem::path& update_file, const std::string& words);

}  // namespace veyrand::rollback
