// The package of an installer file as the installer core itself reads it:
// the core's own block stream, message loading and package gate (the
// integrity record, or the content walk without one), run over the
// in-memory DOS layer, so that a test knows which entries a damaged package
// holds once the installer accepts it.
#pragma once

#include <string>
#include <vector>

#include "writer/package_writer.h"

namespace veyrand::test {

struct PackageView {
    bool accepted = false;  // blocks found, messages loaded, the gate passed
    PackageHeader header{};
    std::vector<EntryRecord> entries;
    writer::Bytes messages;  // the message block's content up to its 35th NUL
    writer::Bytes content;   // the whole decoded content stream
};

PackageView view_package(const writer::Bytes& installer_file);

// A package of two stored blocks holding exactly what view read: the
// consistent package that the damaged one stands for.
writer::Bytes consistent_package(const PackageView& view);

// True when an entry that acts on a name (types 1 to 6) names a path that
// could leave the directory it runs in: a leading separator, a drive or a
// ".." component.
bool names_outside_tree(const PackageView& view);

}  // namespace veyrand::test
