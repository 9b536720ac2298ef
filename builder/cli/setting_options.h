// The build's settings table on a command line: each setting added as its
// flag, and what the command line gave taken over what the manifest said.
// build takes every setting so; try takes the build's filters the same way.
#pragma once

#include <string>
#include <vector>

#include "cli/command_line.h"
#include "inputs/setting_table.h"

namespace veyrand::cli {

// What the command line gave one setting of the table.
struct GivenSetting {
    bool on = false;
    std::string text;
    std::vector<std::string> texts;
    CLI::Option* option = nullptr;
};

CLI::Option* add_setting(CLI::App& command, const inputs::Setting& s, GivenSetting& given);
// A setting the command line gave, over what the manifest said; a value the
// setting refuses is a UsageError.
void take_given(const inputs::Setting& s, const GivenSetting& g, inputs::BuildOptions& o);

}  // namespace veyrand::cli
