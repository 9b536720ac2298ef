// Hard-disk images for the DOS machine: one partition holding a FAT file
// system, filled from a host directory and read back into one, with the
// files' DOS dates and times (as host modification times in local time) and their
// attributes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace veyrand::freedos {

// The disk's geometry is the one the PC's BIOS gives a disk of its size:
// 16 heads of 63 sectors a cylinder. The kernel reads nothing from a disk
// whose file system tells another geometry.
const unsigned HEADS = 16;
const unsigned SECTORS_PER_TRACK = 63;
// 130 cylinders: 64 MiB, room for any test tree (FAT16, 2 KiB clusters).
const unsigned STANDARD_CYLINDERS = 130;

// A disk image: a hard disk with its file system in a partition, or a
// floppy disk with the file system from its first sector.
struct DiskImage {
    std::filesystem::path file;
    bool floppy = false;
};

// Makes a hard disk: a master boot record with one bootable partition from
// the second track to the end, and an empty file system in it (FAT16, or
// FAT12 on a disk too small for FAT16).
void make_disk(const DiskImage& image, unsigned cylinders = STANDARD_CYLINDERS);
// The bytes of a hard disk's partition, which its file system takes.
uint64_t partition_bytes(unsigned cylinders = STANDARD_CYLINDERS);

// Makes a 1.44 MB floppy disk with an empty FAT12 file system.
void make_floppy(const DiskImage& image);

// The file system of image as mtools names it: the image and the offset of
// its partition.
std::string partition_of(const DiskImage& image);

// Copies everything in the host directory from into the disk's root: each
// file with its modification time as its DOS date and time, a file without
// write permission with the read-only attribute, each directory's entries
// in the byte order of their names (which is then the order DOS lists
// them in).
void copy_into_disk(const DiskImage& image, const std::filesystem::path& from);

// Puts the host file on the disk as name ("::/AUTOEXEC.BAT"), over any file
// of that name.
void put_file(const DiskImage& image, const std::filesystem::path& file, const std::string& name);

// What fsck.fat -n (which changes nothing) makes of the disk's file system:
// its exit status (0 when it found nothing wrong) and what it said.
struct FileSystemCheck {
    int status = -1;
    std::string report;
};
FileSystemCheck check_file_system(const DiskImage& image);

// A path on the disk ('/' between names) and its DOS attributes.
using Attributes = std::map<std::string, uint8_t>;

// Empties the host directory to and copies the disk's whole tree into it:
// each file with its DOS date and time as modification time, read-only
// where the attribute is set. Returns the attributes of every file and
// directory (read-only, hidden, system, archive; directory for directories).
Attributes copy_from_disk(const DiskImage& image, const std::filesystem::path& to);

}  // namespace veyrand::freedos
