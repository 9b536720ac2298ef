#include "wine_harness.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace veyrand::test {
namespace {

std::string read_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_text(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// wine's settings and its server's directory inside the build tree; wine
// makes the prefix on its first start, without asking to install the .NET
// and browser runtimes, which it lacks.
void set_wine_environment()
{
    setenv("WINEPREFIX", VEYRAND_WINE_PREFIX, 1);
    setenv("WINEDEBUG", "-all", 1);
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
    fs::create_directories(VEYRAND_WINE_TEMP);
    setenv("TMPDIR", VEYRAND_WINE_TEMP, 1);
}

}  // namespace

fs::path windows_stub() { return VEYRAND_WINDOWS_STUB; }

std::string wine_path(const fs::path& path)
{
    std::string text = "Z:" + fs::absolute(path).string();
    for (char& c : text)
        if (c == '/')
            c = '\\';
    return text;
}

namespace {

// cmd's status for a program it could not start, which no installer gives.
constexpr int NOT_STARTED = 9009;

std::vector<RunResult> run_batch(const std::vector<WineRun>& runs, unsigned time_limit_seconds)
{
    Scratch scratch;
    std::string batch = "@echo off\r\n";
    for (size_t i = 0; i < runs.size(); i++) {
        fs::path at = scratch / std::to_string(i);
        fs::create_directories(at);
        write_text(at / "typed", runs[i].typed);
        batch += "cd /d \"" + wine_path(runs[i].directory) + "\"\r\n";
        if (!runs[i].held.empty())
            batch += "\"" + wine_path(VEYRAND_HOLD_AND_RUN) + "\" \"" + runs[i].held + "\" ";
        batch += "\"" + wine_path(runs[i].program) + "\" < \"" + wine_path(at / "typed") +
                 "\" > \"" + wine_path(at / "out") + "\" 2> \"" + wine_path(at / "err") + "\"\r\n";
        // A space before the redirection, so that a one-digit status is not
        // read as the number of the handle it redirects.
        batch += "echo %ERRORLEVEL% > \"" + wine_path(at / "status") + "\"\r\n";
    }
    write_text(scratch / "runs.cmd", batch);
    // cmd ends with the last run's status; a run that did not start has no
    // status file.
    std::vector<std::string> command = {"cmd", "/c", wine_path(scratch / "runs.cmd")};
    RunResult wine;
    bool stopped = false;
    if (time_limit_seconds == 0) {
        wine = run_program(VEYRAND_WINE, scratch.path(), "", command);
    } else {
        command.insert(command.begin(),
                       {"-k", "5", std::to_string(time_limit_seconds), VEYRAND_WINE});
        wine = run_program("/usr/bin/timeout", scratch.path(), "", command);
        stopped = wine.status == 124 || wine.status == 137;
        // A run that hung leaves its processes to wine's server.
        if (stopped)
            run_program(fs::path(VEYRAND_WINE).parent_path() / "wineserver", scratch.path(), "",
                        {"-k"});
    }
    if (!stopped && (wine.status < 0 || wine.status >= 126))
        throw std::runtime_error("wine did not run the batch (status " +
                                 std::to_string(wine.status) + "): " + wine.err);
    std::vector<RunResult> results(runs.size());
    for (size_t i = 0; i < runs.size(); i++) {
        fs::path at = scratch / std::to_string(i);
        results[i].out = read_text(at / "out");
        results[i].err = read_text(at / "err");
        std::string status = read_text(at / "status");
        results[i].status = status.empty() ? -1 : std::stoi(status);
    }
    return results;
}

}  // namespace

// On a loaded machine wine now and then fails to start a program that it
// starts on the next try ("Can't recognize ... as an internal or external
// command"); such a run changed nothing, so it is run once more.
std::vector<RunResult> run_under_wine(const std::vector<WineRun>& runs, unsigned time_limit_seconds)
{
    set_wine_environment();
    std::vector<RunResult> results = run_batch(runs, time_limit_seconds);
    std::vector<WineRun> again;
    std::vector<size_t> where;
    for (size_t i = 0; i < runs.size(); i++)
        if (results[i].status == NOT_STARTED && results[i].out.empty()) {
            again.push_back(runs[i]);
            where.push_back(i);
        }
    if (again.empty())
        return results;
    std::vector<RunResult> retried = run_batch(again, time_limit_seconds);
    for (size_t k = 0; k < where.size(); k++)
        results[where[k]] = retried[k];
    return results;
}

}  // namespace veyrand::test
