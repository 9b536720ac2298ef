#include "package/package_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "lh5/lh5_encoder.h"

namespace veyrand {

std::array<std::string, MESSAGE_COUNT> standard_messages()
{
    return {
        "\r\nVeyrand! Version 1.01 Software Maintenance System",
        " (DOS 16-bit version)",
        "",
        "",
        "",
        "",
        " ",
        "\r\n\r\nInvalid Password ... Aborting Update ...\r\n",
        "\r\nVerifying ",
        "\xF0\xF0\xF0>> Verified!",
        "\xF0\xF0\xF0>> Up To Date!",
        "\xF0\xF0\xF0>> Invalid File!",
        "\r\n\r\nInvalid or Missing Files ... Aborting Update ...\r\n",
        "\r\nCreating Directory ",
        "\r\nDeleting Directory ",
        "\r\nAdding    ",
        "\r\nDeleting  ",
        "|\b",
        "/\b",
        "-\b",
        "\\\b",
        "\r\nUpdating  ",
        "\xF0\xF0\xF0>> Successful!",
        "\xF0\xF0\xF0>> Unable to add new file!",
        "\xF0\xF0\xF0>> Updated file is corrupt!",
        "\r\n\r\n\r\nUpdate Complete!\r\n",
        "\r\nDirectories Added .....",
        "\r\nDirectories Deleted ...",
        "\r\nFiles Added ...........",
        "\r\nFiles Deleted .........",
        "\r\nFiles Updated .........",
        "\r\nFiles Up To Date ......",
        "\r\n\r\nUnable to Update the following files:\r\n",
        "\r\n\r\nUnable to Open Update File ... Aborting Update ...\r\n",
        "\xF0\xF0\xF0>> File Not Found!!\r\n",
    };
}

void set_field(char* field, size_t size, const std::string& text)
{
    if (text.size() >= size || text.find('\0') != std::string::npos)
        throw std::invalid_argument("text does not fit its field of " + std::to_string(size) +
                                    " bytes: " + text);
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), text.size());
}

EntryRecord make_record(uint8_t type, const std::string& target, const std::string& backup,
                        const std::string& new_name)
{
    EntryRecord record{};
    record.type = type;
    set_field(record.target_name, NAME_SIZE, target);
    set_field(record.backup_name, NAME_SIZE, backup);
    set_field(record.new_name, NAME_SIZE, new_name);
    return record;
}

