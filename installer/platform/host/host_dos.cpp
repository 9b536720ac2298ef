// The DOS services on a POSIX host. Names are matched without regard to
// ASCII case, attributes are derived from the file's mode and name, the
// read-only attribute is enforced here for every user (root included), and
// directory listings come in byte order of the names, so a run gives the
// same results as on a DOS file system, on every machine.
#include "platform/dos.h"
#include "platform/dos_names.h"

#include <dirent.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/code_page_437.h"
#include "platform/host/host_dos.h"

namespace {

// ---- Failures injected by the test build of this layer ----------------------

enum FaultKind {
    // FAULT_NAMES lists its strings in this same order, and both arrays of FaultPlan are indexed
    // by these values, so a new kind goes before FAULT_KIND_COUNT and gets its name at the
    // matching place.
    FAULT_OPEN, FAULT_CREATE, FAULT_CREATE_UNIQUE, FAULT_READ, FAULT_WRITE, FAULT_SEEK,
    FAULT_CLOSE, FAULT_DELETE, FAULT_RENAME, FAULT_MKDIR, FAULT_RMDIR, FAULT_SET_TIME,
    FAULT_KIND_COUNT
};

// The way a planned file write fails; write_handle turns error into 0 bytes written and the other
// planned case into half of them.
enum class WriteFault { none, short_write, error };

#ifdef VEYRAND_FAULT_INJECTION
// Indexed by FaultKind: load_fault_plan matches the plan's words against these strings, and
// write_fault_log prints them.
const char* const FAULT_NAMES[FAULT_KIND_COUNT] = {
    "open", "create", "create_unique", "read", "write", "seek",
    "close", "delete", "rename", "mkdir", "rmdir", "set_time",
};

// VEYRAND_FAULT="kind:N[,kind:N...]" makes the N-th call of each named kind
// fail; write_short and write_error name the N-th file write; kill:N ends
// the process with SIGKILL at its N-th call of the DOS services (console
// writes and directory searches included), as a power cut would. With
// VEYRAND_FAULT_LOG=path the calls of each kind, and all calls, are counted
// and appended to that file when the process ends. Only the test build
// reads these.
struct FaultPlan {
    // Set on the first counted call, so the environment is parsed once, before the first count is
    // compared.
    bool loaded = false;
    unsigned long calls[FAULT_KIND_COUNT] = {};
    // 0 means that no call of the kind is to fail; the counts start at 1, so 0 is never reached by
    // counting up to it.
    unsigned long fail_at[FAULT_KIND_COUNT] = {};
    WriteFault write_fault = WriteFault::none;
    unsigned long all_calls = 0;
    unsigned long kill_at = 0;
};
FaultPlan fault_plan;

// Splits the plan at commas and each item at its colon. With "write_short:3,delete:1" the third
// file write comes out short and the first delete fails. An item without a colon is ignored, and a
// number that strtoul cannot read becomes 0, which plans nothing.
void load_fault_plan()
{
    FaultPlan& plan = fault_plan;
    plan.loaded = true;
    const char* text = getenv("VEYRAND_FAULT");
    if (text == nullptr)
        return;
    std::string plan_text = text;
    size_t start = 0;
    while (start < plan_text.size()) {
        size_t end = plan_text.find(',', start);
        // The last item has no comma behind it and runs to the end of the text.
        if (end == std::string::npos)
            end = plan_text.size();
        std::string item = plan_text.substr(start, end - start);
        size_t colon = item.find(':');
        if (colon != std::string::npos) {
            std::string kind = item.substr(0, colon);
            unsigned long n = strtoul(item.c_str() + colon + 1, nullptr, 10);
            // Both spellings share the single counter of "write", so a plan holds one failing
            // write; if it names several, the last one decides the number. A plain "write" leaves
            // write_fault at none, which write_handle treats like a short write.
            if (kind == "write_short" || kind == "write_error") {
                plan.write_fault = kind == "write_short" ? WriteFault::short_write
                                                         : WriteFault::error;
                kind = "write";
            }
            // "kill" is no entry of FAULT_NAMES, so the loop below finds no match for it.
            if (kind == "kill")
                plan.kill_at = n;
            for (int k = 0; k < FAULT_KIND_COUNT; k++)
                if (kind == FAULT_NAMES[k])
                    plan.fail_at[k] = n;
        }
        start = end + 1;
    }
}

// Counts one call of the DOS services; the one planned for it is killed.
void count_call()
{
    if (!fault_plan.loaded)
        load_fault_plan();
    // The count goes up before the service does its work, so with kill:5 four calls have run and
    // the fifth has done nothing. SIGKILL cannot be caught: no cleanup runs and no log is written.
    if (++fault_plan.all_calls == fault_plan.kill_at)
        kill(getpid(), SIGKILL);
}

// Counts one call of kind; true when this call is the one to fail.
bool fault(FaultKind kind)
{
    // Must come first: it loads the plan on the first call, and fail_at is read just below.
    count_call();
    unsigned long n = ++fault_plan.calls[kind];
    // Just the N-th call fails; the calls after it succeed again, so a retry by the caller can be
    // tested.
    return fault_plan.fail_at[kind] != 0 && n == fault_plan.fail_at[kind];
}

WriteFault write_fault_kind() { return fault_plan.write_fault; }

void write_fault_log()
{
    const char* path = getenv("VEYRAND_FAULT_LOG");
    if (path == nullptr)
        return;
    if (!fault_plan.loaded)
        load_fault_plan();
    // Append mode lets several processes run one after another add their counts to the same file.
    FILE* log = fopen(path, "a");
    if (log == nullptr)
        return;
    for (int k = 0; k < FAULT_KIND_COUNT; k++)
        fprintf(log, "%s %lu\n", FAULT_NAMES[k], fault_plan.calls[k]);
    fprintf(log, "calls %lu\n", fault_plan.all_calls);
    fclose(log);
}
#else
// Without the test build's macro these stubs keep the callers free of conditional code; fault is
// constantly false, so the failure branches are not taken.
void count_call() {}
bool fault(FaultKind) { return false; }
WriteFault write_fault_kind() { return WriteFault::none; }
void write_fault_log() {}
#endif

// ---- Paths -----------------------------------------------------------------

bool is_separator(char c) { return c == '\\' || c == '/'; }

using dos_names::fold;

// The sizes are compared first, which keeps b[i] in range in the loop.
bool same_folded(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

// Gives an empty list when the directory cannot be opened, so callers see it as one without
// entries.
std::vector<std::string> list_names(const std::string& directory)
{
    std::vector<std::string> names;
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr)
        return names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    // readdir returns entries in no fixed order. Sorting makes match_entry's choice among several
    // matches, and the order of search results, the same on each machine.
    std::sort(names.begin(), names.end());
    return names;
}

// The entry of directory that a DOS name means: the exact name if it is
// there, else the first case-folded match in byte order.
std::optional<std::string> match_entry(const std::string& directory, const std::string& name)
{
    struct stat st;
    std::string exact = directory + "/" + name;
    // lstat does not follow a symbolic link, so a link whose target is gone still counts as an
    // entry that takes the name.
    if (lstat(exact.c_str(), &st) == 0)
        return name;
    // With "Readme.txt" and "readme.txt" both present, asking for "README.TXT" gives "Readme.txt",
    // because 'R' sorts before 'r'.
    for (const std::string& candidate : list_names(directory))
        if (same_folded(candidate, name))
            return candidate;
    return std::nullopt;
}

// A DOS path after resolve. The parent directory and the last component are kept apart so that a
// name that does not exist yet can still be created; exists tells whether the last component was
// found.
struct HostPath {
    std::string directory;          // host path of the containing directory
    std::string name;               // last component as the host has it (or as spelled)
    bool exists = false;
    // name is empty when the path consisted of separators alone; the directory itself is then the
    // target, and callers that need a real entry test for this.
    std::string full() const { return name.empty() ? directory : directory + "/" + name; }
};

// Splits a DOS path into components and resolves each against the host's
// directories. Empty for a path that names no host file (a drive letter,
// an empty path).
std::optional<HostPath> resolve(const char* dos_path)
{
    std::string path = dos_path;
    if (path.empty() || (path.size() >= 2 && path[1] == ':'))
        return std::nullopt;
    bool absolute = is_separator(path[0]);
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        // Parts are stored only when non-empty, so doubled and trailing separators vanish:
        // "DATA\\\\SUB\\" gives DATA and SUB.
        if (is_separator(c)) {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(part);
    HostPath result;
    // For an absolute path the directory stays empty during the loop, because each component is
    // appended with a "/" in front; it is read as "/" where a lookup needs it.
    result.directory = absolute ? "" : ".";
    if (parts.empty()) {
        result.directory = absolute ? "/" : ".";
        result.exists = true;
        return result;
    }
    // Example: "data\\New.txt" where the host has "DATA" but no such file gives directory
    // "./DATA", name "New.txt" and exists false. An intermediate component without a match is kept
    // as spelled, and the lookup of the next name inside it then finds nothing.
    for (size_t i = 0; i < parts.size(); i++) {
        const std::string& component = parts[i];
        std::string host_name = component;
        bool found = true;
        // "." and ".." are left to the host to interpret and are not looked up.
        if (component != "." && component != "..") {
            std::string dir = result.directory.empty() ? "/" : result.directory;
            std::optional<std::string> match = match_entry(dir, component);
            found = match.has_value();
            if (found)
                host_name = *match;
        }
        if (i + 1 == parts.size()) {
            result.name = host_name;
            result.exists = found;
        } else {
            result.directory += "/" + host_name;
        }
    }
    // Reached with an empty directory for an absolute path of one component, such as "\\FILE.TXT".
    if (result.directory.empty())
        result.directory = "/";
    return result;
}

// What a host path leads to; other covers devices, pipes and sockets, which the DOS services do
// not offer as files.
enum class Kind { missing, file, directory, other };

// stat follows symbolic links, so a link counts as what it points to and a dangling one as
// missing. *st_out is left untouched for a missing path, so test the result before reading it.
Kind kind_of(const std::string& host_path, struct stat* st_out = nullptr)
{
    struct stat st;
    if (stat(host_path.c_str(), &st) != 0)
        return Kind::missing;
    if (st_out != nullptr)
        *st_out = st;
    if (S_ISREG(st.st_mode))
        return Kind::file;
    if (S_ISDIR(st.st_mode))
        return Kind::directory;
    return Kind::other;
}

// Looks at the owner's write bit itself, since asking the system for access would let root
// through. Directories do not count as read-only.
bool is_read_only(const struct stat& st) { return S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR); }

// ---- Time ------------------------------------------------------------------

void dos_time_of(time_t t, uint16_t* time_out, uint16_t* date_out)
{
    struct tm local;
    localtime_r(&t, &local);
    // DOS dates count years from 1980 in 7 bits. Earlier years are raised to 1980, with month and
    // day kept.
    int year = local.tm_year + 1900 - 1980;
    if (year < 0)
        year = 0;
    *time_out = (uint16_t)((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    *date_out = (uint16_t)((year << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
}

// ---- Console ---------------------------------------------------------------

bool utf8_locale()
{
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* name : names) {
        const char* value = getenv(name);
        // An empty variable counts as unset. The first one with a value settles the answer, so
        // LC_ALL=C gives false even when LANG names UTF-8.
        if (value != nullptr && *value != 0) {
            std::string v = value;
            for (char& c : v)
                c = fold(c);
            return v.find("UTF-8") != std::string::npos || v.find("UTF8") != std::string::npos;
        }
    }
    return false;
}

// Console bytes go out unchanged unless they reach a terminal that shows
// UTF-8, where the upper half is shown as code page 437's characters.
bool translates_console(int fd)
{
    // Cached answer for each descriptor: -1 not asked yet, 0 no, 1 yes. Slot 0 is unused, as
    // standard input is turned away before the lookup.
    static int known[3] = {-1, -1, -1};
    if (fd < 1 || fd > 2)
        return false;
    if (known[fd] < 0)
        known[fd] = isatty(fd) && utf8_locale();
    return known[fd] == 1;
}

// write may take fewer bytes than it was given, so it is repeated from where it stopped. A result
// below count means that an error or a zero-byte write ended the loop.
size_t write_all(int fd, const uint8_t* bytes, size_t count)
{
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(fd, bytes + done, count - done);
        if (n <= 0)
            break;
        done += (size_t)n;
    }
    return done;
}

// For a terminal that translates_console has accepted. One byte may become several in UTF-8, so
// the result is given in DOS bytes, the unit in which write_handle's caller counts.
uint16_t write_console(int fd, const uint8_t* bytes, uint16_t count)
{
    std::string shown;
    for (uint16_t i = 0; i < count; i++)
        append_cp437_as_utf8(shown, bytes[i]);
    write_all(fd, (const uint8_t*)shown.data(), shown.size());
    return count;
}

// ---- Directory searches ----------------------------------------------------

struct Found {
    std::string name;
    uint8_t attribute;
    uint16_t time, date;
    uint32_t size;
};

// The complete result of one find_first, collected up front; next is the index of the entry to
// deliver. Files created or deleted while the caller walks the list do not change it.
struct Search {
    std::vector<Found> entries;
    size_t next = 0;
};

// Each FindArea names its search by an id in its reserved bytes, so searches
// nest. Searches that are never run to their end are dropped oldest first.
const uint32_t SEARCH_MAGIC = 0x56524E44;
// Bounds the memory held by searches that their callers abandon; find_first makes room when the
// limit is reached.
const size_t SEARCH_LIMIT = 4096;
// Ordered by id, and ids are handed out in rising order, so the first element is the oldest
// search.
std::map<uint32_t, Search> searches;
uint32_t next_search_id = 1;

bool has_wildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

using dos_names::match_dos_pattern;

// Builds the search result for one entry, or nothing when it must not be listed: dot files,
// directories that the caller did not ask for, and whatever is neither file nor directory,
// dangling links included.
std::optional<Found> describe(const std::string& directory, const std::string& name,
                              uint8_t attributes)
{
    bool hidden = name[0] == '.' && name != "." && name != "..";
    if (hidden)
        return std::nullopt;
    struct stat st;
    Kind kind = kind_of(directory + "/" + name, &st);
    if (kind == Kind::directory && !(attributes & ATTR_DIRECTORY))
        return std::nullopt;
    if (kind != Kind::file && kind != Kind::directory)
        return std::nullopt;
    Found found;
    found.name = name;
    found.attribute = kind == Kind::directory ? ATTR_DIRECTORY : ATTR_ARCHIVE;
    // st is filled here, since a missing entry has already returned.
    if (is_read_only(st))
        found.attribute |= ATTR_READ_ONLY;
    dos_time_of(st.st_mtime, &found.time, &found.date);
    found.size = kind == Kind::file ? (uint32_t)st.st_size : 0;
    return found;
}

void fill_area(FindArea* area, const Found& found)
{
    area->attribute = found.attribute;
    area->time = found.time;
    area->date = found.date;
    area->size = found.size;
    // Clearing the field and copying at most its size less one keeps the name NUL-terminated; a
    // longer name is cut.
    memset(area->name, 0, sizeof area->name);
    memcpy(area->name, found.name.data(), std::min(found.name.size(), sizeof area->name - 1));
}

// *id is written even when the result is false, so it has meaning only after a true one. memcpy
// reads the numbers whatever the alignment of the reserved bytes.
bool search_id_of(const FindArea* area, uint32_t* id)
{
    uint32_t magic;
    memcpy(&magic, area->reserved, 4);
    memcpy(id, area->reserved + 4, 4);
    return magic == SEARCH_MAGIC;
}

// Ends the search that a reused area still holds. Clearing the reserved bytes removes the mark, so
// find_next fails on the area if the find_first that follows finds nothing.
void forget_search(FindArea* area)
{
    uint32_t id;
    if (search_id_of(area, &id))
        searches.erase(id);
    memset(area->reserved, 0, sizeof area->reserved);
}

// Hands out one entry and moves on. The call after the last entry drops the search and returns
// false; later calls no longer find the id and return false as well.
bool deliver_next(FindArea* area, uint32_t id)
{
    auto it = searches.find(id);
    if (it == searches.end())
        return false;
    Search& search = it->second;
    if (search.next >= search.entries.size()) {
        searches.erase(it);
        return false;
    }
    fill_area(area, search.entries[search.next++]);
    return true;
}

std::vector<Found> list_matching(const std::string& directory, const std::string& pattern,
                                 uint8_t attributes)
{
    std::vector<Found> entries;
    char real[PATH_MAX];
    // realpath resolves links and "..", so another spelling of the root is recognised too. As on
    // DOS, the root lists no "." and "..".
    bool is_root = realpath(directory.c_str(), real) != nullptr && strcmp(real, "/") == 0;
    std::vector<std::string> names = list_names(directory);
    if (!is_root)
        names.insert(names.begin(), {".", ".."});
    for (const std::string& name : names) {
        // 12 characters are the longest 8.3 name: 8, a dot and 3. Longer host names are left out
        // of wildcard searches.
        if (name.size() > 12 || !match_dos_pattern(pattern, name))
            continue;
        if (std::optional<Found> found = describe(directory, name, attributes))
            entries.push_back(*found);
    }
    return entries;
}

// ---- Program path ----------------------------------------------------------

char program_path_buffer[host::PROGRAM_PATH_SIZE];

// DosHandle has no room for descriptors above 0x7FFF; such a one is closed, since the caller would
// have no handle to close it with.
DosHandle as_handle(int fd)
{
    if (fd > 0x7FFF) {
        ::close(fd);
        return NO_HANDLE;
    }
    return fd < 0 ? NO_HANDLE : (DosHandle)fd;
}

}  // namespace

bool host::take_program_path()
{
    ssize_t n = readlink("/proc/self/exe", program_path_buffer, sizeof program_path_buffer);
    // readlink adds no NUL and cuts a long path silently. A result that fills the buffer may be
    // cut and leaves no room for the NUL, so it counts as failure.
    if (n <= 0 || (size_t)n >= sizeof program_path_buffer)
        return false;
    program_path_buffer[n] = 0;
    return true;
}

// Holds the path once host::take_program_path has returned true.
const char* program_path() { return program_path_buffer; }

DosHandle open_file(const char* path, uint8_t mode)
{
    if (fault(FAULT_OPEN))
        return NO_HANDLE;
    std::optional<HostPath> p = resolve(path);
    if (!p || !p->exists)
        return NO_HANDLE;
    struct stat st;
    if (kind_of(p->full(), &st) != Kind::file)
        return NO_HANDLE;
    bool write = mode == OPEN_READ_WRITE;
    // Checked here because ::open would let root write to the file regardless of its mode.
    if (write && is_read_only(st))
        return NO_HANDLE;
    // O_CLOEXEC keeps the descriptor from passing to a program that this process starts.
    return as_handle(::open(p->full().c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC));
}

DosHandle create_file(const char* path)
{
    if (fault(FAULT_CREATE))
        return NO_HANDLE;
    std::optional<HostPath> p = resolve(path);
    if (!p || p->name.empty())
        return NO_HANDLE;
    struct stat st;
    Kind kind = kind_of(p->full(), &st);
    // The order of the tests matters: st is filled only if the path exists, and is_read_only is
    // reached only for a file.
    if (kind == Kind::directory || kind == Kind::other || (kind == Kind::file && is_read_only(st)))
        return NO_HANDLE;
    // An existing file is emptied in place under the letter case it already has, since resolve has
    // put the host's spelling into the name.
    return as_handle(::open(p->full().c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
}

// temp_path holds a directory on entry and the new file's path on success. The name is appended
// directly, so a non-empty directory must end with a separator. On failure temp_path is unchanged.
DosHandle create_unique_file(char* temp_path)
{
    if (fault(FAULT_CREATE_UNIQUE))
        return NO_HANDLE;
    size_t prefix = strlen(temp_path);
    // 8 digits and the NUL are appended, so a prefix of TEMP_PATH_SIZE - 9 characters is the
    // longest that fits.
    if (prefix + 9 > TEMP_PATH_SIZE)
        return NO_HANDLE;
    std::optional<HostPath> dir = resolve(prefix == 0 ? "." : temp_path);
    if (!dir || kind_of(dir->full()) != Kind::directory)
        return NO_HANDLE;
    std::string directory = dir->full();
    // Set on the first call and carried on by later ones, so successive calls continue one
    // sequence; process id and time make it differ between runs.
    static uint32_t seed = (uint32_t)getpid() * 2654435761u ^ (uint32_t)time(nullptr);
    for (int attempt = 0; attempt < 1000; attempt++) {
        seed = seed * 1103515245u + 12345u;
        char name[9];
        snprintf(name, sizeof name, "%08X", (unsigned)seed);
        if (match_entry(directory, name))
            continue;               // taken, in some letter case
        // O_EXCL makes the creation fail if another process took the name after match_entry
        // looked; EEXIST then leads to the next name, while other errors give up at once.
        int fd = ::open((directory + "/" + name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                        0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return NO_HANDLE;
        }
        memcpy(temp_path + prefix, name, 9);
        return as_handle(fd);
    }
    return NO_HANDLE;
}

uint16_t read_handle(DosHandle handle, void* buffer, uint16_t count)
{
    if (fault(FAULT_READ))
        return 0;
    // A single read may return less than asked, as from a pipe. Reading on means that a result
    // below count stands for the end of the data or an error.
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::read(handle, (uint8_t*)buffer + done, count - done);
        if (n <= 0)
            break;
        done += (size_t)n;
    }
    return (uint16_t)done;
}

uint16_t write_handle(DosHandle handle, const void* buffer, uint16_t count)
{
    const uint8_t* bytes = (const uint8_t*)buffer;
    // Console calls are counted here; file writes are counted inside fault below, so neither is
    // counted twice.
    if (handle <= STDERR_HANDLE)
        count_call();
    if (translates_console(handle))
        return write_console(handle, bytes, count);
    // The handle is tested first, so console output does not advance the count of file writes.
    if (handle > STDERR_HANDLE && fault(FAULT_WRITE)) {
        if (write_fault_kind() == WriteFault::error)
            return 0;
        // A planned short write really puts the first half into the file: 512 bytes asked for
        // leave 256 written and reported.
        return (uint16_t)write_all(handle, bytes, count / 2);
    }
    return (uint16_t)write_all(handle, bytes, count);
}

uint32_t seek_handle(DosHandle handle, uint32_t offset, uint8_t origin)
{
    if (fault(FAULT_SEEK))
        return 0xFFFFFFFFu;
    // From the end the offset is signed: 0xFFFFFFF0 means 16 bytes before the end. From the start
    // it is unsigned and reaches up to 4 GB. An origin other than SEEK_FROM_END counts from the
    // start.
    off_t result = origin == SEEK_FROM_END ? lseek(handle, (off_t)(int32_t)offset, SEEK_END)
                                           : lseek(handle, (off_t)offset, SEEK_SET);
    return result < 0 ? 0xFFFFFFFFu : (uint32_t)result;
}

void close_handle(DosHandle handle)
{
    // fault stands first so that a close of NO_HANDLE is counted too. A planned failure leaves the
    // descriptor open.
    if (fault(FAULT_CLOSE) || handle < 0)
        return;
    ::close(handle);
}

bool delete_file(const char* path)
{
    if (fault(FAULT_DELETE))
        return false;
    std::optional<HostPath> p = resolve(path);
    if (!p || !p->exists || kind_of(p->full()) != Kind::file)
        return false;
    std::string full = p->full();
    struct stat st;
    // chmod follows symbolic links, so a link is left out here; otherwise deleting it would change
    // the mode of the file it points to.
    if (lstat(full.c_str(), &st) == 0 && !S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR))
        chmod(full.c_str(), st.st_mode | S_IWUSR);
    return unlink(full.c_str()) == 0;
}

bool rename_file(const char* old_path, const char* new_path)
{
    if (fault(FAULT_RENAME))
        return false;
    std::optional<HostPath> from = resolve(old_path);
    std::optional<HostPath> to = resolve(new_path);
    // POSIX rename would silently replace an existing target, so that is refused here. As names
    // match without regard to case, a rename that changes just the letter case finds its own
    // source and is refused too.
    if (!from || !from->exists || from->name.empty() || !to || to->exists || to->name.empty())
        return false;
    Kind kind = kind_of(from->full());
    if (kind != Kind::file && kind != Kind::directory)
        return false;
    return ::rename(from->full().c_str(), to->full().c_str()) == 0;
}

bool make_directory(const char* path)
{
    if (fault(FAULT_MKDIR))
        return false;
    std::optional<HostPath> p = resolve(path);
    // An entry that differs only in letter case also counts as existing, so no two directories are
    // made that DOS names could not tell apart.
    if (!p || p->exists || p->name.empty())
        return false;
    return mkdir(p->full().c_str(), 0777) == 0;
}

bool remove_directory(const char* path)
{
    if (fault(FAULT_RMDIR))
        return false;
    std::optional<HostPath> p = resolve(path);
    if (!p || !p->exists || p->name.empty() || kind_of(p->full()) != Kind::directory)
        return false;
    // rmdir removes empty directories only, so the contents must be deleted first.
    return rmdir(p->full().c_str()) == 0;
}

bool find_first(const char* pattern, FindArea* area, uint8_t attributes)
{
    count_call();
    // Comes before the pattern is looked at, so that a failed search does not leave the area
    // attached to its previous one.
    forget_search(area);
    std::string text = pattern;
    size_t cut = text.find_last_of("\\/");
    std::string last = cut == std::string::npos ? text : text.substr(cut + 1);
    Search search;
    // Wildcards count in the last component alone; the directory part is resolved as a plain path.
    // A name without wildcards is looked up directly and is not held to the 12-character limit of
    // list_matching.
    if (!has_wildcard(last)) {
        std::optional<HostPath> p = resolve(pattern);
        if (!p || !p->exists || p->name.empty())
            return false;
        if (std::optional<Found> found = describe(p->directory, p->name, attributes))
            search.entries.push_back(*found);
    } else {
        // The separator is kept, so "\\*.*" yields "\\" and resolves to the root; without it the
        // text would be empty, which resolve rejects.
        std::string dir_text = cut == std::string::npos ? "." : text.substr(0, cut + 1);
        std::optional<HostPath> dir = resolve(dir_text.c_str());
        if (dir && dir->exists && kind_of(dir->full()) == Kind::directory)
            search.entries = list_matching(dir->full(), last, attributes);
    }
    if (search.entries.empty())
        return false;
    if (searches.size() >= SEARCH_LIMIT)
        searches.erase(searches.begin());
    uint32_t id = next_search_id++;
    // Stored before delivery because deliver_next finds the search through its id; search is moved
    // from and must not be used afterwards.
    searches[id] = std::move(search);
    memcpy(area->reserved, &SEARCH_MAGIC, 4);
    memcpy(area->reserved + 4, &id, 4);
    return deliver_next(area, id);
}

bool find_next(FindArea* area)
{
    count_call();
    uint32_t id;
    return search_id_of(area, &id) && deliver_next(area, id);
}

bool set_file_time(DosHandle handle, uint16_t time_value, uint16_t date_value)
{
    if (fault(FAULT_SET_TIME))
        return false;
    // Reverses dos_time_of: 0x1E6E gives tm_year 15 + 80 = 95, tm_mon 3 - 1 = 2 and day 14.
    // tm_year counts from 1900 and DOS from 1980, hence the 80.
    struct tm local = {};
    local.tm_sec = (time_value & 0x1F) * 2;
    local.tm_min = (time_value >> 5) & 0x3F;
    local.tm_hour = time_value >> 11;
    local.tm_mday = date_value & 0x1F;
    local.tm_mon = ((date_value >> 5) & 0x0F) - 1;
    local.tm_year = (date_value >> 9) + 80;
    // A negative value lets mktime work out whether daylight saving time applies on that date.
    local.tm_isdst = -1;
    time_t t = mktime(&local);
    if (t == (time_t)-1)
        return false;
    // The first element is the access time, the second the modification time; both get the same
    // value.
    struct timespec times[2] = {{t, 0}, {t, 0}};
    return futimens(handle, times) == 0;
}

// Fills a DOS line buffer: byte 0 holds the capacity, byte 1 receives the length, and the text
// starts at byte 2.
void read_line(uint8_t* buffer)
{
    uint8_t capacity = buffer[0];
    uint8_t kept = 0;
    struct termios saved;
    bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        // Echo is turned off on a copy, so the saved settings can be put back unchanged once the
        // line is read.
        struct termios quiet = saved;
        quiet.c_lflag &= ~(tcflag_t)ECHO;
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    for (;;) {
        uint8_t c;
        // End of input or a read error ends the line like Enter does, with what has been kept so
        // far.
        if (::read(STDIN_FILENO, &c, 1) != 1 || c == '\r' || c == '\n')
            break;
        // One place stays free for the closing carriage return: a capacity of 5 keeps 4
        // characters. Further ones are read and dropped, so they do not turn up in the next line.
        if (capacity > 0 && kept < capacity - 1)
            buffer[2 + kept++] = c;
    }
    if (terminal)
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    buffer[1] = kept;
    // The carriage return is not included in the length in byte 1. With capacity 0 there is no
    // room for it and none is stored.
    if (capacity > 0)
        buffer[2 + kept] = '\r';
}

void display_char(char c)
{
    write_handle(STDOUT_HANDLE, &c, 1);
}

void exit_process(uint8_t code)
{
    // Must come before _exit, which ends the process without running exit handlers or flushing
    // stdio buffers.
    write_fault_log();
    _exit(code);
}
