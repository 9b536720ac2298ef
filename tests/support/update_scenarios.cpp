// Scenarios of the file update engine: identification and the search below
// the current directory, rebuilding files from delta streams with the kept
// region, the rename sequence and backups, the spinner, new files, the
// verification pass before anything is changed, and reruns that take up
// what an interrupted run left.
#include "format/verify_list.h"
#include "support/update_fixtures.h"

namespace veyrand::test {

namespace {

// ---- Scenarios of one run ---------------------------------------------------------

// Most scenarios are one package run once over one tree: a row gives its
// name, the package's flags and entries, the tree before and after it
// (unset: the tree stays as it was), the console and the status, and where
// it cannot run.
struct RunRow {
    const char* name = "";
    uint16_t flags = 0;
    std::vector<writer::PackageEntry> entries{};
    bool integrity_record = true;
    Tree before{};
    std::optional<Tree> after{};
    std::string console{};
    int status = RESULT_COMPLETE;
    std::set<std::string> read_only{};
    bool on_dos = true;
    bool on_dos_kernel = true;
};

void add_run_scenarios(const std::vector<RunRow>& rows)
{
    for (const RunRow& row : rows) {
        Scenario s;
        s.name = row.name;
        s.package.flags = row.flags;
        s.package.entries = row.entries;
        s.package.integrity_record = row.integrity_record;
        s.before = row.before;
        s.read_only = row.read_only;
        s.expected_err = row.console;
        s.expected_status = row.status;
        s.after = row.after.value_or(row.before);
        s.on_dos = row.on_dos;
        s.on_dos_kernel = row.on_dos_kernel;
        add_scenario(s);
    }
}

// ---- Rebuilding ---------------------------------------------------------------

// One file of a rebuild scenario: its update entry, the file the run finds
// (the old file unless given) and the file it leaves (the new file unless
// given; the file found when the rebuild fails as corrupt).
struct Rebuilt {
    Update update{};
    std::optional<std::string> before{};
    std::optional<std::string> after{};
    bool corrupt = false;
};

// A rebuild scenario: its updates carried out in turn, each verified and
// rebuilt, then a delete entry for each file of deleted (found holding
// "x"), which the updates' streams must leave to be read.
struct RebuildRow {
    const char* name;
    std::vector<Rebuilt> files;
    std::vector<std::string> deleted{};
};

// The console shows every file's lines, the summary counts the rebuilt and
// deleted files and lists the corrupt ones.
Scenario rebuild_scenario(const RebuildRow& row)
{
    Scenario s;
    s.name = row.name;
    std::string shown;
    std::vector<std::string> failed;
    for (const Rebuilt& f : row.files) {
        const Update& u = f.update;
        std::string before = f.before.value_or(u.old_file);
        s.package.entries.push_back(entry_of(u));
        s.before[u.target] = before;
        s.after[u.target] = f.corrupt ? before : f.after.value_or(u.new_file);
        shown += verifying(u.target) + updating(u.target) + (f.corrupt ? CORRUPT : OK);
        if (f.corrupt)
            failed.push_back(u.target);
    }
    for (const std::string& name : row.deleted) {
        s.package.entries.push_back(plain_entry(ENTRY_DELETE, name));
        s.before[name] = "x";
        shown += deleting(name);
    }
    int updated = (int)(row.files.size() - failed.size());
    int deleted = (int)row.deleted.size();
    s.expected_err = complete_run(shown, summary(0, 0, 0, deleted, updated, 0, failed));
    if (!failed.empty())
        s.expected_status = RESULT_COMPLETE_WITH_FAILURES;
    return s;
}

// Every end marker ends the stream, whatever its operation bits: the bytes
// behind it would put a byte if they were read.
std::vector<Rebuilt> end_marker_files()
{
    std::vector<Rebuilt> files;
    for (uint8_t op : {0x00, 0x40, 0x80, 0xC0})
        files.push_back({.update = {.target = "M" + std::to_string(op) + ".DAT",
                                    .old_file = "old",
                                    .delta = {op, 0x00, 0x00, 0x81, 0x21}}});
    return files;
}

void add_rebuild_scenarios()
{
    // A stream with each kind of operation: copy A, put xy over BC, skip D,
    // insert z, copy EF.
    const writer::Bytes example = {0x41, 0xC2, 0x78, 0x79, 0x01, 0x81,
                                   0x7A, 0x42, 0x00, 0x00, 0x00};
    // Short and extended counts of every size class: 7F copies 63, 40 40 00
    // copies 64, 40 3F 00 copies 63, 80 2C 01 inserts 300, 00 FF FF skips
    // 65535, 01 skips one.
    const std::string counted = pattern(63 + 64 + 63 + 65535 + 1 + 5, 7);
    const std::string literal = pattern(300, 11);
    const writer::Bytes counts = cat({{0x7F},
                                      {0x40, 0x40, 0x00},
                                      {0x40, 0x3F, 0x00},
                                      {0x80, 0x2C, 0x01},
                                      bytes_of(literal),
                                      {0x00, 0xFF, 0xFF},
                                      {0x01},
                                      {0x45},
                                      END});
    // A kept region at the very end of the rebuilt bytes overwrites the
    // tail (TAIL1); one that starts where the stream stops is appended
    // (TAIL2), and one that starts beyond it leaves a gap of zeros (TAIL3).
    const Update tail = {.target = "TAIL1.DAT",
                         .old_file = "0123KK",
                         .new_file = "x123zz",
                         .delta = cat({insert("x"), skip(1), copy(3), insert("zz"), END}),
                         .kept = {4, 4, 2}};
    Update tail2 = tail;
    tail2.target = "TAIL2.DAT";
    tail2.delta = cat({insert("x"), skip(1), copy(3), END});
    tail2.new_file = "x123";
    Update tail3 = tail;
    tail3.target = "TAIL3.DAT";
    tail3.kept = {4, 7, 2};
    tail3.delta = cat({insert("x"), skip(1), copy(3), insert("-"), END});
    tail3.new_file = "x123-";

    const RebuildRow rows[] = {
        {"rebuild_example",
         {{.update = {.target = "ABC.DAT",
                      .old_file = "ABCDEF",
                      .delta = example,
                      .new_checksum = 0xCDC7},
           .after = "AxyzEF"}}},
        // The same stream with B and C kept: they land at offset 2 over y
        // and z, and only A, x, E and F are summed.
        {"rebuild_example_kept_region",
         {{.update = {.target = "ABC.DAT",
                      .old_file = "ABCDEF",
                      .delta = example,
                      .kept = {1, 2, 2},
                      .new_checksum = 0x6BC4},
           .after = "AxBCEF"}}},
        // A file that differs from the old version only inside the kept
        // region is the old version; its own bytes there are carried over.
        {"rebuild_kept_bytes_differ",
         {{.update = {.target = "ABC.DAT",
                      .old_file = "ABCDEF",
                      .new_file = "AqqDEF!",
                      .delta = cat({copy(6), insert("!"), END}),
                      .kept = {1, 1, 2}},
           .before = "AqqDEF"}}},
        {"replace_puts_before_it_skips",
         {{.update = {.target = "ABCD.DAT",
                      .old_file = "ABCD",
                      .new_file = "xyCD",
                      .delta = {0xC2, 0x78, 0x79, 0x42, 0x00, 0x00, 0x00}}}}},
        {"extended_and_short_counts",
         {{.update = {.target = "COUNTS.DAT",
                      .old_file = counted,
                      .new_file = counted.substr(0, 190) + literal +
                                  counted.substr(190 + 65535 + 1, 5),
                      .delta = counts}}}},
        {"end_markers", end_marker_files()},
        // A stream that lacks its end marker stops at the entry's data end
        // and does not eat the next record.
        {"stream_without_end_marker",
         {{.update =
               {.target = "NOEND.DAT", .old_file = "abc", .new_file = "ab", .delta = {0x42}}}},
         {"GONE.DAT"}},
        // A copy beyond the installed file's end belongs to a stream made
        // for another file: the entry fails before the zeros it would copy
        // reach the disk, even when the checksum was made to match them.
        {"copy_past_installed_end",
         {{.update = {.target = "ABC.DAT",
                      .old_file = "ABC",
                      .new_file = std::string("ABC") + std::string(7, '\0'),
                      .delta = cat({copy(10), END})},
           .corrupt = true}}},
        // The kept region reaches past the installed file's end: only GH
        // exist and are left out of the old sum; zeros stand in for the
        // rest when the region is carried over.
        {"kept_region_past_the_end",
         {{.update = {.target = "SHORT.DAT",
                      .old_file = "ABCDEFGH",
                      .new_file = std::string("##########") + "ABCDEF!",
                      .delta = cat({insert("##########"), copy(6), insert("!"), END}),
                      .kept = {6, 0, 10}},
           .after = std::string("GH") + std::string(8, '\0') + "ABCDEF!"}}},
        {"kept_region_at_the_tail",
         {{.update = tail, .after = "x123KK"},
          {.update = tail2, .after = "x123KK"},
          {.update = tail3, .after = std::string("x123-") + std::string(2, '\0') + "KK"}}},
    };
    for (const RebuildRow& row : rows)
        add_scenario(rebuild_scenario(row));
}

// ---- Outcomes of an update entry -------------------------------------------------

void add_outcome_scenarios()
{
    // Every way an update entry can end, by what is installed (neither
    // version, the new one, none, the old one) and whether the rebuilt file
    // passes its checksum, for both entry types.
    Scenario s;
    s.name = "update_outcomes";
    struct Row {
        const char* name;
        uint8_t type;
        const char* installed;  // nullptr: missing
        bool checksum_matches;
        const char* shown;  // after "Verifying name "
        const char* after;  // nullptr: missing
    };
    const Row rows[] = {
        {"W1.TXT", ENTRY_UPDATE, "zzz", true, "\xF0\xF0\xF0>> Invalid File!", "zzz"},
        {"W2.TXT", ENTRY_UPDATE_QUIET, "zzz", true, "", "zzz"},
        {"U1.TXT", ENTRY_UPDATE, "new", true, "\xF0\xF0\xF0>> Up To Date!", "new"},
        {"U2.TXT", ENTRY_UPDATE_QUIET, "new", true, "\xF0\xF0\xF0>> Up To Date!", "new"},
        {"N1.TXT", ENTRY_UPDATE, nullptr, true, "\xF0\xF0\xF0>> File Not Found!!\r\n", nullptr},
        {"N2.TXT", ENTRY_UPDATE_QUIET, nullptr, true, "\xF0\xF0\xF0>> File Not Found!!\r\n",
         nullptr},
        {"O1.TXT", ENTRY_UPDATE, "old", true, "", "new"},
        {"O2.TXT", ENTRY_UPDATE_QUIET, "old", true, "", "new"},
        {"C1.TXT", ENTRY_UPDATE, "old", false, "", "old"},
        {"C2.TXT", ENTRY_UPDATE_QUIET, "old", false, "", "old"},
    };
    std::string shown;
    for (const Row& row : rows) {
        Update u;
        u.target = row.name;
        u.type = row.type;
        u.old_file = "old";
        u.new_file = "new";
        u.delta = cat({insert("new"), END});
        if (!row.checksum_matches)
            u.new_checksum = checksum_of("new") ^ 0x0100;
        s.package.entries.push_back(entry_of(u));
        if (row.installed)
            s.before[row.name] = row.installed;
        if (row.after)
            s.after[row.name] = row.after;
        shown += verifying(row.name) + row.shown;
        if (std::string(row.installed ? row.installed : "") == "old")
            shown += updating(row.name) + (row.checksum_matches ? OK : CORRUPT);
    }
    s.expected_err = complete_run(
        shown, summary(0, 0, 0, 0, 1, 1, {"W1.TXT", "N1.TXT", "N2.TXT", "C1.TXT", "C2.TXT"}));
    s.expected_status = RESULT_COMPLETE_WITH_FAILURES;
    add_scenario(s);
}

Update simple_update(const std::string& target, const std::string& backup = "",
                     const std::string& new_name = "")
{
    Update u;
    u.target = target;
    u.backup = backup;
    u.new_name = new_name;
    u.old_file = "old";
    u.new_file = "new";
    u.delta = cat({insert("new"), END});
    return u;
}

// ---- The rename sequence ---------------------------------------------------------------

Scenario rename_cases(const std::string& name, uint16_t flags)
{
    // Each case: backup name, new name, and what stands there before.
    Scenario s;
    s.name = name;
    s.package.flags = flags;
    struct Case {
        const char* target;
        const char* backup;
        const char* new_name;
    };
    const Case cases[] = {
        {"R1.TXT", "", "R1.TXT"},
        {"R2.TXT", "R2.BAK", "R2.TXT"},
        {"R3.TXT", "", "R3.NEW"},
        {"R4.TXT", "R4.BAK", "R4.NEW"},
    };
    std::string shown;
    for (const Case& c : cases) {
        Update u;
        u.target = c.target;
        u.backup = c.backup;
        u.new_name = c.new_name;
        u.old_file = std::string("old ") + c.target;
        u.new_file = std::string("new ") + c.target;
        u.delta = cat({insert(u.new_file), END});
        s.package.entries.push_back(entry_of(u));
        s.before[c.target] = u.old_file;
        shown += verifying(c.target) + updating(c.new_name) + OK;
    }
    // Earlier files under the destination names give way.
    s.before["R2.BAK"] = "earlier backup";
    s.before["R3.NEW"] = "stale";
    s.before["R4.BAK"] = "earlier backup";
    s.before["R4.NEW"] = "stale";
    s.expected_err = complete_run(shown, summary(0, 0, 0, 0, 4, 0));
    s.after = {{"R1.TXT", "new R1.TXT"},
               {"R2.TXT", "new R2.TXT"},
               {"R3.TXT", "old R3.TXT"},
               {"R3.NEW", "new R3.TXT"},
               {"R4.NEW", "new R4.TXT"}};
    if (!(flags & PKG_DELETE_BACKUPS)) {
        s.after["R2.BAK"] = "old R2.TXT";
        s.after["R4.BAK"] = "old R4.TXT";
    }
    return s;
}

void add_rename_scenarios()
{
    add_scenario(rename_cases("rename_sequence", 0));
    add_scenario(rename_cases("rename_sequence_deleting_backups", PKG_DELETE_BACKUPS));

    add_run_scenarios({
        // A backup that cannot be made: where the rebuilt file would take
        // the installed file's place, nothing changes and the entry fails;
        // under another new name the installed file stays where it is
        // anyway.
        {.name = "backup_cannot_be_made",
         .entries = {entry_of(simple_update("K1.TXT", "NODIR\\K1.BAK")),
                     entry_of(simple_update("K2.TXT", "NODIR\\K2.BAK", "K2.NEW"))},
         .before = {{"K1.TXT", "old"}, {"K2.TXT", "old"}},
         .after = Tree{{"K1.TXT", "old"}, {"K2.TXT", "old"}, {"K2.NEW", "new"}},
         .console = complete_run(verifying("K1.TXT") + updating("K1.TXT") + CORRUPT +
                                     verifying("K2.TXT") + updating("K2.NEW") + OK,
                                 summary(0, 0, 0, 0, 1, 0, {"K1.TXT"})),
         .status = RESULT_COMPLETE_WITH_FAILURES},
        // A backup name that names the installed file or the new name is no
        // backup: deleting backups must not delete the file just put in
        // place.
        {.name = "backup_names_the_file_itself",
         .flags = PKG_DELETE_BACKUPS,
         .entries = {entry_of(simple_update("S1.TXT", "S1.TXT")),
                     entry_of(simple_update("S2.TXT", "s2.new", "S2.NEW"))},
         .before = {{"S1.TXT", "old"}, {"S2.TXT", "old"}},
         .after = Tree{{"S1.TXT", "new"}, {"S2.TXT", "old"}, {"S2.NEW", "new"}},
         .console = complete_run(verifying("S1.TXT") + updating("S1.TXT") + OK +
                                     verifying("S2.TXT") + updating("S2.NEW") + OK,
                                 summary(0, 0, 0, 0, 2, 0))},
        // A read-only installed file is replaced like any other, and a
        // read-only file under the backup name gives way too.
        {.name = "read_only_installed_file_replaced",
         .entries = {entry_of(simple_update("RO.TXT")),
                     entry_of(simple_update("ROB.TXT", "ROB.BAK"))},
         .before = {{"RO.TXT", "old"}, {"ROB.TXT", "old"}, {"ROB.BAK", "earlier"}},
         .after = Tree{{"RO.TXT", "new"}, {"ROB.TXT", "new"}, {"ROB.BAK", "old"}},
         .console = complete_run(verifying("RO.TXT") + updating("RO.TXT") + OK +
                                     verifying("ROB.TXT") + updating("ROB.TXT") + OK,
                                 summary(0, 0, 0, 0, 2, 0)),
         .read_only = {"RO.TXT", "ROB.TXT", "ROB.BAK"},
         .on_dos = false},
    });
}

// ---- The spinner ----------------------------------------------------------------------

void add_spinner_scenarios()
{
    // An output turns the spinner once for every 4096 bytes that a later
    // byte pushes out, whether they leave in a full buffer or in the last
    // piece (the host's buffer holds 32 KiB), and each output starts again
    // at the first glyph.
    Scenario s;
    s.name = "spinner_steps";
    const size_t sizes[] = {4096, 4097, 5 * 4096 + 1, 9 * 4096 + 1};
    std::string shown;
    for (size_t size : sizes) {
        Update u;
        u.target = "S" + std::to_string(size) + ".DAT";
        u.old_file = pattern(size, 3);
        u.new_file = u.old_file.substr(0, size - 1) + "!";
        u.delta = cat({copy_extended((uint16_t)(size - 1)), insert("!"), END});
        s.package.entries.push_back(entry_of(u));
        s.before[u.target] = u.old_file;
        s.after[u.target] = u.new_file;
        shown += verifying(u.target) + updating(u.target) + OK;
    }
    for (size_t size : {size_t(4096), size_t(4097)}) {
        std::string name = "A" + std::to_string(size) + ".DAT";
        std::string data = pattern(size, 5);
        s.package.entries.push_back(add_entry(name, data));
        s.after[name] = data;
        shown += verifying(name) + adding(name) + OK;
    }
    s.expected_err = complete_run(shown, summary(0, 0, 2, 0, 4, 0));
    s.expected_out = std::string("|\b") + "|\b/\b-\b\\\b|\b" + "|\b/\b-\b\\\b|\b/\b-\b\\\b|\b" +
                     "|\b";
    add_scenario(s);
}

// ---- Identification ---------------------------------------------------------------------

void add_identification_scenarios()
{
    Scenario s;
    s.name = "identification_rules";
    std::string shown;

    // An empty file sums to 0 both ways.
    Update e1;
    e1.target = "E1.DAT";
    e1.old_checksum = 5;
    e1.new_checksum = 0;
    e1.delta = END;
    Update e2;
    e2.target = "E2.DAT";
    e2.old_checksum = 0;
    e2.new_file = "x";
    e2.delta = cat({insert("x"), END});
    Update e3 = e1;
    e3.target = "E3.DAT";
    e3.new_checksum = 7;
    s.before = {{"E1.DAT", ""}, {"E2.DAT", ""}, {"E3.DAT", ""}};
    s.after = {{"E1.DAT", ""}, {"E2.DAT", "x"}, {"E3.DAT", ""}};
    shown += verifying("E1.DAT") + UP_TO_DATE;
    shown += verifying("E2.DAT") + updating("E2.DAT") + OK;
    shown += verifying("E3.DAT") + INVALID;

    // Leaving out the kept region at the old offset can match the new
    // checksum: the file is then up to date.
    Update k;
    k.target = "KEPT.DAT";
    k.kept = {0, 100, 1};
    k.new_checksum = checksum_of("ABC");
    k.old_checksum = (uint16_t)(checksum_of("ABC") + 1);
    k.delta = END;
    s.before["KEPT.DAT"] = "XABC";
    s.after["KEPT.DAT"] = "XABC";
    shown += verifying("KEPT.DAT") + UP_TO_DATE;

    // The same checksum for both versions: a matching file is up to date.
    Update same;
    same.target = "SAME.DAT";
    same.old_checksum = checksum_of("abc");
    same.new_checksum = checksum_of("abc");
    same.delta = END;
    s.before["SAME.DAT"] = "abc";
    s.after["SAME.DAT"] = "abc";
    shown += verifying("SAME.DAT") + UP_TO_DATE;

    s.package.entries = {entry_of(e1), entry_of(e2), entry_of(e3), entry_of(k), entry_of(same)};
    s.expected_err = complete_run(shown, summary(0, 0, 0, 0, 1, 3, {"E3.DAT"}));
    s.expected_status = RESULT_COMPLETE_WITH_FAILURES;
    add_scenario(s);
}

// ---- The search below the current directory ----------------------------------------------

void add_search_scenarios()
{
    // One package, one update entry per row: where its copies lie before the
    // run, what lies there after it, and what the entry prints after its
    // "Verifying" line. "old" is the installed version, "new" the rebuilt
    // one, "zzz" neither.
    struct Row {
        Update update;
        Tree before;
        Tree after;
        std::string shown;
    };
    Update corrupt = simple_update("H.TXT");
    corrupt.new_checksum = checksum_of("new") ^ 1;
    const Row rows[] = {
        // Found below: all three names get the directory in front.
        {simple_update("A.TXT", "A.BAK", "B.TXT"),
         {{"SUB/A.TXT", "old"}},
         {{"SUB/A.BAK", "old"}, {"SUB/B.TXT", "new"}},
         updating("SUB\\B.TXT") + OK},
        // An empty backup name becomes the bare directory, which names no file.
        {simple_update("C.TXT"),
         {{"SUB/C.TXT", "old"}},
         {{"SUB/C.TXT", "new"}},
         updating("SUB\\C.TXT") + OK},
        // The wrong version here, the old one below: the one below is updated.
        {simple_update("D.TXT"),
         {{"D.TXT", "zzz"}, {"SUB/D.TXT", "old"}},
         {{"D.TXT", "zzz"}, {"SUB/D.TXT", "new"}},
         updating("SUB\\D.TXT") + OK},
        // The wrong version here and no copy below: the last subdirectory
        // searched says not found.
        {simple_update("E.TXT"), {{"E.TXT", "zzz"}}, {{"E.TXT", "zzz"}}, NOT_FOUND},
        // Two copies below, the first listed of the wrong version.
        {simple_update("F.TXT"),
         {{"SUB/F.TXT", "zzz"}, {"TWO/F.TXT", "old"}},
         {{"SUB/F.TXT", "zzz"}, {"TWO/F.TXT", "new"}},
         updating("TWO\\F.TXT") + OK},
        // Two levels down.
        {simple_update("G.TXT", "G.BAK"),
         {{"SUB/INNER/G.TXT", "old"}},
         {{"SUB/INNER/G.TXT", "new"}, {"SUB/INNER/G.BAK", "old"}},
         updating("SUB\\INNER\\G.TXT") + OK},
        // A corrupt rebuild below is listed with its directory.
        {corrupt, {{"TWO/H.TXT", "old"}}, {{"TWO/H.TXT", "old"}}, updating("TWO\\H.TXT") + CORRUPT},
        // An up-to-date copy below ends the search like an old one: the old
        // copy listed after it stays.
        {simple_update("I.TXT"),
         {{"SUB/I.TXT", "new"}, {"TWO/I.TXT", "old"}},
         {{"SUB/I.TXT", "new"}, {"TWO/I.TXT", "old"}},
         UP_TO_DATE},
        // The wrong version only in the last directory searched, two levels
        // down: climbing back out keeps it the answer.
        {simple_update("J.TXT"), {{"TWO/LAST/J.TXT", "zzz"}}, {{"TWO/LAST/J.TXT", "zzz"}}, INVALID},
    };
    Scenario s;
    s.name = "subdirectory_search";
    s.package.flags = PKG_SEARCH_SUBDIRS;
    s.before = {{"SUB/", ""}, {"SUB/INNER/", ""}, {"TWO/", ""}, {"TWO/LAST/", ""}};
    s.after = s.before;
    std::string shown;
    for (const Row& row : rows) {
        s.package.entries.push_back(entry_of(row.update));
        s.before.insert(row.before.begin(), row.before.end());
        s.after.insert(row.after.begin(), row.after.end());
        shown += verifying(row.update.target) + row.shown;
    }
    s.expected_err = complete_run(shown,
                                  summary(0, 0, 0, 0, 5, 1, {"E.TXT", "TWO\\H.TXT", "J.TXT"}));
    s.expected_status = RESULT_COMPLETE_WITH_FAILURES;
    add_scenario(s);

    add_run_scenarios({
        // Without subdirectories, "." and ".." are not searched: the wrong
        // version here stays the answer.
        {.name = "search_without_subdirectories",
         .flags = PKG_SEARCH_SUBDIRS,
         .entries = {entry_of(simple_update("W.TXT"))},
         .before = {{"W.TXT", "zzz"}},
         .console = complete_run(verifying("W.TXT") + INVALID,
                                 summary(0, 0, 0, 0, 0, 0, {"W.TXT"})),
         .status = RESULT_COMPLETE_WITH_FAILURES},
        // Without the flag the directories below are never looked at.
        {.name = "no_search_without_flag",
         .entries = {entry_of(simple_update("A.TXT"))},
         .before = {{"SUB/", ""}, {"SUB/A.TXT", "old"}},
         .console = complete_run(verifying("A.TXT") + NOT_FOUND,
                                 summary(0, 0, 0, 0, 0, 0, {"A.TXT"})),
         .status = RESULT_COMPLETE_WITH_FAILURES},
    });

    // A matched path must fit 79 characters: at 79 the file is found, one
    // directory letter more and it counts as not there.
    for (bool fits : {true, false}) {
        Scenario deep;
        deep.name = fits ? "search_path_of_79_characters" : "search_path_of_80_characters";
        deep.on_dos = false;
        deep.package.flags = PKG_SEARCH_SUBDIRS;
        std::string dir;
        std::string host_dir;
        for (int level = 0; level < 7; level++) {
            dir += "DDDDDDD" + std::to_string(level) + "\\";
            host_dir += "DDDDDDD" + std::to_string(level) + "/";
            deep.before[host_dir] = "";
        }
        std::string last = fits ? "ABC" : "ABCD";
        dir += last + "\\";
        host_dir += last + "/";
        deep.before[host_dir] = "";
        deep.package.entries = {entry_of(simple_update("ABCDEFGH.TXT"))};
        deep.before[host_dir + "ABCDEFGH.TXT"] = "old";
        deep.after = deep.before;
        if (fits) {
            deep.after[host_dir + "ABCDEFGH.TXT"] = "new";
            deep.expected_err = complete_run(verifying("ABCDEFGH.TXT") +
                                                 updating(dir + "ABCDEFGH.TXT") + OK,
                                             summary(0, 0, 0, 0, 1, 0));
        } else {
            deep.expected_err = complete_run(verifying("ABCDEFGH.TXT") + NOT_FOUND,
                                             summary(0, 0, 0, 0, 0, 0, {"ABCDEFGH.TXT"}));
            deep.expected_status = RESULT_COMPLETE_WITH_FAILURES;
        }
        add_scenario(deep);
    }
}

// A name rewritten for the directory where the file was found must fit 79
// characters too; otherwise the file counts as not there.
void add_rewritten_name_scenarios()
{
    const std::string fits = std::string(71, 'N') + ".TXT";      // SUB\ + 75 = 79
    const std::string too_long = std::string(72, 'N') + ".TXT";  // SUB\ + 76 = 80
    const Tree before = {
        {"SUB/", ""}, {"SUB/A.TXT", "old"}, {"SUB/B.TXT", "old"}, {"SUB/C.TXT", "old"}};
    Tree after = before;
    after["SUB/" + fits] = "new";
    add_run_scenarios({
        {.name = "rewritten_names_of_79_and_80_characters",
         .flags = PKG_SEARCH_SUBDIRS,
         .entries = {entry_of(simple_update("A.TXT", "", too_long)),
                     entry_of(simple_update("B.TXT", too_long, "B.TXT")),
                     entry_of(simple_update("C.TXT", "", fits))},
         .before = before,
         .after = after,
         .console = complete_run(verifying("A.TXT") + NOT_FOUND + verifying("B.TXT") + NOT_FOUND +
                                     verifying("C.TXT") + updating("SUB\\" + fits) + OK,
                                 summary(0, 0, 0, 0, 1, 0, {"A.TXT", "B.TXT"})),
         .status = RESULT_COMPLETE_WITH_FAILURES,
         .on_dos = false,
         .on_dos_kernel = false},
    });
}

// ---- New files ------------------------------------------------------------------------------

void add_new_file_scenarios()
{
    Scenario s;
    s.name = "add_entries";
    std::string shown;

    s.package.entries.push_back(add_entry("A1.TXT", "same"));
    s.before["A1.TXT"] = "same";
    s.after["A1.TXT"] = "same";
    shown += verifying("A1.TXT") + UP_TO_DATE;

    // The old version is replaced like any other file.
    writer::PackageEntry a2 = add_entry("A2.TXT", "fresh");
    a2.record.old_checksum = checksum_of("old");
    s.package.entries.push_back(a2);
    s.before["A2.TXT"] = "old";
    s.after["A2.TXT"] = "fresh";
    shown += verifying("A2.TXT") + adding("A2.TXT") + OK;

    // An empty new file.
    s.package.entries.push_back(add_entry("A3.TXT", ""));
    s.after["A3.TXT"] = "";
    shown += verifying("A3.TXT") + adding("A3.TXT") + OK;

    // Data one byte longer, and one byte shorter, than new_size.
    writer::PackageEntry longer = add_entry("A4.TXT", "four");
    longer.record.new_size = 3;
    writer::PackageEntry shorter = add_entry("A5.TXT", "five");
    shorter.record.new_size = 5;
    s.package.entries.push_back(longer);
    s.package.entries.push_back(shorter);
    shown += verifying("A4.TXT") + adding("A4.TXT") + ADD_FAILED;
    shown += verifying("A5.TXT") + adding("A5.TXT") + ADD_FAILED;

    // A failed addition leaves the file that stood under the name.
    writer::PackageEntry bad = add_entry("A6.TXT", "broken");
    bad.record.new_checksum ^= 1;
    s.package.entries.push_back(bad);
    s.before["A6.TXT"] = "keep me";
    s.after["A6.TXT"] = "keep me";
    shown += verifying("A6.TXT") + adding("A6.TXT") + ADD_FAILED;

    // A file for a directory that does not exist cannot be put in place.
    s.package.entries.push_back(add_entry("NODIR\\A7.TXT", "seven"));
    shown += verifying("NODIR\\A7.TXT") + adding("NODIR\\A7.TXT") + ADD_FAILED;

    // A directory under the name is the user's: it stays where it is, with
    // what it holds, and the new file does not take its place.
    s.package.entries.push_back(add_entry("A8.TXT", "eight"));
    s.before["A8.TXT/"] = "";
    s.before["A8.TXT/KEEP.TXT"] = "mine";
    s.after["A8.TXT/"] = "";
    s.after["A8.TXT/KEEP.TXT"] = "mine";
    shown += verifying("A8.TXT") + adding("A8.TXT") + ADD_FAILED;

    s.expected_err = complete_run(
        shown,
        summary(0, 0, 2, 0, 0, 1, {"A4.TXT", "A5.TXT", "A6.TXT", "NODIR\\A7.TXT", "A8.TXT"}));
    s.expected_status = RESULT_COMPLETE_WITH_FAILURES;
    add_scenario(s);

    // With the search: the old version below is replaced where it lies; a
    // wrong version found only below stays, and the new file goes here.
    writer::PackageEntry b1 = add_entry("B1.TXT", "fresh");
    b1.record.old_checksum = checksum_of("old");
    writer::PackageEntry b2 = add_entry("B2.TXT", "fresh");
    b2.record.old_checksum = checksum_of("old");
    add_run_scenarios({
        {.name = "add_replaces_read_only_file",
         .entries = {add_entry("RO.TXT", "new content")},
         .before = {{"RO.TXT", "other content"}},
         .after = Tree{{"RO.TXT", "new content"}},
         .console = complete_run(verifying("RO.TXT") + adding("RO.TXT") + OK,
                                 summary(0, 0, 1, 0, 0, 0)),
         .read_only = {"RO.TXT"},
         .on_dos = false},
        {.name = "add_entries_with_search",
         .flags = PKG_SEARCH_SUBDIRS,
         .entries = {b1, b2},
         .before = {{"SUB/", ""}, {"SUB/B1.TXT", "old"}, {"SUB/B2.TXT", "zzz"}},
         .after = Tree{{"SUB/", ""},
                       {"SUB/B1.TXT", "fresh"},
                       {"SUB/B2.TXT", "zzz"},
                       {"B2.TXT", "fresh"}},
         .console = complete_run(verifying("B1.TXT") + adding("SUB\\B1.TXT") + OK +
                                     verifying("B2.TXT") + adding("B2.TXT") + OK,
                                 summary(0, 0, 2, 0, 0, 0))},
    });
}

// ---- The verification pass ---------------------------------------------------------------------

// The console up to the update pass after a verification pass that found
// nothing wrong.
std::string verified_opening(const std::string& verification)
{
    return title_lines() + "\r\n\r\n" + verification + "\r\n";
}

std::string verification_failed(const std::string& verification,
                                const std::vector<std::string>& failed)
{
    return title_lines() + "\r\n\r\n" + verification +
           "\r\n\r\nInvalid or Missing Files ... Aborting Update ...\r\n" + failure_report(failed) +
           "\r\n\r\n";
}

// ---- Alternative old versions -----------------------------------------------------------------

// An update from "old-2" to "new" that also serves "old-1" and "new-0",
// and with_absent an old version without the file.
writer::PackageEntry update_of_three(const std::string& target, const char* tag = "VALT",
                                     bool with_absent = false)
{
    Update u = simple_update(target);
    u.old_file = "old-2";
    u.delta = cat({skip(5), insert("new"), END});
    writer::PackageEntry e = entry_of(u);
    std::vector<AlternativeOld> olds = {{"old-1", cat({skip(5), insert("new"), END})},
                                        {"new-0", cat({copy(3), END})}};
    if (with_absent)
        olds.insert(olds.begin() + 1, {"", cat({insert("new"), END}), true});
    e.extra_bytes = alternatives_item(olds, tag);
    e.extra_length = (int32_t)e.extra_bytes.size();
    return e;
}

void add_alternative_scenarios()
{
    // A file of another old version deep below, its entry with a backup
    // name.
    const std::string deep =
        "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGGGGGG/HHHHHHHH/";
    Tree deep_tree;
    for (size_t end = deep.find('/'); end != std::string::npos; end = deep.find('/', end + 1))
        deep_tree.insert({deep.substr(0, end + 1), ""});
    deep_tree.insert({deep + "C.TXT", "old-1"});
    writer::PackageEntry backed_up = update_of_three("C.TXT", "VALT", true);
    std::snprintf(backed_up.record.backup_name, sizeof backed_up.record.backup_name, "%s",
                  "BACKUP.OLD");

    // Alternatives whose streams fail their checks.
    writer::PackageEntry overrun = update_of_three("O.TXT");
    overrun.extra_bytes = alternatives_item({{"old-1", cat({copy(9), END})}});
    overrun.extra_length = (int32_t)overrun.extra_bytes.size();
    writer::PackageEntry cut = update_of_three("T.TXT");
    cut.extra_bytes = alternatives_item({{"old-1", cat({skip(5), insert("new"), END})}});
    cut.extra_bytes.resize(cut.extra_bytes.size() - 2);  // the stream runs past the item
    cut.extra_length = (int32_t)cut.extra_bytes.size();
    writer::PackageEntry copies = update_of_three("M.TXT");
    copies.extra_bytes = alternatives_item({{"", cat({insert("ne"), copy(1), END}), true}});
    copies.extra_length = (int32_t)copies.extra_bytes.size();

    add_run_scenarios({
        // Each file of another old version is verified and rebuilt from its
        // own stream; the entry's own version from the entry's stream. A
        // file missing where an old version lacks it is verified too, and
        // built from that version's stream; a row behind it still matches.
        {.name = "alternatives_each_old_version_rebuilt",
         .flags = PKG_VERIFY_FIRST | PKG_ENTRY_EXTRA,
         .entries = {update_of_three("A.TXT", "VALT", true), update_of_three("B.TXT"),
                     update_of_three("C.TXT"), update_of_three("D.TXT", "VALT", true),
                     add_entry("E.TXT", "added"), update_of_three("F.TXT", "VALT", true)},
         .before = {{"A.TXT", "old-1"}, {"B.TXT", "old-2"}, {"C.TXT", "new"}, {"D.TXT", "new-0"}},
         .after = Tree{{"A.TXT", "new"},
                       {"B.TXT", "new"},
                       {"C.TXT", "new"},
                       {"D.TXT", "new"},
                       {"E.TXT", "added"},
                       {"F.TXT", "new"}},
         .console = verified_opening(verifying("A.TXT") + VERIFIED + verifying("B.TXT") + VERIFIED +
                                     verifying("C.TXT") + UP_TO_DATE + verifying("D.TXT") +
                                     VERIFIED + verifying("F.TXT") + VERIFIED) +
                    verifying("A.TXT") + updating("A.TXT") + OK + verifying("B.TXT") +
                    updating("B.TXT") + OK + verifying("C.TXT") + UP_TO_DATE + verifying("D.TXT") +
                    updating("D.TXT") + OK + verifying("E.TXT") + adding("E.TXT") + OK +
                    verifying("F.TXT") + updating("F.TXT") + OK + summary(0, 0, 1, 0, 4, 1) +
                    "\r\n\r\n"},
        // The old version without the file builds it only where no file
        // stands for it: the search below the current directory ends on
        // "not found" in SUB\DEEP, yet the user's own C.TXT above is
        // refused, not replaced.
        {.name = "alternatives_absent_version_never_replaces_a_file",
         .flags = PKG_ENTRY_EXTRA | PKG_SEARCH_SUBDIRS,
         .entries = {update_of_three("C.TXT", "VALT", true),
                     update_of_three("M.TXT", "VALT", true)},
         .before = {{"C.TXT", "mine"}, {"SUB/", ""}, {"SUB/DEEP/", ""}},
         .after = Tree{{"C.TXT", "mine"}, {"M.TXT", "new"}, {"SUB/", ""}, {"SUB/DEEP/", ""}},
         .console = complete_run(verifying("C.TXT") + INVALID + verifying("M.TXT") +
                                     updating("M.TXT") + OK,
                                 summary(0, 0, 0, 0, 1, 0, {"C.TXT"})),
         .status = RESULT_COMPLETE_WITH_FAILURES},
        // A file found where the names the update would give it no longer
        // fit a path still stands for it: the old version that lacks the
        // file does not build a second copy beside the one the search could
        // not use.
        {.name = "alternatives_absent_version_never_doubles_a_deep_file",
         .flags = PKG_ENTRY_EXTRA | PKG_SEARCH_SUBDIRS,
         .entries = {backed_up},
         .before = deep_tree,
         .console = complete_run(verifying("C.TXT") + INVALID,
                                 summary(0, 0, 0, 0, 0, 0, {"C.TXT"})),
         .status = RESULT_COMPLETE_WITH_FAILURES,
         .on_dos = false},  // MS-DOS reaches no path this long
        // A directory under the file's name stands for it too: it is left
        // where it is, not moved aside for a file built from nothing.
        {.name = "alternatives_absent_version_never_displaces_a_directory",
         .flags = PKG_ENTRY_EXTRA,
         .entries = {update_of_three("M.TXT", "VALT", true)},
         .before = {{"M.TXT/", ""}, {"M.TXT/KEEP.TXT", "mine"}},
         .console = complete_run(verifying("M.TXT") + INVALID,
                                 summary(0, 0, 0, 0, 0, 0, {"M.TXT"})),
         .status = RESULT_COMPLETE_WITH_FAILURES},
        // An installer that does not know the tag has only the entry's own
        // stream: a file of another old version is of neither version.
        {.name = "alternatives_of_an_unknown_tag_are_not_used",
         .flags = PKG_VERIFY_FIRST | PKG_ENTRY_EXTRA,
         .entries = {update_of_three("A.TXT", "valt"), update_of_three("B.TXT", "valt"),
                     update_of_three("C.TXT", "valt", true)},
         .before = {{"A.TXT", "old-2"}, {"B.TXT", "old-1"}},
         .console = verification_failed(verifying("A.TXT") + VERIFIED + verifying("B.TXT") +
                                            INVALID + verifying("C.TXT") + NOT_FOUND,
                                        {"B.TXT", "C.TXT"}),
         .status = RESULT_VERIFY_FAILED},
        // An alternative's stream gets the checks of the entry's own: one
        // that copies past the installed file's end (for a missing file,
        // any copy), or whose rows claim more than the item holds, leaves
        // the file as it was.
        {.name = "alternatives_streams_checked_like_the_entrys_own",
         .flags = PKG_ENTRY_EXTRA,
         .entries = {overrun, cut, copies, update_of_three("B.TXT")},
         .before = {{"O.TXT", "old-1"}, {"T.TXT", "old-1"}, {"B.TXT", "old-1"}},
         .after = Tree{{"O.TXT", "old-1"}, {"T.TXT", "old-1"}, {"B.TXT", "new"}},
         .console = complete_run(verifying("O.TXT") + updating("O.TXT") + CORRUPT +
                                     verifying("T.TXT") + INVALID + verifying("M.TXT") +
                                     updating("M.TXT") + CORRUPT + verifying("B.TXT") +
                                     updating("B.TXT") + OK,
                                 summary(0, 0, 0, 0, 1, 0, {"O.TXT", "T.TXT", "M.TXT"})),
         .status = RESULT_COMPLETE_WITH_FAILURES},
    });
}

// A verification list given by hand, as the package's first entry, for the
// update entries of listed.
writer::PackageEntry verify_list_entry(const std::vector<writer::PackageEntry>& listed,
                                       const std::function<void(writer::Bytes&)>& change = {})
{
    writer::PackageDefinition d;
    d.flags = PKG_VERIFY_FIRST;
    d.entries = listed;
    writer::PackageEntry e;
    e.record = writer::make_record(ENTRY_VERIFY_LIST, "", "", "");
    e.data = verify_list_bytes(d);
    if (change)
        change(e.data);
    return e;
}

void put_u16(writer::Bytes& list, size_t at, uint16_t value)
{
    list.at(at) = uint8_t(value);
    list.at(at + 1) = uint8_t(value >> 8);
}

void add_verify_list_scenarios()
{
    const std::vector<writer::PackageEntry> listing_another = {
        verify_list_entry({entry_of(simple_update("L.TXT"))}), entry_of(simple_update("A.TXT"))};
    add_run_scenarios({
        // The pass reads the list, not the entries behind it, when the
        // package is as its builder wrote it: a list that names another
        // file is the one verified, and the update is refused for it.
        {.name = "verify_list_is_what_the_pass_reads",
         .flags = PKG_VERIFY_FIRST,
         .entries = listing_another,
         .before = {{"A.TXT", "old"}},
         .console = verification_failed(verifying("L.TXT") + NOT_FOUND, {"L.TXT"}),
         .status = RESULT_VERIFY_FAILED},
        // The same list in a package without an integrity record is passed
        // over: such a package is walked, whatever it begins with.
        {.name = "verify_list_without_a_record_is_passed_over",
         .flags = PKG_VERIFY_FIRST,
         .entries = listing_another,
         .integrity_record = false,
         .before = {{"A.TXT", "old"}},
         .after = Tree{{"A.TXT", "new"}},
         .console = verified_opening(verifying("A.TXT") + VERIFIED) + verifying("A.TXT") +
                    updating("A.TXT") + OK + summary(0, 0, 0, 0, 1, 0) + "\r\n\r\n"},
    });

    // A list of faulty framing is read no further than its own bytes, and
    // never past a copy's head: what it holds whole is verified, and the
    // update pass walks the entries as ever. The list holds one copy: the
    // tag (4 bytes), the count (2), the record (417), the item's size (4),
    // the head's length (2), the head.
    const size_t count_at = 4, head_at = 6 + sizeof(EntryRecord) + 4;
    struct Row {
        const char* name;
        std::function<void(writer::Bytes&)> change;
        bool verified;  // the one listed entry is verified
    };
    const Row rows[] = {
        {"count_beyond_its_copies", [&](writer::Bytes& l) { put_u16(l, count_at, 0xFFFF); }, true},
        {"count_of_none", [&](writer::Bytes& l) { put_u16(l, count_at, 0); }, false},
        {"cut_inside_a_record", [](writer::Bytes& l) { l.resize(6 + 200); }, false},
        {"head_beyond_the_list", [&](writer::Bytes& l) { put_u16(l, head_at, 0xFFFF); }, false},
        {"another_tag", [](writer::Bytes& l) { l.at(0) = 'v'; }, true},
    };
    for (const Row& row : rows) {
        Scenario s;
        s.name = std::string("verify_list_") + row.name;
        s.package.flags = PKG_VERIFY_FIRST;
        writer::PackageEntry update = entry_of(simple_update("V1.TXT"));
        s.package.entries = {verify_list_entry({update}, row.change), update};
        s.before = {{"V1.TXT", "old"}};
        s.after = {{"V1.TXT", "new"}};
        s.expected_err = verified_opening(row.verified ? verifying("V1.TXT") + VERIFIED : "") +
                         verifying("V1.TXT") + updating("V1.TXT") + OK + summary(0, 0, 0, 0, 1, 0) +
                         "\r\n\r\n";
        add_scenario(s);
    }
}

void add_verification_scenarios()
{
    Update quiet = simple_update("Q.TXT");
    quiet.type = ENTRY_UPDATE_QUIET;
    // Entries that would change files and carry extra-data items.
    writer::PackageEntry m1 = entry_of(simple_update("M1.TXT"));
    m1.extra_length = 3;
    m1.extra_bytes = {1, 2, 3};
    writer::PackageEntry added = add_entry("NEW.TXT", "added");
    added.extra_length = 2;
    added.extra_bytes = {0x81, 0x21};
    Update m2 = simple_update("M2.TXT");
    m2.type = ENTRY_UPDATE_QUIET;

    add_run_scenarios({
        {.name = "verify_all_verified",
         .flags = PKG_VERIFY_FIRST,
         .entries = {entry_of(simple_update("V1.TXT")), entry_of(simple_update("V2.TXT"))},
         .before = {{"V1.TXT", "old"}, {"V2.TXT", "old"}},
         .after = Tree{{"V1.TXT", "new"}, {"V2.TXT", "new"}},
         .console = verified_opening(verifying("V1.TXT") + VERIFIED + verifying("V2.TXT") +
                                     VERIFIED) +
                    verifying("V1.TXT") + updating("V1.TXT") + OK + verifying("V2.TXT") +
                    updating("V2.TXT") + OK + summary(0, 0, 0, 0, 2, 0) + "\r\n\r\n"},
        // Up to date, and a quiet entry of neither version, pass without a
        // failure; the quiet one shows no verdict.
        {.name = "verify_up_to_date_and_quiet_wrong_version",
         .flags = PKG_VERIFY_FIRST,
         .entries = {entry_of(simple_update("U.TXT")), entry_of(quiet)},
         .before = {{"U.TXT", "new"}, {"Q.TXT", "zzz"}},
         .console = verified_opening(verifying("U.TXT") + UP_TO_DATE + verifying("Q.TXT")) +
                    verifying("U.TXT") + UP_TO_DATE + verifying("Q.TXT") +
                    summary(0, 0, 0, 0, 0, 1) + "\r\n\r\n"},
        // Missing files first and last, with entries between that would
        // change files and carry extra-data items: nothing is changed.
        {.name = "verify_missing_first_and_last",
         .flags = PKG_VERIFY_FIRST | PKG_ENTRY_EXTRA,
         .entries = {m1, added, plain_entry(ENTRY_DELETE, "OLD.DAT"),
                     plain_entry(ENTRY_MAKE_DIR, "", "NEWDIR"), entry_of(simple_update("O.TXT")),
                     entry_of(simple_update("W.TXT")), entry_of(m2)},
         .before = {{"OLD.DAT", "x"}, {"O.TXT", "old"}, {"W.TXT", "zzz"}},
         .console = verification_failed(verifying("M1.TXT") + NOT_FOUND + verifying("O.TXT") +
                                            VERIFIED + verifying("W.TXT") + INVALID +
                                            verifying("M2.TXT") + NOT_FOUND,
                                        {"M1.TXT", "W.TXT", "M2.TXT"}),
         .status = RESULT_VERIFY_FAILED},
        // With no update entry the pass prints nothing.
        {.name = "verify_without_update_entries",
         .flags = PKG_VERIFY_FIRST,
         .entries = {add_entry("N.TXT", "n")},
         .after = Tree{{"N.TXT", "n"}},
         .console = verified_opening("") + verifying("N.TXT") + adding("N.TXT") + OK +
                    summary(0, 0, 1, 0, 0, 0) + "\r\n\r\n"},
    });
    add_verify_list_scenarios();
}

// ---- Taking up what an interrupted run left -----------------------------------------------

// Each entry meets a tree as a run cut off at one point of that entry
// leaves it: the installed file moved aside or to its backup name, the new
// file already in place with the old one still aside, temporary files half
// written. The rerun carries the entry out as if it had never been cut
// off, and leaves nothing of the first run behind.
void add_resume_scenarios()
{
    Scenario s;
    s.name = "resume_interrupted_entries";
    std::string shown;
    auto add = [&](const writer::PackageEntry& e) {
        s.package.entries.push_back(e);
        return e;
    };

    // Cut off between the move aside and the rename of the rebuilt file.
    writer::PackageEntry aside = add(entry_of(simple_update("ASIDE.TXT")));
    s.before[temporary_name(aside, "OLD")] = "old";
    s.before[temporary_name(aside, "TMP")] = "new";
    s.after["ASIDE.TXT"] = "new";
    shown += verifying("ASIDE.TXT") + updating("ASIDE.TXT") + OK;

    // Between the move to the backup name and that rename.
    writer::PackageEntry backed = add(entry_of(simple_update("BACKED.TXT", "BACKED.BAK")));
    s.before["BACKED.BAK"] = "old";
    s.before[temporary_name(backed, "TMP")] = "ne";
    s.after["BACKED.TXT"] = "new";
    s.after["BACKED.BAK"] = "old";
    shown += verifying("BACKED.TXT") + updating("BACKED.TXT") + OK;

    // After the rename, before the file aside was deleted.
    writer::PackageEntry placed = add(entry_of(simple_update("PLACED.TXT")));
    s.before["PLACED.TXT"] = "new";
    s.before[temporary_name(placed, "OLD")] = "old";
    s.after["PLACED.TXT"] = "new";
    shown += verifying("PLACED.TXT") + UP_TO_DATE;

    // While the file and its kept region's copy were being written.
    Update kept_update = simple_update("KEPT.TXT");
    kept_update.old_file = "old!";
    kept_update.new_file = "new!";
    kept_update.kept = {3, 3, 1};
    writer::PackageEntry kept = add(entry_of(kept_update));
    s.before["KEPT.TXT"] = "old?";
    s.before[temporary_name(kept, "KPT")] = "?";
    s.before[temporary_name(kept, "TMP")] = "n";
    s.after["KEPT.TXT"] = "new?";
    shown += verifying("KEPT.TXT") + updating("KEPT.TXT") + OK;

    // A file aside that is not the old version is not taken for it.
    writer::PackageEntry other = add(entry_of(simple_update("OTHER.TXT")));
    s.before[temporary_name(other, "OLD")] = "zzz";
    s.after[temporary_name(other, "OLD")] = "zzz";
    shown += verifying("OTHER.TXT") + NOT_FOUND;

    // An addition cut off after the earlier file moved aside, and one
    // after the new file took its place.
    writer::PackageEntry added = add(add_entry("ADDED.DAT", "added"));
    s.before[temporary_name(added, "OLD")] = "earlier";
    s.before[temporary_name(added, "TMP")] = "added";
    s.after["ADDED.DAT"] = "added";
    shown += verifying("ADDED.DAT") + adding("ADDED.DAT") + OK;
    writer::PackageEntry present = add(add_entry("PRESENT.DAT", "present"));
    s.before["PRESENT.DAT"] = "present";
    s.before[temporary_name(present, "OLD")] = "earlier";
    s.after["PRESENT.DAT"] = "present";
    shown += verifying("PRESENT.DAT") + UP_TO_DATE;

    // A name of the same form that no entry of this package gives is
    // someone else's.
    s.before["~0000000.TMP"] = "not ours";
    s.after["~0000000.TMP"] = "not ours";
    s.expected_err = complete_run(shown, summary(0, 0, 1, 0, 3, 2, {"OTHER.TXT"}));
    s.expected_status = RESULT_COMPLETE_WITH_FAILURES;
    add_scenario(s);

    // An addition cut off after it moved the old version found below
    // aside.
    writer::PackageEntry moved = entry_of(simple_update("MOVED.TXT"));
    writer::PackageEntry add_below = add_entry("NEW.DAT", "added");
    add_below.record.old_checksum = checksum_of("earlier");

    add_run_scenarios({
        // Backups the package deletes: one left by a run cut off after the
        // rename goes once it is seen to hold the old version; one that
        // holds something else stays; a backup taken back is deleted again
        // once the rebuilt file stands.
        {.name = "resume_deleting_backups",
         .flags = PKG_DELETE_BACKUPS,
         .entries = {entry_of(simple_update("LEFT.TXT", "LEFT.BAK")),
                     entry_of(simple_update("KEEP.TXT", "KEEP.BAK")),
                     entry_of(simple_update("BACK.TXT", "BACK.BAK"))},
         .before = {{"LEFT.TXT", "new"},
                    {"LEFT.BAK", "old"},
                    {"KEEP.TXT", "new"},
                    {"KEEP.BAK", "a user's"},
                    {"BACK.BAK", "old"}},
         .after = Tree{{"LEFT.TXT", "new"},
                       {"KEEP.TXT", "new"},
                       {"KEEP.BAK", "a user's"},
                       {"BACK.TXT", "new"}},
         .console = complete_run(verifying("LEFT.TXT") + UP_TO_DATE + verifying("KEEP.TXT") +
                                     UP_TO_DATE + verifying("BACK.TXT") + updating("BACK.TXT") + OK,
                                 summary(0, 0, 0, 0, 1, 2))},
        // With the search below the current directory and the verification
        // pass: the file aside and the backup are found where the installed
        // file stood, verified as it would have been, and taken back there;
        // the addition's new file goes where its old version was found.
        {.name = "resume_below_and_verified",
         .flags = PKG_SEARCH_SUBDIRS | PKG_VERIFY_FIRST,
         .entries = {moved, entry_of(simple_update("SAVED.TXT", "SAVED.BAK")), add_below},
         .before = {{"SUB/", ""},
                    {"SUB/" + temporary_name(moved, "OLD"), "old"},
                    {"SUB/DEEP/", ""},
                    {"SUB/DEEP/SAVED.BAK", "old"},
                    {"SUB/DEEP/" + temporary_name(add_below, "OLD"), "earlier"}},
         .after = Tree{{"SUB/", ""},
                       {"SUB/MOVED.TXT", "new"},
                       {"SUB/DEEP/", ""},
                       {"SUB/DEEP/SAVED.TXT", "new"},
                       {"SUB/DEEP/SAVED.BAK", "old"},
                       {"SUB/DEEP/NEW.DAT", "added"}},
         .console = verified_opening(verifying("MOVED.TXT") + VERIFIED + verifying("SAVED.TXT") +
                                     VERIFIED) +
                    verifying("MOVED.TXT") + updating("SUB\\MOVED.TXT") + OK +
                    verifying("SAVED.TXT") + updating("SUB\\DEEP\\SAVED.TXT") + OK +
                    verifying("NEW.DAT") + adding("SUB\\DEEP\\NEW.DAT") + OK +
                    summary(0, 0, 1, 0, 2, 0) + "\r\n\r\n"},
    });
}

void add_named_twice_scenarios()
{
    // One file updated twice, through versions of one size.
    Update first = simple_update("A.TXT");
    first.new_file = "mid";
    first.delta = cat({insert("mid"), END});
    Update second = simple_update("A.TXT");
    second.old_file = "mid";
    const std::vector<writer::PackageEntry> one_size = {entry_of(first), entry_of(second),
                                                        entry_of(simple_update("U.TXT"))};
    // One file named twice, the second time to be updated further.
    Update again = simple_update("FILE1.DAT", "FILE1.BAK");
    again.new_file = "newer";
    again.delta = cat({insert("newer"), END});
    const std::vector<writer::PackageEntry> named_twice = {
        entry_of(simple_update("FILE1.DAT", "FILE1.BAK", "FILE1.NEW")), entry_of(again)};
    const Tree after_named_twice = {{"FILE1.NEW", "new"}, {"FILE1.BAK", "old"}};
    const std::string named_twice_console = complete_run(
        verifying("FILE1.DAT") + updating("FILE1.NEW") + OK + verifying("FILE1.DAT") + NOT_FOUND,
        summary(0, 0, 0, 0, 1, 0, {"FILE1.DAT"}));
    Update other = simple_update("FILE3.DAT", "FILE3.BAK");
    other.new_file = "other";
    other.delta = cat({insert("other"), END});

    add_run_scenarios({
        // One file updated twice, through versions of one size, after a
        // verification pass that identified it: each identification reads
        // the file as it stands then, never what an earlier one took of it.
        // The verification pass finds the second entry's file of neither
        // version.
        {.name = "one_file_updated_twice_through_versions_of_one_size",
         .flags = PKG_VERIFY_FIRST,
         .entries = one_size,
         .before = {{"A.TXT", "old"}, {"U.TXT", "new"}},
         .console = verification_failed(verifying("A.TXT") + VERIFIED + verifying("A.TXT") +
                                            INVALID + verifying("U.TXT") + UP_TO_DATE,
                                        {"A.TXT"}),
         .status = RESULT_VERIFY_FAILED},
        {.name = "one_file_updated_twice_through_versions_of_one_size_unverified",
         .entries = one_size,
         .before = {{"A.TXT", "old"}, {"U.TXT", "new"}},
         .after = Tree{{"A.TXT", "new"}, {"U.TXT", "new"}},
         .console = complete_run(verifying("A.TXT") + updating("A.TXT") + OK + verifying("A.TXT") +
                                     updating("A.TXT") + OK + verifying("U.TXT") + UP_TO_DATE,
                                 summary(0, 0, 0, 0, 2, 1))},
        // A package that names one file twice: the first entry gives it
        // another name and keeps its old version under the backup name,
        // where the second entry's backup name finds it. A backup this run
        // made is no file that an interrupted run moved, so the second
        // entry's file is not found, on the first run and on a second one
        // alike.
        {.name = "one_file_named_twice",
         .entries = named_twice,
         .before = {{"FILE1.DAT", "old"}},
         .after = after_named_twice,
         .console = named_twice_console,
         .status = RESULT_COMPLETE_WITH_FAILURES},
        {.name = "one_file_named_twice_run_again",
         .entries = named_twice,
         .before = after_named_twice,
         .after = after_named_twice,
         .console = named_twice_console,
         .status = RESULT_COMPLETE_WITH_FAILURES},
        // The same below the current directory, where the search ends in a
        // later directory without the file: the second entry of FILE3.DAT
        // meets the backup the first made, and FILE4.DAT an old backup that
        // cannot be taken back over the file of another version beside it.
        // Each fails under the entry's own name.
        {.name = "one_file_named_twice_below",
         .flags = PKG_SEARCH_SUBDIRS,
         .entries = {entry_of(simple_update("FILE3.DAT", "FILE3.BAK")), entry_of(other),
                     entry_of(simple_update("FILE4.DAT", "FILE4.BAK"))},
         .before = {{"LIB/", ""},
                    {"LIB/FILE3.DAT", "old"},
                    {"LIB/FILE4.DAT", "a user's"},
                    {"LIB/FILE4.BAK", "old"},
                    {"SRC/", ""}},
         .after = Tree{{"LIB/", ""},
                       {"LIB/FILE3.DAT", "new"},
                       {"LIB/FILE3.BAK", "old"},
                       {"LIB/FILE4.DAT", "a user's"},
                       {"LIB/FILE4.BAK", "old"},
                       {"SRC/", ""}},
         .console = complete_run(verifying("FILE3.DAT") + updating("LIB\\FILE3.DAT") + OK +
                                     verifying("FILE3.DAT") + NOT_FOUND + verifying("FILE4.DAT") +
                                     NOT_FOUND,
                                 summary(0, 0, 0, 0, 1, 0, {"FILE3.DAT", "FILE4.DAT"})),
         .status = RESULT_COMPLETE_WITH_FAILURES},
    });
}

}  // namespace

// ---- The way back after an interrupted update -----------------------------------------

// A rollback meets a tree as an update cut off at one point of each of its
// entries left it. The rollback's entries share the update's temporary
// names (an update's with its names and checksums swapped, a delete's with
// an add of the same name), so it takes up what the update left and ends
// with the old tree exactly, none of the update's files left.
void add_rollback_scenarios()
{
    Scenario s;
    s.name = "rollback_after_interrupted_update";
    s.package.flags = PKG_VERIFY_FIRST;
    std::string checked, shown;
    auto forward = [](const std::string& name) { return entry_of(simple_update(name)); };
    auto back = [&](const std::string& name) {
        Update u = simple_update(name);
        std::swap(u.old_file, u.new_file);
        u.delta = cat({insert("old"), END});
        s.package.entries.push_back(entry_of(u));
    };

    // The update was rebuilding its file.
    back("BUILDING.TXT");
    s.before["BUILDING.TXT"] = "old";
    s.before[temporary_name(forward("BUILDING.TXT"), "TMP")] = "ne";
    checked += verifying("BUILDING.TXT") + UP_TO_DATE;
    shown += verifying("BUILDING.TXT") + UP_TO_DATE;
    // It had moved its file aside, the rebuilt one not yet renamed in.
    back("ASIDE.TXT");
    s.before[temporary_name(forward("ASIDE.TXT"), "OLD")] = "old";
    s.before[temporary_name(forward("ASIDE.TXT"), "TMP")] = "new";
    checked += verifying("ASIDE.TXT") + UP_TO_DATE;
    shown += verifying("ASIDE.TXT") + UP_TO_DATE;
    // The rebuilt file stood in place, the old one still aside.
    back("PLACED.TXT");
    s.before["PLACED.TXT"] = "new";
    s.before[temporary_name(forward("PLACED.TXT"), "OLD")] = "old";
    checked += verifying("PLACED.TXT") + VERIFIED;
    shown += verifying("PLACED.TXT") + updating("PLACED.TXT") + OK;
    // An addition half written, and one carried out.
    s.package.entries.push_back(plain_entry(ENTRY_DELETE, "ADDING.DAT"));
    s.before[temporary_name(add_entry("ADDING.DAT", "added"), "TMP")] = "add";
    shown += deleting("ADDING.DAT");
    s.package.entries.push_back(plain_entry(ENTRY_DELETE, "ADDED.DAT"));
    s.before["ADDED.DAT"] = "added";
    shown += deleting("ADDED.DAT");

    s.after = {{"BUILDING.TXT", "old"}, {"ASIDE.TXT", "old"}, {"PLACED.TXT", "old"}};
    s.expected_err = verified_opening(checked) + shown + summary(0, 0, 0, 2, 1, 2) + "\r\n\r\n";
    add_scenario(s);
}

void register_update_scenarios()
{
    add_rebuild_scenarios();
    add_outcome_scenarios();
    add_rename_scenarios();
    add_spinner_scenarios();
    add_identification_scenarios();
    add_search_scenarios();
    add_rewritten_name_scenarios();
    add_new_file_scenarios();
    add_verification_scenarios();
    add_alternative_scenarios();
    add_resume_scenarios();
    add_named_twice_scenarios();
    add_rollback_scenarios();
}

}  // namespace veyrand::test
