// The conventions every command of the repository keeps on its command
// line: --help and --version end with status 0, and bad arguments are
// refused with status 2 and a message naming the help to read, before any
// work (a benchmark given a bad size must not start writing files, a
// script given a bad target must not start a build).
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "support/e2e.h"

namespace veyrand::test {
namespace {

// The scripts, run as their users run them.
constexpr const char* LH5_BENCH = VEYRAND_SOURCE_DIR "/bench/lh5-bench";
// Adjacent string literals join at compile time, so VEYRAND_SOURCE_DIR has to expand to a quoted
// string, without a trailing slash needed.
constexpr const char* STACK_DEPTH = VEYRAND_SOURCE_DIR "/bench/stack-depth";
constexpr const char* PACK_BENCH = VEYRAND_SOURCE_DIR "/bench/pack_bench.py";
constexpr const char* MAKE_INPUTS = VEYRAND_SOURCE_DIR "/bench/make_inputs.py";
constexpr const char* FUZZ_SH = VEYRAND_SOURCE_DIR "/scripts/fuzz.sh";
constexpr const char* FETCH_PAIRS = VEYRAND_SOURCE_DIR "/scripts/fetch_pairs.sh";

// One row of the table below. Rows are filled in by position, so the order of the fields is part
// of every row: swapping out and err would still compile and silently change what is checked.
struct Invocation {
    const char* program;
    std::vector<std::string> args;
    // Compared for equality, unlike the two pieces of text below.
    int status;
    // Sought anywhere in the output. A piece that ends in a newline also pins the end of its line,
    // so a version row fails if anything follows the number. An empty piece is found at position 0
    // of any text and therefore demands nothing, not silence.
    std::string out;  // a piece of standard output
    std::string err;  // a piece of standard error
};

TEST(Commands, HelpVersionAndBadArgumentsAlikeEverywhere)
{
    // Each row stands alone, so their order is free. VEYRAND_PACK doubles as an operand where a
    // row needs a path that exists: veyrand-delta-size given it alone must complain of the missing
    // NEW file, not of the one it was given.
    std::vector<Invocation> cases = {
        {VEYRAND_PACK, {"--version"}, 0, "veyrand-pack " VEYRAND_VERSION "\n", ""},
        {VEYRAND_PACK, {"build", "--version"}, 0, "veyrand-pack " VEYRAND_VERSION "\n", ""},
        {VEYRAND_PACK, {"list", "--help"}, 0, "usage: veyrand-pack list INSTALLER", ""},
        {VEYRAND_PACK,
         {"list"},
         2,
         "",
         "veyrand-pack: error: INSTALLER is required; see veyrand-pack list --help\n"},
        {VEYRAND_PACK,
         {"--frob"},
         2,
         "",
         "veyrand-pack: error: unknown option --frob; see veyrand-pack --help\n"},
        {VEYRAND_PACK,
         {"check", "A", "/nonexistent"},
         2,
         "",
         "veyrand-pack: error: /nonexistent does not exist; see veyrand-pack check --help\n"},
        {VEYRAND_PACK,
         {"check", "A", "B", "C"},
         2,
         "",
         "unexpected argument C; see veyrand-pack check --help"},
        {VEYRAND_PACK, {"build", "--notice"}, 2, "", "see veyrand-pack build --help"},
        {VEYRAND_MEMORY_BOUND, {"--help"}, 0, "usage: veyrand-memory-bound [MEGABYTES]", ""},
        {VEYRAND_MEMORY_BOUND, {"--version"}, 0, "veyrand-memory-bound " VEYRAND_VERSION "\n", ""},
        {VEYRAND_MEMORY_BOUND,
         {"-5"},
         2,
         "",
         "not in range 1 to 4095; see veyrand-memory-bound --help"},
        {VEYRAND_MEMORY_BOUND, {"abc"}, 2, "", "see veyrand-memory-bound --help"},
        {VEYRAND_MEMORY_BOUND, {"0"}, 2, "", "not in range 1 to 4095"},
        {VEYRAND_MEMORY_BOUND, {"64", "--frob"}, 2, "", "unknown option --frob"},
        {VEYRAND_CHECK_COST, {"--help"}, 0, "usage: veyrand-check-cost [INPUT [MEGABYTES]]", ""},
        {VEYRAND_CHECK_COST, {"--version"}, 0, "veyrand-check-cost " VEYRAND_VERSION "\n", ""},
        {VEYRAND_CHECK_COST,
         {"/nonexistent"},
         2,
         "",
         "/nonexistent; see veyrand-check-cost --help"},
        {VEYRAND_CHECK_COST, {"/dev/null", "-1"}, 2, "", "see veyrand-check-cost --help"},
        {VEYRAND_DELTA_SIZE, {"--help"}, 0, "usage: veyrand-delta-size OLD NEW [OLD NEW ...]", ""},
        {VEYRAND_DELTA_SIZE, {"--version"}, 0, "veyrand-delta-size " VEYRAND_VERSION "\n", ""},
        {VEYRAND_DELTA_SIZE, {VEYRAND_PACK}, 2, "", "has no NEW file to pair with"},
        {VEYRAND_DELTA_SIZE,
         {"/nonexistent", VEYRAND_PACK},
         2,
         "",
         "/nonexistent; see veyrand-delta-size --help"},
        {VEYRAND_LH5_DECODE, {"--help"}, 0, "usage: veyrand-lh5-decode BLOCK_FILE", ""},
        {VEYRAND_LH5_DECODE, {"--version"}, 0, "veyrand-lh5-decode " VEYRAND_VERSION "\n", ""},
        {VEYRAND_LH5_DECODE, {}, 2, "", "BLOCK_FILE is required"},
        {VEYRAND_LH5_DECODE, {VEYRAND_PACK, "more"}, 2, "", "unexpected argument more"},
        {VEYRAND_LH5_PACK,
         {"--help"},
         0,
         "usage: veyrand-lh5-pack INPUT OUTPUT [--raw | --block]",
         ""},
        {VEYRAND_LH5_PACK, {"--version"}, 0, "veyrand-lh5-pack " VEYRAND_VERSION "\n", ""},
        {VEYRAND_LH5_PACK,
         {VEYRAND_PACK, "out", "--raw", "--block"},
         2,
         "",
         "--raw excludes --block"},
        {VEYRAND_LH5_PACK, {VEYRAND_PACK, "/nonexistent/out"}, 2, "", "no directory /nonexistent"},
        {VEYRAND_LH5_PACK, {VEYRAND_PACK}, 2, "", "OUTPUT is required"},
        {VEYRAND_DOS_FIGURES, {"--help"}, 0, "usage: veyrand-dos-figures [VEYRAND_PACK]", ""},
        {VEYRAND_DOS_FIGURES, {"--version"}, 0, "veyrand-dos-figures " VEYRAND_VERSION "\n", ""},
        {VEYRAND_DOS_FIGURES,
         {"/nonexistent"},
         2,
         "",
         "/nonexistent; see veyrand-dos-figures --help"},
        {VEYRAND_SIZE_LIMIT, {"--help"}, 0, "usage: veyrand-size-limit OLD_DIR NEW_DIR", ""},
        {VEYRAND_SIZE_LIMIT, {"--version"}, 0, "veyrand-size-limit " VEYRAND_VERSION "\n", ""},
        {VEYRAND_SIZE_LIMIT, {"."}, 2, "", "NEW_DIR is required"},
        {VEYRAND_SIZE_LIMIT, {VEYRAND_PACK, "."}, 2, "", "see veyrand-size-limit --help"},
        {VEYRAND_MANY_FILES, {"--help"}, 0, "usage: veyrand-many-files [DIRECTORY]", ""},
        {VEYRAND_MANY_FILES, {"--version"}, 0, "veyrand-many-files " VEYRAND_VERSION "\n", ""},
        {VEYRAND_MANY_FILES,
         {"/nonexistent"},
         2,
         "",
         "/nonexistent; see veyrand-many-files --help"},
        {VEYRAND_MANY_FILES, {".", "."}, 2, "", "unexpected argument ."},
        // The scripts read the version from project() themselves; these
        // lines hold them to the number the C++ commands are built with.
        {LH5_BENCH, {"--help"}, 0, "usage: lh5-bench", ""},
        {LH5_BENCH, {"--version"}, 0, "lh5-bench " VEYRAND_VERSION "\n", ""},
        {LH5_BENCH, {"--runs", "0"}, 2, "", "not in range 1 to 1000; see lh5-bench --help"},
        {LH5_BENCH, {"--runs", "many"}, 2, "", "many is not a number"},
        {LH5_BENCH, {"--inputs", "text,video"}, 2, "", "no input 'video'"},
        {STACK_DEPTH, {"--help"}, 0, "usage: stack-depth", ""},
        {STACK_DEPTH, {"--version"}, 0, "stack-depth " VEYRAND_VERSION "\n", ""},
        {STACK_DEPTH, {"deep"}, 2, "", "unrecognized arguments: deep; see stack-depth --help"},
        {PACK_BENCH, {"--help"}, 0, "usage: pack_bench.py", ""},
        {PACK_BENCH, {"--version"}, 0, "pack_bench.py " VEYRAND_VERSION "\n", ""},
        {PACK_BENCH, {"--pairs", "/nonexistent"}, 2, "", "no directory /nonexistent"},
        {PACK_BENCH, {"--chart", "/nonexistent/chart.svg"}, 2, "", "see pack_bench.py --help"},
        {MAKE_INPUTS, {"--help"}, 0, "usage: make_inputs.py", ""},
        {MAKE_INPUTS, {"--version"}, 0, "make_inputs.py " VEYRAND_VERSION "\n", ""},
        {MAKE_INPUTS, {}, 2, "", "OUT_DIR; see make_inputs.py --help"},
        {FUZZ_SH, {"--help"}, 0, "scripts/fuzz.sh TARGET SECONDS", ""},
        {FUZZ_SH, {"--version"}, 0, "fuzz.sh " VEYRAND_VERSION "\n", ""},
        {FUZZ_SH, {}, 2, "", "scripts/fuzz.sh TARGET SECONDS"},
        {FUZZ_SH, {"nosuch", "5"}, 2, "", "no target 'nosuch'"},
        {FUZZ_SH, {"delta", "010"}, 2, "", "not a whole number from 1 to 999999"},
        {FUZZ_SH, {"ci", "now"}, 2, "", "unexpected argument now; see fuzz.sh --help"},
        {FETCH_PAIRS, {"--help"}, 0, "scripts/fetch_pairs.sh", ""},
        {FETCH_PAIRS, {"--version"}, 0, "fetch_pairs.sh " VEYRAND_VERSION "\n", ""},
        {FETCH_PAIRS, {"lodash"}, 2, "", "unexpected argument lodash; see fetch_pairs.sh --help"},
    };
    // One directory serves all the rows and nothing in the loop empties it. A file left behind by
    // one row makes the later rows fail the emptiness check too, so the first failure names the
    // command to look at.
    Scratch scratch;
    for (const Invocation& c : cases) {
        // The command line as text for failure messages only; the arguments are passed separately,
        // and nothing is quoted here.
        std::string shown = c.program;
        for (const std::string& a : c.args)
            shown += " " + a;
        // The expectations below do not stop the loop, so one run reports every row that fails,
        // each with its own command line.
        SCOPED_TRACE(shown);
        RunResult r = run_program(c.program, scratch.path(), "", c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        // Asked of the rows with status 0 as well: printing help or a version must leave nothing
        // here either.
        EXPECT_TRUE(fs::is_empty(scratch.path()));
    }
}

// The help, a bare call and an unknown command list every command, each in
// the help's list of commands, and the manual page has a section for each.
TEST(Commands, EveryCommandIsListedInTheHelpAndTheManualPage)
{
    // If the page cannot be opened, the string stays empty and the searches below fail instead of
    // passing unnoticed.
    std::ifstream man_file(VEYRAND_MAN_PAGE);
    std::string man((std::istreambuf_iterator<char>(man_file)), std::istreambuf_iterator<char>());
    Scratch scratch;
    // The empty list is the bare call, with no argument at all.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--help"}, {}, {"frob"}}) {
        RunResult r = run_program(VEYRAND_PACK, scratch.path(), "", args);
        // The streams are joined so that the list counts whichever of them a call prints it on.
        // The exit status is not looked at here.
        std::string help = r.out + r.err;
        for (const char* command : {"build", "list", "check", "try"}) {
            SCOPED_TRACE(command);
            // The newline and two spaces tie the name to the start of an entry, and the space
            // after it keeps a longer word from matching. For list the text sought is a line
            // beginning "  list ", so a mention within a sentence does not count.
            std::string listed = std::string("\n  ") + command + " ";
            // Without the heading this is npos, and a search starting at npos finds nothing, so
            // the next two expectations both fail and neither reads out of range.
            size_t section = help.find("\ncommands:\n");
            EXPECT_NE(section, std::string::npos) << help;
            EXPECT_NE(help.find(listed, section), std::string::npos) << help;
            // The page's headings are in capitals: check is sought as VEYRAND-PACK CHECK. The cast
            // to unsigned char matters because toupper is undefined for negative values.
            std::string upper = command;
            for (char& c : upper)
                c = char(std::toupper((unsigned char)c));
            EXPECT_NE(man.find(".SH \"VEYRAND-PACK " + upper + "\"\n"), std::string::npos);
            EXPECT_NE(man.find("veyrand-pack " + std::string(command) + " "), std::string::npos);
        }
    }
    EXPECT_NE(run_program(VEYRAND_PACK, scratch.path(), "", {"frob"})
                  .err.find("veyrand-pack: error: unknown command \"frob\""),
              std::string::npos);
}

// The help of every command and the manual page's blocks fit 80 columns,
// and every option the manual's examples give is one the help of their
// command lists.
TEST(Commands, TheManualFitsEightyColumnsAndItsExamplesUseTheHelpsOptions)
{
    std::ifstream man_file(VEYRAND_MAN_PAGE);
    std::string man((std::istreambuf_iterator<char>(man_file)), std::istreambuf_iterator<char>());
    Scratch scratch;
    // Help text by command name, with the general help under the empty name.
    std::map<std::string, std::string> helps;
    for (const char* command : {"", "build", "list", "check", "try"}) {
        std::vector<std::string> args = {"--help"};
        // The command goes before the option, giving "build --help"; the empty name leaves
        // "--help" alone.
        if (*command)
            args.insert(args.begin(), command);
        helps[command] = run_program(VEYRAND_PACK, scratch.path(), "", args).out;
    }
    // Returns the offending lines, not a yes or no, so that comparing with an empty string prints
    // them on failure. Length is counted in bytes without the newline: 80 passes, 81 does not.
    auto wide_lines = [](const std::string& text) {
        std::string wide;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            if (line.size() > 80)
                wide += line + "\n";
        return wide;
    };
    for (const auto& [command, help] : helps)
        EXPECT_EQ(wide_lines(help), "") << "veyrand-pack " << command << " --help";
    size_t examples = man.find(".SH EXAMPLES");
    // Has to stop the test, since substr below throws when its start is npos.
    ASSERT_NE(examples, std::string::npos) << man;
    for (const char* section :
         {".SH \"EXIT STATUS\"", ".SH FILES", ".SH LIMITS", ".SH \"SEE ALSO\""})
        EXPECT_NE(man.find(section), std::string::npos) << section;
    // The search starts one past the heading so as not to find it again. With the heading at 500
    // and the next at 900, 400 characters are taken; if no heading follows, the count is huge and
    // substr stops at the end of the page.
    std::string example_text = man.substr(examples, man.find(".SH", examples + 1) - examples);
    EXPECT_EQ(wide_lines(example_text), "");
    std::istringstream lines(example_text);
    // Kept outside the loop over lines, so an option on a continuation line is still checked
    // against the command named above it. Until a command is named it is empty, which selects the
    // general help.
    std::string command;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        for (std::string word; words >> word;) {
            // Reading the command consumes the word after the program's name, so that word is
            // never tested as an option.
            if (word == "veyrand-pack" && words >> command)
                continue;
            // True only when the word begins with two dashes; a search for them elsewhere in the
            // word is not made.
            if (word.rfind("--", 0) == 0) {
                SCOPED_TRACE(command + " " + word);
                // Must come before the lookup, because indexing the map with an unknown name would
                // add an empty help for it.
                ASSERT_TRUE(helps.count(command)) << line;
                // The added space keeps an option from matching a longer one: "--out " is not
                // found in "--output FILE". The help must therefore have a space right after each
                // option the examples use.
                EXPECT_NE(helps[command].find(word + " "), std::string::npos) << helps[command];
            }
        }
    }
}

}  // namespace
}  // namespace veyrand::test
