// The in-memory DOS layer: a tree of nodes keyed by folded path, with the
// name, search and line-input rules of the emulation room.
#include "platform/memory/memory_dos.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "base/dos_names.h"
#include "platform/dos.h"
#include "platform/emulation/dos_path.h"
#include "platform/emulation/dos_pattern.h"
#include "platform/emulation/dos_search.h"
#include "platform/emulation/line_input.h"

namespace memory {
namespace {

// Folds byte by byte, so the result is as long as the input. rename_file relies on that when it
// cuts the same prefix off a key and off its spelling.
std::string folded(const std::string& s)
{
    std::string out = s;
    for (char& c : out)
        c = fold_dos_char(c);
    return out;
}

// The contents live apart from the node, so a handle stays usable after its file is renamed or
// deleted. The time stamp sits here too, and set_file_time can therefore set it through a handle
// alone.
struct FileData {
    std::vector<uint8_t> bytes;
    uint16_t time = 0;
    uint16_t date = 0;
};

struct Node {
    std::string spelled;  // the whole path as its components were spelled
    bool directory = false;
    bool read_only = false;
    std::shared_ptr<FileData> data;  // files only; open handles share it
};

struct Handle {
    bool used = false;
    bool writable = false;
    std::shared_ptr<FileData> data;
    uint32_t position = 0;
};

const size_t HANDLE_COUNT = 20;  // DOS's default handle table
// Handles 0 to 4 are DOS's standard ones, so slot 0 of the table is handle 5 and slot 19 is handle
// 24.
const DosHandle FIRST_HANDLE = 5;
const uint32_t SEARCH_MAGIC = 0x4D454D44;
const uint32_t SEARCH_LIMIT = 256;
const char PROGRAM_PATH[] = "\\PROG\\INSTALL.EXE";

// Everything here is put back by one assignment in reset(). The search table lies outside and has
// to be cleared separately.
struct State {
    // Keyed by the folded absolute path without a trailing separator; the
    // root is "", always a directory.
    std::map<std::string, Node> nodes;
    Handle handles[HANDLE_COUNT];
    // Goes up with each name that create_unique_file tries and restarts with reset(), so the same
    // run gets the same names again.
    uint32_t next_unique = 0;
    std::string typed;
    std::string err, out;
    uint32_t calls = 0;
    uint32_t fail_at = 0;
    bool held_elsewhere = false;  // another process holds \WORK
    bool held = false;            // the run holds it
};

State state;
Search search_slots[SEARCH_LIMIT];
SearchTable searches = search_table_over(search_slots, SEARCH_LIMIT, SEARCH_MAGIC);

// Counts one call; true when it is the one planned to fail.
bool failing()
{
    // The count goes up whether or not a failure is planned, and callers count before they look at
    // their arguments, so a call with a bad path still takes its number. The comparison is for
    // equality, so a planned failure strikes one call and the later ones go on as usual.
    state.calls++;
    return state.fail_at != 0 && state.calls == state.fail_at;
}

// For the root all four strings are empty. Callers test name.empty() to keep the root from being
// created, replaced or renamed.
struct Resolved {
    std::string key;      // folded absolute path
    std::string spelled;  // as spelled, existing components as stored
    std::string parent_key;
    std::string name;  // last component; empty for the root
};

// A DOS path against the current directory \WORK. Empty for a path that
// names no file: a drive letter or an empty path.
std::optional<Resolved> resolve(const char* path)
{
    if (names_no_file(path))
        return std::nullopt;
    std::vector<std::string> parts;
    if (!is_dos_separator(path[0]))
        parts.push_back("WORK");
    const char* cursor = path;
    const char* start;
    while (size_t length = next_component(&cursor, &start)) {
        std::string part(start, length);
        // Dots are resolved on the text alone: the component that ".." takes away need not exist,
        // and at the root ".." has no effect. "..\PROG\X" starts as WORK, loses it, and ends as
        // /PROG/X.
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (part != ".") {
            parts.push_back(part);
        }
    }
    Resolved r;
    for (size_t i = 0; i < parts.size(); i++) {
        std::string key = r.key + "/" + folded(parts[i]);
        auto it = state.nodes.find(key);
        std::string name = parts[i];
        // A component that exists takes its stored spelling, so a path typed in another case still
        // yields the name as first created. One that does not exist keeps the caller's spelling,
        // which put_node then stores.
        if (it != state.nodes.end()) {
            const std::string& s = it->second.spelled;
            name = s.substr(s.rfind('/') + 1);
        }
        r.parent_key = r.key;
        r.key = key;
        r.spelled += "/" + name;
        r.name = name;
    }
    return r;
}

Node* find(const std::string& key)
{
    auto it = state.nodes.find(key);
    return it == state.nodes.end() ? nullptr : &it->second;
}

// The root has no node in the map, so its empty key must be answered before the lookup.
bool is_directory_key(const std::string& key)
{
    if (key.empty())
        return true;
    Node* n = find(key);
    return n != nullptr && n->directory;
}

DosHandle new_handle(std::shared_ptr<FileData> data, bool writable)
{
    // Takes the lowest free slot, as DOS does, and starts at position 0. With all 20 in use the
    // caller gets NO_HANDLE.
    for (size_t i = 0; i < HANDLE_COUNT; i++) {
        Handle& h = state.handles[i];
        if (!h.used) {
            h = Handle{true, writable, std::move(data), 0};
            return (DosHandle)(FIRST_HANDLE + i);
        }
    }
    return NO_HANDLE;
}

Handle* handle_of(DosHandle handle)
{
    if (handle < FIRST_HANDLE || handle >= FIRST_HANDLE + (DosHandle)HANDLE_COUNT)
        return nullptr;
    Handle& h = state.handles[handle - FIRST_HANDLE];
    return h.used ? &h : nullptr;
}

// Creates the node or replaces the one at that key. A file gets a fresh FileData, so handles
// opened on an earlier file of that name keep the old contents. The reference stays valid while
// other nodes are inserted, as std::map does not move its elements.
Node& put_node(const Resolved& r, bool directory)
{
    Node& n = state.nodes[r.key];
    n.spelled = r.spelled;
    n.directory = directory;
    n.read_only = false;
    n.data = directory ? nullptr : std::make_shared<FileData>();
    return n;
}

bool has_children(const std::string& key)
{
    // The map is ordered, so if anything lies below key, the first entry not less than key + "/"
    // is such an entry. The slash keeps /WORK/AB from counting as a child of /WORK/A.
    auto it = state.nodes.lower_bound(key + "/");
    return it != state.nodes.end() && it->first.compare(0, key.size() + 1, key + "/") == 0;
}

// Describes the entries of the directory whose key the search is in.
bool describe(void* layer, const char* name, FoundEntry* entry)
{
    const std::string& directory_key = *(const std::string*)layer;
    // The dot entries have no node of their own. They are described as directories with zero time,
    // date and size, while any other name without a node is refused.
    const Node* node = is_dot_entry(name) ? nullptr : find(directory_key + "/" + folded(name));
    if (node == nullptr && !is_dot_entry(name))
        return false;
    bool directory = node == nullptr || node->directory;
    entry->attribute = directory ? ATTR_DIRECTORY : ATTR_ARCHIVE;
    if (node != nullptr && node->read_only)
        entry->attribute |= ATTR_READ_ONLY;
    entry->time = directory ? 0 : node->data->time;
    entry->date = directory ? 0 : node->data->date;
    entry->size = directory ? 0 : (uint32_t)node->data->bytes.size();
    return true;
}

// The spelled names of a directory's children, in byte order.
std::vector<std::string> child_names(const std::string& key)
{
    std::vector<std::string> names;
    std::string prefix = key + "/";
    for (auto it = state.nodes.lower_bound(prefix);
         it != state.nodes.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
        if (it->first.find('/', prefix.size()) != std::string::npos)
            continue;  // deeper down
        const std::string& s = it->second.spelled;
        names.push_back(s.substr(s.rfind('/') + 1));
    }
    // The map is ordered by folded key, which is not the order of the spelled names: "b" comes
    // before "C" when folded, but "C" comes before "b" in byte order.
    std::sort(names.begin(), names.end());
    return names;
}

void offer_directory(Search* search, const char* pattern, uint8_t attributes)
{
    const char* last = last_component(pattern);
    std::string dir_text(pattern, last);
    // A pattern without a directory part searches the current directory, which resolve makes /WORK
    // from ".".
    std::optional<Resolved> dir = resolve(dir_text.empty() ? "." : dir_text.c_str());
    if (!dir || !is_directory_key(dir->key))
        return;
    std::vector<std::string> names = child_names(dir->key);
    std::vector<const char*> texts;
    // texts points into the strings of names, so names must neither change nor go away while the
    // listing is being offered.
    for (const std::string& name : names)
        texts.push_back(name.c_str());
    // The address of the directory's key is what describe receives as its layer pointer and casts
    // back to a string.
    offer_listing(search, last, attributes, dir->key.empty(), texts.data(), (uint32_t)texts.size(),
                  describe, &dir->key);
}

}  // namespace

// Has to come before set_program, add_file and the other setup calls, since it discards whatever
// they put in the tree. Only \WORK exists afterwards, besides the root.
void reset()
{
    state = State();
    clear_search_table(&searches);
    // The keys written out here and in set_program must equal what resolve builds for the same
    // paths, or lookups would miss them.
    Resolved work{"/WORK", "/WORK", "", "WORK"};
    put_node(work, true);
}

void set_program(const uint8_t* bytes, size_t size)
{
    Resolved prog{"/PROG", "/PROG", "", "PROG"};
    put_node(prog, true);
    Resolved exe{"/PROG/INSTALL.EXE", "/PROG/INSTALL.EXE", "/PROG", "INSTALL.EXE"};
    put_node(exe, false).data->bytes.assign(bytes, bytes + size);
}

// Climbs until it meets an existing parent or the root, then creates the missing directories from
// the top down. For /WORK/A/B/C with only /WORK present, it makes /WORK/A and then /WORK/A/B.
static void make_parents(const Resolved& r)
{
    size_t cut = r.spelled.rfind('/');
    if (cut == 0 || cut == std::string::npos)
        return;
    std::string parent = r.spelled.substr(0, cut);
    std::optional<Resolved> p = resolve(parent.c_str());
    if (p && find(p->key) == nullptr) {
        make_parents(*p);
        put_node(*p, true);
    }
}

void add_file(const std::string& path, const std::vector<uint8_t>& bytes, bool read_only)
{
    std::optional<Resolved> r = resolve(path.c_str());
    if (!r || r->name.empty())
        return;
    make_parents(*r);
    Node& n = put_node(*r, false);
    n.data->bytes = bytes;
    n.read_only = read_only;
}

void add_directory(const std::string& path)
{
    std::optional<Resolved> r = resolve(path.c_str());
    if (!r || r->name.empty())
        return;
    make_parents(*r);
    put_node(*r, true);
}

void set_typed_line(const std::string& line) { state.typed = line; }

std::map<std::string, std::string> tree()
{
    std::map<std::string, std::string> out;
    for (const auto& [key, node] : state.nodes) {
        if (node.directory)
            out[node.spelled + "/"] = "";
        else
            out[node.spelled] = std::string(node.data->bytes.begin(), node.data->bytes.end());
    }
    return out;
}

std::vector<std::string> read_only_files()
{
    std::vector<std::string> out;
    for (const auto& [key, node] : state.nodes)
        if (node.read_only)
            out.push_back(node.spelled);
    return out;
}

const std::string& console_err() { return state.err; }
const std::string& console_out() { return state.out; }

int open_handles()
{
    int n = 0;
    for (const Handle& h : state.handles)
        n += h.used;
    return n;
}

size_t deepest_search_nesting() { return searches.deepest; }
uint32_t calls() { return state.calls; }
// Turns a count from now into an absolute call number: after 10 calls, fail_call(1) sets 11, which
// the next counted call reaches. Zero cancels the plan, since failing() takes 0 as none.
void fail_call(uint32_t n) { state.fail_at = n == 0 ? 0 : state.calls + n; }
void hold_elsewhere(bool held) { state.held_elsewhere = held; }
bool directory_held() { return state.held; }

}  // namespace memory

