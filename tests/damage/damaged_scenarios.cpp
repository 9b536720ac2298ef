// Scenarios of content streams that are not whole: each package begins with
// an entry that would delete a file, so a run that started carrying out
// entries before noticing the damage would show in the tree. The packages
// carry no integrity record, as one from another writer would not.
#include "support/scenario.h"

namespace veyrand::test {

namespace {

const std::string UNREADABLE = "\r\n\r\nUnable to Open Update File ... Aborting Update ...\r\n";

writer::PackageEntry entry(uint8_t type, const std::string& target,
                           const std::string& new_name = "")
{
    writer::PackageEntry e;
    e.record = writer::make_record(type, target, "", new_name);
    return e;
}

// A package with a stored content block of exactly these bytes.
writer::Bytes with_content(const writer::PackageDefinition& definition, writer::Bytes content)
{
    writer::Bytes package = frame_block(writer::build_message_content(definition.messages),
                                        writer::BlockPacking::stored);
    writer::Bytes block = frame_block(content, writer::BlockPacking::stored);
    package.insert(package.end(), block.begin(), block.end());
    return package;
}

struct Damaged {
    const char* name;
    // Changes the definition of a package whose first entry deletes KEEP.DAT.
    std::function<void(writer::PackageDefinition&)> change;
    std::function<writer::Bytes(writer::Bytes)> damage;
};

}  // namespace

void register_damaged_scenarios()
{
    const uint32_t first_data = sizeof(PackageHeader) + 2 * sizeof(EntryRecord);
    const Damaged cases[] = {
        {"entry_count_beyond_stream",
         [](writer::PackageDefinition& p) { p.entry_count_override = 3; }, nullptr},
        {"record_cut_by_content_end",
         [](writer::PackageDefinition& p) {
             // Bytes behind the last entry that make only part of a record.
             p.flags = PKG_ENTRY_EXTRA;
             writer::PackageEntry add = entry(ENTRY_ADD, "", "NEW.DAT");
             add.extra_length = -1;
             add.extra_bytes = writer::Bytes(100, 0x41);
             p.entries.push_back(add);
             p.entry_count_override = 4;
         },
         nullptr},
        {"data_end_inside_record",
         [first_data](writer::PackageDefinition& p) {
             p.entries[1].data_end_override = first_data - 1;
         },
         nullptr},
        {"data_end_beyond_content",
         [first_data](writer::PackageDefinition& p) {
             p.entries[1].data = writer::Bytes(10, 0x20);
             p.entries[1].data_end_override = first_data + 11;
         },
         nullptr},
        {"data_end_far_beyond_content",
         [](writer::PackageDefinition& p) { p.entries[1].data_end_override = 0xFFFFFFF0u; },
         nullptr},
        {"extra_item_past_end",
         [](writer::PackageDefinition& p) {
             p.flags = PKG_ENTRY_EXTRA;
             writer::PackageEntry add = entry(ENTRY_ADD, "", "NEW.DAT");
             add.extra_length = 10;
             add.extra_bytes = writer::Bytes(9, 0x41);
             p.entries.push_back(add);
         },
         nullptr},
        {"extra_length_cut", nullptr,
         [](writer::Bytes) {
             // Only two of the item's four length bytes are there.
             writer::PackageDefinition definition;
             definition.flags = PKG_ENTRY_EXTRA;
             definition.entries = {entry(ENTRY_DELETE, "KEEP.DAT"),
                                   entry(ENTRY_ADD, "", "NEW.DAT")};
             writer::Bytes content = build_content_stream(definition);
             content.resize(content.size() - 2);
             return with_content(definition, content);
         }},
        {"header_cut", nullptr,
         [](writer::Bytes) {
             writer::PackageDefinition definition;
             writer::Bytes content = build_content_stream(definition);
             content.resize(sizeof(PackageHeader) - 1);
             return with_content(definition, content);
         }},
    };
    for (const Damaged& d : cases) {
        Scenario s;
        s.name = std::string("damaged_") + d.name;
        s.package.entries = {entry(ENTRY_DELETE, "KEEP.DAT"), entry(ENTRY_MAKE_DIR, "", "NEWDIR")};
        if (d.change)
            d.change(s.package);
        // Without its integrity record, as another writer would leave such a
        // stream: only the walk over the content can refuse it.
        s.package.integrity_record = false;
        s.damage = d.damage;
        s.before = {{"KEEP.DAT", "keep"}};
        s.expected_err = UNREADABLE;
        s.expected_status = RESULT_BAD_PACKAGE;
        s.after = s.before;
        add_scenario(s);
    }

    // The check stops at what entry_count asks for: bytes behind the last
    // entry are not an error, and a whole stream is carried out.
    Scenario trailing;
    trailing.name = "bytes_behind_last_entry_ignored";
    trailing.package.entries = {entry(ENTRY_DELETE, "KEEP.DAT"),
                                entry(ENTRY_MAKE_DIR, "", "NEWDIR")};
    trailing.package.entry_count_override = 1;
    trailing.before = {{"KEEP.DAT", "keep"}};
    trailing.expected_err = opening() + "\r\nDeleting  KEEP.DAT \xF0\xF0\xF0>> Successful!" +
                            summary(0, 0, 0, 1, 0, 0) + "\r\n\r\n";
    trailing.after = {};
    add_scenario(trailing);
}

}  // namespace veyrand::test
