// Each wanted entry made into its record and data: updates checked against
// what the installer can tell apart, every stream replayed before packing.
#include "plan/entry_records.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

#include "format/alternatives.h"
#include "format/stream_form.h"
#include "names/name_parts.h"
#include "plan/alternatives_item.h"
#include "plan/limits.h"
#include "system/mapped_file.h"
#include "window/prefix_frame.h"

namespace veyrand::plan {

using Span = std::span<const uint8_t>;

namespace {

void check_kept(const delta::KeptRegion& k, Span old_bytes, Span new_bytes)
{
    if (k.length == 0 || k.length > 0x7FFFFFFFu)
        throw std::runtime_error("kept region length must be 1 to 2147483647");
    if ((uint64_t)k.old_offset + k.length > old_bytes.size())
        throw std::runtime_error("kept region reaches past the end of the old version (" +
                                 std::to_string(old_bytes.size()) + " bytes)");
    if ((uint64_t)k.new_offset + k.length > new_bytes.size())
        throw std::runtime_error("kept region reaches past the end of the new version (" +
                                 std::to_string(new_bytes.size()) + " bytes)");
}

EntryRecord record_for(const compare::Wanted& w, uint8_t type)
{
    EntryRecord r = writer::make_record(type, w.target.empty() ? "" : inputs::dos_name(w.target),
                                        w.backup,
                                        w.new_name.empty() ? "" : inputs::dos_name(w.new_name));
    r.file_time = w.item.dos_time;
    r.file_date = w.item.dos_date;
    return r;
}

EntryRecord update_record(const compare::Wanted& w, const delta::KeptRegion& kept,
                          uint16_t old_checksum, uint16_t new_checksum, size_t old_size,
                          size_t new_size)
{
    EntryRecord r = record_for(w, w.type);
    r.old_checksum = old_checksum;
    r.new_checksum = new_checksum;
    r.old_size = (uint32_t)old_size;
    r.new_size = (uint32_t)new_size;
    r.kept_old_offset = kept.old_offset;
    r.kept_new_offset = kept.new_offset;
    r.kept_length = kept.length;
    return r;
}

// The entries made so far, what they count, and the progress through the
// bytes of the new versions.
class EntryMaker {
public:
    EntryMaker(const std::filesystem::path& old_dir, const report::Progress& progress,
               writer::PackageDefinition& definition, report::BuildSummary& summary,
               report::Diagnostics& diagnostics)
        : old_dir_(old_dir), progress_(progress), definition_(definition), summary_(summary),
          diagnostics_(diagnostics)
    {
    }

    void make_all(const std::vector<compare::Wanted>& wanted)
    {
        for (const compare::Wanted& w : wanted)
            if (is_update_entry(w.type) || w.type == ENTRY_ADD)
                progress_total_ += w.item.size;
        for (const compare::Wanted& w : wanted) {
            try {
                make(w);
            } catch (const std::exception& e) {
                diagnostics_.error(w.label, e.what());
            }
        }
        settle_stream_forms();
        report_progress(progress_total_, "");
    }

private:
    // An update entry whose stream was chosen a prefix frame, and its delta
    // stream in form.
    struct FrameChoice {
        size_t entry;
        writer::Bytes delta;
        bool framed = true;
    };

    // The update streams as the content block would pack them, each choice
    // as given.
    uint64_t packed_streams(const std::vector<FrameChoice>& choices) const
    {
        writer::Bytes all;
        size_t next = 0;
        for (size_t k = 0; k < definition_.entries.size(); k++) {
            const writer::PackageEntry& e = definition_.entries[k];
            if (!is_update_entry(e.record.type))
                continue;
            const writer::Bytes* data = &e.data;
            if (next < choices.size() && choices[next].entry == k)
                if (!choices[next++].framed)
                    data = &choices[next - 1].delta;
            all.insert(all.end(), data->begin(), data->end());
        }
        return window::packed_stream_size(all);
    }

