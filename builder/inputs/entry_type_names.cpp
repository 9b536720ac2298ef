/*
 * Turns an entry type's number into a word. The manifest reader matches type names against these
 * same words, so changing one changes what a manifest may say.
 */
#include "inputs/entry_type_names.h"

#include <string>

#include "format/records.h"

namespace veyrand::inputs {

std::string entry_type_name(uint8_t type)
{
    switch (type) {
    case ENTRY_UPDATE:
        return "update";
    case ENTRY_ADD:
        return "add";
    case ENTRY_DELETE:
        return "delete";
    case ENTRY_MAKE_DIR:
        return "make-dir";
    case ENTRY_UPDATE_QUIET:
        return "update-quiet";
    case ENTRY_REMOVE_DIR:
        return "remove-dir";
    default:
        return "type " + std::to_string(type);
    }
}

}  // namespace veyrand::inputs
