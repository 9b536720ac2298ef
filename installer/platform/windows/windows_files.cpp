// The DOS services that read and write open files on Windows. Files are
// opened sharing everything (the DOS modes deny none), so a file that
// another program holds without sharing fails to open, and its entry
// fails, rather than the installer waiting for it. The installer's own
// file reads as its package check expects it, with any signature left out.
#include <string.h>
#include <windows.h>

#include "base/signed_pe.h"
#include "platform/dos.h"
#include "platform/windows/windows_console.h"
#include "platform/windows/windows_dos.h"
#include "platform/windows/windows_handles.h"
#include "platform/windows/windows_paths.h"

using namespace win;

namespace {

// Opening puts a Windows handle into the slot table, and reading, writing, seeking and closing
// find it again by its DOS number. The position lives in the Windows file pointer, so successive
// calls on one number continue where the last stopped. The installer's own file takes a separate
// path: its slot carries the signing facts, which bound reads and end-relative seeks and refuse
// writes.
const DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

uint64_t position_of(HANDLE handle)
{
    LARGE_INTEGER zero, at;
    zero.QuadPart = 0;
    return SetFilePointerEx(handle, zero, &at, FILE_CURRENT) ? (uint64_t)at.QuadPart : 0;
}

// Leaves *at untouched on failure, so callers must test the result before using it.
bool move_to(HANDLE handle, int64_t offset, DWORD origin, uint64_t* at)
{
    LARGE_INTEGER distance, moved;
    distance.QuadPart = offset;
    if (!SetFilePointerEx(handle, distance, &moved, origin) || moved.QuadPart < 0)
        return false;
    *at = (uint64_t)moved.QuadPart;
    return true;
}

// The number of bytes read before the end of the file or a failure.
DWORD read_all(HANDLE handle, uint8_t* bytes, DWORD count)
{
    DWORD done = 0;
    while (done < count) {
        DWORD n = 0;
        // A read that succeeds with zero bytes is the end of the file; without the second test the
        // loop would never finish.
        if (!ReadFile(handle, bytes + done, count - done, &n, nullptr) || n == 0)
            break;
        done += n;
    }
    return done;
}

// Returns a count below the one asked for when a write fails or makes no progress.
DWORD write_all(HANDLE handle, const uint8_t* bytes, DWORD count)
{
    DWORD done = 0;
    while (done < count) {
        DWORD n = 0;
        if (!WriteFile(handle, bytes + done, count - done, &n, nullptr) || n == 0)
            break;
        done += n;
    }
    return done;
}

// The installer's own file: where its signing fields stand and how long
// it is without a certificate table.
DosHandle own_file_of(HANDLE handle)
{
    uint8_t head[PE_HEAD_SIZE];
    LARGE_INTEGER size;
    // The size must fit 32 bits, since read_pe_signing takes it as a uint32_t. The handle belongs
    // to this function by now, so refusing the file also closes it.
    if (!GetFileSizeEx(handle, &size) || size.QuadPart > 0xFFFFFFFFLL) {
        CloseHandle(handle);
        return NO_HANDLE;
    }
    DWORD got = read_all(handle, head, sizeof head);
    PeSigning signing;
    bool pe = read_pe_signing(head, got, (uint32_t)size.QuadPart, &signing);
    uint64_t start;
    // Reading the head moved the file pointer; the caller's first read must start at byte 0.
    move_to(handle, 0, FILE_BEGIN, &start);
    DosHandle dos = keep_handle(handle);
    FileSlot* f = open_file_of(dos);
    // A full table makes keep_handle close the file and leaves no slot to mark. A file not
    // recognised as PE stays an ordinary one.
    if (f != nullptr && pe) {
        f->own = true;
        f->signing = signing;
    }
    return dos;
}

}  // namespace

DosHandle win::open_own_file()
{
    wchar_t module[WIDE_PATH_SIZE];
    DWORD n = GetModuleFileNameW(nullptr, module, WIDE_PATH_SIZE);
    if (n == 0 || n >= WIDE_PATH_SIZE)
        return NO_HANDLE;
    HANDLE h = CreateFileW(module, GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? NO_HANDLE : own_file_of(h);
}

DosHandle open_file(const char* path, uint8_t mode)
{
    bool write = mode == OPEN_READ_WRITE;
    // Only an exact byte match with the stored program path counts, and only for reading. The path
    // is empty until it is taken, which the first test rules out.
    if (!write && program_path()[0] != 0 && strcmp(path, program_path()) == 0)
        return open_own_file();
    WidePath p;
    EntryFacts facts;
    // The order matters: look_up fills facts only when it finds something, so the attributes are
    // read last. Directories are refused here.
    if (!resolve(path, &p) || has_no_name(p) || look_up(p.text, &facts) != KIND_FILE ||
        (write && (facts.attributes & FILE_ATTRIBUTE_READONLY)))
        return NO_HANDLE;
    HANDLE h = CreateFileW(p.text, write ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, SHARE_ALL,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? NO_HANDLE : keep_handle(h);
}

uint16_t read_handle(DosHandle handle, void* buffer, uint16_t count)
{
    FileSlot* f = open_file_of(handle);
    if (f == nullptr)
        return 0;
    uint32_t at = 0;
    if (f->own) {
        uint64_t position = position_of(f->handle);
        // With unsigned_size 1000 and the position at 900, a request for 512 bytes is cut to 100;
        // at 1000 it returns 0, as at the end of a file.
        if (position >= f->signing.unsigned_size)
            return 0;
        at = (uint32_t)position;
        if (count > f->signing.unsigned_size - at)
            count = (uint16_t)(f->signing.unsigned_size - at);
    }
    DWORD got = read_all(f->handle, (uint8_t*)buffer, count);
    // Needs the offset from before the read, to know which signing fields fall inside this buffer.
    if (f->own)
        clear_pe_signing_fields(f->signing, at, (uint8_t*)buffer, got);
    return (uint16_t)got;
}

uint16_t write_handle(DosHandle handle, const void* buffer, uint16_t count)
{
    const uint8_t* bytes = (const uint8_t*)buffer;
    // These numbers lie below the first file number, so the table would not find them.
    if (handle == STDOUT_HANDLE || handle == STDERR_HANDLE)
        return write_console(handle, bytes, count);
    FileSlot* f = open_file_of(handle);
    if (f == nullptr || f->own)
        return 0;
    return (uint16_t)write_all(f->handle, bytes, count);
}

uint32_t seek_handle(DosHandle handle, uint32_t offset, uint8_t origin)
{
    FileSlot* f = open_file_of(handle);
    uint64_t at = 0;
    if (f == nullptr)
        return 0xFFFFFFFFu;
    bool moved = false;
    if (origin != SEEK_FROM_END)
        moved = move_to(f->handle, (int64_t)offset, FILE_BEGIN, &at);
    else if (f->own)
        moved = move_to(f->handle, (int64_t)f->signing.unsigned_size + (int32_t)offset, FILE_BEGIN,
                        &at);
    else
        moved = move_to(f->handle, (int32_t)offset, FILE_END, &at);
    return moved && at <= 0xFFFFFFFFu ? (uint32_t)at : 0xFFFFFFFFu;
}

void close_handle(DosHandle handle) { drop_handle(handle); }