namespace {

void append(Bytes& out, const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

void append_u32(Bytes& out, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

PackageHeader make_header(const PackageDefinition& definition)
{
    PackageHeader header{};
    header.entry_count = definition.entry_count_override.value_or(
        static_cast<uint16_t>(definition.entries.size()));
    if (!definition.entry_count_override && definition.entries.size() > 0xFFFF)
        throw std::invalid_argument("a package holds at most 65535 entries");
    header.flags = definition.flags;
    header.set_file_times = definition.set_file_times;
    set_field(header.description, DESCRIPTION_SIZE, definition.description);
    set_field(header.password, PASSWORD_SIZE, definition.password);
    for (char& c : header.password)
        c = static_cast<char>(scramble_password_byte(static_cast<uint8_t>(c)));
    return header;
}

}  // namespace

Bytes build_message_content(const std::array<std::string, MESSAGE_COUNT>& messages)
{
    Bytes content;
    for (const std::string& text : messages) {
        append(content, text.data(), text.size());
        content.push_back(0);
    }
    return content;
}

Bytes build_content_stream(const PackageDefinition& definition)
{
    Bytes content;
    PackageHeader header = make_header(definition);
    append(content, &header, sizeof header);
    for (const PackageEntry& entry : definition.entries) {
        EntryRecord record = entry.record;
        uint64_t data_end = content.size() + sizeof record + entry.data.size();
        if (data_end > 0xFFFFFFFFu)
            throw std::invalid_argument("a content stream holds at most 4 GiB");
        record.data_end = entry.data_end_override.value_or(static_cast<uint32_t>(data_end));
        append(content, &record, sizeof record);
        append(content, entry.data.data(), entry.data.size());
        if ((definition.flags & PKG_ENTRY_EXTRA) && entry_has_extra_data(record.type)) {
            append_u32(content, static_cast<uint32_t>(entry.extra_length));
            append(content, entry.extra_bytes.data(), entry.extra_bytes.size());
        }
    }
    return content;
}

Bytes frame_block(std::span<const uint8_t> content, BlockPacking packing)
{
    if (content.size() > 0xFFFFFFFFu)
        throw std::invalid_argument("a block holds at most 4 GiB");
    Bytes packed;
    if (packing != BlockPacking::stored && !content.empty())
        packed = lh5_encode(content);
    bool store = packing == BlockPacking::stored || content.empty() || packed.empty() ||
                 (packing == BlockPacking::smallest && packed.size() >= content.size());
    std::span<const uint8_t> body = store ? content : std::span<const uint8_t>(packed);
    Bytes block;
    block.reserve(body.size() + BLOCK_FRAME_SIZE);
    append_u32(block, static_cast<uint32_t>(body.size()));
    append_u32(block, store ? 0 : static_cast<uint32_t>(content.size()));
    append(block, body.data(), body.size());
    append_u32(block, static_cast<uint32_t>(body.size()));
    return block;
}

Bytes build_blocks(const PackageDefinition& definition)
{
    Bytes package = frame_block(build_message_content(definition.messages), definition.message_packing);
    Bytes content = frame_block(build_content_stream(definition), definition.content_packing);
    package.insert(package.end(), content.begin(), content.end());
    return package;
}

namespace {

const Crc32Table& crc_table()
{
    static const Crc32Table table = [] {
        Crc32Table t;
        build_crc32_table(&t);
        return t;
    }();
    return table;
}

}  // namespace

uint32_t package_crc(std::span<const uint8_t> bytes)
{
    if (bytes.size() > 0xFFFFFFFFu)
        throw std::invalid_argument("a package holds at most 4 GiB");
    return crc32_final(crc32_update(&crc_table(), CRC32_START, bytes.data(),
                                    static_cast<uint32_t>(bytes.size())));
}

Bytes integrity_area(std::span<const uint8_t> blocks)
{
    if (blocks.size() > 0xFFFFFFFFu)
        throw std::invalid_argument("a package holds at most 4 GiB");
    IntegrityRecord copies[INTEGRITY_COPIES];
    make_integrity_area(&crc_table(), static_cast<uint32_t>(blocks.size()), package_crc(blocks),
                        copies);
    Bytes area;
    append(area, copies, sizeof copies);
    return area;
}

Bytes build_package(const PackageDefinition& definition)
{
    Bytes blocks = build_blocks(definition);
    if (!definition.integrity_record)
        return blocks;
    Bytes package = integrity_area(blocks);
    package.insert(package.end(), blocks.begin(), blocks.end());
    return package;
}

Bytes read_file_bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string() + ": " +
                                 (std::filesystem::exists(path) ? "permission denied or not a file"
                                                                : "it does not exist"));
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

// Why named cannot be written, in words that say what to do about it.
std::string write_failure(const std::filesystem::path& named, int error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path dir = named.parent_path().empty() ? fs::path(".") : named.parent_path();
    std::string why;
    if (!fs::is_directory(dir, ec))
        why = "its directory " + dir.string() + " does not exist";
    else if (fs::is_directory(named, ec))
        why = "it is a directory";
    else {
        why = std::strerror(error);
        if (!why.empty() && why[0] >= 'A' && why[0] <= 'Z')
            why[0] = (char)(why[0] - 'A' + 'a');
    }
    return "cannot write " + named.string() + ": " + why;
}

// Writes bytes to path; a failure is told as one of writing named.
void write_bytes(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                 const std::filesystem::path& named)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        throw std::runtime_error(write_failure(named, errno));
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            int error = n < 0 ? errno : ENOSPC;
            ::close(fd);
            throw std::runtime_error(write_failure(named, error));
        }
        done += (size_t)n;
    }
    if (::close(fd) != 0)
        throw std::runtime_error(write_failure(named, errno));
}

}  // namespace

void write_file_bytes(const std::filesystem::path& path, std::span<const uint8_t> bytes)
{
    write_bytes(path, bytes, path);
}

void write_installer(const std::filesystem::path& stub, std::span<const uint8_t> package,
                     const std::filesystem::path& out)
{
    namespace fs = std::filesystem;
    Bytes installer = read_file_bytes(stub);
    installer.insert(installer.end(), package.begin(), package.end());
    // Written whole under a name of its own beside out, then renamed over
    // it: a failed write leaves no half installer, and the file it was to
    // replace stays as it was.
    fs::path part = out;
    part += ".part-" + std::to_string(getpid());
    std::error_code ec;
    try {
        write_bytes(part, installer, out);
        fs::permissions(part, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                        fs::perm_options::add);
        if (::rename(part.c_str(), out.c_str()) != 0)
            throw std::runtime_error(write_failure(out, errno));
    } catch (...) {
        fs::remove(part, ec);
        throw;
    }
}

}  // namespace veyrand
