// The host stub a suite of this folder runs: the build's own, or, built a
// second time for it, the arm64 stub, which runs under an emulator of the
// arm64 processor on a machine of another.
#pragma once

#include <string>
#include <vector>

#include "support/e2e.h"

namespace veyrand::test {

#ifdef VEYRAND_SCENARIO_STUB
inline const fs::path STUB_UNDER_TEST = VEYRAND_SCENARIO_STUB;
inline const std::string EMULATOR = VEYRAND_SCENARIO_EMULATOR;
// Why the suite cannot run here; empty when it can.
inline const char* const EMULATOR_MISSING = VEYRAND_SCENARIO_EMULATOR_MISSING;
#else
inline const fs::path STUB_UNDER_TEST = host_stub();
inline const std::string EMULATOR;
inline const char* const EMULATOR_MISSING = "";
#endif

// Runs an installer on the stub under test, under its emulator where it
// needs one.
inline RunResult run_installer(const fs::path& installer, const fs::path& cwd,
                               const std::string& typed = "")
{
    return EMULATOR.empty() ? run_program(installer, cwd, typed)
                            : run_program(EMULATOR, cwd, typed, {installer.string()});
}

}  // namespace veyrand::test
