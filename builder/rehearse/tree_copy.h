// A tree copied as cp -a copies it, for the scratch copy a rehearsal runs
// in and for the result it keeps.
#pragma once

#include <filesystem>
#include <functional>

namespace veyrand::rehearse {

// Copies from into to as cp -a does: directories and files with their
// bytes, permissions and modification times, symbolic links as links. A
// directory takes its permissions and time once its entries are in, which
// a read-only one would refuse and which would change its time. Special
// files, which no installer makes or reads, are named and left out.
// before_each is called ahead of each entry, and may end the copy by
// throwing.
void copy_tree(const std::filesystem::path& from, const std::filesystem::path& to,
               const std::function<void()>& before_each);

}  // namespace veyrand::rehearse
