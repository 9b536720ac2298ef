// Choosing which files moved or were renamed: files only in the old tree
// paired with files only in the new tree whose content they share, each
// pair kept where the files are related and the delta stream clearly packs
// smaller than the new file sent whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "delta/delta.h"

namespace veyrand::similar {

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
    std::shared_ptr<const delta::Bytes> delta;  // the stream from the old file to the new
};

// What weighing one move found: the new file's size, the bytes its stream
// copies from the old file, and what the new file sent whole and the
// stream each pack to alone.
struct MoveFigures {
    uint64_t new_size = 0;
    uint64_t copied = 0;
    uint64_t packed_whole = 0;
    uint64_t packed_stream = 0;
};

// Files are related when at least a third of the new file is the old
// file's content: two files that share no more than a licence header or a
// few lines of imports are not, whatever a stream between them saves.
bool files_related(const MoveFigures& figures);

// A move is kept only between related files and where it clearly pays:
// its stream, packed alone, saves at least MOVE_SAVING_MIN bytes and an
// eighth of the new file packed alone. In the package a file sent whole
// packs among files like it, where the entries' order puts it, and a move's
// stream stands with the other moves: on real releases a move saved the
// package up to 170 bytes less than its stream saved alone, and moves that
// saved up to 156 bytes alone made the package larger than a delete and an
// add. And a move costs the user something an add does not: an old file
// the user deleted stops the whole update as missing.
constexpr uint64_t MOVE_SAVING_MIN = 256;
bool move_pays(const MoveFigures& figures);

// Each file moves at most once, and each new file has at most one old one.
// A pair whose files have the same checksum is never chosen: the installer
// would take the old file for the new version already in place, and leave
// it under its old name. Files that cannot be read are left out. In order
// of the new names.
std::vector<ChosenMove> choose_moves(const MoveSearch& search);

}  // namespace veyrand::similar
