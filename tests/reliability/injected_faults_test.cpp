// The real multi-entry update with every single platform call failing in
// turn, and killed at every call: the user's files survive whatever fails,
// and a rerun after a kill, even one killed itself, completes the update.
//
// After each run, for every file the update touches: it is absent, its old
// version or its new version, never anything in between; an old version
// moved away survives under its backup name or moved aside, or its rebuilt
// version under a temporary name; a temporary file is left only when it
// holds a version that is not in place; files the update does not name are
// untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>

#include "support/harsh_run.h"
#include "support/sample_update.h"

namespace veyrand::test {
namespace {

const std::string OK = "\xF0\xF0\xF0>> Successful!";

std::string show(const Tree& tree, const SampleUpdate& sample)
{
    std::string out;
    for (const auto& [path, contents] : tree) {
        out += " " + path;
        for (const SampleUpdate::File& f : sample.files) {
            if (f.name == path || f.backup_name == path || is_temporary_name(path)) {
                if (!f.old_contents.empty() && contents == f.old_contents)
                    out += "=old(" + f.name + ")";
                else if (!f.new_contents.empty() && contents == f.new_contents)
                    out += "=new(" + f.name + ")";
            }
        }
    }
    return out;
}

// The files' invariants. Temporary files are allowed only as survivors,
// unless any_temporaries: a killed run may leave one half written.
std::vector<std::string> file_faults(const SampleUpdate& sample, const Tree& after,
                                     bool any_temporaries = false)
{
    std::vector<std::string> faults;
    std::set<std::string> accounted(sample.directories.begin(), sample.directories.end());
    auto has = [&](const std::string& name, const std::string& contents) {
        auto it = after.find(name);
        return it != after.end() && it->second == contents;
    };
    std::vector<std::string> temporaries;
    for (const auto& [path, contents] : after)
        if (is_temporary_name(path))
            temporaries.push_back(path);
    auto survives_as_temporary = [&](const std::string& contents) {
        for (const std::string& t : temporaries)
            if (after.at(t) == contents)
                return true;
        return false;
    };
    for (const SampleUpdate::File& f : sample.files) {
        accounted.insert(f.name);
        auto it = after.find(f.name);
        // An empty version is the file's absence: a deleted or a new file.
        bool present = it != after.end();
        bool is_old = f.old_contents.empty() ? !present : present && it->second == f.old_contents;
        bool is_new = f.new_contents.empty() ? !present : present && it->second == f.new_contents;
        if (present && !is_old && !is_new)
            faults.push_back(f.name + " is neither its old nor its new version");
        if (!f.backup_name.empty()) {
            accounted.insert(f.backup_name);
            if (after.count(f.backup_name) && !has(f.backup_name, f.old_contents))
                faults.push_back(f.backup_name + " does not hold the old version");
        }
        bool old_kept = is_old || (!f.backup_name.empty() && has(f.backup_name, f.old_contents)) ||
                        survives_as_temporary(f.old_contents);
        if (!f.old_contents.empty() && !is_new && !old_kept &&
            !survives_as_temporary(f.new_contents))
            faults.push_back(f.name + " lost: neither version under any name");
    }
    for (const std::string& t : temporaries) {
        accounted.insert(t);
        bool survivor = false;
        for (const SampleUpdate::File& f : sample.files)
            for (const std::string& version : {f.old_contents, f.new_contents})
                if (!version.empty() && after.at(t) == version && !has(f.name, version))
                    survivor = true;
        if (!survivor && !any_temporaries)
            faults.push_back("temporary file " + t + " left behind");
    }
    for (const auto& [path, contents] : after)
        if (!accounted.count(path))
            faults.push_back(path + " appeared");
    return faults;
}

// Every "Successful!" the console shows must stand for an entry done.
std::vector<std::string> claim_faults(const SampleUpdate& sample, const Tree& after,
                                      const std::string& err)
{
    std::vector<std::string> faults;
    // The console shows DOS names: "SUB\APP.EXE" for the tree's SUB/APP.EXE.
    auto claimed = [&](const std::string& lead, std::string name) {
        std::replace(name.begin(), name.end(), '/', '\\');
        return err.find(lead + name + " " + OK) != std::string::npos;
    };
    auto holds = [&](const std::string& name, const std::string& contents) {
        auto it = after.find(name);
        return it != after.end() && it->second == contents;
    };
    for (const SampleUpdate::File& f : sample.files) {
        if (claimed("\r\nUpdating  ", f.name) && !holds(f.name, f.new_contents))
            faults.push_back("claims " + f.name + " updated");
        if (claimed("\r\nAdding    ", f.name) && !holds(f.name, f.new_contents))
            faults.push_back("claims " + f.name + " added");
        if (claimed("\r\nDeleting  ", f.name) && after.count(f.name))
            faults.push_back("claims " + f.name + " deleted");
    }
    if (claimed("\r\nCreating Directory ", "NEWDIR") && !after.count("NEWDIR/"))
        faults.push_back("claims NEWDIR created");
    if (claimed("\r\nDeleting Directory ", "OLDDIR") && after.count("OLDDIR/"))
        faults.push_back("claims OLDDIR removed");
    return faults;
}

// What the update has done, without what housekeeping may leave behind when
// a call fails or the run is killed: temporary files, and backups still
// holding the old version where the package deletes backups.
Tree outcome(const SampleUpdate& sample, const Tree& tree)
{
    Tree out;
    for (const auto& [path, contents] : tree) {
        bool stale_backup = false;
        for (const SampleUpdate::File& f : sample.files)
            if (path == f.backup_name && contents == f.old_contents && !sample.after.count(path))
                stale_backup = true;
        if (!is_temporary_name(path) && !stale_backup)
            out[path] = contents;
    }
    return out;
}

std::map<std::string, unsigned long> read_counts(const fs::path& log)
{
    std::map<std::string, unsigned long> counts;
    std::ifstream in(log);
    std::string kind;
    unsigned long n;
    while (in >> kind >> n)
        counts[kind] = n;
    return counts;
}

struct Sample {
    explicit Sample(SampleKind kind) : sample(sample_update(kind)) {}
    SampleUpdate sample;
    writer::Bytes package = build_package(sample.package);
    fs::path stub = stripped(fault_stub());
};

class EverySample : public testing::TestWithParam<SampleKind> {};

// One fresh run of the sample update in its own scratch tree.
struct Trial {
    Scratch scratch;
    fs::path installer, app;
    Trial(const Sample& s)
    {
        installer = scratch / "INSTALL";
        write_installer_file(s.stub, s.package, installer);
        app = scratch / "app";
        write_tree(app, s.sample.before);
    }
    HarshResult run(const std::map<std::string, std::string>& env)
    {
        return run_harsh(installer, app, scratch.path(), env, 20);
    }
};

std::map<std::string, unsigned long> count_calls(const Sample& s, Tree* after)
{
    Trial trial(s);
    fs::path log = trial.scratch / "calls.log";
    HarshResult run = trial.run({{"VEYRAND_FAULT_LOG", log.string()}});
    EXPECT_EQ(run.signal, 0);
    *after = read_tree(trial.app);
    return read_counts(log);
}

TEST_P(EverySample, EveryCallFailingInTurnKeepsEveryFile)
{
    Sample s(GetParam());
    Tree clean_after;
    std::map<std::string, unsigned long> counts = count_calls(s, &clean_after);
    ASSERT_FALSE(counts.empty());
    // The faultless run decides what "everything done" is.
    const bool engine = clean_after == s.sample.after;
    std::vector<std::pair<std::string, unsigned long>> plans;
    for (const auto& [kind, n] : counts) {
        if (kind == "calls")
            continue;
        for (unsigned long i = 1; i <= n; i++) {
            if (kind == "write") {
                plans.emplace_back("write_short", i);
                plans.emplace_back("write_error", i);
            } else {
                plans.emplace_back(kind, i);
            }
        }
    }
    std::mutex lock;
    std::vector<std::string> faults;
    for_each_parallel(plans.size(), [&](size_t i) {
        const auto& [kind, n] = plans[i];
        std::string plan = kind + ":" + std::to_string(n);
        Trial trial(s);
        HarshResult run = trial.run({{"VEYRAND_FAULT", plan}});
        Tree after = read_tree(trial.app);
        // A temporary file that could not be deleted stays, whatever it holds.
        std::vector<std::string> found = file_faults(s.sample, after, kind == "delete");
        for (std::string& f : claim_faults(s.sample, after, run.err))
            found.push_back(f);
        if (run.signal != 0 || run.timed_out)
            found.push_back("did not end by itself");
        else if (engine && outcome(s.sample, after) != s.sample.after &&
                 run.status == RESULT_COMPLETE)
            found.push_back("status 0 though the update is not complete");
        std::lock_guard<std::mutex> guard(lock);
        for (const std::string& f : found)
            faults.push_back(plan + ": " + f + " —" + show(after, s.sample));
    });
    printf("%zu runs with one failing call each (%s update engine)\n", plans.size(),
           engine ? "with the" : "without an");
    for (size_t i = 0; i < faults.size() && i < 30; i++)
        ADD_FAILURE() << faults[i];
}

// Between moving the old version away (to its backup name, or aside) and
// renaming the rebuilt file into place, a file stands only under a name of
// the entry's: a rerun must find it there.
bool inside_replace_window(const SampleUpdate& sample, const Tree& after)
{
    for (const SampleUpdate::File& f : sample.files)
        if (!f.old_contents.empty() && !f.new_contents.empty() && !after.count(f.name))
            return true;
    return false;
}

bool has_temporary(const Tree& tree)
{
    for (const auto& [path, contents] : tree)
        if (is_temporary_name(path))
            return true;
    return false;
}

// What is wrong with the tree a completing rerun leaves: it must be the
// new version exactly, with nothing of the interrupted runs left.
std::vector<std::string> rerun_faults(const SampleUpdate& sample, const HarshResult& rerun,
                                      const Tree& final_tree)
{
    std::vector<std::string> faults;
    if (rerun.signal != 0 || rerun.timed_out)
        faults.push_back("the rerun did not end by itself");
    else if (rerun.status != RESULT_COMPLETE)
        faults.push_back(
            "the rerun ended with status " + std::to_string(rerun.status) + ": " +
            visible(rerun.err.substr(rerun.err.size() > 300 ? rerun.err.size() - 300 : 0)));
    for (const auto& [path, contents] : final_tree)
        if (is_temporary_name(path))
            faults.push_back("the rerun left " + path);
    if (final_tree != sample.after)
        faults.push_back("the rerun did not leave the new version —" + show(final_tree, sample));
    return faults;
}

TEST_P(EverySample, KilledAtEveryCallNothingTornAndARerunCompletes)
{
    Sample s(GetParam());
    Tree clean_after;
    unsigned long calls = count_calls(s, &clean_after)["calls"];
    ASSERT_GT(calls, 0u);
    ASSERT_EQ(clean_after, s.sample.after);
    std::mutex lock;
    std::vector<std::string> faults;
    size_t in_window = 0, with_temporaries = 0;
    for_each_parallel(calls, [&](size_t i) {
        std::string plan = "kill:" + std::to_string(i + 1);
        Trial trial(s);
        HarshResult killed = trial.run({{"VEYRAND_FAULT", plan}});
        Tree after = read_tree(trial.app);
        std::vector<std::string> found = file_faults(s.sample, after, true);
        if (killed.signal != SIGKILL)
            found.push_back("was not killed");
        // The same installer again, without faults.
        HarshResult rerun = trial.run({});
        for (std::string& f : rerun_faults(s.sample, rerun, read_tree(trial.app)))
            found.push_back(f);
        std::lock_guard<std::mutex> guard(lock);
        in_window += inside_replace_window(s.sample, after);
        with_temporaries += has_temporary(after);
        for (const std::string& f : found)
            faults.push_back(plan + ": " + f + " — after the kill:" + show(after, s.sample));
    });
    printf("%lu kill points: %zu inside a replace window, where the file stands only under a "
           "name of the entry's; %zu leave a temporary file\n",
           calls, in_window, with_temporaries);
    for (size_t i = 0; i < faults.size() && i < 30; i++)
        ADD_FAILURE() << faults[i];
    // The rename sequence of each update entry is inside the sample.
    EXPECT_GT(in_window, 0u);
}

// A rerun cut off too, at a sample of its own calls: whatever two kills
// leave, a third run completes the update.
TEST_P(EverySample, KilledTwiceARerunStillCompletes)
{
    Sample s(GetParam());
    Tree clean_after;
    unsigned long calls = count_calls(s, &clean_after)["calls"];
    ASSERT_GT(calls, 0u);
    // Strides of no common factor, so that the pairs meet every part of
    // both runs.
    const unsigned long first_stride = 5, second_stride = 7;
    std::vector<std::pair<unsigned long, unsigned long>> pairs;
    for (unsigned long first = 1; first <= calls; first += first_stride)
        for (unsigned long second = 1 + first % second_stride; second <= calls;
             second += second_stride)
            pairs.emplace_back(first, second);
    std::mutex lock;
    std::vector<std::string> faults;
    for_each_parallel(pairs.size(), [&](size_t i) {
        const auto& [first, second] = pairs[i];
        std::string plan = "kill:" + std::to_string(first) + " then kill:" + std::to_string(second);
        Trial trial(s);
        trial.run({{"VEYRAND_FAULT", "kill:" + std::to_string(first)}});
        trial.run({{"VEYRAND_FAULT", "kill:" + std::to_string(second)}});
        Tree after = read_tree(trial.app);
        std::vector<std::string> found = file_faults(s.sample, after, true);
        HarshResult rerun = trial.run({});
        for (std::string& f : rerun_faults(s.sample, rerun, read_tree(trial.app)))
            found.push_back(f);
        std::lock_guard<std::mutex> guard(lock);
        for (const std::string& f : found)
            faults.push_back(plan + ": " + f + " — after both kills:" + show(after, s.sample));
    });
    printf("%zu pairs of kill points\n", pairs.size());
    for (size_t i = 0; i < faults.size() && i < 30; i++)
        ADD_FAILURE() << faults[i];
}

INSTANTIATE_TEST_SUITE_P(Updates, EverySample,
                         testing::Values(SampleKind::plain, SampleKind::searched,
                                         SampleKind::framed),
                         [](const testing::TestParamInfo<SampleKind>& info) {
                             return sample_kind_name(info.param);
                         });

}  // namespace
}  // namespace veyrand::test
