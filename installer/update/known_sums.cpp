#include "update/known_sums.h"

#include "base/text.h"

KnownSums known_sums;

static bool same_kept_region(const KnownSums& k, const EntryRecord& e)
{
    return k.kept_length == e.kept_length &&
           (e.kept_length == 0 ||
            (k.kept_old_offset == e.kept_old_offset && k.kept_new_offset == e.kept_new_offset));
}

bool recall_sums(const char* path, uint32_t size, const EntryRecord& entry, uint16_t* sum_old,
                 uint16_t* sum_new)
{
    const KnownSums& k = known_sums;
    if (!KEEP_KNOWN_SUMS || !k.held || k.size != size || !same_kept_region(k, entry) ||
        !same_text(k.path, path))
        return false;
    *sum_old = k.sum_old;
    *sum_new = k.sum_new;
    return true;
}

void keep_sums(const char* path, uint32_t size, const EntryRecord& entry, uint16_t sum_old,
               uint16_t sum_new)
{
    KnownSums& k = known_sums;
    uint16_t length = text_length(path);
    if (!KEEP_KNOWN_SUMS || length >= SEARCH_PATH_SIZE)
        return;
    copy_bytes(k.path, path, length + 1u);
    k.size = size;
    k.kept_old_offset = entry.kept_old_offset;
    k.kept_new_offset = entry.kept_new_offset;
    k.kept_length = entry.kept_length;
    k.sum_old = sum_old;
    k.sum_new = sum_new;
    k.held = true;
}
