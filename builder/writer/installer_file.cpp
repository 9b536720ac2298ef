#include "writer/installer_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "base/signed_pe.h"
#include "format/checksum.h"
#include "format/integrity_record.h"
#include "system/host_file.h"
#include "writer/package_output.h"

namespace veyrand::writer {
namespace {

// Bytes of an input file read at a time.
constexpr size_t READ_WINDOW = size_t(1) << 20;

std::runtime_error read_failure(const std::filesystem::path& path)
{
    return std::runtime_error(
        "cannot read " + path.string() + ": " +
        (std::filesystem::exists(path) ? "permission denied or not a file" : "it does not exist"));
}

// Hands the bytes of the file at path to put a window at a time; returns
// how many there were.
uint64_t read_in_windows(const std::filesystem::path& path, const PieceSink& put)
{
    system::HostFile file;
    if (!file.open(path, system::HostFile::Mode::read))
        throw read_failure(path);
    std::vector<uint8_t> window(READ_WINDOW);
    uint64_t total = 0;
    for (;;) {
        long long n = file.read(window.data(), window.size());
        if (n < 0)
            throw read_failure(path);
        if (n == 0)
            break;
        put(Piece(window.data(), size_t(n)));
        total += uint64_t(n);
    }
    return total;
}

// Why named cannot be written, in words that say what to do about it.
std::string write_failure(const std::filesystem::path& named, int error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path dir = named.parent_path().empty() ? fs::path(".") : named.parent_path();
    std::string why;
    if (!fs::is_directory(dir, ec))
        why = "its directory " + dir.string() + " does not exist";
    else if (fs::is_directory(named, ec))
        why = "it is a directory";
    else {
        why = std::strerror(error);
        if (!why.empty() && why[0] >= 'A' && why[0] <= 'Z')
            why[0] = (char)(why[0] - 'A' + 'a');
    }
    return "cannot write " + named.string() + ": " + why;
}

// An open file written by offset; a failure is told as one of writing named.
class FileOutput final : public PackageOutput {
public:
    FileOutput(system::HostFile& file, const std::filesystem::path& named)
        : file_(file), named_(named)
    {
    }
    void append(Piece bytes) override
    {
        write_at(size_, bytes);
        size_ += bytes.size();
    }
    void write_at(uint64_t offset, Piece bytes) override
    {
        size_t done = 0;
        while (done < bytes.size()) {
            long long n = file_.write_at(bytes.data() + done, bytes.size() - done, offset + done);
            if (n <= 0)
                throw std::runtime_error(write_failure(named_, n < 0 ? errno : ENOSPC));
            done += size_t(n);
        }
    }
    void cut_to(uint64_t size) override
    {
        if (!file_.resize(size))
            throw std::runtime_error(write_failure(named_, errno));
        size_ = size;
    }
    uint64_t size() const override { return size_; }
    uint32_t crc_from(uint64_t offset, uint32_t crc) const override
    {
        return crc32_final(crc_register(offset, size_, crc));
    }
    // The CRC register carried on over the bytes from offset to end.
    uint32_t crc_register(uint64_t offset, uint64_t end, uint32_t crc) const
    {
        if (size_ > 0xFFFFFFFFu)
            throw std::invalid_argument("an installer holds at most 4 GiB");
        std::vector<uint8_t> window(1 << 20);
        for (uint64_t at = offset; at < end;) {
            size_t want = size_t(std::min<uint64_t>(window.size(), end - at));
            read_exactly(window.data(), want, at);
            crc = crc32_update(&crc_table(), crc, window.data(), uint32_t(want));
            at += want;
        }
        return crc;
    }
    void read_exactly(uint8_t* bytes, size_t count, uint64_t offset) const
    {
        size_t done = 0;
        while (done < count) {
            long long n = file_.read_at(bytes + done, count - done, offset + done);
            if (n <= 0)
                throw std::runtime_error(write_failure(named_, n < 0 ? errno : EIO));
            done += size_t(n);
        }
    }

private:
    system::HostFile& file_;
    std::filesystem::path named_;
    uint64_t size_ = 0;
};

}  // namespace

// An entry's data read from its file as it goes out. The file must be as it
// was when the entry was made: a new file's checksum, already in its
// record, would no longer match, and the installer would refuse it.
void put_file_data(const PackageEntry& entry, const PieceSink& put)
{
    auto changed = [&] {
        return std::runtime_error(entry.data_file.string() +
                                  " changed while the installer was being written");
    };
    uint16_t sum = 0;
    bool whole_file_checksum = entry.record.type == ENTRY_ADD;
    uint64_t sent = 0;
    read_in_windows(entry.data_file, [&](Piece window) {
        if (window.size() > entry.data_file_size - sent)
            throw changed();
        if (whole_file_checksum)
            for (uint8_t b : window)
                sum = checksum_step(sum, b);
        put(window);
        sent += window.size();
    });
    if (sent != entry.data_file_size || (whole_file_checksum && sum != entry.record.new_checksum))
        throw changed();
}

Bytes read_file_bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw read_failure(path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

// Writes bytes to path; a failure is told as one of writing named.
void write_bytes(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                 const std::filesystem::path& named)
{
    system::HostFile file;
    if (!file.open(path, system::HostFile::Mode::create))
        throw std::runtime_error(write_failure(named, errno));
    size_t done = 0;
    while (done < bytes.size()) {
        long long n = file.write_at(bytes.data() + done, bytes.size() - done, done);
        if (n <= 0)
            throw std::runtime_error(write_failure(named, n < 0 ? errno : ENOSPC));
        done += (size_t)n;
    }
    if (!file.close())
        throw std::runtime_error(write_failure(named, errno));
}

}  // namespace

void write_file_bytes(const std::filesystem::path& path, std::span<const uint8_t> bytes)
{
    write_bytes(path, bytes, path);
}

namespace {

// Fills the part file and closes it, executable; a failed write leaves
// none.
template <class Fill>
void write_part(const std::filesystem::path& part, const std::filesystem::path& out,
                const Fill& fill)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // Read as well as written: the integrity record's CRC is read back.
    system::HostFile file;
    if (!file.open(part, system::HostFile::Mode::create))
        throw std::runtime_error(write_failure(out, errno));
    try {
        FileOutput output(file, out);
        fill(output);
        if (!file.close())
            throw std::runtime_error(write_failure(out, errno));
        fs::permissions(part,
                        fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                        fs::perm_options::add);
    } catch (...) {
        file.close();
        fs::remove(part, ec);
        throw;
    }
}

struct StubCopy {
    uint32_t crc = CRC32_START;  // the register the package's record carries on
    bool windows = false;        // a Windows program, which a publisher may sign
};

// Copies the stub to file. A Windows stub goes with its checksum and
// security entry zero, as the installer reads those two fields whether or
// not the file is signed later (signing rewrites both).
StubCopy copy_stub(const std::filesystem::path& stub, PackageOutput& file)
{
    StubCopy copy;
    std::error_code ec;
    uint64_t stub_size = std::filesystem::file_size(stub, ec);
    bool first = true;
    read_in_windows(stub, [&](Piece window) {
        std::vector<uint8_t> bytes(window.begin(), window.end());
        PeSigning signing;
        if (first && !ec && stub_size <= 0xFFFFFFFFu &&
            read_pe_signing(bytes.data(), uint32_t(std::min<size_t>(bytes.size(), PE_HEAD_SIZE)),
                            uint32_t(stub_size), &signing)) {
            copy.windows = true;
            clear_pe_signing_fields(signing, 0, bytes.data(), uint32_t(bytes.size()));
        }
        first = false;
        file.append(bytes);
        copy.crc = crc32_update(&crc_table(), copy.crc, bytes.data(), uint32_t(bytes.size()));
    });
    return copy;
}

// Zero bytes behind a Windows stub that make the installer's length
// reach a multiple of this. Signing pads a file to it before it appends
// the certificate table; an installer of such a length gets no padding, so
// its package still ends where the table begins, and the installer finds
// it there.
constexpr uint64_t SIGNING_ALIGNMENT = PE_TABLE_ALIGNMENT;

uint64_t signing_padding(uint64_t size)
{
    return (SIGNING_ALIGNMENT - size % SIGNING_ALIGNMENT) % SIGNING_ALIGNMENT;
}

// Moves the package behind a Windows stub of stub_size bytes on by the
// padding that aligns the file, puts the zeros in front of it, and
// rewrites its integrity record (at area_at before the move, when there is
// one) for the file as it now stands.
void align_for_signing(FileOutput& file, uint64_t stub_size, uint64_t area_at, bool recorded)
{
    uint64_t size = file.size();
    uint64_t pad = signing_padding(size);
    if (pad == 0)
        return;
    file.append(Bytes(pad, 0));
    std::vector<uint8_t> window(READ_WINDOW);
    for (uint64_t end = size; end > stub_size;) {
        size_t n = size_t(std::min<uint64_t>(window.size(), end - stub_size));
        file.read_exactly(window.data(), n, end - n);
        file.write_at(end - n + pad, Piece(window.data(), n));
        end -= n;
    }
    file.write_at(stub_size, Bytes(pad, 0));
    if (!recorded)
        return;
    area_at += pad;
    uint32_t crc = file.crc_register(0, area_at, CRC32_START);
    IntegrityRecord copies[INTEGRITY_COPIES];
    make_file_integrity_area(&crc_table(), uint32_t(file.size()),
                             file.crc_from(area_at + INTEGRITY_AREA_SIZE, crc), copies);
    file.write_at(area_at, Piece(reinterpret_cast<const uint8_t*>(copies), sizeof copies));
}

}  // namespace

