// Scenarios of the integrity record: a package that differs from its record
// is refused before anything is shown or changed, damage to the record alone
// changes nothing, and a record that holds lets the run leave out the walk
// over the content. Each package deletes a file and makes a directory, so a
// run that should not have started shows in the tree.
#include <cstring>

#include "support/scenario.h"

namespace veyrand::test {

namespace {

const std::string OK = "\xF0\xF0\xF0>> Successful!";
const std::string UNREADABLE = "\r\n\r\nUnable to Open Update File ... Aborting Update ...\r\n";
const size_t SECOND_COPY = sizeof(IntegrityRecord);

writer::PackageEntry entry(uint8_t type, const std::string& target,
                           const std::string& new_name = "")
{
    writer::PackageEntry e;
    e.record = writer::make_record(type, target, "", new_name);
    return e;
}

// Both copies of the record at the package's start changed, their own CRCs
// made to hold again.
writer::Bytes with_records_changed(writer::Bytes b,
                                   const std::function<void(IntegrityRecord&)>& change)
{
    Crc32Table table;
    build_crc32_table(&table);
    for (size_t at = 0; at < INTEGRITY_AREA_SIZE; at += sizeof(IntegrityRecord)) {
        IntegrityRecord record;
        std::memcpy(&record, b.data() + at, sizeof record);
        change(record);
        record.record_crc = integrity_record_crc(&table, &record);
        std::memcpy(b.data() + at, &record, sizeof record);
    }
    return b;
}

writer::Bytes flipped(writer::Bytes b, std::initializer_list<size_t> offsets, uint8_t mask)
{
    for (size_t at : offsets)
        b.at(at) ^= mask;
    return b;
}

struct Case {
    const char* name;
    std::function<writer::Bytes(writer::Bytes)> damage;
    bool refused;
    // The content stream claims a third entry it does not hold: only the
    // walk refuses it.
    bool stream_not_whole = false;
    double stub_flip_at = -1;
    double stub_cut_at = -1;
};

}  // namespace

void register_integrity_scenarios()
{
    const Case cases[] = {
        // A byte of the message block's text or packed bits.
        {"integrity_message_byte_changed",
         [](writer::Bytes b) { return flipped(b, {INTEGRITY_AREA_SIZE + 10}, 0x20); }, true},
        // A byte of the content block near its end: for a stored block, a
        // field of the last record that the run would not notice.
        {"integrity_content_byte_changed",
         [](writer::Bytes b) { return flipped(b, {b.size() - 8}, 0x01); }, true},
        {"integrity_length_disagrees",
         [](writer::Bytes b) {
             return with_records_changed(b, [](IntegrityRecord& r) { r.package_length++; });
         },
         true},
        {"integrity_crc_disagrees",
         [](writer::Bytes b) {
             return with_records_changed(b,
                                         [](IntegrityRecord& r) { r.package_crc ^= 0x80000000u; });
         },
         true},
        {"integrity_first_copy_damaged", [](writer::Bytes b) { return flipped(b, {2}, 0xFF); },
         false},
        {"integrity_second_copy_damaged",
         [](writer::Bytes b) {
             return flipped(b, {SECOND_COPY + offsetof(IntegrityRecord, package_crc)}, 0x01);
         },
         false},
        // Neither copy holds: the package runs as one from another writer.
        {"integrity_both_copies_damaged",
         [](writer::Bytes b) {
             return flipped(b,
                            {offsetof(IntegrityRecord, record_crc),
                             SECOND_COPY + offsetof(IntegrityRecord, record_crc)},
                            0x01);
         },
         false},
        // A record that holds stands for a whole stream: the walk is left out
        // and the run reads the missing entry as the zeros past the content.
        {"integrity_holds_walk_left_out", nullptr, false, true},
        // A version this installer does not know reads as no record: the walk
        // runs and refuses the stream.
        {"integrity_unknown_version_walked",
         [](writer::Bytes b) {
             return with_records_changed(
                 b, [](IntegrityRecord& r) { r.version = INTEGRITY_VERSION_FILE + 1; });
         },
         true, true},
        // A bit of the stub itself, which the records of the whole file
        // cover: the installer refuses itself before it shows anything.
        {"integrity_stub_bit_at_a_third", nullptr, true, false, 1.0 / 3},
        {"integrity_stub_bit_at_the_middle", nullptr, true, false, 0.5},
        {"integrity_stub_bit_at_nine_tenths", nullptr, true, false, 0.9},
        {"integrity_stub_last_bit", nullptr, true, false, 0.99999},
        // The installer cut off inside its stub, as a download that broke
        // off: whatever part of the stub starts refuses the whole.
        {"integrity_cut_in_the_stub_at_a_tenth", nullptr, true, false, -1, 0.1},
        {"integrity_cut_in_the_stub_at_the_middle", nullptr, true, false, -1, 0.5},
        {"integrity_cut_in_the_stub_at_nine_tenths", nullptr, true, false, -1, 0.9},
        {"integrity_cut_in_the_stub_before_its_last_byte", nullptr, true, false, -1, 0.99999},
    };
    for (const Case& c : cases) {
        Scenario s;
        s.name = c.name;
        s.package.entries = {entry(ENTRY_DELETE, "KEEP.DAT"), entry(ENTRY_MAKE_DIR, "", "NEWDIR")};
        if (c.stream_not_whole)
            s.package.entry_count_override = 3;
        s.damage = c.damage;
        s.stub_flip_at = c.stub_flip_at;
        s.stub_cut_at = c.stub_cut_at;
        // Windows itself will not start a program whose sections run past
        // the end of its file, so no installer code runs to refuse it.
        s.on_windows = c.stub_cut_at < 0 || c.stub_cut_at > 0.99;
        s.before = {{"KEEP.DAT", "keep"}};
        if (c.refused) {
            s.expected_err = UNREADABLE;
            s.expected_status = RESULT_BAD_PACKAGE;
            s.after = s.before;
        } else {
            s.expected_err = opening() + "\r\nDeleting  KEEP.DAT " + OK +
                             "\r\nCreating Directory NEWDIR " + OK + summary(1, 0, 0, 1, 0, 0) +
                             "\r\n\r\n";
            s.after = {{"NEWDIR/", ""}};
        }
        add_scenario(s);
    }
}

}  // namespace veyrand::test
