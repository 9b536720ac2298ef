// One spelling for each name of the trees, by the folded name and its kind.
#include "compare/spellings.h"

#include <utility>

#include "names/name_parts.h"

namespace veyrand::compare {

std::vector<RespelledTree> respell_old_trees(const inputs::TreeListing& news,
                                             const std::vector<const inputs::ScannedTree*>& olds)
{
    // A file and a directory of one folded name stay apart: one is deleted
    // or removed, the other added or made.
    std::map<std::pair<std::string, bool>, std::string> shared;
    for (const auto& [name, item] : news)
        shared.emplace(std::make_pair(names::fold(name), item.directory), name);
    std::vector<RespelledTree> trees;
    for (const inputs::ScannedTree* old : olds) {
        RespelledTree tree;
        for (const auto& [name, item] : old->items) {
            const std::string& spelled =
                shared.emplace(std::make_pair(names::fold(name), item.directory), name)
                    .first->second;
            tree.items.emplace(spelled, item);
            if (spelled != name)
                tree.own.emplace(spelled, name);
        }
        trees.push_back(std::move(tree));
    }
    return trees;
}

const std::string& own_spelling(const RespelledTree& tree, const std::string& name)
{
    auto it = tree.own.find(name);
    return it == tree.own.end() ? name : it->second;
}

}  // namespace veyrand::compare
