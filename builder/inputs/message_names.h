// The standard messages a publisher may reword, by the names the manifest
// gives them.
#pragma once

#include <vector>

namespace veyrand {

struct SettableMessage {
    int index;  // MessageIndex
    const char* name;
};
const std::vector<SettableMessage>& settable_messages();

}  // namespace veyrand
