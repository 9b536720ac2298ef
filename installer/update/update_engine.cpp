// Each part's storage is zeroed here rather than through a reset of its
// own, so that a new part of the engine is reset where all the others are.
#include "update/update_engine.h"

#include "base/text.h"
#include "update/kept_region.h"
#include "update/known_sums.h"
#include "update/locate.h"
#include "update/old_versions.h"
#include "update/run_backups.h"
#include "update/source_reader.h"
#include "update/target_writer.h"
#include "update/temporary_file.h"

void reset_update_engine()
{
    fill_zero(&source_reader, sizeof source_reader);
    fill_zero(&file_search, sizeof file_search);
    fill_zero(&target_writer, sizeof target_writer);
    fill_zero(&temporary_file, sizeof temporary_file);
    fill_zero(&kept_copy, sizeof kept_copy);
    clear_alternatives(&entry_alternatives);
    fill_zero(&run_backups, sizeof run_backups);
    fill_zero(&known_sums, sizeof known_sums);
}
