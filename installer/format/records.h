// The records of an update package, laid out in memory byte for byte as
// they stand in the package (little-endian, no padding). The installer and
// the package builder share this file.
#ifndef VEYRAND_FORMAT_RECORDS_H
#define VEYRAND_FORMAT_RECORDS_H

#include <stddef.h>
#include <stdint.h>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "records are read in place as little-endian");

// Package flags.
const uint16_t PKG_SHOW_DESCRIPTION = 0x0001;
const uint16_t PKG_ASK_PASSWORD = 0x0002;
const uint16_t PKG_DELETE_BACKUPS = 0x0004;
const uint16_t PKG_VERIFY_FIRST = 0x0008;
const uint16_t PKG_SEARCH_SUBDIRS = 0x0010;
const uint16_t PKG_ENTRY_EXTRA = 0x0020;

// Entry types; every other value is passed over.
const uint8_t ENTRY_UPDATE = 1;
const uint8_t ENTRY_ADD = 2;
const uint8_t ENTRY_DELETE = 3;
const uint8_t ENTRY_MAKE_DIR = 4;
const uint8_t ENTRY_UPDATE_QUIET = 5;
const uint8_t ENTRY_REMOVE_DIR = 6;

// Result codes, the process exit status.
const uint8_t RESULT_COMPLETE = 0;
const uint8_t RESULT_BAD_PACKAGE = 2;
const uint8_t RESULT_BAD_PASSWORD = 3;
const uint8_t RESULT_VERIFY_FAILED = 4;
const uint8_t RESULT_COMPLETE_WITH_FAILURES = 5;
// Another run holds the directory; nothing was read past the package's
// proof, and nothing was changed.
const uint8_t RESULT_DIRECTORY_BUSY = 6;

// Message indices of the message block.
const uint16_t MESSAGE_COUNT = 35;
const uint16_t MESSAGE_POOL_SIZE = 1024;
enum MessageIndex : int16_t {
    MSG_NONE = -1,
    MSG_TITLE = 0,
    MSG_TITLE_PLATFORM = 1,
    MSG_NOTICE_1 = 2,
    MSG_NOTICE_2 = 3,
    MSG_SPARE_4 = 4,
    MSG_SPARE_5 = 5,
    MSG_SPARE_6 = 6,
    MSG_BAD_PASSWORD = 7,
    MSG_VERIFYING = 8,
    MSG_VERIFIED = 9,
    MSG_UP_TO_DATE = 10,
    MSG_INVALID_FILE = 11,
    MSG_VERIFY_FAILED = 12,
    MSG_CREATING_DIR = 13,
    MSG_DELETING_DIR = 14,
    MSG_ADDING = 15,
    MSG_DELETING = 16,
    MSG_SPIN_1 = 17,
    MSG_SPIN_2 = 18,
    MSG_SPIN_3 = 19,
    MSG_SPIN_4 = 20,
    MSG_UPDATING = 21,
    MSG_SUCCESSFUL = 22,
    MSG_ADD_FAILED = 23,
    MSG_CORRUPT = 24,
    MSG_COMPLETE = 25,
    MSG_DIRS_ADDED = 26,
    MSG_DIRS_DELETED = 27,
    MSG_FILES_ADDED = 28,
    MSG_FILES_DELETED = 29,
    MSG_FILES_UPDATED = 30,
    MSG_FILES_UP_TO_DATE = 31,
    MSG_FAILURE_HEAD = 32,
    MSG_SPARE_33 = 33,
    MSG_NOT_FOUND = 34,
};

const uint16_t NAME_SIZE = 128;
// A name the installer searches for, and each name it rewrites beside it,
// must fit the search's path buffers: 79 characters and the NUL.
const uint16_t SEARCH_PATH_SIZE = 80;
const uint16_t DESCRIPTION_SIZE = 67;
const uint16_t PASSWORD_SIZE = 25;

#pragma pack(push, 1)
// The first 97 bytes of the content stream.
struct PackageHeader {
    uint16_t entry_count;
    uint16_t flags;
    uint8_t set_file_times;  // non-zero: written files get file_date/file_time
    char description[DESCRIPTION_SIZE];
    char password[PASSWORD_SIZE];  // each character rotated left by 3 bits
};

