// The build's settings, walked from their one table: each works as its flag
// and under its manifest key alike (the same installer, console and status),
// each key is its flag's name, the help lists every flag and the manifest's
// keys, and the keys older manifests wrote still read.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "builder_fixtures.h"
#include "inputs/setting_table.h"
#include "support/e2e.h"

namespace veyrand::test {
namespace {

const fs::path PACK = VEYRAND_PACK;

// A value for each listed setting's flag, by its long flag; a setting
// added to the table without one here fails the walk by name.
const std::map<std::string, std::string> SAMPLE_VALUES = {
    {"--output", "OUT.EXE"},
    {"--rollback", "BACK.EXE"},
    {"--title", "Hallo"},
    {"--notice", "A notice"},
    {"--description", "What it does"},
    {"--password-file", "pw"},
    {"--backup", ".BAK"},
    {"--quiet-update", "*.CFG"},
    {"--send-whole", "*.TXT"},
    {"--keep", "A.TXT:0:0:2"},
    {"--exclude", "B.TXT"},
    {"--stub", "dos"},
    {"--packing", "lh5"},
};

struct Outcome {
    int status = 0;
    std::string out, err;
    Tree written;  // the installers the build wrote
};

bool operator==(const Outcome& a, const Outcome& b)
{
    return a.status == b.status && a.out == b.out && a.err == b.err && a.written == b.written;
}

std::ostream& operator<<(std::ostream& os, const Outcome& o)
{
    return os << "status " << o.status << "\n" << o.out << o.err << o.written.size() << " files";
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        write_tree(scratch / "old", {{"A.TXT", "old text\n"}, {"B.TXT", "b"}, {"C.CFG", "x=1"}});
        write_tree(scratch / "new", {{"A.TXT", "new text\n"}, {"C.CFG", "x=2"}, {"D.TXT", "d"}});
        set_times(scratch / "old", 1500000000);
        set_times(scratch / "new", 1700000000);
        write_tree(scratch / "inputs", {{"pw", "Sesame\n"}});
    }

    // Builds in inputs/ with the trees beside it and the options, then
    // takes what it wrote away, so that the next build starts alike.
    Outcome build(std::vector<std::string> options)
    {
        std::vector<std::string> args = {"build", "../old", "../new"};
        if (std::find(options.begin(), options.end(), "--output") == options.end() &&
            !std::count(options.begin(), options.end(), "--manifest"))
            args.insert(args.end(), {"-o", "SETUP.EXE"});
        args.insert(args.end(), options.begin(), options.end());
        RunResult r = run_program(PACK, scratch / "inputs", "", args);
        Outcome o{r.status, r.out, r.err, read_tree(scratch / "inputs")};
        for (const char* input : {"pw", "m.toml"})
            o.written.erase(input);
        for (const auto& [name, bytes] : o.written)
            fs::remove(scratch / "inputs" / name);
        return o;
    }

    Outcome build_with_manifest(const std::string& manifest, bool with_output)
    {
        write_tree(scratch / "inputs", {{"m.toml", manifest}});
        std::vector<std::string> options = {"--manifest", "m.toml"};
        if (!with_output)
            options.insert(options.end(), {"-o", "SETUP.EXE"});
        return build(options);
    }

    Scratch scratch;
};

std::string manifest_line(const inputs::Setting& s, const std::string& value)
{
    switch (s.kind) {
    case inputs::SettingKind::flag:
        return manifest_key(s) + " = true\n";
    case inputs::SettingKind::negation:
        return manifest_key(s) + " = false\n";
    case inputs::SettingKind::text:
    case inputs::SettingKind::path:
        return manifest_key(s) + " = \"" + value + "\"\n";
    case inputs::SettingKind::texts:
        break;
    }
    return manifest_key(s) + " = [\"" + value + "\"]\n";
}

TEST_F(SettingsTest, EverySettingWorksAsItsFlagAndUnderItsManifestKey)
{
    for (const inputs::Setting& s : inputs::build_settings()) {
        if (*s.help == '\0')
            continue;
        std::string flag = long_flag(s);
        SCOPED_TRACE(flag);
        bool takes_value = s.kind != inputs::SettingKind::flag &&
                           s.kind != inputs::SettingKind::negation;
        std::string value;
        if (takes_value) {
            auto sample = SAMPLE_VALUES.find(flag);
            ASSERT_NE(sample, SAMPLE_VALUES.end()) << "no sample value for " << flag;
            value = sample->second;
        }
        std::vector<std::string> options = {flag};
        if (takes_value)
            options.push_back(value);
        Outcome by_flag = build(options);
        Outcome by_key = build_with_manifest(manifest_line(s, value), flag == "--output");
        EXPECT_EQ(by_flag, by_key) << manifest_line(s, value);
        EXPECT_EQ(by_key.err.find("unknown key"), std::string::npos) << by_key.err;
    }
}

TEST_F(SettingsTest, AKeyIsItsFlagsNameAndTheHelpListsEveryFlagAndKey)
{
    RunResult help = run_program(PACK, scratch.path(), "", {"build", "--help"});
    ASSERT_EQ(help.status, 0);
    for (const inputs::Setting& s : inputs::build_settings()) {
        std::string flag = long_flag(s), key = manifest_key(s);
        SCOPED_TRACE(flag);
        std::string expected = flag.substr(2);
        if (expected.rfind("no-", 0) == 0)
            expected = expected.substr(3);
        std::replace(expected.begin(), expected.end(), '-', '_');
        EXPECT_EQ(key, expected);
        EXPECT_EQ(inputs::setting_for_key(key)->apply == s.apply || *s.help == '\0', true);
        if (*s.help == '\0')
            continue;
        EXPECT_NE(help.out.find(flag + " "), std::string::npos) << help.out;
        EXPECT_NE(help.out.find(key + " = "), std::string::npos) << help.out;
    }
}

// Keys that manifests were written with before every key was its flag's
// name read as their new names do.
TEST_F(SettingsTest, OlderManifestKeysStillRead)
{
    const std::pair<const char*, const char*> older[] = {
        {"notices = [\"A notice\"]\n", "notice = [\"A notice\"]\n"},
        {"quiet_updates = [\"*.CFG\"]\n", "quiet_update = [\"*.CFG\"]\n"},
        {"set_file_times = false\n", "file_times = false\n"},
    };
    for (const auto& [old_key, new_key] : older) {
        SCOPED_TRACE(old_key);
        Outcome before = build_with_manifest(old_key, false);
        EXPECT_EQ(before.status, 0) << before.err;
        EXPECT_EQ(before, build_with_manifest(new_key, false));
    }
}

}  // namespace
}  // namespace veyrand::test
