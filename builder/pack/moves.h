// Choosing which files moved or were renamed: files only in the old tree
// paired with files only in the new tree whose content they share, each
// pair kept where the new file is mostly the old one's content and its
// delta stream clearly packs smaller than the new file sent whole.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "delta/delta.h"

namespace veyrand {

struct MoveSearch {
    std::filesystem::path old_dir;
    std::filesystem::path new_dir;
    std::vector<std::string> sources;       // names that may move away ('/' between parts)
    std::vector<std::string> destinations;  // names that may be moved to
    bool same_directory_only = false;       // a move only renames within its directory
};

struct ChosenMove {
    std::string old_name;
    std::string new_name;
    std::shared_ptr<const Bytes> delta;  // the stream from the old file to the new
};

// Each file moves at most once, and each new file has at most one old one.
// A pair whose files have the same checksum is never chosen: the installer
// would take the old file for the new version already in place, and leave
// it under its old name. Files that cannot be read are left out. In order
// of the new names.
std::vector<ChosenMove> choose_moves(const MoveSearch& search);

}  // namespace veyrand
