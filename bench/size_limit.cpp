// veyrand-size-limit OLD_DIR NEW_DIR: how small a package of this format
// could be for a pair of trees, beside the package the builder makes.
//
// The reference keeps every entry as the builder plans it (records, order,
// files sent whole) and looks much harder for each delta: every position
// of the old file indexed, ten times longer hash chains, matches down to 5
// bytes, three rounds of weighing the alignment by the prices that lh5
// showed for the stream before (bits per literal byte where it stands, per
// operation byte), streams for diagonal runs of 1 to 3 bytes and copies
// split into 1 to 1000 one-byte operations, each packed by our lh5 encoder
// and the smallest kept; an entry keeps the builder's
// stream where that packs smaller. The fixed cost is the message block and
// the content block of the header and the records alone.
//
// What it bounds: what the builder's kind of delta search can still gain
// by searching harder and weighing by packed size, for these records in
// this order. What it does not bound: a better lh5 parse (our encoder is
// taken as it is), a different entry order or split of the content into
// sections, copies the hash index never proposes, and the format's own
// limits (forward-only copies, literal bytes with no reference to the old
// file, an 8 KiB window), which no reference within the format can show.
//
// Prints one line: our package, the reference, the fixed cost, in bytes.
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "cli/command_line.h"
#include "delta/delta.h"
#include "inputs/tree.h"
#include "lh5/lh5_encoder.h"
#include "plan/plan.h"
#include "system/mapped_file.h"

using namespace veyrand;
namespace fs = std::filesystem;

namespace {

const char* const PROGRAM = "veyrand-size-limit";

size_t packed_size(std::span<const uint8_t> bytes)
{
    size_t packed = lh5::lh5_encode(bytes).size();
    return packed == 0 || packed >= bytes.size() ? bytes.size() : packed;
}

// The old tree's files by the name an entry's record gives them.
std::map<std::string, fs::path> files_by_record_name(const fs::path& root)
{
    std::map<std::string, fs::path> out;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && !e.is_symlink())
            out[inputs::dos_name(fs::relative(e.path(), root).generic_string())] = e.path();
    return out;
}

int print_sizes(const inputs::BuildOptions& options)
{
    plan::Plan plan = plan::plan_package(options);
    if (!plan.ok()) {
        for (const report::Finding& f : plan.findings)
            if (f.severity == report::Severity::error)
                std::fprintf(stderr, "%s: %s: %s\n", PROGRAM, f.name.c_str(), f.text.c_str());
        return 2;
    }
    size_t ours = build_package(plan.definition).size();

    std::map<std::string, fs::path> olds = files_by_record_name(options.old_dir);
    std::map<std::string, fs::path> news = files_by_record_name(options.new_dir);
    delta::DeltaEffort thorough;
    thorough.rounds = 3;
    thorough.forms.clear();
    for (uint32_t run_min : {1, 2, 3})
        for (uint32_t parts : {1, 4, 10, 1000})
            thorough.forms.push_back({run_min, parts});
    thorough.thorough = true;
    writer::PackageDefinition reference = plan.definition;
    for (writer::PackageEntry& e : reference.entries) {
        if (!is_update_entry(e.record.type))
            continue;
        system::MappedFile old_file(olds.at(e.record.target_name)),
            new_file(news.at(e.record.new_name));
        delta::KeptRegion kept{e.record.kept_old_offset, e.record.kept_new_offset,
                               e.record.kept_length};
        delta::Bytes stream = encode_delta(old_file.bytes(), new_file.bytes(), kept, nullptr,
                                           thorough);
        if (packed_size(stream) < packed_size(e.data))
            e.data = std::move(stream);
    }
    size_t limit = build_package(reference).size();

    writer::PackageDefinition bare = plan.definition;
    for (writer::PackageEntry& e : bare.entries) {
        e.data.clear();
        e.data_file.clear();
        e.data_end_override.reset();
    }
    size_t fixed = build_package(bare).size();
    std::printf("%zu %zu %zu\n", ours, limit, fixed);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string old_dir, new_dir;
    CLI::App command(
        "How small a package of this format could be for the trees OLD_DIR and NEW_DIR:\n"
        "the builder's package, beside a reference that keeps the builder's entries and\n"
        "searches much harder for each delta, each stream chosen by its packed size.\n"
        "Prints one line: our package, the reference, and the fixed cost of the message\n"
        "block, the header and the records, in bytes.\n",
        PROGRAM);
    cli::describe_command(command, PROGRAM, "veyrand-size-limit OLD_DIR NEW_DIR");
    command.add_option("OLD_DIR", old_dir, "the tree as installed")
        ->required()
        ->check(CLI::ExistingDirectory);
    command.add_option("NEW_DIR", new_dir, "the tree of the release")
        ->required()
        ->check(CLI::ExistingDirectory);
    int parsed = cli::parse_command_line(command, argc, argv, PROGRAM);
    if (parsed >= 0)
        return parsed;
    inputs::BuildOptions options;
    options.old_dir = old_dir;
    options.new_dir = new_dir;
    return cli::run_work(PROGRAM, [&] { return print_sizes(options); });
}