    // Each stream's form was chosen by what it costs alone, but the content
    // block packs delta streams together, and the streams of files that
    // share their changes cost far less side by side than apart. So the
    // streams are weighed together: all as chosen against every frame
    // replaced by its delta stream, then from the smaller, each of the
    // largest frames turned the other way where that packs smaller.
    void settle_stream_forms()
    {
        if (frame_choices_.empty())
            return;
        std::vector<FrameChoice> choices = frame_choices_;
        uint64_t best = packed_streams(choices);
        for (FrameChoice& c : choices)
            c.framed = false;
        uint64_t all_delta = packed_streams(choices);
        bool start_framed = best <= all_delta;
        for (FrameChoice& c : choices)
            c.framed = start_framed;
        best = std::min(best, all_delta);
        std::vector<size_t> by_size(choices.size());
        for (size_t k = 0; k < by_size.size(); k++)
            by_size[k] = k;
        std::sort(by_size.begin(), by_size.end(), [&](size_t a, size_t b) {
            return definition_.entries[choices[a].entry].data.size() >
                   definition_.entries[choices[b].entry].data.size();
        });
        if (by_size.size() > SETTLE_TURNS_MAX)
            by_size.resize(SETTLE_TURNS_MAX);
        for (size_t k : by_size) {
            choices[k].framed = !choices[k].framed;
            uint64_t cost = packed_streams(choices);
            if (cost < best)
                best = cost;
            else
                choices[k].framed = !choices[k].framed;
        }
        for (FrameChoice& c : choices)
            if (!c.framed) {
                writer::PackageEntry& e = definition_.entries[c.entry];
                summary_.delta_bytes += c.delta.size();
                summary_.delta_bytes -= e.data.size();
                e.data = std::move(c.delta);
            }
    }

    void report_progress(uint64_t done, const std::string& name)
    {
        if (progress_)
            progress_(done, progress_total_, name);
    }

    void make(const compare::Wanted& w)
    {
        if (is_update_entry(w.type)) {
            report_progress(progress_done_, w.label);
            make_update(w);
            progress_done_ += w.item.size;
        } else if (w.type == ENTRY_ADD) {
            report_progress(progress_done_, w.label);
            system::MappedFile data(w.new_file);
            push_add(w, data.bytes(), std::nullopt);
            progress_done_ += w.item.size;
        } else {
            push_simple(w);
        }
    }

    // A delete records the content it removes, which the installer does
    // not read: an inspection tells by it whether a file under the name is
    // the one the package knows.
    void push_simple(const compare::Wanted& w)
    {
        writer::PackageEntry e;
        e.record = record_for(w, w.type);
        if (w.type == ENTRY_DELETE && !w.old_file.empty()) {
            system::MappedFile old_file(w.old_file);
            e.record.old_checksum = delta::file_checksum(old_file.bytes());
            e.record.old_size = (uint32_t)old_file.bytes().size();
        }
        definition_.entries.push_back(std::move(e));
        (w.type == ENTRY_DELETE     ? summary_.deleted
         : w.type == ENTRY_MAKE_DIR ? summary_.made_dirs
                                    : summary_.removed_dirs)++;
    }

    void push_add(const compare::Wanted& w, Span data, std::optional<uint16_t> old_checksum)
    {
        if (data.size() > FILE_SIZE_MAX)
            throw std::runtime_error("is larger than 4 GiB - 1 bytes, the most an entry can say");
        writer::PackageEntry e;
        e.record = record_for(w, ENTRY_ADD);
        e.record.new_size = (uint32_t)data.size();
        e.record.new_checksum = delta::file_checksum(data);
        if (old_checksum)
            e.record.old_checksum = *old_checksum;
        // Read again from the file as the package is written, never copied.
        e.data_file = w.new_file;
        e.data_file_size = data.size();
        definition_.entries.push_back(std::move(e));
        summary_.bytes_in += data.size();
        if (old_checksum)
            summary_.sent_whole++;
        else
            summary_.added++;
    }

