// Scenarios shared by the host and the MS-DOS end-to-end suites: a package,
// the tree it runs on, what is typed, and the exact console bytes, exit
// status and tree that must result.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/e2e.h"

namespace veyrand::test {

struct Scenario {
    std::string name;
    writer::PackageDefinition package;
    // Applied to the package's bytes before they are appended to the stub:
    // a damaged or missing package.
    std::function<writer::Bytes(writer::Bytes)> damage;
    // Where one bit of the stub is flipped once the installer is written,
    // as a fraction of the stub's length: a damaged stub.
    double stub_flip_at = -1;
    // Where the installer is cut off, as a fraction of the stub's length:
    // a download that broke off inside the stub.
    double stub_cut_at = -1;
    Tree before;
    std::set<std::string> read_only;  // files of before made read-only
    std::string typed;                // standard input
    // Another run holds the directory while this one starts.
    bool held_elsewhere = false;
    std::string expected_err;
    std::string expected_out;
    int expected_status = 0;
    Tree after;
    // False where the scenario needs what only the host gives (file
    // attributes and times kept by the platform, names that are not 8.3).
    bool on_dos = true;
    // False where no DOS can take the scenario (names that are not 8.3).
    // One that is not on_dos for the attributes or times it needs, which
    // DOSBox does not keep, still runs on a DOS kernel (FreeDOS).
    bool on_dos_kernel = true;
    // True where the tree holds names told apart by letter case alone,
    // which only a host directory keeps apart: not run over the in-memory
    // layer, which folds names as DOS does.
    bool host_names_only = false;
    // False where Windows cannot take the scenario.
    bool on_windows = true;
};

// Every registered scenario, in registration order.
const std::vector<Scenario>& shared_scenarios();

// Adds a scenario. Scenario files call it from a registration function
// that scenario.cpp lists, so the order is fixed.
void add_scenario(Scenario scenario);

// The scenario's name as a test name: letters, digits and underscores.
std::string scenario_test_name(size_t index);

// How a run frames a scenario's blocks where the scenario leaves the choice
// to the writer: both stored, both packed by lh5, or the content packed by
// zstd as only the host stubs read it (the message block by lh5), of
// METHOD_ZSTD_PREFIXED, its update streams delta streams behind their form
// byte.
enum class Framing { stored, lh5, zstd };
Scenario framed(const Scenario& scenario, Framing framing);
std::string framing_name(Framing framing);

// The installer for a scenario, at path with the given stub.
fs::path make_scenario_installer(const Scenario& scenario, const fs::path& stub,
                                 const fs::path& path);

}  // namespace veyrand::test