// One entry of the content stream; its data follows up to data_end.
struct EntryRecord {
    uint8_t type;
    char target_name[NAME_SIZE];
    char backup_name[NAME_SIZE];
    char new_name[NAME_SIZE];
    uint16_t old_checksum;  // of the old version, kept region left out
    uint16_t new_checksum;  // of the new version, kept region left out
    uint32_t old_size;
    uint32_t new_size;
    uint16_t file_time;  // packed DOS time
    uint16_t file_date;  // packed DOS date
    uint32_t data_end;   // content position just after the entry's data
    uint32_t kept_old_offset;
    uint32_t kept_new_offset;
    uint32_t kept_length;  // 0: no kept region
};

// The frame of both blocks; trailing_size (a copy of packed_size) follows
// the packed bytes.
struct BlockHeader {
    uint32_t packed_size;
    uint32_t unpacked_size;  // 0: a stored block
};
#pragma pack(pop)

static_assert(sizeof(PackageHeader) == 97, "PackageHeader is 97 bytes");
static_assert(offsetof(PackageHeader, description) == 5, "description at 5");
static_assert(offsetof(PackageHeader, password) == 72, "password at 72");
static_assert(sizeof(EntryRecord) == 417, "EntryRecord is 417 bytes");
static_assert(offsetof(EntryRecord, backup_name) == 129, "backup_name at 129");
static_assert(offsetof(EntryRecord, new_name) == 257, "new_name at 257");
static_assert(offsetof(EntryRecord, old_checksum) == 385, "old_checksum at 385");
static_assert(offsetof(EntryRecord, old_size) == 389, "old_size at 389");
static_assert(offsetof(EntryRecord, file_time) == 397, "file_time at 397");
static_assert(offsetof(EntryRecord, data_end) == 401, "data_end at 401");
static_assert(offsetof(EntryRecord, kept_length) == 413, "kept_length at 413");
static_assert(sizeof(BlockHeader) == 8, "BlockHeader is 8 bytes");

// A block takes its header, its packed bytes and the 4-byte trailing_size.
const uint32_t BLOCK_FRAME_SIZE = 12;

// The extra-data item after entries of types 1, 2 and 5 when PKG_ENTRY_EXTRA
// is set: a signed 32-bit length, then that many bytes when it is above 0.
const uint16_t EXTRA_LENGTH_SIZE = 4;

// A little-endian 32-bit field of the package.
inline uint32_t read_le32(const uint8_t* bytes)
{
    return (uint32_t)bytes[0] | ((uint32_t)bytes[1] << 8) | ((uint32_t)bytes[2] << 16) |
           ((uint32_t)bytes[3] << 24);
}

// Writes value as a little-endian 32-bit field of the package.
inline void write_le32(uint8_t* bytes, uint32_t value)
{
    for (uint8_t k = 0; k < 4; k++)
        bytes[k] = (uint8_t)(value >> (8 * k));
}

// The frame a block's packed bytes stand in: its BlockHeader in front of
// them and trailing_size, a copy of packed_size, behind them.
struct BlockFrame {
    uint8_t header[sizeof(BlockHeader)];
    uint8_t trailer[BLOCK_FRAME_SIZE - sizeof(BlockHeader)];
};

inline BlockFrame block_frame(uint32_t packed_size, uint32_t unpacked_size)
{
    BlockFrame frame;
    write_le32(frame.header, packed_size);
    write_le32(frame.header + 4, unpacked_size);
    write_le32(frame.trailer, packed_size);
    return frame;
}

inline bool entry_has_extra_data(uint8_t type)
{
    return type == ENTRY_UPDATE || type == ENTRY_ADD || type == ENTRY_UPDATE_QUIET;
}

inline bool is_update_entry(uint8_t type)
{
    return type == ENTRY_UPDATE || type == ENTRY_UPDATE_QUIET;
}

// Password characters are stored rotated left by 3 bits; a rotation never
// turns a non-zero byte into zero, so the text keeps its terminator.
inline uint8_t scramble_password_byte(uint8_t c) { return (uint8_t)((c << 3) | (c >> 5)); }

inline uint8_t unscramble_password_byte(uint8_t c) { return (uint8_t)((c >> 3) | (c << 5)); }

#endif
