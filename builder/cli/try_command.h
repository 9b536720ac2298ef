// try: an installer rehearsed on a scratch copy of an old version and the
// result compared with the new one (rehearse/try.h), with the command's
// options and help beside it. It takes the build's filters as build takes
// them: the same settings on its command line, and the build's manifest for
// the same keys.
#pragma once

#include <string>
#include <vector>

#include "cli/setting_options.h"
#include "rehearse/try.h"

namespace veyrand::cli {

// The build's filters as try is given them.
struct TryFilters {
    std::string manifest;
    std::vector<GivenSetting> given;
};

struct TryArguments {
    rehearse::TryOptions rehearsal;  // its installer and old_dir as given
    std::string new_dir, input, keep, dos_name, freedos_image, rollback;
    TryFilters filters;
};

// Adds try with its options and help to app; what it is given goes to a.
CLI::App* add_try_command(CLI::App& app, TryArguments& a);
int try_command(const TryArguments& a);

}  // namespace veyrand::cli