    void make_update(const compare::Wanted& w)
    {
        system::MappedFile old_map(w.old_file), new_map(w.new_file);
        Span old_bytes = old_map.bytes(), new_bytes = new_map.bytes();
        if (old_bytes.size() > FILE_SIZE_MAX || new_bytes.size() > FILE_SIZE_MAX)
            throw std::runtime_error("is larger than 4 GiB - 1 bytes, the most an entry can say");
        // That size stands for an old version without the file, so the
        // installer would never take the file for this version.
        if (old_bytes.size() == ABSENT_OLD_SIZE)
            throw std::runtime_error(w.old_file.string() + ": is " +
                                     std::to_string(ABSENT_OLD_SIZE) +
                                     " bytes, the size that tells the installer there is no old "
                                     "file; an old version holds at most " +
                                     std::to_string(ABSENT_OLD_SIZE - 1) + " bytes");
        bool from_trees = !w.target.empty() && w.old_file == old_dir_ / w.target;
        if (from_trees && !w.kept && old_bytes.size() == new_bytes.size() &&
            std::equal(old_bytes.begin(), old_bytes.end(), new_bytes.begin()))
            return;  // unchanged files make no entry
        delta::KeptRegion kept = w.kept.value_or(delta::KeptRegion{});
        if (w.kept)
            check_kept(kept, old_bytes, new_bytes);
        uint16_t old_checksum = delta::file_checksum(old_bytes, kept.old_offset, kept.length);
        // The kept region's bytes count in neither checksum, so the new
        // version's checksum is that of the file the installer rebuilds.
        uint16_t new_checksum = delta::file_checksum(new_bytes, kept.new_offset, kept.length);
        // An entry whose own old version is the new one is there for the
        // old version without the file; its own stream is never read.
        bool own_is_new = w.missing_from_some && w.old_file == w.new_file;
        // The installer takes a file whose checksum already gives the new
        // version for up to date, and leaves it as it is. Without a kept
        // region the three ways it can read the old file are one.
        bool collides = (old_checksum == new_checksum && !own_is_new) ||
                        (w.kept &&
                         (delta::file_checksum(old_bytes, kept.new_offset, kept.length) ==
                              new_checksum ||
                          delta::file_checksum(old_bytes) == delta::file_checksum(new_bytes)));
        report_progress(progress_done_ + w.item.size / 4, w.label);
        bool hidden = names::base_of(w.target)[0] == '.' || names::base_of(w.new_name)[0] == '.';
        if (collides) {
            send_colliding(w, new_bytes, old_checksum);
            return;
        }
        if (hidden) {
            send_hidden(w, new_bytes, old_checksum);
            return;
        }
        writer::Bytes kept_target;
        if (w.kept)
            kept_target = rebuilt_file(old_bytes, new_bytes, kept);
        Span target = w.kept ? Span(kept_target) : new_bytes;
        bool whole = w.send_whole && !own_is_new;
        writer::Bytes stream;
        if (!whole && !own_is_new) {
            stream = w.delta ? *w.delta : encode_delta(old_bytes, new_bytes, kept);
            whole = stream.size() >= target.size();
        }
        // A file sent whole is still an update entry, identified by the old
        // version's checksum like any other: a customised file is refused
        // rather than overwritten. Its stream inserts every byte and never
        // reads the installed file.
        if (whole)
            stream = delta::write_delta_stream({}, target, {});
        report_progress(progress_done_ + w.item.size * 3 / 4, w.label);
        // Every stream is carried out against the old file before it is
        // packed, so no package fails its own checksum.
        if (!own_is_new) {
            delta::Replay replay = verify_delta(old_bytes, stream, kept, target);
            if (!replay.ok || replay.checksum != new_checksum ||
                replay.stream_length != stream.size())
                throw std::logic_error(
                    "internal error: the delta stream does not rebuild the new version (" +
                    (replay.ok ? std::string("checksum or length differs") : replay.error) +
                    "); nothing was written");
        }
        // A file sent whole never reads the installed file, and the stream
        // of an entry whose own old version is the new one is never read;
        // a frame carries no kept region.
        std::optional<writer::Bytes> delta;
        if (stream_forms()) {
            writer::Bytes formed = window::formed_stream(old_bytes, target, stream,
                                                         !whole && !own_is_new && !w.kept);
            if (formed[0] == FORM_PREFIX_FRAME)
                delta = window::formed_stream({}, {}, stream, false);
            stream = std::move(formed);
        }
        if (delta)
            frame_choices_.push_back({definition_.entries.size(), std::move(*delta)});
        writer::PackageEntry e;
        e.record = update_record(w, kept, old_checksum, new_checksum, old_bytes.size(),
                                 target.size());
        e.data = std::move(stream);
        push_update(w, std::move(e), new_bytes, whole);
    }

