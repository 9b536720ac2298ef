// The standard messages a publisher may reword, by the names the manifest
// gives them, and the one text of the builder's own that goes with them.
#pragma once

#include <string>
#include <vector>

namespace veyrand::inputs {

struct SettableMessage {
    int index;  // MessageIndex
    const char* name;
};
const std::vector<SettableMessage>& settable_messages();

// The line a rollback shows under the title, with the update's file name
// after its words: the builder's text, not the installer's, but reworded
// in [messages] beside them.
inline constexpr const char* ROLLBACK_TITLE_NAME = "rollback_title";
inline constexpr const char* ROLLBACK_TITLE_WORDS = "Rollback of the update";

// Whether [messages] takes a text of this name.
bool is_message_name(const std::string& name);

// Every name [messages] takes, comma separated, for the help and errors.
std::string message_names();

}  // namespace veyrand::inputs