using namespace memory;

DosHandle open_file(const char* path, uint8_t mode)
{
    if (failing())
        return NO_HANDLE;
    std::optional<Resolved> r = resolve(path);
    Node* n = r ? find(r->key) : nullptr;
    if (n == nullptr || n->directory)
        return NO_HANDLE;
    // Any mode other than OPEN_READ_WRITE gives a handle that write_handle refuses, which is why a
    // read-only file can still be opened that way.
    bool write = mode == OPEN_READ_WRITE;
    if (write && n->read_only)
        return NO_HANDLE;
    return new_handle(n->data, write);
}

DosHandle create_file(const char* path)
{
    if (failing())
        return NO_HANDLE;
    std::optional<Resolved> r = resolve(path);
    if (!r || r->name.empty() || !is_directory_key(r->parent_key))
        return NO_HANDLE;
    Node* n = find(r->key);
    if (n != nullptr && (n->directory || n->read_only))
        return NO_HANDLE;
    if (n == nullptr)
        n = &put_node(*r, false);
    // An existing file keeps its node, spelling and time stamp and only loses its bytes. The
    // FileData is shared, so handles already open on the file see it empty as well.
    n->data->bytes.clear();
    return new_handle(n->data, true);
}

DosHandle create_unique_file(char* temp_path)
{
    if (failing())
        return NO_HANDLE;
    size_t prefix = strlen(temp_path);
    // Room for the 8 digits and the terminating null, which are written over the end of the
    // caller's own path.
    if (prefix + 9 > TEMP_PATH_SIZE)
        return NO_HANDLE;
    std::optional<Resolved> dir = resolve(prefix == 0 ? "." : temp_path);
    if (!dir || !is_directory_key(dir->key))
        return NO_HANDLE;
    for (;;) {
        char name[9];
        // The first name after reset() is 00001000. A name already in the tree is skipped, and the
        // counter has moved on by then, so the loop tries a new one each time.
        snprintf(name, sizeof name, "%08X", (unsigned)(0x1000 + state.next_unique++));
        Resolved r{dir->key + "/" + name, dir->spelled + "/" + name, dir->key, name};
        if (find(r.key) != nullptr)
            continue;
        Node& n = put_node(r, false);
        // The name is appended with no separator added, so a directory passed in must already end
        // in one: "TMP\" becomes "TMP\00001000". An empty path yields the bare name, relative to
        // \WORK.
        memcpy(temp_path + prefix, name, 9);
        return new_handle(n.data, true);
    }
}

