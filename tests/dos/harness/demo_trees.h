// A small application as installed and as its next release, with MS-DOS
// names: files changed in place, grown and shrunk, one added, one removed,
// a directory added and one removed. The builder turns the pair into the
// demo update.
#pragma once

#include "support/e2e.h"

namespace veyrand::test {

struct DemoTrees {
    Tree installed;
    Tree release;
};

DemoTrees demo_trees();

// The demo update as installer, built by the package builder pack with the
// stub it names ("host" or "dos") from the demo trees laid out under dir
// (old/ and new/). Throws with the builder's message when it fails.
void build_demo_installer(const fs::path& pack, const fs::path& dir, const std::string& stub,
                          const fs::path& installer);

}  // namespace veyrand::test
