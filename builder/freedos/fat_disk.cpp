// Making, filling and reading FAT disk images with mtools and dosfstools.
#include "freedos/fat_disk.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "freedos/disk_tools.h"

namespace veyrand::freedos {

namespace fs = std::filesystem;

namespace {

const unsigned SECTOR = 512;
const unsigned PARTITION_START = SECTORS_PER_TRACK;  // the second track
// Below this many sectors FAT16 cannot have its least number of clusters.
const unsigned FAT16_LEAST_SECTORS = 32768;

// A cylinder, head and sector as a partition entry packs them.
void put_chs(uint8_t* at, unsigned cylinder, unsigned head, unsigned sector)
{
    at[0] = static_cast<uint8_t>(head);
    at[1] = static_cast<uint8_t>((sector & 0x3F) | ((cylinder >> 2) & 0xC0));
    at[2] = static_cast<uint8_t>(cylinder);
}

void put_u32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void write_master_boot_record(const fs::path& image, unsigned cylinders)
{
    const unsigned total = cylinders * HEADS * SECTORS_PER_TRACK;
    uint8_t mbr[SECTOR] = {};
    uint8_t* entry = mbr + 446;
    entry[0] = 0x80;  // bootable
    put_chs(entry + 1, 0, 1, 1);
    entry[4] = 0x06;  // FAT16 (over 32 MiB) or FAT12: the kernel reads both by their BPB
    put_chs(entry + 5, cylinders - 1, HEADS - 1, SECTORS_PER_TRACK);
    put_u32(entry + 8, PARTITION_START);
    put_u32(entry + 12, total - PARTITION_START);
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    std::ofstream out(image, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(mbr), sizeof mbr);
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + image.string());
    fs::resize_file(image, static_cast<uintmax_t>(total) * SECTOR);
}

// What to hand mcopy and mattrib for a host path or a disk path.
std::string disk_path(const std::string& relative) { return "::/" + relative; }

std::string relative_name(const fs::path& path, const fs::path& root)
{
    return path.lexically_relative(root).generic_string();
}

bool writable(const fs::path& path)
{
    return (fs::status(path).permissions() & fs::perms::owner_write) != fs::perms::none;
}

// The attribute letters mattrib prints before a path.
uint8_t attributes_of(const std::string& letters, bool directory)
{
    uint8_t attributes = directory ? 0x10 : 0;
    for (char c : letters) {
        if (c == 'R')
            attributes |= 0x01;
        else if (c == 'H')
            attributes |= 0x02;
        else if (c == 'S')
            attributes |= 0x04;
        else if (c == 'A')
            attributes |= 0x20;
    }
    return attributes;
}

// Every path on the disk with its attribute letters, from mattrib's
// listing ("  A    R     ::/DIR/FILE.TXT"); the root is left out. mattrib
// ends with status 1 where a directory is empty, so the listing stands for
// itself.
std::map<std::string, std::string> disk_listing(const DiskImage& image)
{
    std::string text = run_tool("mattrib", {"-i", partition_of(image), "-/", "::/"}).output;
    std::map<std::string, std::string> listing;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        size_t path = line.find("::/");
        if (path == std::string::npos || path + 3 >= line.size())
            continue;
        listing[line.substr(path + 3)] = line.substr(0, path);
    }
    return listing;
}

}  // namespace

uint64_t partition_bytes(unsigned cylinders)
{
    return (uint64_t(cylinders) * HEADS * SECTORS_PER_TRACK - PARTITION_START) * SECTOR;
}

std::string partition_of(const DiskImage& image)
{
    if (image.floppy)
        return image.file.string();
    return image.file.string() + "@@" + std::to_string(PARTITION_START * SECTOR);
}

void make_floppy(const DiskImage& image)
{
    fs::remove(image.file);
    run_tool_checked("mkfs.fat", {"-C", image.file.string(), "1440"});
}