uint16_t read_handle(DosHandle handle, void* buffer, uint16_t count)
{
    if (failing())
        return 0;
    Handle* h = handle_of(handle);
    if (h == nullptr)
        return 0;
    const std::vector<uint8_t>& bytes = h->data->bytes;
    // A position at or past the end reads nothing. The test also keeps the subtraction below from
    // wrapping around when the file has shrunk under an open handle or a seek went beyond its end.
    if (h->position >= bytes.size())
        return 0;
    uint32_t n = std::min<uint32_t>(count, (uint32_t)bytes.size() - h->position);
    memcpy(buffer, bytes.data() + h->position, n);
    h->position += n;
    return (uint16_t)n;
}

uint16_t write_handle(DosHandle handle, const void* buffer, uint16_t count)
{
    const char* bytes = (const char*)buffer;
    // Console output returns before failing() is reached, so messages neither count as calls nor
    // use up a planned failure. The full count is reported even once the text is no longer kept.
    if (handle == STDERR_HANDLE || handle == STDOUT_HANDLE) {
        std::string& console = handle == STDERR_HANDLE ? state.err : state.out;
        // A run that loops on its messages must not grow without bound.
        if (console.size() < (1u << 20))
            console.append(bytes, count);
        return count;
    }
    bool fail = failing();
    Handle* h = handle_of(handle);
    if (h == nullptr || !h->writable)
        return 0;
    // A planned failure is a short write: of 5 bytes, 2 are stored, the position moves by 2 and 2
    // is returned.
    uint16_t n = fail ? count / 2 : count;
    // A failing write of one byte stores none; an empty file has no data
    // to copy into.
    if (n == 0)
        return 0;
    std::vector<uint8_t>& data = h->data->bytes;
    // Writing past the end fills the gap with zeros: with 10 bytes in the file and the position at
    // 20, a write of 4 makes it 24 long, bytes 10 to 19 being zero. Writing inside the file leaves
    // its size alone.
    if (data.size() < (size_t)h->position + n)
        data.resize((size_t)h->position + n);
    memcpy(data.data() + h->position, bytes, n);
    h->position += n;
    return n;
}

