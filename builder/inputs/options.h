// Everything a package can say, as the command line and the manifest give it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "inputs/stub_list.h"

namespace veyrand::inputs {

// A kept region of one updated file, by its name in the new tree.
struct KeptRequest {
    std::string file;  // relative name, '/' between parts
    uint32_t old_offset = 0;
    uint32_t new_offset = 0;
    uint32_t length = 0;
    std::string where;  // "--keep", or the manifest's file:line
};

// How the content block is packed: by the stub's default (zstd for a host
// stub, lh5 for the MS-DOS one), or as asked.
enum class Packing { by_stub, lh5, zstd };

// An entry named by hand in the manifest, carried out after the entries
// that come from comparing the trees.
struct HandEntry {
    uint8_t type = 0;                // ENTRY_UPDATE ... ENTRY_REMOVE_DIR
    std::string target;              // installed name (update, delete, remove-dir)
    std::string new_name;            // name brought into being (update, add, make-dir)
    std::string backup;              // backup name of an update, may be empty
    std::filesystem::path old_file;  // the old version of an update
    std::filesystem::path new_file;  // the new version of an update or add
    std::optional<KeptRequest> kept;
    std::string where;  // the manifest's file:line, for messages
};

struct BuildOptions {
    std::filesystem::path old_dir;  // the last old version, the one every entry's own stream is for
    // Old versions before old_dir, oldest first: a file of any of them, or
    // of old_dir, is brought to its version in new_dir.
    std::vector<std::filesystem::path> earlier_old_dirs;
    std::filesystem::path new_dir;
    std::filesystem::path output;
    // Where the rollback is written beside the installer, when one is asked
    // for: the installer that turns new_dir back into old_dir.
    std::filesystem::path rollback;
    std::optional<std::string> title;  // the title line's words, in place of the default
    std::string notice_1;              // message 2, shown under the title
    std::string notice_2;              // message 3
    std::string description;           // shown before the entries when not empty
    // Standard messages in the publisher's words, by their manifest names.
    std::vector<std::pair<std::string, std::string>> messages;
    std::optional<std::string> password;
    bool ask_password = false;  // the password is to be read from the terminal
    bool verify_first = true;   // nothing is changed unless every file is right
    bool search_subdirs = false;
    bool delete_backups = false;
    bool set_file_times = true;
    // A file only in the old tree and one only in the new tree that shares
    // its content go as one update entry from the old name to the new.
    bool moves = true;
    // The new tree may be older than the old one: the installer takes its
    // users back a version on purpose (a rollback always does).
    bool downgrade = false;
    // A file no old tree has goes as an update from the lack of it, which
    // refuses a file standing under its name, rather than as an add, which
    // writes over one: a rollback brings a deleted file back only where the
    // user has put none.
    bool identify_added_files = false;
    // How an updated file's backup is named: empty for no backup; "{dir}",
    // "{name}", "{stem}" and "{ext}" stand for parts of the installed name;
    // a rule without braces replaces the extension (".BAK").
    std::string backup_rule;
    std::vector<std::string> quiet_patterns;    // files updated quietly (glob, '/' parts)
    std::vector<std::string> whole_patterns;    // files always sent whole
    std::vector<std::string> exclude_patterns;  // names left out of both trees
    bool follow_symlinks = false;               // a link in a tree stands for what it points to
    std::vector<KeptRequest> kept;
    std::vector<HandEntry> hand_entries;
    const Stub* stub = &default_stub();
    // The stub's file when the publisher names one, which is then the
    // stub; empty for the builder's own file of it.
    std::filesystem::path stub_file;
    Packing packing = Packing::by_stub;
    // Files this build reads besides the trees and the entries' own files
    // (the manifest, the password file): never to be written over.
    std::vector<std::filesystem::path> other_inputs;

    // How this build runs, apart from what the package says.
    bool progress = true;  // a progress bar where the errors go to a terminal
    bool quiet = false;    // errors only: no progress, warnings or summary
    bool force = false;    // an existing installer file may be replaced
};

}  // namespace veyrand::inputs
