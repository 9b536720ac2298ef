#include "support/scenario.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "format/verify_list.h"

namespace veyrand::test {

// Registration functions of the scenario files, in the order their
// scenarios run.
void register_run_scenarios();
void register_damaged_scenarios();
void register_integrity_scenarios();
void register_update_scenarios();
void register_keeping_scenarios();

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
        register_listed_copies();
        return true;
    }();
    (void)registered;
    return registry();
}

std::string scenario_test_name(size_t index)
{
    std::string name = shared_scenarios()[index].name;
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
        if (framing == Framing::zstd)
            copy.package.content_method = METHOD_ZSTD;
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
