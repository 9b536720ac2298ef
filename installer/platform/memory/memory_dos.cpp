#include "platform/memory/memory_dos.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/dos.h"
#include "platform/dos_names.h"

namespace memdos {
namespace {

using dos_names::fold;

std::string folded(const std::string& s)
{
    std::string out = s;
    for (char& c : out)
        c = fold(c);
    return out;
}

struct FileData {
    std::vector<uint8_t> bytes;
    uint16_t time = 0;
    uint16_t date = 0;
};

struct Node {
    std::string spelled;            // the whole path as its components were spelled
    bool directory = false;
    bool read_only = false;
    std::shared_ptr<FileData> data; // files only; open handles share it
};

struct Handle {
    bool used = false;
    bool writable = false;
    std::shared_ptr<FileData> data;
    uint32_t position = 0;
};

struct Search {
    std::vector<std::pair<std::string, const Node*>> entries;
    size_t next = 0;
};

const size_t HANDLE_COUNT = 20;     // DOS's default handle table
const DosHandle FIRST_HANDLE = 5;
const uint32_t SEARCH_MAGIC = 0x4D454D44;
const size_t SEARCH_LIMIT = 256;
const char PROGRAM_PATH[] = "\\PROG\\INSTALL.EXE";

struct State {
    // Keyed by the folded absolute path without a trailing separator; the
    // root is "", always a directory.
    std::map<std::string, Node> nodes;
    Handle handles[HANDLE_COUNT];
    std::map<uint32_t, Search> searches;
    uint32_t next_search = 1;
    uint32_t next_unique = 0;
    std::string typed;
    std::string err, out;
    uint32_t calls = 0;
    uint32_t fail_at = 0;
    size_t deepest_nesting = 0;
};

State state;

// Counts one call; true when it is the one planned to fail.
bool failing()
{
    state.calls++;
    return state.fail_at != 0 && state.calls == state.fail_at;
}

struct Resolved {
    std::string key;                // folded absolute path
    std::string spelled;            // as spelled, existing components as stored
    std::string parent_key;
    std::string name;               // last component; empty for the root
};

// A DOS path against the current directory \WORK. Empty for a path that
// names no file: a drive letter or an empty path.
std::optional<Resolved> resolve(const char* path)
{
    std::string text = path;
    if (text.empty() || text.find(':') != std::string::npos)
        return std::nullopt;
    std::vector<std::string> parts;
    if (text[0] != '\\' && text[0] != '/')
        parts.push_back("WORK");
    std::string part;
    auto flush = [&] {
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
    };
    for (char c : text) {
        if (c == '\\' || c == '/')
            flush();
        else
            part += c;
    }
    flush();
    Resolved r;
    for (size_t i = 0; i < parts.size(); i++) {
        std::string key = r.key + "/" + folded(parts[i]);
        auto it = state.nodes.find(key);
        std::string name = parts[i];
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

bool is_directory_key(const std::string& key)
{
    if (key.empty())
        return true;
    Node* n = find(key);
    return n != nullptr && n->directory;
}

DosHandle new_handle(std::shared_ptr<FileData> data, bool writable)
{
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
    auto it = state.nodes.lower_bound(key + "/");
    return it != state.nodes.end() && it->first.compare(0, key.size() + 1, key + "/") == 0;
}

using dos_names::match_dos_pattern;

bool listed(const std::string& name, const Node* node, uint8_t attributes)
{
    if (name[0] == '.' && name != "." && name != "..")
        return false;               // hidden
    return !(node != nullptr && node->directory && !(attributes & ATTR_DIRECTORY));
}

void fill_area(FindArea* area, const std::string& name, const Node* node)
{
    bool directory = node == nullptr || node->directory;
    area->attribute = directory ? ATTR_DIRECTORY : ATTR_ARCHIVE;
    if (node != nullptr && node->read_only)
        area->attribute |= ATTR_READ_ONLY;
    area->time = directory ? 0 : node->data->time;
    area->date = directory ? 0 : node->data->date;
    area->size = directory ? 0 : (uint32_t)node->data->bytes.size();
    memset(area->name, 0, sizeof area->name);
    memcpy(area->name, name.data(), std::min(name.size(), sizeof area->name - 1));
}

bool deliver_next(FindArea* area, uint32_t id)
{
    auto it = state.searches.find(id);
    if (it == state.searches.end())
        return false;
    Search& s = it->second;
    if (s.next >= s.entries.size()) {
        state.searches.erase(it);
        return false;
    }
    const auto& [name, node] = s.entries[s.next++];
    fill_area(area, name, node);
    return true;
}

}  // namespace

void reset()
{
    state = State();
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

size_t deepest_search_nesting() { return state.deepest_nesting; }
uint32_t calls() { return state.calls; }
void fail_call(uint32_t n) { state.fail_at = n == 0 ? 0 : state.calls + n; }

}  // namespace memdos

using namespace memdos;

DosHandle open_file(const char* path, uint8_t mode)
{
    if (failing())
        return NO_HANDLE;
    std::optional<Resolved> r = resolve(path);
    Node* n = r ? find(r->key) : nullptr;
    if (n == nullptr || n->directory)
        return NO_HANDLE;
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
    n->data->bytes.clear();
    return new_handle(n->data, true);
}

DosHandle create_unique_file(char* temp_path)
{
    if (failing())
        return NO_HANDLE;
    size_t prefix = strlen(temp_path);
    if (prefix + 9 > TEMP_PATH_SIZE)
        return NO_HANDLE;
    std::optional<Resolved> dir = resolve(prefix == 0 ? "." : temp_path);
    if (!dir || !is_directory_key(dir->key))
        return NO_HANDLE;
    for (;;) {
        char name[9];
        snprintf(name, sizeof name, "%08X", (unsigned)(0x1000 + state.next_unique++));
        Resolved r{dir->key + "/" + name, dir->spelled + "/" + name, dir->key, name};
        if (find(r.key) != nullptr)
            continue;
        Node& n = put_node(r, false);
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
    uint16_t n = fail ? count / 2 : count;
    std::vector<uint8_t>& data = h->data->bytes;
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
    int64_t target = origin == SEEK_FROM_END
                         ? (int64_t)h->data->bytes.size() + (int32_t)offset
                         : (int64_t)offset;
    if (target < 0)
        return 0xFFFFFFFFu;
    h->position = (uint32_t)target;
    return h->position;
}

void close_handle(DosHandle handle)
{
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
    state.nodes.erase(r->key);
    return true;
}

bool rename_file(const char* old_path, const char* new_path)
{
    if (failing())
        return false;
    std::optional<Resolved> from = resolve(old_path);
    std::optional<Resolved> to = resolve(new_path);
    if (!from || !to || from->name.empty() || to->name.empty() || find(from->key) == nullptr ||
        find(to->key) != nullptr || !is_directory_key(to->parent_key))
        return false;
    if (to->key.compare(0, from->key.size() + 1, from->key + "/") == 0)
        return false;               // a directory into itself
    std::vector<std::pair<std::string, Node>> moved;
    for (auto it = state.nodes.begin(); it != state.nodes.end();) {
        const std::string& key = it->first;
        bool inside = key == from->key || key.compare(0, from->key.size() + 1, from->key + "/") == 0;
        if (!inside) {
            ++it;
            continue;
        }
        Node node = it->second;
        node.spelled = to->spelled + node.spelled.substr(from->spelled.size());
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
    uint32_t old_id;
    memcpy(&old_id, area->reserved + 4, 4);
    uint32_t magic;
    memcpy(&magic, area->reserved, 4);
    if (magic == SEARCH_MAGIC)
        state.searches.erase(old_id);
    memset(area->reserved, 0, sizeof area->reserved);
    if (failing())
        return false;
    std::string text = pattern;
    size_t cut = text.find_last_of("\\/");
    std::string last = cut == std::string::npos ? text : text.substr(cut + 1);
    Search search;
    if (last.find_first_of("*?") == std::string::npos) {
        std::optional<Resolved> r = resolve(pattern);
        if (!r || r->name.empty())
            return false;
        const Node* n = find(r->key);
        if (n != nullptr && listed(r->name, n, attributes))
            search.entries.emplace_back(r->name, n);
    } else {
        std::string dir_text = cut == std::string::npos ? "." : text.substr(0, cut + 1);
        std::optional<Resolved> dir = resolve(dir_text.c_str());
        if (dir && is_directory_key(dir->key)) {
            std::vector<std::pair<std::string, const Node*>> names;
            if (!dir->key.empty()) {
                names.emplace_back(".", nullptr);
                names.emplace_back("..", nullptr);
            }
            std::vector<std::pair<std::string, const Node*>> children;
            for (auto it = state.nodes.lower_bound(dir->key + "/");
                 it != state.nodes.end() &&
                 it->first.compare(0, dir->key.size() + 1, dir->key + "/") == 0;
                 ++it) {
                if (it->first.find('/', dir->key.size() + 1) != std::string::npos)
                    continue;       // deeper down
                const std::string& s = it->second.spelled;
                children.emplace_back(s.substr(s.rfind('/') + 1), &it->second);
            }
            std::sort(children.begin(), children.end());
            names.insert(names.end(), children.begin(), children.end());
            for (const auto& [name, node] : names)
                if (name.size() <= 12 && match_dos_pattern(last, name) &&
                    listed(name, node, attributes))
                    search.entries.emplace_back(name, node);
        }
    }
    if (search.entries.empty())
        return false;
    if (state.searches.size() >= SEARCH_LIMIT)
        state.searches.erase(state.searches.begin());
    uint32_t id = state.next_search++;
    state.searches[id] = std::move(search);
    state.deepest_nesting = std::max(state.deepest_nesting, state.searches.size());
    memcpy(area->reserved, &SEARCH_MAGIC, 4);
    memcpy(area->reserved + 4, &id, 4);
    return deliver_next(area, id);
}

bool find_next(FindArea* area)
{
    uint32_t magic, id;
    memcpy(&magic, area->reserved, 4);
    memcpy(&id, area->reserved + 4, 4);
    return magic == SEARCH_MAGIC && deliver_next(area, id);
}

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

void read_line(uint8_t* buffer)
{
    uint8_t capacity = buffer[0];
    uint8_t kept = 0;
    for (char c : state.typed) {
        if (c == '\r' || c == '\n')
            break;
        if (capacity > 0 && kept < capacity - 1)
            buffer[2 + kept++] = (uint8_t)c;
    }
    buffer[1] = kept;
    if (capacity > 0)
        buffer[2 + kept] = '\r';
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
