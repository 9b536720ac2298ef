#include "support/scenario.h"

#include <cctype>
#include <fstream>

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

fs::path make_scenario_installer(const Scenario& scenario, const fs::path& stub,
                                 const fs::path& path)
{
    Bytes package = build_package(scenario.package);
    if (scenario.damage)
        package = scenario.damage(std::move(package));
    write_installer(stub, package, path);
    if (scenario.stub_flip_at >= 0) {
        Bytes installer = read_file_bytes(path);
        installer.at(size_t(double(fs::file_size(stub)) * scenario.stub_flip_at)) ^= 0x10;
        std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out)
            .write(reinterpret_cast<const char*>(installer.data()),
                   std::streamsize(installer.size()));
    }
    return path;
}

}  // namespace veyrand::test
