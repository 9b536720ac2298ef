// Running another program on a POSIX system by posix_spawn, with its output
// on one pipe and a time limit.
#include "system/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace veyrand::system {

namespace fs = std::filesystem;

const char* const EMPTY_INPUT = "/dev/null";
using Clock = std::chrono::steady_clock;

namespace {

// The program run_process runs now, for kill_running_process; 0 for none.
volatile sig_atomic_t running_pid = 0;
// Set by kill_running_process: no program is started after it.
volatile sig_atomic_t stopping = 0;

// After TERM, a program gets this long to end before it is killed.
constexpr std::chrono::seconds GRACE{5};

// Our environment with the given NAME=VALUE strings set over it.
std::vector<std::string> environment_with(const std::vector<std::string>& changes)
{
    std::vector<std::string> result;
    for (char** e = environ; *e != nullptr; e++) {
        std::string_view entry(*e);
        bool replaced = false;
        for (const std::string& change : changes) {
            size_t equals = change.find('=');
            if (equals != std::string::npos &&
                entry.substr(0, equals + 1) == std::string_view(change).substr(0, equals + 1))
                replaced = true;
        }
        if (!replaced)
            result.emplace_back(entry);
    }
    result.insert(result.end(), changes.begin(), changes.end());
    return result;
}

std::vector<char*> pointers_to(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& t : texts)
        pointers.push_back(t.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Watches the time limit: TERM when it passes, KILL once the grace is over.
struct Deadline {
    pid_t pid;
    std::optional<Clock::time_point> at;
    bool termed = false;
    bool killed = false;

    int poll_milliseconds() const
    {
        if (!at || killed)
            return -1;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*at - Clock::now());
        return left.count() < 0 ? 0 : static_cast<int>(left.count()) + 1;
    }
    // True once the program has been told to end.
    bool enforce()
    {
        if (!at || killed || Clock::now() < *at)
            return termed;
        if (!termed) {
            kill(pid, SIGTERM);
            termed = true;
            at = Clock::now() + GRACE;
        } else {
            kill(pid, SIGKILL);
            killed = true;
        }
        return true;
    }
};

int status_of(int wait_status) { return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1; }

}  // namespace

ProcessEnd run_process(const ProcessLaunch& launch,
                       const std::function<void(std::string_view)>& shown)
{
    if (stopping) {
        ProcessEnd refused;
        refused.problem = "this program is being ended by a signal";
        return refused;
    }
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (launch.input)
        posix_spawn_file_actions_addopen(&actions, 0, launch.input->c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, output[1], 2);
    posix_spawn_file_actions_addchdir_np(&actions, launch.directory.c_str());

    std::vector<std::string> argv_text = {launch.program.string()};
    argv_text.insert(argv_text.end(), launch.args.begin(), launch.args.end());
    std::vector<std::string> env_text = environment_with(launch.environment);
    std::vector<char*> argv = pointers_to(argv_text), envp = pointers_to(env_text);

    // The program gets the keyboard's signals back even where the caller
    // ignores them while it waits.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t keyboard_signals;
    sigemptyset(&keyboard_signals);
    sigaddset(&keyboard_signals, SIGINT);
    sigaddset(&keyboard_signals, SIGQUIT);
    posix_spawnattr_setsigdefault(&attributes, &keyboard_signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    ProcessEnd end;
    pid_t pid = -1;
    int error = posix_spawn(&pid, launch.program.c_str(), &actions, &attributes, argv.data(),
                            envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(output[1]);
    if (error != 0) {
        close(output[0]);
        end.problem = std::strerror(error);
        return end;
    }
    end.started = true;
    running_pid = pid;
    if (stopping)  // the signal came between the start and the line above
        kill(pid, SIGKILL);

    Deadline deadline{pid, std::nullopt};
    if (launch.time_limit)
        deadline.at = Clock::now() + *launch.time_limit;
    int fd = output[0];
    int wait_status = 0;
    for (;;) {
        if (fd < 0) {
            // The output is closed; the program may still be running.
            pid_t done = waitpid(pid, &wait_status, WNOHANG);
            if (done == pid || (done < 0 && errno != EINTR))
                break;
            poll(nullptr, 0, 50);
        } else {
            pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, deadline.poll_milliseconds()) > 0) {
                char buffer[4096];
                ssize_t n = read(fd, buffer, sizeof buffer);
                if (n > 0)
                    shown(std::string_view(buffer, static_cast<size_t>(n)));
                else if (n == 0 || errno != EINTR) {
                    close(fd);
                    fd = -1;
                }
            }
        }
        end.timed_out = deadline.enforce();
        if (deadline.killed) {
            waitpid(pid, &wait_status, 0);
            break;
        }
    }
    running_pid = 0;
    if (fd >= 0)
        close(fd);
    end.status = status_of(wait_status);
    return end;
}

void kill_running_process()
{
    stopping = 1;
    pid_t pid = running_pid;
    if (pid > 0)
        kill(pid, SIGKILL);
}

std::optional<fs::path> find_on_path(const std::string& name)
{
    const char* path = getenv("PATH");
    std::string_view dirs = path != nullptr ? path : "";
    while (true) {
        size_t colon = dirs.find(':');
        std::string_view dir = dirs.substr(0, colon);
        fs::path candidate = fs::path(dir.empty() ? "." : std::string(dir)) / name;
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string_view::npos)
            return std::nullopt;
        dirs.remove_prefix(colon + 1);
    }
}

}  // namespace veyrand::system
