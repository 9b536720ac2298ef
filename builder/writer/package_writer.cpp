#include "writer/package_writer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "format/entry_rules.h"
#include "format/standard_messages.h"
#include "format/verify_list.h"
#include "lh5/lh5_encoder.h"
#include "window/zstd_encoder.h"
#include "writer/package_output.h"

namespace veyrand::writer {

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

bool verify_list_pays(const PackageDefinition& definition)
{
    if ((definition.flags & PKG_VERIFY_FIRST) == 0)
        return false;
    return std::any_of(
        definition.entries.begin(), definition.entries.end(),
        [](const PackageEntry& e) { return e.record.type == ENTRY_ADD && e.data_size() > 0; });
}

Bytes verify_list_bytes(const PackageDefinition& definition)
{
    Bytes list(VERIFY_LIST_TAG, VERIFY_LIST_TAG + VERIFY_LIST_TAG_SIZE);
    auto put_number = [&](uint32_t value, size_t size) {
        for (size_t k = 0; k < size; k++)
            list.push_back(uint8_t(value >> (8 * k)));
    };
    size_t count = std::count_if(
        definition.entries.begin(), definition.entries.end(),
        [](const PackageEntry& e) { return is_update_entry(e.record.type); });
    put_number(uint32_t(count), 2);
    for (const PackageEntry& entry : definition.entries) {
        if (!is_update_entry(entry.record.type))
            continue;
        EntryRecord copy = entry.record;
        copy.data_end = 0;
        const uint8_t* record = reinterpret_cast<const uint8_t*>(&copy);
        list.insert(list.end(), record, record + sizeof copy);
        uint32_t item = carries_extra_item(definition.flags, copy.type)
                            ? extra_item_size(entry.extra_length)
                            : 0;
        size_t head = std::min<size_t>({item, VERIFY_ITEM_HEAD_MAX, entry.extra_bytes.size()});
        put_number(item, 4);
        put_number(uint32_t(head), 2);
        list.insert(list.end(), entry.extra_bytes.begin(),
                    entry.extra_bytes.begin() + ptrdiff_t(head));
    }
    return list;
}

size_t content_entry_count(const PackageDefinition& definition)
{
    return definition.entries.size() + (definition.verify_list ? 1 : 0);
}

namespace {

// Hands a block's content to a sink; called again when the block is
// written a second time.
using ContentSource = std::function<void(const PieceSink&)>;

constexpr uint64_t BLOCK_CONTENT_MAX = 0xFFFFFFFFu;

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
        static_cast<uint16_t>(content_entry_count(definition)));
    if (!definition.entry_count_override && content_entry_count(definition) > 0xFFFF)
        throw std::invalid_argument("a package holds at most 65535 entries");
    header.flags = definition.flags;
    header.set_file_times = definition.set_file_times;
    set_field(header.description, DESCRIPTION_SIZE, definition.description);
    set_field(header.password, PASSWORD_SIZE, definition.password);
    for (char& c : header.password)
        c = static_cast<char>(scramble_password_byte(static_cast<uint8_t>(c)));
    return header;
}

// The content stream piece by piece: the header, the verification list
// when asked for, then each entry's record, data and extra-data item. Computes every data_end and
// scrambles the password.
void content_pieces(const PackageDefinition& definition, const PieceSink& put)
{
    PackageHeader header = make_header(definition);
    put(bytes_of(header));
    uint64_t position = sizeof header;
    if (definition.verify_list) {
        Bytes list = verify_list_bytes(definition);
        EntryRecord record = make_record(ENTRY_VERIFY_LIST, "", "", "");
        position += sizeof record + list.size();
        record.data_end = static_cast<uint32_t>(position);
        put(bytes_of(record));
        put(list);
    }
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

const Crc32Table& crc_table()
{
    static const Crc32Table table = [] {
        Crc32Table t;
        build_crc32_table(&t);
        return t;
    }();
    return table;
}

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

void check_block_size(uint64_t content_size)
{
    if (content_size > BLOCK_CONTENT_MAX)
        throw std::invalid_argument("a block holds at most 4 GiB");
}

// Packs the content as it arrives into out by the method; gives the packed
// and the unpacked size.
template <class Encoder>
std::pair<uint64_t, uint64_t> pack_content(const ContentSource& content, Encoder& encoder)
{
    content([&](Piece piece) {
        check_block_size(encoder.bytes_in() + piece.size());
        encoder.write(piece);
    });
    uint64_t body = encoder.finish();
    return {body, encoder.bytes_in()};
}

// One block: BlockHeader, the stored or packed content, trailing_size. The
// content is packed as it arrives and its sizes are written once it is
// out. When packing gives no fewer bytes and the smallest form is asked
// for, the block is written again, stored, over the packed bytes. A block
// of METHOD_ZSTD or METHOD_ZSTD_PREFIXED is packed as one frame of
// content_size bytes. True when
// the block is packed.
bool write_block(const ContentSource& content, BlockPacking packing, PackageOutput& out,
                 unsigned workers, uint32_t method = METHOD_LH5, uint64_t content_size = 0)
{
    uint64_t start = out.size();
    const std::array<uint8_t, 8> open_header{};
    out.append(open_header);
    uint64_t unpacked = 0, body = 0;
    bool store = packing == BlockPacking::stored;
    if (!store) {
        auto sink = [&](Piece packed) { out.append(packed); };
        if (is_window_method(method)) {
            check_block_size(content_size);
            window::ZstdStreamEncoder encoder(sink, content_size);
            std::tie(body, unpacked) = pack_content(content, encoder);
        } else {
            lh5::Lh5StreamEncoder encoder(sink, workers);
            std::tie(body, unpacked) = pack_content(content, encoder);
        }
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
    return !store;
}

}  // namespace

// The integrity area (unless the definition leaves it out), then the
// message block and the content block. The area's two copies are written
// once the blocks are out and their CRC can be read back: of version 2,
// covering the whole file, when the package goes behind a stub (the bytes
// already in out, whose CRC register is lead), else of version 1.
void write_package(const PackageDefinition& definition, PackageOutput& out, unsigned workers,
                   std::optional<uint32_t> lead)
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
    bool packed = write_block([&](const PieceSink& put) { content_pieces(definition, put); },
                              definition.content_packing, out, workers, definition.content_method,
                              content_stream_size(definition));
    // Only a packed block needs a reader of its method; stored, the package
    // is one that every installer reads, unless its update streams begin
    // with their form bytes.
    bool trailer_needed = method_has_stream_forms(definition.content_method) ||
                          (packed && definition.content_method != METHOD_LH5);
    if (trailer_needed) {
        PackingTrailer trailer{definition.content_method, PACKING_MARK};
        out.append(bytes_of(trailer));
    }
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

Bytes frame_block(std::span<const uint8_t> content, BlockPacking packing, uint32_t method)
{
    check_block_size(content.size());
    Bytes block;
    MemoryOutput out(block);
    write_block([&](const PieceSink& put) { put(content); }, packing, out, 0, method,
                content.size());
    return block;
}

uint64_t content_stream_size(const PackageDefinition& definition)
{
    uint64_t size = sizeof(PackageHeader);
    if (definition.verify_list)
        size += sizeof(EntryRecord) + verify_list_bytes(definition).size();
    for (const PackageEntry& entry : definition.entries) {
        size += sizeof(EntryRecord) + entry.data_size();
        if ((definition.flags & PKG_ENTRY_EXTRA) && entry_has_extra_data(entry.record.type))
            size += EXTRA_LENGTH_SIZE + entry.extra_bytes.size();
    }
    return size;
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

}  // namespace veyrand::writer
