// The whole run of the installer on an arbitrary installer file, against a
// small installed tree kept in memory, with and without an integrity record
// that holds. Whatever the package, the run ends with one of its result
// codes, never changes its own file, and a package it refuses leaves the
// tree exactly as it was.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/memory/memory_dos.h"
#include "platform/window/zstd_window.h"
#include "run/installer_run.h"

namespace {

const char UNREADABLE[] = "\r\n\r\nUnable to Open Update File ... Aborting Update ...\r\n";

void lay_out_tree()
{
    memory::add_file("A.DAT", fuzz::Bytes(300, 'a'));
    memory::add_file("README.TXT", {'r', 'e', 'a', 'd'}, true);
    memory::add_file("SUB/C.DAT", {'c'});
    memory::add_file("SUB/DEEP/D.DAT", {'d', 'd'});
    memory::add_directory("EMPTY");
}

void run_once(const uint8_t* data, size_t size)
{
    memory::reset();
    lay_out_tree();
    memory::set_program(data, size);
    memory::set_typed_line("secret");
    auto before = memory::tree();
    reset_installer();
    uint8_t result = run_installer();
    auto after = memory::tree();
    if (result != RESULT_COMPLETE && result != RESULT_BAD_PACKAGE &&
        result != RESULT_BAD_PASSWORD && result != RESULT_VERIFY_FAILED &&
        result != RESULT_COMPLETE_WITH_FAILURES)
        fuzz::fail("result code " + std::to_string(result));
    if (after["/PROG/INSTALL.EXE"] != before["/PROG/INSTALL.EXE"])
        fuzz::fail("the installer changed its own file");
    if (result == RESULT_BAD_PACKAGE) {
        if (after != before)
            fuzz::fail("a refused package changed the tree");
        if (memory::console_err() != UNREADABLE || !memory::console_out().empty())
            fuzz::fail("a refused package printed more than its one message");
    }
}

}  // namespace

// Each input runs as it is, then sealed with an integrity record, so that
// the run without the content walk meets every package the walk would
// have refused.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    window_decoder = &zstd_window_decoder;
    if (fuzz::declares_more_than(data, size, 1u << 20))
        return 0;
    run_once(data, size);
    fuzz::Bytes sealed = fuzz::sealed(data, size);
    if (!sealed.empty())
        run_once(sealed.data(), sealed.size());
    return 0;
}
