// Several old versions of an application: every name any of them holds,
// and what one file of the new tree becomes against each old version of it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "compare/spellings.h"
#include "compare/wanted_entries.h"
#include "inputs/options.h"
#include "inputs/tree.h"
#include "report/findings.h"

namespace veyrand::compare {

struct OldTree {
    std::filesystem::path root;
    const RespelledTree* tree;  // its listing under the spellings the trees share

    const inputs::TreeListing& items() const { return tree->items; }
    // The file of a name of items(), as this tree spells it.
    std::filesystem::path file(const std::string& name) const
    {
        return root / own_spelling(*tree, name);
    }
};

// Each name of any old tree, with its item in the latest tree that has it.
inputs::TreeListing union_of(const std::vector<OldTree>& trees);

bool in_every_tree(const std::vector<OldTree>& trees, const std::string& name, bool directory);

// A file of the new tree against every old version of it, latest first. A
// file no old tree has goes as an add (as an update from the lack of it with
// options.identify_added_files). Otherwise the update's own stream is
// for the latest old version that differs from the new one, and each other
// distinct one is an alternative, as is the lack of the file where some old
// tree has none: an update, unlike an add, refuses a customised copy. It
// identifies the file by the latest old tree's spelling of its name and
// gives it the new tree's, which for a name that differs only in letter
// case is the same file to the installer. None
// when every old version is the new one: unchanged files make no entry, and
// their names need not fit the installer.
std::optional<Wanted> file_of_versions(const inputs::BuildOptions& options,
                                       const std::vector<OldTree>& trees, const std::string& name,
                                       const inputs::TreeItem& item,
                                       report::Diagnostics& diagnostics);

}  // namespace veyrand::compare
