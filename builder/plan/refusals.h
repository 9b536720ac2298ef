// The refusals of entries the installer cannot carry out: names it cannot
// hold or find, backups that would take another file's place, hand entries
// that undo the trees' own, and a package past its records' limits.
#pragma once

#include <string>
#include <vector>

#include "compare/wanted_entries.h"
#include "inputs/options.h"
#include "report/findings.h"
#include "writer/package_writer.h"

namespace veyrand::plan {

// True when name is a valid MS-DOS 8.3 name (one part of a path).
bool is_dos_name(const std::string& part);

// Names the installer cannot carry out are refused; names MS-DOS cannot
// hold, or holds as its devices, are refused for the MS-DOS installer and
// told for any other. The MS-DOS
// installer holds every name it uses in its 79-character search paths.
void check_names(const inputs::BuildOptions& options, const compare::PlanTables& tables,
                 report::Diagnostics& diagnostics);

// A file the MS-DOS installer writes is refused past what a FAT16 disk
// holds in one file, and warned of past what a 1.44 MB floppy holds.
void check_file_sizes(const inputs::BuildOptions& options, const compare::PlanTables& tables,
                      report::Diagnostics& diagnostics);

// A hand-named entry that works on a name an entry of the trees works on
// too runs after it, and may undo it; that is seldom meant.
void check_hand_overlaps(const std::vector<compare::Wanted>& wanted,
                         report::Diagnostics& diagnostics);

// The made package against its header's counts and 32-bit positions.
void check_totals(const writer::PackageDefinition& definition, report::Diagnostics& diagnostics);

}  // namespace veyrand::plan
