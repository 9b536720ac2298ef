/*
 * Starts many installers at once and records how each one ended, including by signal or timeout.
 * Tests write an installer from a stub, possibly a stripped one, run it through run_harsh, and
 * spread such jobs over threads with for_each_parallel. Threads share only the cache of stripped
 * stubs, which a mutex guards, and the job counter, which is atomic. Since a child started by one
 * thread can briefly inherit another's open files, both the writing and the starting of installers
 * allow for that.
 */
#include "support/harsh_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace veyrand::test {

namespace {

// A file that cannot be opened reads as an empty string.
std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// The capture files have fixed names, so runs that overlap need separate spool directories. Output
// goes to files rather than pipes, so the child never waits for a reader and the parent only has
// to watch for its end.
HarshResult run_harsh(const fs::path& program, const fs::path& cwd, const fs::path& spool,
                      const std::map<std::string, std::string>& env, double time_limit_seconds,
                      const fs::path& emulator)
{
    // These strings must outlive the spawn call, because argv and envp only point into them.
    std::string program_text = program.string(), cwd_text = cwd.string();
    std::string emulator_text = emulator.string();
    std::string out_path = (spool / "stdout").string(), err_path = (spool / "stderr").string();
    std::vector<std::string> env_text = {"TZ=UTC", "PATH=/usr/bin:/bin", "VEYRAND_CONSOLE=dos"};
    for (const auto& [name, value] : env)
        env_text.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : env_text)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv = {program_text.data(), nullptr};
    // The emulator becomes argv[0], which is what gets spawned, and program moves to its first
    // argument.
    if (!emulator.empty())
        argv.insert(argv.begin(), emulator_text.data());
    // posix_spawn, not fork: the test process has threads and a large
    // address space, and every spawned child must start quickly.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // Actions run in the order added: the capture files are opened before the directory changes,
    // so a relative spool is resolved from the caller's directory. The program is looked up
    // afterwards, so a relative path to it starts from cwd.
    posix_spawn_file_actions_addchdir_np(&actions, cwd_text.c_str());
    pid_t pid = 0;
    // Starting as ETXTBSY lets the loop make its first attempt. Only that error is retried, for
    // about two seconds in all (1000 waits of 2 ms); any other result leaves at once.
    int spawned = ETXTBSY;
    // Another thread's child may briefly hold a file just written open
    // for writing, until its own exec closes it.
    for (int attempt = 0; attempt < 1000 && spawned == ETXTBSY; attempt++) {
        spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        if (spawned == ETXTBSY)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + program_text + ": " + strerror(spawned));
    HarshResult result;
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::duration<double>(time_limit_seconds);
    int wstatus = 0;
    for (;;) {
        pid_t done = waitpid(pid, &wstatus, WNOHANG);
        if (done == pid)
            break;
        // The kill is sent once, and the loop goes on until waitpid has collected the child, so no
        // zombie remains. A child that ends by itself just before the signal keeps its real status
        // although timed_out is set.
        if (std::chrono::steady_clock::now() > deadline && !result.timed_out) {
            result.timed_out = true;
            kill(pid, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    if (WIFEXITED(wstatus))
        result.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus))
        result.signal = WTERMSIG(wstatus);
    result.out = slurp(out_path);
    result.err = slurp(err_path);
    return result;
}

fs::path fault_stub() { return host_stub().parent_path() / "veyrand-install-faults"; }

fs::path stripped(const fs::path& stub)
{
    // Held while strip runs, so threads asking for the same stub wait for one copy instead of each
    // making it.
    static std::mutex lock;
    // Removed when the process ends.
    static struct Made : std::map<std::string, fs::path> {
        ~Made()
        {
            for (auto& [stub, copy] : *this)
                unlink(copy.c_str());
        }
    } made;
    std::lock_guard<std::mutex> guard(lock);
    auto it = made.find(stub.string());
    if (it != made.end())
        return it->second;
    // The process id keeps test programs running side by side from overwriting each other's
    // copies.
    fs::path out = fs::temp_directory_path() /
                   ("veyrand-stub-" + std::to_string(getpid()) + "-" + stub.filename().string());
    std::string command = "strip -o '" + out.string() + "' '" + stub.string() + "'";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("cannot strip " + stub.string());
    // Recorded only after strip succeeds, so a failed attempt is never handed out as a finished
    // copy.
    made[stub.string()] = out;
    return out;
}

void write_installer_file(const fs::path& stub, const writer::Bytes& package, const fs::path& out)
{
    writer::Bytes file = writer::read_file_bytes(stub);
    file.insert(file.end(), package.begin(), package.end());
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
    if (fd < 0)
        throw std::runtime_error("cannot write " + out.string());
    size_t done = 0;
    // write may take only part of the buffer, so the loop carries on from done; a short total is
    // reported after the descriptor is closed.
    while (done < file.size()) {
        ssize_t n = write(fd, file.data() + done, file.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    if (done != file.size())
        throw std::runtime_error("cannot write " + out.string());
}

// Returns once all threads are joined, which keeps the captured references valid. Jobs run
// concurrently and in no fixed order, and one that lets an exception escape its thread ends the
// process.
void for_each_parallel(size_t count, const std::function<void(size_t)>& job)
{
    std::atomic<size_t> next{0};
    // Between 2 and 8 threads: 16 processors give 8, and an unknown count, reported as 0, gives 2.
    unsigned n = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < n; t++)
        threads.emplace_back([&] {
            // Each fetch of next hands out an index once, so no job runs twice; a thread stops at
            // its first index past the end, at once when count is 0.
            for (size_t i = next++; i < count; i = next++)
                job(i);
        });
    for (std::thread& t : threads)
        t.join();
}

}  // namespace veyrand::test
