// Placeholder until the file update engine lands: update and add entries
// are passed over.
#include "update/add_file.h"
#include "update/patch.h"

bool apply_update_entry() { return false; }
void apply_add_entry() {}