PendingInstaller::PendingInstaller(const std::filesystem::path& out)
    : out_(out),
      part_(std::filesystem::path(out) += ".part-" + std::to_string(system::process_number())),
      watch_(part_)
{
}

PendingInstaller::~PendingInstaller()
{
    std::error_code ec;
    if (!placed_)
        std::filesystem::remove(part_, ec);
}

void PendingInstaller::write(const std::filesystem::path& stub, std::span<const uint8_t> package)
{
    write_part(part_, out_, [&](FileOutput& file) {
        StubCopy copy = copy_stub(stub, file);
        if (copy.windows) {
            Bytes pad(signing_padding(file.size() + package.size()), 0);
            file.append(pad);
            copy.crc = crc32_update(&crc_table(), copy.crc, pad.data(), uint32_t(pad.size()));
        }
        file.append(seal_package(copy.crc, file.size(), package));
    });
}

uint64_t PendingInstaller::write(const std::filesystem::path& stub,
                                 const PackageDefinition& definition, unsigned workers)
{
    uint64_t package_size = 0;
    write_part(part_, out_, [&](FileOutput& file) {
        StubCopy copy = copy_stub(stub, file);
        uint64_t start = file.size();
        write_package(definition, file, workers, copy.crc);
        if (copy.windows)
            align_for_signing(file, start, start + definition.before_package.size(),
                              definition.integrity_record);
        package_size = file.size() - start;
    });
    return package_size;
}

