// One entry before its data is made, as the trees or the manifest ask for
// it, and the tables every pass after the comparison reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "delta/delta.h"
#include "format/records.h"
#include "inputs/tree.h"

namespace veyrand::compare {

struct Wanted {
    uint8_t type = 0;    // ENTRY_UPDATE ... ENTRY_REMOVE_DIR
    std::string target;  // '/' names
    std::string new_name;
    std::string backup;  // DOS name, may be empty
    std::filesystem::path old_file;
    std::filesystem::path new_file;
    inputs::TreeItem item;  // date and time of the new version
    // A changed file of the trees, updated loudly, without a kept region:
    // the one kind that may go as a delete and an add when an update entry
    // cannot work for it.
    bool may_become_add = false;
    bool send_whole = false;  // the publisher asked for the whole file
    bool by_hand = false;     // from the manifest's entries
    std::optional<delta::KeptRegion> kept;
    std::string label;  // the name in messages
    // A file that moved: target is its old name, new_name its new one.
    bool moved = false;
    std::shared_ptr<const delta::Bytes> delta;  // the stream already made while pairing
    // Other old versions of an update from the trees, latest first, each
    // carried with a stream of its own in the entry's extra-data item.
    std::vector<std::filesystem::path> alternative_files;
    // Some old tree lacks the file: the item carries that version too, with
    // a stream that builds the file from nothing.
    bool missing_from_some = false;
};

// A delete, make-dir or remove-dir entry, or the delete that stands in for
// an update: a type, its names and the item whose date it carries.
Wanted simple_entry(uint8_t type, const std::string& target, const std::string& new_name,
                    const inputs::TreeItem& item);

struct PlanTables {
    // The trees' entries in the order the installer carries them out, then
    // the hand-named ones.
    std::vector<Wanted> wanted;
    // The folded DOS name of every file and directory of every tree, with
    // where it stands, for messages: a backup must not take the place of
    // any of them, changed or not.
    std::map<std::string, std::string> tree_names;
};

}  // namespace veyrand::compare
