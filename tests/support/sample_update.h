// A real multi-entry update: two files rebuilt from delta streams (one
// keeping a backup), a new file, a deletion, a directory made and one
// removed, and an entry of an unknown type; with extra-data items. The
// reliability tests damage it, fail its platform calls and kill it.
#pragma once

#include <string>
#include <vector>

#include "support/e2e.h"

namespace veyrand::test {

struct SampleUpdate {
    writer::PackageDefinition package;
    Tree before;  // the installed tree it applies to
    Tree after;   // the tree once it has run without fault
    // Each installed file the update may change, with every version it
    // may legitimately have at any moment: old, new, or its backup.
    struct File {
        std::string name;
        std::string old_contents;  // empty name of old: the file is new
        std::string new_contents;  // empty: the entry deletes it
        std::string backup_name;   // where the old version goes, if anywhere
    };
    std::vector<File> files;
    // Directories that the update may make, remove or search.
    std::vector<std::string> directories;
};

enum class SampleKind {
    plain,
    // With the verification pass, backups deleted, the rebuilt program
    // found by a subdirectory search, a kept region in the data file, a
    // new file that replaces an earlier one, and an updated library that
    // the installed release lacks, built from nothing.
    searched,
    // The plain update as the host stubs' packages have it: the program
    // rebuilt from a prefix frame, the data file from a delta stream
    // behind its form byte.
    framed,
};

SampleUpdate sample_update(SampleKind kind = SampleKind::plain);
// "plain", "searched" or "framed", for the names of tests over the kinds.
std::string sample_kind_name(SampleKind kind);

// A delta stream that rebuilds new_contents from old_contents: the common
// start copied, the rest inserted, then the end marker.
writer::Bytes make_delta(const std::string& old_contents, const std::string& new_contents);
// The file checksum, leaving out [kept_offset, kept_offset + kept_length).
uint16_t file_checksum(const std::string& contents, uint32_t kept_offset = 0,
                       uint32_t kept_length = 0);

}  // namespace veyrand::test