    // An update the installer would take for done: a loud one without a
    // kept region goes as a delete and an add instead.
    void send_colliding(const compare::Wanted& w, Span new_bytes, uint16_t old_checksum)
    {
        if (w.type != ENTRY_UPDATE || w.kept)
            throw std::runtime_error(
                "old and new versions have the same checksum, so the installer "
                "would take the old one for up to date; a quiet update or a kept "
                "region cannot be sent another way");
        diagnostics_.warning(w.label, "old and new versions have the same checksum; the old "
                                      "file is deleted and the new one added" +
                                          std::string(w.backup.empty() ? "" : ", with no backup"));
        compare::Wanted deleted = compare::simple_entry(ENTRY_DELETE, w.target, "", w.item);
        deleted.old_file = w.old_file;
        push_simple(deleted);
        push_add(w, new_bytes, old_checksum);
    }

    // An update of a file the installer's search cannot find: one that may
    // become an add goes as one.
    void send_hidden(const compare::Wanted& w, Span new_bytes, uint16_t old_checksum)
    {
        if (!w.may_become_add)
            throw std::runtime_error(
                "is a hidden file (its name begins with '.'), which the installer's "
                "search does not find, so it cannot be updated quietly, keep a region "
                "or be named by hand");
        diagnostics_.warning(w.label, "is a hidden file (its name begins with '.'), which "
                                      "the installer's search does not find; it goes as an "
                                      "add entry, which replaces whatever file stands "
                                      "under its name");
        push_add(w, new_bytes, old_checksum);
    }

    // The update's entry with the item of its other old versions, if any.
    void push_update(const compare::Wanted& w, writer::PackageEntry e, Span new_bytes, bool whole)
    {
        if (!w.alternative_files.empty() || w.missing_from_some) {
            e.extra_bytes = alternatives_item(w, e.record, new_bytes, summary_, diagnostics_,
                                              stream_forms());
            e.extra_length = (int32_t)e.extra_bytes.size();
            definition_.flags |= PKG_ENTRY_EXTRA;
        }
        summary_.bytes_in += new_bytes.size();
        if (whole) {
            summary_.sent_whole++;
        } else {
            summary_.delta_bytes += e.data.size();
            (w.moved ? summary_.moved : summary_.updated)++;
        }
        definition_.entries.push_back(std::move(e));
    }

    // The package's update streams begin with their form byte.
    bool stream_forms() const { return method_has_stream_forms(definition_.content_method); }
    // The most frames turned one by one when the forms are settled, each
    // turn a packing of every update stream.
    static constexpr size_t SETTLE_TURNS_MAX = 16;
    std::vector<FrameChoice> frame_choices_;

    const std::filesystem::path& old_dir_;
    const report::Progress& progress_;
    writer::PackageDefinition& definition_;
    report::BuildSummary& summary_;
    report::Diagnostics& diagnostics_;
    uint64_t progress_total_ = 0;  // bytes of the new versions of every update and add
    uint64_t progress_done_ = 0;   // of those, the bytes of the entries made
};

}  // namespace

void make_entries(const std::vector<compare::Wanted>& wanted, const std::filesystem::path& old_dir,
                  const report::Progress& progress, writer::PackageDefinition& definition,
                  report::BuildSummary& summary, report::Diagnostics& diagnostics)
{
    EntryMaker(old_dir, progress, definition, summary, diagnostics).make_all(wanted);
    if (definition.entries.empty())
        diagnostics.warning("package", "has no entries: the installer would change nothing");
}

}  // namespace veyrand::plan
