// What the installer's records and buffers hold, as the plan counts it
// before refusing a name, a file or a package.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "base/dos_names.h"
#include "format/records.h"

namespace veyrand::plan {

// The installer's name fields, the path buffers of its search and the
// field a directory search lists a name in, each without its NUL.
constexpr size_t NAME_FIELD_MAX = NAME_SIZE - 1;
constexpr size_t SEARCH_PATH_MAX = SEARCH_PATH_SIZE - 1;
constexpr size_t LISTED_NAME_MAX = DOS_NAME_SIZE - 1;
constexpr uint64_t FILE_SIZE_MAX = std::numeric_limits<decltype(EntryRecord::new_size)>::max();
// The largest file MS-DOS keeps: a FAT16 disk, the largest it reads, holds
// 2 GiB with its biggest clusters, and DOS's file positions are signed.
constexpr uint64_t DOS_FILE_SIZE_MAX = 0x7FFFFFFF;
// What a 1.44 MB floppy disk holds in files: 2,847 clusters of 512 bytes
// after its boot sector, two FATs of 9 sectors and 14 sectors of root
// directory.
constexpr uint64_t FLOPPY_1440_BYTES = 2847 * 512;
constexpr size_t ENTRY_COUNT_MAX = std::numeric_limits<decltype(PackageHeader::entry_count)>::max();

}  // namespace veyrand::plan
