#include "cli/command.h"

#include <filesystem>
#include <iostream>

#include "names/shown_name.h"
#include "system/mapped_file.h"

namespace veyrand::cli {

bool changed_while_read()
{
    system::MappedFileChanges changes = system::mapped_file_changes();
    for (const std::filesystem::path& file : changes.while_read)
        std::cerr << PROGRAM << ": error: " << names::shown_name(file.string())
                  << ": changed while it was read, so what was read of it need be no version it "
                     "ever had; try again once it stays as it is\n";
    return !changes.while_read.empty();
}

}  // namespace veyrand::cli
