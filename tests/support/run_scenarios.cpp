// Scenarios of the run itself: the opening, the description and password,
// the simple entries, the walk over entry data and extra-data items, and
// packages that cannot be read.
#include "support/scenario.h"

namespace veyrand::test {

namespace {

// Ends the line of an entry that succeeded; the next entry's text brings its own line end in
// front.
const std::string OK = "\xF0\xF0\xF0>> Successful!";
// Begins with two line ends of its own, so the password scenarios build their text from
// title_lines() and one line end rather than from opening(), which would add two more.
const std::string BAD_PASSWORD = "\r\n\r\nInvalid Password ... Aborting Update ...\r\n";
// The whole expected console of a refused package: no title lines come before it, since the
// package is refused before anything else is printed.
const std::string UNREADABLE = "\r\n\r\nUnable to Open Update File ... Aborting Update ...\r\n";

writer::PackageEntry entry(uint8_t type, const std::string& target,
                           const std::string& new_name = "")
{
    writer::PackageEntry e;
    e.record = writer::make_record(type, target, "", new_name);
    return e;
}

// Two spaces follow the verb here, but only one in the two directory texts below.
std::string deleting(const std::string& name) { return "\r\nDeleting  " + name + " " + OK; }
std::string creating_dir(const std::string& name)
{
    return "\r\nCreating Directory " + name + " " + OK;
}
std::string deleting_dir(const std::string& name)
{
    return "\r\nDeleting Directory " + name + " " + OK;
}

std::string empty_summary() { return summary(0, 0, 0, 0, 0, 0); }

// These packages hold no entries, so what differs between the scenarios is the text in front of
// the summary, whose six counts stay at zero.
void add_opening_scenarios()
{
    Scenario s;
    s.name = "empty_package";
    s.expected_err = complete_run("", empty_summary());
    add_scenario(s);

    struct Description {
        const char* name;
        const char* stored;
        const char* shown;
    };
    // Line ends are trimmed from the end only: the second row loses its last four characters but
    // keeps the CR LF between its lines. With the flag set, an empty description still prints the
    // two spaces that follow it.
    const Description descriptions[] = {
        {"description_shown", "Release 2.1 of the ledger", "Release 2.1 of the ledger  "},
        {"description_trimmed", "Two lines\r\nof text\r\n\n\r", "Two lines\r\nof text  "},
        {"description_empty", "", "  "},
    };
    for (const Description& d : descriptions) {
        Scenario s;
        s.name = d.name;
        s.package.flags = PKG_SHOW_DESCRIPTION;
        s.package.description = d.stored;
        s.expected_err = complete_run("", empty_summary(), d.shown);
        add_scenario(s);
    }

    // The description stays hidden without its flag.
    Scenario hidden;
    hidden.name = "description_not_shown";
    hidden.package.description = "Not for the console";
    hidden.expected_err = complete_run("", empty_summary());
    add_scenario(hidden);
}

void add_password_scenarios()
{
    struct Password {
        const char* name;
        const char* stored;
        const char* typed;
        bool accepted;
    };
    // A typed line is accepted when it begins with the stored password, letter case included. So
    // "Open Sesame and more" passes and "Open Sesam" does not, and an empty password accepts any
    // line. The last row gives no input at all and expects a refusal.
    const Password passwords[] = {
        {"password_exact", "Open Sesame", "Open Sesame\r\n", true},
        {"password_longer_line", "Open Sesame", "Open Sesame and more\n", true},
        {"password_empty_accepts_empty_line", "", "\n", true},
        {"password_empty_accepts_any_line", "", "anything\n", true},
        {"password_high_bytes", "\xE9t\xE9", "\xE9t\xE9\n", true},
        {"password_one_short", "Open Sesame", "Open Sesam\n", false},
        {"password_other_case", "Open Sesame", "open sesame\n", false},
        {"password_no_line", "Open Sesame", "", false},
    };
    for (const Password& p : passwords) {
        Scenario s;
        s.name = p.name;
        s.package.flags = PKG_ASK_PASSWORD;
        s.package.password = p.stored;
        // The delete entry shows whether the run went on past the check.
        s.package.entries.push_back(entry(ENTRY_DELETE, "OLD.DAT"));
        s.before = {{"OLD.DAT", "old"}};
        s.typed = p.typed;
        // An accepted run leaves after unset, because deleting OLD.DAT empties the tree. A refused
        // one must leave the tree as it was.
        if (p.accepted) {
            s.expected_err = complete_run(deleting("OLD.DAT"), summary(0, 0, 0, 1, 0, 0));
        } else {
            s.expected_err = title_lines() + "\r\n" + BAD_PASSWORD;
            s.expected_status = RESULT_BAD_PASSWORD;
            s.after = s.before;
        }
        add_scenario(s);
    }

    // The description is printed before the password is read, so it can serve as the prompt:
    // "Password:" appears with its two spaces, and the refusal follows directly.
    Scenario both;
    both.name = "password_after_description";
    both.package.flags = PKG_ASK_PASSWORD | PKG_SHOW_DESCRIPTION;
    both.package.description = "Password:";
    both.package.password = "x";
    both.typed = "y\n";
    both.expected_err = title_lines() + "\r\nPassword:  " + BAD_PASSWORD;
    both.expected_status = RESULT_BAD_PASSWORD;
    add_scenario(both);
}

// A second run in a directory that another run holds ends before its
// title: one line, a status of its own, the tree as it was.
void add_hold_scenarios()
{
    Scenario s;
    s.name = "directory_held_by_another_run";
    s.package.entries.push_back(entry(ENTRY_DELETE, "OLD.DAT"));
    s.package.entries.push_back(entry(ENTRY_MAKE_DIR, "", "NEWDIR"));
    s.before = {{"OLD.DAT", "old"}};
    s.held_elsewhere = true;
    s.expected_err = DIRECTORY_BUSY;
    s.expected_status = RESULT_DIRECTORY_BUSY;
    s.after = s.before;
    // No DOS the tests run on loads SHARE, without which nothing holds.
    s.on_dos = false;
    s.on_dos_kernel = false;
    add_scenario(s);
}

void add_simple_entry_scenarios()
{
    // Entries run in package order, and the list depends on it: NEWDIR is made before the
    // directory inside it, and SUB is emptied before it is removed.
    Scenario s;
    s.name = "simple_entries";
    s.package.entries = {
        entry(ENTRY_DELETE, "OLD.DAT"),
        entry(ENTRY_DELETE, "GONE.DAT"),  // missing: still reported and counted
        entry(ENTRY_MAKE_DIR, "", "NEWDIR"),
        entry(ENTRY_MAKE_DIR, "", "NEWDIR\\INNER"),
        entry(ENTRY_DELETE, "SUB\\X.TXT"),
        entry(ENTRY_REMOVE_DIR, "SUB"),
        entry(ENTRY_REMOVE_DIR, "FULL"),    // not empty: stays, listed as failed
        entry(ENTRY_MAKE_DIR, "", "FULL"),  // exists: still counted
    };
    s.before = {{"OLD.DAT", "old"}, {"KEEP.DAT", "keep"}, {"SUB/X.TXT", "x"}, {"FULL/F.TXT", "f"}};
    // The counts are three directories made (NEWDIR, INNER and the existing FULL), one removed
    // (SUB) and three files deleted, the missing GONE.DAT among them. The failed removal of FULL
    // prints its name without the success text, is left out of the counts and is named in the
    // failure report, which also changes the exit status.
    s.expected_err = complete_run(deleting("OLD.DAT") + deleting("GONE.DAT") +
                                      creating_dir("NEWDIR") + creating_dir("NEWDIR\\INNER") +
                                      deleting("SUB\\X.TXT") + deleting_dir("SUB") +
                                      "\r\nDeleting Directory FULL " + creating_dir("FULL"),
                                  summary(3, 1, 0, 3, 0, 0, {"FULL"}));
    s.expected_status = RESULT_COMPLETE_WITH_FAILURES;
    // The expected tree names FULL/ itself besides the file in it, whereas the tree before the run
    // gives only the file.
    s.after = {{"KEEP.DAT", "keep"},
               {"FULL/", ""},
               {"FULL/F.TXT", "f"},
               {"NEWDIR/", ""},
               {"NEWDIR/INNER/", ""}};
    add_scenario(s);

    // Names are matched without regard to letter case, as on DOS.
    Scenario folded;
    folded.name = "names_ignore_case";
    folded.package.entries = {entry(ENTRY_DELETE, "readme.txt"), entry(ENTRY_REMOVE_DIR, "docs")};
    folded.before = {{"README.TXT", "r"}, {"DOCS/", ""}};
    // The console shows the names as the package spells them, not as the tree does.
    folded.expected_err = complete_run(deleting("readme.txt") + deleting_dir("docs"),
                                       summary(0, 1, 0, 1, 0, 0));
    add_scenario(folded);

    Scenario read_only;
    read_only.name = "delete_read_only_file";
    read_only.package.entries = {entry(ENTRY_DELETE, "LOCKED.DAT")};
    read_only.before = {{"LOCKED.DAT", "locked"}};
    read_only.read_only = {"LOCKED.DAT"};
    read_only.expected_err = complete_run(deleting("LOCKED.DAT"), summary(0, 0, 0, 1, 0, 0));
    // The one scenario in this group of functions that clears on_dos. The file is expected to be
    // deleted and counted although it is read-only.
    read_only.on_dos = false;
    add_scenario(read_only);
}

void add_walk_scenarios()
{
    // Entries of no known type are passed over with their data, and carry
    // no extra-data item even when the package has them.
    Scenario unknown;
    unknown.name = "unknown_types_skipped";
    unknown.package.flags = PKG_ENTRY_EXTRA;
    for (uint8_t type : {0, 7, 255}) {
        writer::PackageEntry e = entry(type, "A.DAT");
        e.data = bytes_of("payload that nobody reads");
        unknown.package.entries.push_back(e);
    }
    unknown.package.entries.push_back(entry(ENTRY_DELETE, "A.DAT"));
    unknown.before = {{"A.DAT", "a"}};
    unknown.expected_err = complete_run(deleting("A.DAT"), summary(0, 0, 0, 1, 0, 0));
    add_scenario(unknown);

    // data_end beyond a simple entry's record: the bytes between are skipped.
    Scenario beyond;
    beyond.name = "data_end_beyond_record";
    writer::PackageEntry padded = entry(ENTRY_MAKE_DIR, "", "D1");
    padded.data = writer::Bytes(1000, 0xAA);
    beyond.package.entries = {padded, entry(ENTRY_MAKE_DIR, "", "D2")};
    beyond.expected_err = complete_run(creating_dir("D1") + creating_dir("D2"),
                                       summary(2, 0, 0, 0, 0, 0));
    beyond.after = {{"D1/", ""}, {"D2/", ""}};
    add_scenario(beyond);
}

// Extra-data items follow update and add entries only: 5 bytes skipped, 0
// and negative lengths take just their own four bytes. The carriers are
// quiet updates of a file of neither version, which show only their name.
void add_extra_data_scenarios()
{
    Scenario extra;
    extra.name = "extra_data_items";
    extra.package.flags = PKG_ENTRY_EXTRA;
    struct Item {
        int32_t length;
        size_t bytes;
    };
    const Item items[] = {{5, 5}, {0, 0}, {-7, 0}, {-2147483647 - 1, 0}};
    std::string shown;
    int n = 0;
    for (const Item& item : items) {
        std::string dir = "X" + std::to_string(n++);
        // A directory entry carries no item: it must not eat the next one.
        extra.package.entries.push_back(entry(ENTRY_MAKE_DIR, "", dir));
        shown += creating_dir(dir);
        writer::PackageEntry carrier = entry(ENTRY_UPDATE_QUIET, "W.DAT", "W.DAT");
        carrier.record.old_checksum = 1;
        carrier.record.new_checksum = 2;
        carrier.extra_length = item.length;
        carrier.extra_bytes = writer::Bytes(item.bytes, 0x55);
        extra.package.entries.push_back(carrier);
        shown += "\r\nVerifying W.DAT ";
    }
    extra.package.entries.push_back(entry(ENTRY_MAKE_DIR, "", "LAST"));
    shown += creating_dir("LAST");
    extra.before = {{"W.DAT", "w"}};
    extra.expected_err = complete_run(shown, summary(5, 0, 0, 0, 0, 0));
    extra.after = {{"W.DAT", "w"}, {"X0/", ""}, {"X1/", ""},
                   {"X2/", ""},    {"X3/", ""}, {"LAST/", ""}};
    add_scenario(extra);
}

void add_unreadable_package_scenarios()
{
    struct Damage {
        const char* name;
        std::function<writer::Bytes(writer::Bytes)> damage;
    };
    const Damage damages[] = {
        {"bare_stub", [](writer::Bytes) { return writer::Bytes(); }},
        {"truncated_installer",
         [](writer::Bytes b) {
             b.resize(b.size() / 2);
             return b;
         }},
        {"byte_appended",
         [](writer::Bytes b) {
             b.push_back(0);
             return b;
         }},
        {"trailer_points_outside",
         [](writer::Bytes b) {
             b[b.size() - 1] = 0x7F;
             return b;
         }},
        {"sizes_disagree",
         [](writer::Bytes b) {
             // The content block's header no longer repeats its trailing_size,
             // which stands in front of the packing trailer when there is one.
             size_t end = b.size();
             if (read_le32(&b[end - 4]) == PACKING_MARK)
                 end -= sizeof(PackingTrailer);
             uint32_t packed = b[end - 4] | (b[end - 3] << 8);
             b[end - 12 - packed] ^= 1;
             return b;
         }},
    };
    for (const Damage& d : damages) {
        Scenario s;
        s.name = d.name;
        s.package.entries = {entry(ENTRY_DELETE, "KEEP.DAT")};
        s.before = {{"KEEP.DAT", "keep"}};
        s.damage = d.damage;
        s.expected_err = UNREADABLE;
        s.expected_status = RESULT_BAD_PACKAGE;
        s.after = s.before;
        add_scenario(s);
    }

    // A message block that ends before its 35th message.
    Scenario short_messages;
    short_messages.name = "message_block_short";
    short_messages.damage = [](writer::Bytes) {
        writer::Bytes messages;
        for (int i = 0; i < 34; i++)
            messages.push_back('m'), messages.push_back(0);
        writer::Bytes package = frame_block(messages, writer::BlockPacking::stored);
        writer::PackageDefinition empty;
        writer::Bytes content = frame_block(build_content_stream(empty),
                                            writer::BlockPacking::stored);
        package.insert(package.end(), content.begin(), content.end());
        return package;
    };
    short_messages.expected_err = UNREADABLE;
    short_messages.expected_status = RESULT_BAD_PACKAGE;
    add_scenario(short_messages);

    // 35 messages that need more than the 1024 bytes kept for them.
    Scenario long_messages;
    long_messages.name = "message_pool_overflow";
    for (std::string& text : long_messages.package.messages)
        text = std::string(40, 'w');
    long_messages.expected_err = UNREADABLE;
    long_messages.expected_status = RESULT_BAD_PACKAGE;
    add_scenario(long_messages);
}

}  // namespace

void register_run_scenarios()
{
    add_opening_scenarios();
    add_password_scenarios();
    add_simple_entry_scenarios();
    add_walk_scenarios();
    add_extra_data_scenarios();
    add_unreadable_package_scenarios();
    add_hold_scenarios();
}

}  // namespace veyrand::test
