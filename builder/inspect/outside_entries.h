// Entries of a received installer whose names reach outside the directory
// the installer runs in: the format lets a name climb out with "..", begin
// at the drive's root with '\' or name a drive, and the installer carries
// such an entry out where its name points. This builder never writes one.
#pragma once

#include <string>
#include <vector>

#include "inspect/package_view.h"

namespace veyrand::inspect {

// Why name, as the installer resolves it from its current directory, lies
// outside that directory; empty when it lies within.
std::string reaches_outside(const std::string& name);

// One line for each entry with a name that reaches outside, in the
// package's order: "entry 2, delete ..\AUTOEXEC.BAT: ...".
std::vector<std::string> outside_entries(const PackageView& view);

// What list, check and try say first of such a package; empty when no
// entry reaches outside.
std::string outside_warning(const PackageView& view);

}  // namespace veyrand::inspect