void PendingInstaller::put_in_place()
{
    if (!system::replace_file(part_, out_))
        throw std::runtime_error(write_failure(out_, errno));
    placed_ = true;
}

void put_in_place_together(PendingInstaller& first, PendingInstaller& second)
{
    namespace fs = std::filesystem;
    // The file first replaces, kept under a name of its own until the
    // second is in place, so that a failure there puts it back.
    fs::path earlier = fs::path(first.out_) += ".earlier-" +
                                               std::to_string(system::process_number());
    system::RemovedIfInterrupted watch(earlier);
    std::error_code ec;
    bool stood = fs::exists(fs::symlink_status(first.out_, ec));
    bool kept = stood && (fs::create_hard_link(first.out_, earlier, ec), !ec);
    first.put_in_place();
    try {
        second.put_in_place();
    } catch (const std::exception& e) {
        // Where nothing stood, nothing is put back; where what stood could
        // not be kept (no hard links there), it is gone.
        bool back = kept ? system::replace_file(earlier, first.out_)
                         : !stood && fs::remove(first.out_, ec);
        throw std::runtime_error(
            std::string(e.what()) +
            (back ? "; " + first.out_.string() + " is as it was"
                  : "; " + first.out_.string() + " was replaced, and the two no longer match"));
    }
    fs::remove(earlier, ec);
}

void write_installer(const std::filesystem::path& stub, std::span<const uint8_t> package,
                     const std::filesystem::path& out)
{
    PendingInstaller installer(out);
    installer.write(stub, package);
    installer.put_in_place();
}

uint64_t write_installer(const std::filesystem::path& stub, const PackageDefinition& definition,
                         const std::filesystem::path& out, unsigned workers)
{
    PendingInstaller installer(out);
    uint64_t package_size = installer.write(stub, definition, workers);
    installer.put_in_place();
    return package_size;
}

}  // namespace veyrand::writer
