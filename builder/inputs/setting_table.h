// The build's settings, each once: its command-line flag, the kind of its
// value, its help line and how it applies to the options. Its manifest key
// is its flag's name, so the command line, the manifest reader, the help
// and the manual page are all loops over this one table.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "inputs/options.h"

namespace veyrand::inputs {

enum class SettingKind {
    flag,      // --x on the command line; x = true or false in the manifest
    negation,  // --no-x; x = false in the manifest, the same as --no-x
    text,      // --x TEXT; x = "TEXT"
    path,      // --x FILE; x = "FILE", taken from the manifest's directory
    texts,     // --x TEXT, given again for more; x = ["TEXT", ...]
};

// A setting's value as the command line or the manifest gives it.
struct SettingValue {
    bool on = false;                 // a flag or negation that holds
    std::vector<std::string> texts;  // one for text and path, any number for texts
    std::filesystem::path base;      // where a relative path is taken from

    // The first text as a path, from base where it is relative.
    std::filesystem::path path() const;
};

// A value a setting cannot take; the reader says where it was given.
struct SettingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Setting {
    const char* flags;  // "--search-subdirs", "-q,--quiet": CLI11's form
    SettingKind kind;
    const char* value_name;  // FILE, GLOB, TEXT, RULE; empty for a flag
    const char* help;        // empty: not listed, kept for older scripts
    // Applies the value to options; throws SettingError for one it refuses.
    void (*apply)(BuildOptions& options, const SettingValue& value);
};

// Every setting, in the order the help lists them.
const std::vector<Setting>& build_settings();

// The setting of a long flag ("--exclude"); throws std::logic_error for a
// flag the table lacks.
const Setting& setting_named(const std::string& long_flag);

// The long flag of a setting, with its dashes ("--quiet").
std::string long_flag(const Setting& setting);

// The manifest key of a setting: its long flag without the dashes and
// without "no-", '_' for '-' ("--no-moves" is moves, "--search-subdirs"
// search_subdirs).
std::string manifest_key(const Setting& setting);

// The setting the manifest names by key, or by the spelling an older
// manifest gave it; null for none.
const Setting* setting_for_key(const std::string& key);

// The manifest's keys of the listed settings with a value of their kind,
// broken into lines of at most 79 columns after indent, for the help.
std::string describe_setting_keys(const std::string& indent);

}  // namespace veyrand::inputs
