#include "inputs/stub_list.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "base/signed_pe.h"
#include "format/records.h"
#include "format/standard_messages.h"
#include "platform/msdos/image_sum.h"
#include "start/no_options.h"
#include "writer/installer_file.h"

namespace veyrand::inputs {

namespace {

uint16_t le16(std::span<const uint8_t> b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

uint32_t le32(std::span<const uint8_t> b, size_t at)
{
    return uint32_t(le16(b, at)) | uint32_t(le16(b, at + 2)) << 16;
}

uint64_t le64(std::span<const uint8_t> b, size_t at)
{
    return uint64_t(le32(b, at)) | uint64_t(le32(b, at + 4)) << 32;
}

// A program that any stub of ours is: it carries the installer's answer to
// an argument, which no other program has a reason to.
bool carries_installer_line(std::span<const uint8_t> bytes)
{
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return text.find(std::string_view(NO_OPTIONS, sizeof NO_OPTIONS - 1)) != text.npos;
}

// A 64-bit little-endian ELF executable for the processor `machine` that
// needs no dynamic loader: every program header within the file, none
// asking for an interpreter.
bool static_elf64(std::span<const uint8_t> b, uint16_t machine)
{
    constexpr uint16_t EXECUTABLE = 2;
    constexpr uint32_t INTERPRETER = 3;
    constexpr size_t HEADER = 64, PROGRAM_HEADER = 56;
    if (b.size() < HEADER || std::memcmp(b.data(),
                                         "\x7F"
                                         "ELF\x02\x01",
                                         6) != 0)
        return false;
    if (le16(b, 16) != EXECUTABLE || le16(b, 18) != machine || le16(b, 54) != PROGRAM_HEADER)
        return false;
    uint64_t at = le64(b, 32), count = le16(b, 56);
    if (count == 0 || at > b.size() || count * PROGRAM_HEADER > b.size() - at)
        return false;
    for (uint64_t k = 0; k < count; k++)
        if (le32(b, size_t(at + k * PROGRAM_HEADER)) == INTERPRETER)
            return false;
    return true;
}

constexpr uint16_t ELF_X86_64 = 62, ELF_AARCH64 = 183;

bool msdos_stub(std::span<const uint8_t> b)
{
    return msdos::image_sums_hold(b.data(), b.size()) && carries_installer_line(b);
}

bool linux_x86_64_stub(std::span<const uint8_t> b)
{
    return static_elf64(b, ELF_X86_64) && carries_installer_line(b);
}

bool linux_arm64_stub(std::span<const uint8_t> b)
{
    return static_elf64(b, ELF_AARCH64) && carries_installer_line(b);
}

// A PE program for x86-64 Windows: its MZ header leads on to a PE header
// whose machine is AMD64.
bool windows_stub(std::span<const uint8_t> b)
{
    constexpr uint16_t PE_AMD64 = 0x8664;
    PeSigning signing;
    if (b.size() > UINT32_MAX ||
        !read_pe_signing(b.data(), uint32_t(std::min<size_t>(b.size(), PE_HEAD_SIZE)),
                         uint32_t(b.size()), &signing))
        return false;
    return le16(b, le32(b, 0x3C) + 4) == PE_AMD64 && carries_installer_line(b);
}

const char* const LINUX_TITLE = " (Linux version)";

const char* const QEMU_USER = "the Debian package qemu-user";

// name, file, platform, host, title, native machine, emulator and its package,
// begins
const Stub STUBS[] = {
    {"dos", "INSTALL.EXE", "MS-DOS on a 386 or later", false, STANDARD_MESSAGES[MSG_TITLE_PLATFORM],
     "", "", "", msdos_stub},
    {"linux-x86-64", "veyrand-install", "Linux on x86-64", true, LINUX_TITLE, "Linux x86_64",
     "qemu-x86_64", QEMU_USER, linux_x86_64_stub},
    {"linux-arm64", "veyrand-install-arm64", "Linux on arm64", true, LINUX_TITLE, "Linux aarch64",
     "qemu-aarch64", QEMU_USER, linux_arm64_stub},
    {"windows", "veyrand-install-windows.exe", "64-bit Windows", true, " (Windows version)",
     "Windows", "wine", "the Debian package wine64", windows_stub},
};

const char* const DEFAULT_STUB = "linux-x86-64";
// The name the default stub went by when the builder carried one host stub;
// manifests and scripts still give it.
const char* const DEFAULT_STUB_OLD_NAME = "host";

}  // namespace

std::span<const Stub> stubs() { return STUBS; }

const Stub* stub_named(std::string_view name)
{
    if (name == DEFAULT_STUB_OLD_NAME)
        name = DEFAULT_STUB;
    for (const Stub& s : STUBS)
        if (name == s.name)
            return &s;
    return nullptr;
}

const Stub& default_stub() { return *stub_named(DEFAULT_STUB); }

const Stub* stub_of(std::span<const uint8_t> bytes)
{
    for (const Stub& s : STUBS)
        if (s.begins(bytes))
            return &s;
    return nullptr;
}

std::string stub_names()
{
    std::string names;
    for (const Stub& s : STUBS)
        names += (names.empty() ? "" : ", ") + std::string(s.name);
    return names;
}

const Stub* stub_in_file(const std::filesystem::path& file, std::string& problem)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        problem = file.string() + " is no file";
        return nullptr;
    }
    const Stub* stub = stub_of(writer::read_file_bytes(file));
    if (stub == nullptr)
        problem = file.string() +
                  " is none of the stubs: an installer built on it would never carry out its "
                  "package";
    return stub;
}

StubChoice choose_stub(std::string_view given, const std::filesystem::path& file)
{
    StubChoice choice;
    choice.stub = stub_named(given);
    if (choice.stub != nullptr)
        return choice;
    choice.stub = stub_in_file(file, choice.problem);
    if (choice.stub == nullptr)
        choice.problem = "takes a stub's name (" + stub_names() + ") or its file; " +
                         choice.problem;
    else
        choice.file = file;
    return choice;
}

}  // namespace veyrand::inputs
