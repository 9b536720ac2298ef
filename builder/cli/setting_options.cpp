#include "cli/setting_options.h"

#include "cli/command.h"

namespace veyrand {

CLI::Option* add_setting(CLI::App& command, const Setting& s, GivenSetting& given)
{
    switch (s.kind) {
    case SettingKind::flag:
    case SettingKind::negation:
        return command.add_flag(s.flags, given.on, s.help);
    case SettingKind::text:
    case SettingKind::path:
        return command.add_option(s.flags, given.text, s.help)->type_name(s.value_name);
    case SettingKind::texts:
        break;
    }
    return command.add_option(s.flags, given.texts, s.help)->type_name(s.value_name);
}

void take_given(const Setting& s, const GivenSetting& g, BuildOptions& o)
{
    if (g.option->count() == 0)
        return;
    SettingValue v;
    v.on = true;
    v.texts = s.kind == SettingKind::texts ? g.texts : std::vector<std::string>{g.text};
    try {
        s.apply(o, v);
    } catch (const SettingError& e) {
        throw UsageError(long_flag(s) + " " + e.what());
    }
}

}  // namespace veyrand
