#include "support/scenario.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "format/alternatives.h"
#include "format/stream_form.h"
#include "format/verify_list.h"

namespace veyrand::test {

// Registration functions of the scenario files, in the order their
// scenarios run.
void register_run_scenarios();
void register_damaged_scenarios();
void register_integrity_scenarios();
void register_update_scenarios();
void register_keeping_scenarios();
void register_prefix_frame_scenarios();

namespace {

std::vector<Scenario>& registry()
{
    static std::vector<Scenario> scenarios;
    return scenarios;
}

// The verification list changes nothing a run shows or does: every scenario
// whose verification pass reads entries, once more with the list in front
// (the damaged ones aside, whose damage lands on given bytes).
void register_listed_copies()
{
    std::vector<Scenario> listed;
    for (const Scenario& s : registry()) {
        bool listed_by_hand = std::any_of(
            s.package.entries.begin(), s.package.entries.end(),
            [](const writer::PackageEntry& e) { return e.record.type == ENTRY_VERIFY_LIST; });
        if ((s.package.flags & PKG_VERIFY_FIRST) == 0 || s.damage || s.stub_flip_at >= 0 ||
            s.package.entries.empty() || listed_by_hand)
            continue;
        Scenario copy = s;
        copy.name += "_listed";
        copy.package.verify_list = true;
        listed.push_back(copy);
    }
    for (Scenario& s : listed)
        registry().push_back(std::move(s));
}

writer::Bytes with_delta_form(const writer::Bytes& stream)
{
    writer::Bytes formed(1 + stream.size(), FORM_DELTA);
    std::copy(stream.begin(), stream.end(), formed.begin() + 1);
    return formed;
}

uint32_t le_at(const writer::Bytes& b, size_t at, int size)
{
    uint32_t v = 0;
    for (int k = 0; k < size; k++)
        v |= uint32_t(b[at + size_t(k)]) << (8 * k);
    return v;
}

// An alternatives item with each row's stream behind its form byte; a
// stream the item cuts short stays as short. Bytes that make no table are
// left as they are.
writer::Bytes item_with_forms(const writer::Bytes& item)
{
    if (item.size() < ALTERNATIVES_HEAD_SIZE ||
        !std::equal(ALTERNATIVES_TAG, ALTERNATIVES_TAG + ALTERNATIVES_TAG_SIZE, item.begin()))
        return item;
    size_t rows = le_at(item, ALTERNATIVES_TAG_SIZE, 2);
    size_t streams = ALTERNATIVES_HEAD_SIZE + rows * ALTERNATIVE_ROW_SIZE;
    if (streams > item.size())
        return item;
    writer::Bytes out(item.begin(), item.begin() + ptrdiff_t(streams));
    size_t at = streams;
    for (size_t r = 0; r < rows; r++) {
        size_t length_at = ALTERNATIVES_HEAD_SIZE + r * ALTERNATIVE_ROW_SIZE + 6;
        uint32_t length = le_at(item, length_at, 4);
        for (int k = 0; k < 4; k++)
            out[length_at + size_t(k)] = uint8_t((length + 1) >> (8 * k));
        size_t end = std::min(item.size(), at + length);
        writer::Bytes stream(item.begin() + ptrdiff_t(std::min(at, end)),
                             item.begin() + ptrdiff_t(end));
        writer::Bytes formed = with_delta_form(stream);
        out.insert(out.end(), formed.begin(), formed.end());
        at = end;
    }
    return out;
}

// The package as one of METHOD_ZSTD_PREFIXED: every update stream, the
// entry's own and its alternatives', a delta stream behind its form byte.
// An entry whose data_end is given by hand keeps its bytes, where they are.
void give_stream_forms(writer::PackageDefinition& package)
{
    package.content_method = METHOD_ZSTD_PREFIXED;
    for (writer::PackageEntry& e : package.entries) {
        if (!is_update_entry(e.record.type) || e.data_end_override || !e.data_file.empty())
            continue;
        e.data = with_delta_form(e.data);
        if (e.extra_length >= 0 && size_t(e.extra_length) == e.extra_bytes.size()) {
            e.extra_bytes = item_with_forms(e.extra_bytes);
            e.extra_length = int32_t(e.extra_bytes.size());
        }
    }
}

}  // namespace

void add_scenario(Scenario scenario) { registry().push_back(std::move(scenario)); }

const std::vector<Scenario>& shared_scenarios()
{
    static const bool registered = [] {
        register_run_scenarios();
        register_damaged_scenarios();
        register_integrity_scenarios();
        register_update_scenarios();
        register_keeping_scenarios();
        register_prefix_frame_scenarios();
        register_listed_copies();
        return true;
    }();
    (void)registered;
    return registry();
}

std::string scenario_test_name(size_t index)
{
    std::string name = shared_scenarios()[index].name;
    // Names that differ only in punctuation come out equal: "a-b" and "a b" both give "a_b".
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

Scenario framed(const Scenario& scenario, Framing framing)
{
    Scenario copy = scenario;
    writer::BlockPacking packing = framing == Framing::stored ? writer::BlockPacking::stored
                                                              : writer::BlockPacking::packed;
    if (copy.package.message_packing == writer::BlockPacking::smallest)
        copy.package.message_packing = packing;
    if (copy.package.content_packing == writer::BlockPacking::smallest) {
        copy.package.content_packing = packing;
        // A package whose streams have their forms already is stored or
        // packed by zstd.
        if (framing == Framing::zstd && !method_has_stream_forms(copy.package.content_method))
            give_stream_forms(copy.package);
    }
    return copy;
}

std::string framing_name(Framing framing)
{
    return framing == Framing::stored ? "stored" : framing == Framing::lh5 ? "packed" : "zstd";
}

fs::path make_scenario_installer(const Scenario& scenario, const fs::path& stub,
                                 const fs::path& path)
{
    writer::Bytes package = build_package(scenario.package);
    if (scenario.damage)
        package = scenario.damage(std::move(package));
    writer::write_installer(stub, package, path);
    if (scenario.stub_flip_at >= 0) {
        writer::Bytes installer = writer::read_file_bytes(path);
        installer.at(size_t(double(fs::file_size(stub)) * scenario.stub_flip_at)) ^= 0x10;
        std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out)
            .write(reinterpret_cast<const char*>(installer.data()),
                   std::streamsize(installer.size()));
    }
    if (scenario.stub_cut_at >= 0)
        fs::resize_file(path, uintmax_t(double(fs::file_size(stub)) * scenario.stub_cut_at));
    return path;
}

}  // namespace veyrand::test
