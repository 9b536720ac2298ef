#include "cli/setting_options.h"

#include "cli/command.h"

namespace veyrand::cli {

CLI::Option* add_setting(CLI::App& command, const inputs::Setting& s, GivenSetting& given)
{
    switch (s.kind) {
    case inputs::SettingKind::flag:
    case inputs::SettingKind::negation:
        return command.add_flag(s.flags, given.on, s.help);
    case inputs::SettingKind::text:
    case inputs::SettingKind::path:
        return command.add_option(s.flags, given.text, s.help)->type_name(s.value_name);
    case inputs::SettingKind::texts:
        break;
    }
    return command.add_option(s.flags, given.texts, s.help)->type_name(s.value_name);
}

void take_given(const inputs::Setting& s, const GivenSetting& g, inputs::BuildOptions& o)
{
    if (g.option->count() == 0)
        return;
    inputs::SettingValue v;
    v.on = true;
    v.texts = s.kind == inputs::SettingKind::texts ? g.texts : std::vector<std::string>{g.text};
    try {
        s.apply(o, v);
    } catch (const inputs::SettingError& e) {
        throw UsageError(long_flag(s) + " " + e.what());
    }
}

}  // namespace veyrand::cli