void make_disk(const DiskImage& image, unsigned cylinders)
{
    write_master_boot_record(image.file, cylinders);
    const unsigned sectors = cylinders * HEADS * SECTORS_PER_TRACK - PARTITION_START;
    std::string fat = sectors < FAT16_LEAST_SECTORS ? "12" : "16";
    run_tool_checked("mkfs.fat", {"--offset", std::to_string(PARTITION_START), "-F", fat, "-g",
                                  std::to_string(HEADS) + "/" + std::to_string(SECTORS_PER_TRACK),
                                  "-h", std::to_string(PARTITION_START), image.file.string(),
                                  std::to_string(sectors / 2)});
}

// Fills the disk's directory at (its path on the disk, "" for the root) with
// the host directory's entries in the byte order of their names: DOS lists
// a directory in the order of its slots, and a new entry takes the first
// free slot, so the disk then lists each directory as the host's own
// listing sorts it. Files in a row go in one mcopy.
void copy_directory(const DiskImage& image, const fs::path& from, const std::string& at)
{
    std::vector<fs::path> entries;
    for (const fs::directory_entry& e : fs::directory_iterator(from))
        entries.push_back(e.path());
    std::sort(entries.begin(), entries.end());
    std::vector<std::string> files;
    auto copy_files = [&] {
        if (files.empty())
            return;
        std::vector<std::string> args = {"-i", partition_of(image), "-m", "-n"};
        args.insert(args.end(), files.begin(), files.end());
        args.push_back(disk_path(at));
        run_tool_checked("mcopy", args);
        files.clear();
    };
    for (const fs::path& entry : entries) {
        if (!fs::is_directory(entry)) {
            files.push_back(entry.string());
            continue;
        }
        copy_files();
        run_tool_checked("mmd",
                         {"-i", partition_of(image), disk_path(at + entry.filename().string())});
    }
    copy_files();
    for (const fs::path& entry : entries)
        if (fs::is_directory(entry))
            copy_directory(image, entry, at + entry.filename().string() + "/");
}

void copy_into_disk(const DiskImage& image, const fs::path& from)
{
    copy_directory(image, from, "");
    std::vector<std::string> read_only = {"-i", partition_of(image), "+r"};
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(from))
        if (e.is_regular_file() && !writable(e.path()))
            read_only.push_back(disk_path(relative_name(e.path(), from)));
    if (read_only.size() > 3)
        run_tool_checked("mattrib", read_only);
}

// fsck.fat reads a file system from its first sector, so a hard disk's
// partition is checked in a copy of its own.
FileSystemCheck check_file_system(const DiskImage& image)
{
    fs::path file = image.file;
    fs::path copy = image.file.string() + ".partition";
    if (!image.floppy) {
        std::ifstream in(image.file, std::ios::binary);
        in.seekg(PARTITION_START * SECTOR);
        std::ofstream out(copy, std::ios::binary | std::ios::trunc);
        out << in.rdbuf();
        if (!out)
            throw std::runtime_error("cannot write " + copy.string());
        file = copy;
    }
    ToolEnd end = run_tool("fsck.fat", {"-n", file.string()});
    if (!image.floppy)
        fs::remove(copy);
    return FileSystemCheck{end.status, end.output};
}

void put_file(const DiskImage& image, const fs::path& file, const std::string& name)
{
    run_tool_checked("mcopy", {"-i", partition_of(image), "-o", file.string(), name});
}

Attributes copy_from_disk(const DiskImage& image, const fs::path& to)
{
    if (fs::exists(to)) {
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(to))
            if (!e.is_symlink())
                fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
        fs::remove_all(to);
    }
    fs::create_directories(to);
    std::map<std::string, std::string> listing = disk_listing(image);
    if (listing.empty())
        return {};
    run_tool_checked("mcopy", {"-i", partition_of(image), "-s", "-m", "-n", "::/*", to.string()});
    Attributes attributes;
    for (const auto& [name, letters] : listing) {
        fs::path host = to / name;
        uint8_t a = attributes_of(letters, fs::is_directory(host));
        attributes[name] = a;
        if ((a & 0x01) != 0 && (a & 0x10) == 0)
            fs::permissions(
                host, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                fs::perm_options::remove);
    }
    return attributes;
}

}  // namespace veyrand::freedos
