// The installer stubs the builder carries, in one list: the name a
// publisher gives each by, its file, the system it runs on, and how a
// program is told for one of them. A stub of another system is one more row.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace veyrand::inputs {

struct Stub {
    const char* name;  // as --stub and the manifest's stub give it
    const char* file;  // beside the builder, or in ../lib/veyrand/ beside its folder
    // The system it runs on, as list and check name it.
    const char* platform;
    // A process of a system with files of any name over the host layer
    // (names in the system's own bytes, room for large buffers), rather
    // than a real-mode MS-DOS program (8.3 names in code page 437).
    bool host;
    // The default title's second part, naming the system.
    const char* title_platform;
    // The system and processor that run it as it is, as uname -s -m names
    // them ("Linux aarch64"), and the program that runs it on any other
    // machine; empty where a rehearsal runs it on an emulated DOS instead.
    const char* native;
    const char* emulator;
    const char* emulator_package;  // where the emulator comes from
    // True where bytes (the stub alone, or an installer) begin with this
    // stub: its system's executable for its processor, carrying the line
    // every stub of ours carries.
    bool (*begins)(std::span<const uint8_t> bytes);
};

// Every stub, in the order --help and the manual page list them.
std::span<const Stub> stubs();

// The stub a build takes when none is named.
const Stub& default_stub();

// The stub of that name, or nullptr.
const Stub* stub_named(std::string_view name);

// The stub that bytes begin with, or nullptr for a program that is none of
// ours (or not a program at all).
const Stub* stub_of(std::span<const uint8_t> bytes);

// The names, as "dos, linux-x86-64, linux-arm64", for help texts.
std::string stub_names();

// The stub that file is; nullptr, with why in problem, where it is none of
// ours (not a regular file, or another program: an installer built on it
// would never carry out its package).
const Stub* stub_in_file(const std::filesystem::path& file, std::string& problem);

// The stub a publisher names by `given`: a stub's name, else the path of
// its file (file, as the manifest resolves it). The stub and the file it
// names (empty for a name), or why neither can be taken.
struct StubChoice {
    const Stub* stub = nullptr;
    std::filesystem::path file;
    std::string problem;
};
StubChoice choose_stub(std::string_view given, const std::filesystem::path& file);

}  // namespace veyrand::inputs
