// The wanted entries that need nothing but their names.
#include "compare/wanted_entries.h"

namespace veyrand::compare {

Wanted simple_entry(uint8_t type, const std::string& target, const std::string& new_name,
                    const inputs::TreeItem& item)
{
    Wanted w;
    w.type = type;
    w.target = target;
    w.new_name = new_name;
    w.item = item;
    w.label = target.empty() ? new_name : target;
    return w;
}

}  // namespace veyrand::compare
