// build: the trees compared and planned into a package, the installer (and
// its rollback) written beside the output and put in place, the findings
// and the summary told. Its options come from the settings table
// (inputs/setting_table.h); its help is here beside it.
#pragma once

#include <string>
#include <vector>

#include "cli/setting_options.h"

namespace veyrand::cli {

// The build's command line as given, before the manifest is read under it.
struct BuildArguments {
    std::vector<std::string> trees;  // OLD_DIR... NEW_DIR
    std::string manifest;
    std::string password_on_command_line;
    std::vector<GivenSetting> settings = std::vector<GivenSetting>(inputs::build_settings().size());
};

// Adds build with its options and help to app; what it is given goes to a.
CLI::App* add_build_command(CLI::App& app, BuildArguments& a);
int build_command(const CLI::App& build, const BuildArguments& a);

}  // namespace veyrand::cli
