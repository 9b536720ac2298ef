#include "package/package_writer.h"

#include <sys/stat.h>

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
        throw std::runtime_error("cannot read " + path.string());
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file_bytes(const std::filesystem::path& path, std::span<const uint8_t> bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

void write_installer(const std::filesystem::path& stub, std::span<const uint8_t> package,
                     const std::filesystem::path& out)
{
    Bytes installer = read_file_bytes(stub);
    installer.insert(installer.end(), package.begin(), package.end());
    write_file_bytes(out, installer);
    std::filesystem::permissions(out,
                                 std::filesystem::perms::owner_exec |
                                     std::filesystem::perms::group_exec |
                                     std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
}

}  // namespace veyrand
