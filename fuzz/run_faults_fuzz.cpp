// The whole run on an arbitrary package with one platform call failing: the
// first two bytes name the call (counted from the start of the run, 0 for
// none), the rest is the installer file. The run must end with one of its
// result codes and never change its own file, whatever fails where.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/memory/memory_dos.h"
#include "platform/window/zstd_window.h"
#include "run/installer_run.h"

namespace {

void run_once(const uint8_t* data, size_t size, uint32_t failing)
{
    memory::reset();
    memory::add_file("A.DAT", fuzz::Bytes(300, 'a'));
    memory::add_file("SUB/C.DAT", {'c'});
    memory::add_directory("EMPTY");
    memory::set_program(data, size);
    auto before = memory::tree();
    memory::fail_call(failing);
    reset_installer();
    uint8_t result = run_installer();
    if (result != RESULT_COMPLETE && result != RESULT_BAD_PACKAGE &&
        result != RESULT_BAD_PASSWORD && result != RESULT_VERIFY_FAILED &&
        result != RESULT_COMPLETE_WITH_FAILURES)
        fuzz::fail("result code " + std::to_string(result));
    if (memory::tree()["/PROG/INSTALL.EXE"] != before["/PROG/INSTALL.EXE"])
        fuzz::fail("the installer changed its own file");
}

}  // namespace

// Each input runs as it is, then sealed with an integrity record that holds,
// so that failing calls meet the run without its content walk as well.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    window_decoder = &zstd_window_decoder;
    if (size < 2)
        return 0;
    uint32_t failing = data[0] | (data[1] << 8);
    data += 2;
    size -= 2;
    if (fuzz::declares_more_than(data, size, 1u << 20))
        return 0;
    run_once(data, size, failing);
    fuzz::Bytes sealed = fuzz::sealed(data, size);
    if (!sealed.empty())
        run_once(sealed.data(), sealed.size(), failing);
    return 0;
}