uint32_t seek_handle(DosHandle handle, uint32_t offset, uint8_t origin)
{
    if (failing())
        return 0xFFFFFFFFu;
    Handle* h = handle_of(handle);
    if (h == nullptr)
        return 0xFFFFFFFFu;
    // From the end, the offset is taken as signed: 0xFFFFFFFC is -4, which in a file of 100 bytes
    // gives 96. Other origins count from the start. The sum is made in 64 bits so that a target
    // before the start shows as negative and is refused.
    int64_t target = origin == SEEK_FROM_END ? (int64_t)h->data->bytes.size() + (int32_t)offset
                                             : (int64_t)offset;
    if (target < 0)
        return 0xFFFFFFFFu;
    h->position = (uint32_t)target;
    return h->position;
}

void close_handle(DosHandle handle)
{
    // A close that is planned to fail leaves the handle open, and open_handles() goes on counting
    // it.
    if (failing())
        return;
    if (Handle* h = handle_of(handle))
        *h = Handle();
}

bool delete_file(const char* path)
{
    if (failing())
        return false;
    std::optional<Resolved> r = resolve(path);
    Node* n = r ? find(r->key) : nullptr;
    if (n == nullptr || n->directory)
        return false;
    // Only the node goes. Handles still open share the contents, which are freed when the last of
    // them closes.
    state.nodes.erase(r->key);
    return true;
}

