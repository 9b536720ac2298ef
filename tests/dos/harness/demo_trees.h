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

}  // namespace veyrand::test
