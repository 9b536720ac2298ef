// The subdirectory search goes as deep as a path can reach and no deeper:
// each level adds at least two characters ("A\") to a path of at most 79,
// so a tree far deeper than that is searched to a fixed depth, with one
// search under way per level. Runs the core over the in-memory DOS layer.
#include <gtest/gtest.h>

#include "platform/memory/memory_dos.h"
#include "run/installer_run.h"
#include "support/sample_update.h"
#include "update/locate.h"

namespace veyrand::test {
namespace {

struct DeepRun {
    uint8_t result;
    std::map<std::string, std::string> tree;
    size_t nesting;
};

// A tree of 100 nested directories A\A\...\A with the file X at depth.
DeepRun update_at_depth(size_t depth)
{
    writer::PackageDefinition definition;
    definition.flags = PKG_SEARCH_SUBDIRS;
    writer::PackageEntry e;
    e.record = writer::make_record(ENTRY_UPDATE, "X", "", "X");
    e.record.old_checksum = file_checksum("old");
    e.record.new_checksum = file_checksum("new");
    e.data = make_delta("old", "new");
    definition.entries.push_back(e);
    writer::Bytes package = build_package(definition);
    memory::reset();
    std::string dir;
    for (int i = 0; i < 100; i++)
        dir += "A/";
    memory::add_directory(dir);
    std::string at;
    for (size_t i = 0; i < depth; i++)
        at += "A/";
    memory::add_file(at + "X", {'o', 'l', 'd'});
    memory::set_program(package.data(), package.size());
    reset_installer();
    uint8_t result = run_installer();
    return {result, memory::tree(), memory::deepest_search_nesting()};
}

TEST(SubdirectorySearch, DepthIsBoundedByThePathLimit)
{
    const size_t deepest = (SEARCH_PATH_SIZE - 2) / 2;  // "A\" levels before a one-letter name
    std::string path = "/WORK/";
    for (size_t i = 0; i < deepest; i++)
        path += "A/";

    DeepRun reached = update_at_depth(deepest);
    EXPECT_EQ(reached.result, RESULT_COMPLETE);
    EXPECT_EQ(reached.tree[path + "X"], "new");
    EXPECT_LE(reached.nesting, SEARCH_LEVELS);

    DeepRun beyond = update_at_depth(deepest + 1);
    EXPECT_EQ(beyond.result, RESULT_COMPLETE_WITH_FAILURES);
    EXPECT_EQ(beyond.tree[path + "A/X"], "old");
    EXPECT_LE(beyond.nesting, SEARCH_LEVELS);
    EXPECT_GE(beyond.nesting, deepest);
}

}  // namespace
}  // namespace veyrand::test