bool rename_file(const char* old_path, const char* new_path)
{
    if (failing())
        return false;
    std::optional<Resolved> from = resolve(old_path);
    std::optional<Resolved> to = resolve(new_path);
    // The target must not exist, and keys are folded, so a rename that changes only the case of a
    // name is refused too.
    if (!from || !to || from->name.empty() || to->name.empty() || find(from->key) == nullptr ||
        find(to->key) != nullptr || !is_directory_key(to->parent_key))
        return false;
    if (to->key.compare(0, from->key.size() + 1, from->key + "/") == 0)
        return false;  // a directory into itself
    std::vector<std::pair<std::string, Node>> moved;
    // The whole map is walked because a directory's entries need not follow it directly: /WORK/A-B
    // sorts between /WORK/A and /WORK/A/X, as '-' is less than '/'.
    for (auto it = state.nodes.begin(); it != state.nodes.end();) {
        const std::string& key = it->first;
        bool inside = key == from->key ||
                      key.compare(0, from->key.size() + 1, from->key + "/") == 0;
        if (!inside) {
            ++it;
            continue;
        }
        Node node = it->second;
        node.spelled = to->spelled + node.spelled.substr(from->spelled.size());
        // Moving A to B turns /WORK/A/X into /WORK/B plus "/X". This has to come before the erase,
        // since key refers into the node being erased. The copied node shares its FileData, so
        // open handles stay attached to the file.
        moved.emplace_back(to->key + key.substr(from->key.size()), node);
        it = state.nodes.erase(it);
    }
    for (auto& [key, node] : moved)
        state.nodes[key] = node;
    return true;
}

bool make_directory(const char* path)
{
    if (failing())
        return false;
    std::optional<Resolved> r = resolve(path);
    if (!r || r->name.empty() || find(r->key) != nullptr || !is_directory_key(r->parent_key))
        return false;
    put_node(*r, true);
    return true;
}

bool remove_directory(const char* path)
{
    if (failing())
        return false;
    std::optional<Resolved> r = resolve(path);
    Node* n = r ? find(r->key) : nullptr;
    // The current directory cannot be removed on DOS.
    if (n == nullptr || !n->directory || r->key == "/WORK" || has_children(r->key))
        return false;
    state.nodes.erase(r->key);
    return true;
}

bool find_first(const char* pattern, FindArea* area, uint8_t attributes)
{
    // The search is started before the failure test because a failing call also ends in
    // deliver_first, there with nothing offered.
    Search* search = start_search(&searches, area);
    if (failing())
        return deliver_first(&searches, search, area);
    if (has_wildcard(last_component(pattern))) {
        offer_directory(search, pattern, attributes);
    } else if (std::optional<Resolved> r = resolve(pattern); r && !r->name.empty()) {
        // Without a wildcard the name is offered directly and no directory is listed. If it does
        // not exist, describe finds no node and returns false.
        offer_entry(search, r->name.c_str(), attributes, describe, &r->parent_key);
    }
    return deliver_first(&searches, search, area);
}

bool find_next(FindArea* area) { return deliver_next(&searches, area); }

bool set_file_time(DosHandle handle, uint16_t time, uint16_t date)
{
    if (failing())
        return false;
    Handle* h = handle_of(handle);
    if (h == nullptr)
        return false;
    h->data->time = time;
    h->data->date = date;
    return true;
}

namespace {

struct TypedText {
    const std::string* text;
    size_t at;
};

int next_typed_byte(void* source)
{
    TypedText& typed = *(TypedText*)source;
    // The cast keeps a typed byte of 0xFF at 255, apart from the -1 that marks the end of the
    // text.
    return typed.at < typed.text->size() ? (uint8_t)(*typed.text)[typed.at++] : -1;
}

}  // namespace

void read_line(uint8_t* buffer)
{
    // Reading starts at the beginning of the typed line on every call, so each read_line is given
    // the same text until set_typed_line or reset() changes it.
    TypedText typed = {&state.typed, 0};
    take_typed_line(buffer, next_typed_byte, &typed);
}

void display_char(char c) { write_handle(STDOUT_HANDLE, &c, 1); }

// The core returns its result from run_installer; only a process start
// ends the process, and there is none in memory.
void exit_process(uint8_t code)
{
    fprintf(stderr, "exit_process(%u) reached inside the installer core\n", code);
    abort();
}

const char* program_path() { return PROGRAM_PATH; }

// The hold is a lock on \WORK itself, as on the host: no file, and not a
// counted call, so that planned failures fall where they fell before.
DirectoryHold hold_directory()
{
    if (state.held_elsewhere)
        return HOLD_BUSY;
    state.held = true;
    return HOLD_TAKEN;
}

void release_directory() { state.held = false; }
