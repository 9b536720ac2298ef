#include "package/package_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>

#include "lh5/lh5_encoder.h"
#include "package/checksum.h"
#include "package/host_file.h"
#include "package/standard_messages.h"

namespace veyrand {

std::array<std::string, MESSAGE_COUNT> standard_messages()
{
    std::array<std::string, MESSAGE_COUNT> messages;
    for (size_t i = 0; i < MESSAGE_COUNT; i++)
        messages[i] = STANDARD_MESSAGES[i];
    // The spare texts are never printed; carried empty, they cost the
    // message block nothing.
    for (int spare : {MSG_SPARE_4, MSG_SPARE_5, MSG_SPARE_6, MSG_SPARE_33})
        messages[size_t(spare)].clear();
    return messages;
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

using Piece = std::span<const uint8_t>;
// Takes the bytes of a block's content in order, piece by piece.
using PieceSink = std::function<void(Piece)>;
// Hands a block's content to a sink; called again when the block is
// written a second time.
using ContentSource = std::function<void(const PieceSink&)>;

constexpr uint64_t BLOCK_CONTENT_MAX = 0xFFFFFFFFu;
// Bytes of an input file read at a time.
constexpr size_t READ_WINDOW = size_t(1) << 20;

template <class Record>
Piece bytes_of(const Record& record)
{
    return {reinterpret_cast<const uint8_t*>(&record), sizeof record};
}

std::array<uint8_t, 4> u32_bytes(uint32_t value)
{
    return {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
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

std::runtime_error read_failure(const std::filesystem::path& path)
{
    return std::runtime_error(
        "cannot read " + path.string() + ": " +
        (std::filesystem::exists(path) ? "permission denied or not a file" : "it does not exist"));
}

// Hands the bytes of the file at path to put a window at a time; returns
// how many there were.
uint64_t read_in_windows(const std::filesystem::path& path, const PieceSink& put)
{
    HostFile file;
    if (!file.open(path, HostFile::Mode::read))
        throw read_failure(path);
    std::vector<uint8_t> window(READ_WINDOW);
    uint64_t total = 0;
    for (;;) {
        long long n = file.read(window.data(), window.size());
        if (n < 0)
            throw read_failure(path);
        if (n == 0)
            break;
        put(Piece(window.data(), size_t(n)));
        total += uint64_t(n);
    }
    return total;
}

// An entry's data read from its file as it goes out. The file must be as it
// was when the entry was made: a new file's checksum, already in its
// record, would no longer match, and the installer would refuse it.
void put_file_data(const PackageEntry& entry, const PieceSink& put)
{
    auto changed = [&] {
        return std::runtime_error(entry.data_file.string() +
                                  " changed while the installer was being written");
    };
    uint16_t sum = 0;
    bool whole_file_checksum = entry.record.type == ENTRY_ADD;
    uint64_t sent = 0;
    read_in_windows(entry.data_file, [&](Piece window) {
        if (window.size() > entry.data_file_size - sent)
            throw changed();
        if (whole_file_checksum)
            for (uint8_t b : window)
                sum = checksum_step(sum, b);
        put(window);
        sent += window.size();
    });
    if (sent != entry.data_file_size || (whole_file_checksum && sum != entry.record.new_checksum))
        throw changed();
}

// The content stream piece by piece: the header, then each entry's record,
// data and extra-data item. Computes every data_end and scrambles the
// password.
void content_pieces(const PackageDefinition& definition, const PieceSink& put)
{
    PackageHeader header = make_header(definition);
    put(bytes_of(header));
    uint64_t position = sizeof header;
    for (const PackageEntry& entry : definition.entries) {
        EntryRecord record = entry.record;
        uint64_t data_end = position + sizeof record + entry.data_size();
        if (data_end > BLOCK_CONTENT_MAX)
            throw std::invalid_argument("a content stream holds at most 4 GiB");
        record.data_end = entry.data_end_override.value_or(static_cast<uint32_t>(data_end));
        put(bytes_of(record));
        if (entry.data_file.empty())
            put(entry.data);
        else
            put_file_data(entry, put);
        position = data_end;
        if ((definition.flags & PKG_ENTRY_EXTRA) && entry_has_extra_data(record.type)) {
            std::array<uint8_t, 4> length = u32_bytes(static_cast<uint32_t>(entry.extra_length));
            put(length);
            put(entry.extra_bytes);
            position += length.size() + entry.extra_bytes.size();
        }
    }
}

const Crc32Table& crc_table();

// Where a package is written as it is made: bytes appended in order, a
// block's sizes written once its body is out, and the end cut back to write
// a block again stored.
class PackageOutput {
public:
    virtual ~PackageOutput() = default;
    virtual void append(Piece bytes) = 0;
    virtual void write_at(uint64_t offset, Piece bytes) = 0;
    virtual void cut_to(uint64_t size) = 0;
    virtual uint64_t size() const = 0;
    // The CRC-32 of what was written from offset on, read back, the
    // register carried on from crc.
    virtual uint32_t crc_from(uint64_t offset, uint32_t crc = CRC32_START) const = 0;
};

class MemoryOutput final : public PackageOutput {
public:
    explicit MemoryOutput(Bytes& bytes) : bytes_(bytes) {}
    void append(Piece bytes) override { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
    void write_at(uint64_t offset, Piece bytes) override
    {
        std::copy(bytes.begin(), bytes.end(), bytes_.begin() + ptrdiff_t(offset));
    }
    void cut_to(uint64_t size) override { bytes_.resize(size); }
    uint64_t size() const override { return bytes_.size(); }
    uint32_t crc_from(uint64_t offset, uint32_t crc) const override
    {
        std::span<const uint8_t> from = std::span<const uint8_t>(bytes_).subspan(size_t(offset));
        return crc32_final(
            crc32_update(&crc_table(), crc, from.data(), static_cast<uint32_t>(from.size())));
    }

private:
    Bytes& bytes_;
};

}  // namespace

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
    return crc32_final(
        crc32_update(&crc_table(), CRC32_START, bytes.data(), static_cast<uint32_t>(bytes.size())));
}

Bytes integrity_area(std::span<const uint8_t> blocks)
{
    if (blocks.size() > 0xFFFFFFFFu)
        throw std::invalid_argument("a package holds at most 4 GiB");
    IntegrityRecord copies[INTEGRITY_COPIES];
    make_integrity_area(&crc_table(), static_cast<uint32_t>(blocks.size()), package_crc(blocks),
                        copies);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(copies);
    return Bytes(bytes, bytes + sizeof copies);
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

// An open file written by offset; a failure is told as one of writing named.
class FileOutput final : public PackageOutput {
public:
    FileOutput(HostFile& file, const std::filesystem::path& named) : file_(file), named_(named) {}
    void append(Piece bytes) override
    {
        write_at(size_, bytes);
        size_ += bytes.size();
    }
    void write_at(uint64_t offset, Piece bytes) override
    {
        size_t done = 0;
        while (done < bytes.size()) {
            long long n = file_.write_at(bytes.data() + done, bytes.size() - done, offset + done);
            if (n <= 0)
                throw std::runtime_error(write_failure(named_, n < 0 ? errno : ENOSPC));
            done += size_t(n);
        }
    }
    void cut_to(uint64_t size) override
    {
        if (!file_.resize(size))
            throw std::runtime_error(write_failure(named_, errno));
        size_ = size;
    }
    uint64_t size() const override { return size_; }
    uint32_t crc_from(uint64_t offset, uint32_t crc) const override
    {
        if (size_ > 0xFFFFFFFFu)
            throw std::invalid_argument("an installer holds at most 4 GiB");
        std::vector<uint8_t> window(1 << 20);
        for (uint64_t at = offset; at < size_;) {
            size_t want = size_t(std::min<uint64_t>(window.size(), size_ - at));
            long long n = file_.read_at(window.data(), want, at);
            if (n <= 0)
                throw std::runtime_error(write_failure(named_, n < 0 ? errno : EIO));
            crc = crc32_update(&crc_table(), crc, window.data(), uint32_t(n));
            at += uint64_t(n);
        }
        return crc32_final(crc);
    }

private:
    HostFile& file_;
    std::filesystem::path named_;
    uint64_t size_ = 0;
};

void check_block_size(uint64_t content_size)
{
    if (content_size > BLOCK_CONTENT_MAX)
        throw std::invalid_argument("a block holds at most 4 GiB");
}

// One block: BlockHeader, the stored or lh5-packed content, trailing_size.
// The content is packed as it arrives and its sizes are written once it is
// out. When packing gives no fewer bytes and the smallest form is asked
// for, the block is written again, stored, over the packed bytes.
void write_block(const ContentSource& content, BlockPacking packing, PackageOutput& out,
                 unsigned workers)
{
    uint64_t start = out.size();
    const std::array<uint8_t, 8> open_header{};
    out.append(open_header);
    uint64_t unpacked = 0, body = 0;
    bool store = packing == BlockPacking::stored;
    if (!store) {
        Lh5StreamEncoder encoder([&](Piece packed) { out.append(packed); }, workers);
        content([&](Piece piece) {
            check_block_size(encoder.bytes_in() + piece.size());
            encoder.write(piece);
        });
        body = encoder.finish();
        unpacked = encoder.bytes_in();
        store = unpacked == 0 || (packing == BlockPacking::smallest && body >= unpacked);
        if (store)
            out.cut_to(start + open_header.size());
    }
    if (store) {
        body = 0;
        content([&](Piece piece) {
            check_block_size(body + piece.size());
            out.append(piece);
            body += piece.size();
        });
    }
    out.append(u32_bytes(uint32_t(body)));
    out.write_at(start, u32_bytes(uint32_t(body)));
    out.write_at(start + 4, u32_bytes(store ? 0 : uint32_t(unpacked)));
}

// The integrity area (unless the definition leaves it out), then the
// message block and the content block. The area's two copies are written
// once the blocks are out and their CRC can be read back: of version 2,
// covering the whole file, when the package goes behind a stub (the bytes
// already in out, whose CRC register is lead), else of version 1.
void write_package(const PackageDefinition& definition, PackageOutput& out, unsigned workers,
                   std::optional<uint32_t> lead = std::nullopt)
{
    out.append(definition.before_package);
    // The whole file's CRC covers every byte but the integrity area's, so
    // the bytes in front of it count with the stub's.
    if (lead)
        lead = crc32_update(&crc_table(), *lead, definition.before_package.data(),
                            uint32_t(definition.before_package.size()));
    uint64_t area_at = out.size();
    if (definition.integrity_record)
        out.append(Bytes(INTEGRITY_AREA_SIZE, 0));
    uint64_t blocks_at = out.size();
    Bytes messages = build_message_content(definition.messages);
    write_block([&](const PieceSink& put) { put(messages); }, definition.message_packing, out,
                workers);
    write_block([&](const PieceSink& put) { content_pieces(definition, put); },
                definition.content_packing, out, workers);
    if (!definition.integrity_record)
        return;
    if (out.size() > 0xFFFFFFFFu)
        throw std::invalid_argument("an installer holds at most 4 GiB");
    IntegrityRecord copies[INTEGRITY_COPIES];
    if (lead)
        make_file_integrity_area(&crc_table(), uint32_t(out.size()), out.crc_from(blocks_at, *lead),
                                 copies);
    else
        make_integrity_area(&crc_table(), uint32_t(out.size() - blocks_at), out.crc_from(blocks_at),
                            copies);
    out.write_at(area_at, Piece(reinterpret_cast<const uint8_t*>(copies), sizeof copies));
}

}  // namespace

Bytes build_message_content(const std::array<std::string, MESSAGE_COUNT>& messages)
{
    Bytes content;
    for (const std::string& text : messages) {
        content.insert(content.end(), text.begin(), text.end());
        content.push_back(0);
    }
    return content;
}

Bytes build_content_stream(const PackageDefinition& definition)
{
    Bytes content;
    content_pieces(definition,
                   [&](Piece piece) { content.insert(content.end(), piece.begin(), piece.end()); });
    return content;
}

Bytes frame_block(std::span<const uint8_t> content, BlockPacking packing)
{
    check_block_size(content.size());
    Bytes block;
    MemoryOutput out(block);
    write_block([&](const PieceSink& put) { put(content); }, packing, out, 0);
    return block;
}

Bytes build_package(const PackageDefinition& definition)
{
    Bytes package;
    MemoryOutput out(package);
    write_package(definition, out, 0);
    return package;
}

Bytes seal_package(uint32_t lead, uint64_t lead_size, std::span<const uint8_t> package)
{
    Bytes sealed(package.begin(), package.end());
    if (package.size() < INTEGRITY_AREA_SIZE || lead_size + package.size() > 0xFFFFFFFFu)
        return sealed;
    IntegrityRecord copies[INTEGRITY_COPIES];
    std::memcpy(copies, package.data(), sizeof copies);
    const IntegrityRecord* record = readable_integrity_record(&crc_table(), copies);
    std::span<const uint8_t> blocks = package.subspan(INTEGRITY_AREA_SIZE);
    // Only the pair as the builder writes it: a copy damaged on purpose
    // stays as it is, with the record of the package alone.
    if (record != &copies[0] || std::memcmp(&copies[0], &copies[1], sizeof copies[0]) != 0 ||
        record->version != INTEGRITY_VERSION || record->package_length != blocks.size() ||
        record->package_crc != package_crc(blocks))
        return sealed;
    uint32_t crc = crc32_update(&crc_table(), lead, blocks.data(), uint32_t(blocks.size()));
    make_file_integrity_area(&crc_table(), uint32_t(lead_size + package.size()), crc32_final(crc),
                             copies);
    std::memcpy(sealed.data(), copies, sizeof copies);
    return sealed;
}

Bytes read_file_bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw read_failure(path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

// Writes bytes to path; a failure is told as one of writing named.
void write_bytes(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                 const std::filesystem::path& named)
{
    HostFile file;
    if (!file.open(path, HostFile::Mode::create))
        throw std::runtime_error(write_failure(named, errno));
    size_t done = 0;
    while (done < bytes.size()) {
        long long n = file.write_at(bytes.data() + done, bytes.size() - done, done);
        if (n <= 0)
            throw std::runtime_error(write_failure(named, n < 0 ? errno : ENOSPC));
        done += (size_t)n;
    }
    if (!file.close())
        throw std::runtime_error(write_failure(named, errno));
}

}  // namespace

void write_file_bytes(const std::filesystem::path& path, std::span<const uint8_t> bytes)
{
    write_bytes(path, bytes, path);
}

namespace {

// Makes out through a file of its own beside it, filled by fill and then
// renamed over it: a failed write leaves no half installer, and the file it
// was to replace stays as it was.
template <class Fill>
void write_through_part(const std::filesystem::path& out, const Fill& fill)
{
    namespace fs = std::filesystem;
    fs::path part = out;
    part += ".part-" + std::to_string(process_number());
    std::error_code ec;
    // Read as well as written: the integrity record's CRC is read back.
    HostFile file;
    if (!file.open(part, HostFile::Mode::create))
        throw std::runtime_error(write_failure(out, errno));
    try {
        FileOutput output(file, out);
        fill(output);
        if (!file.close())
            throw std::runtime_error(write_failure(out, errno));
        fs::permissions(part,
                        fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                        fs::perm_options::add);
        if (!replace_file(part, out))
            throw std::runtime_error(write_failure(out, errno));
    } catch (...) {
        file.close();
        fs::remove(part, ec);
        throw;
    }
}

// Copies the stub to file; returns its bytes' CRC register, which the
// record of the package behind it carries on.
uint32_t copy_stub(const std::filesystem::path& stub, PackageOutput& file)
{
    uint32_t crc = CRC32_START;
    read_in_windows(stub, [&](Piece window) {
        file.append(window);
        crc = crc32_update(&crc_table(), crc, window.data(), uint32_t(window.size()));
    });
    return crc;
}

}  // namespace

void write_installer(const std::filesystem::path& stub, std::span<const uint8_t> package,
                     const std::filesystem::path& out)
{
    write_through_part(out, [&](PackageOutput& file) {
        uint32_t lead = copy_stub(stub, file);
        file.append(seal_package(lead, file.size(), package));
    });
}

uint64_t write_installer(const std::filesystem::path& stub, const PackageDefinition& definition,
                         const std::filesystem::path& out, unsigned workers)
{
    uint64_t package_size = 0;
    write_through_part(out, [&](PackageOutput& file) {
        uint32_t lead = copy_stub(stub, file);
        uint64_t start = file.size();
        write_package(definition, file, workers, lead);
        package_size = file.size() - start;
    });
    return package_size;
}

}  // namespace veyrand
