// veyrand-many-files [DIRECTORY]: how the host stub's time grows with the
// number of names in one directory. Installs 5,000 and then 50,000 new files
// into one empty directory (under DIRECTORY, the system's temporary
// directory by default) with the real host stub, and prints both times (the
// best of three runs each) and their ratio. Every new name is looked up before it exists, in every
// letter case, so a lookup that lists the directory makes the ratio grow
// with the square of the count; one that costs the same for any size keeps
// it near the tenfold of the files.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "cli/command_line.h"
#include "format/checksum.h"
#include "writer/installer_file.h"
#include "writer/package_writer.h"

namespace fs = std::filesystem;
using namespace veyrand;

namespace {

const char* const PROGRAM = "veyrand-many-files";

// N add entries of small files F0000000.DAT, F0000001.DAT, ..., stored
// unpacked so that the run's time is the file system's and the lookups'.
writer::PackageDefinition many_new_files(uint32_t count)
{
    writer::PackageDefinition definition;
    definition.content_packing = writer::BlockPacking::stored;
    for (uint32_t i = 0; i < count; i++) {
        char name[16];
        snprintf(name, sizeof name, "F%07u.DAT", (unsigned)i);
        std::string text = "file " + std::to_string(i) + "\r\n";
        writer::PackageEntry e;
        e.record = writer::make_record(ENTRY_ADD, "", "", name);
        e.data.assign(text.begin(), text.end());
        e.record.new_size = (uint32_t)e.data.size();
        e.record.new_checksum = file_checksum(e.data.data(), (uint32_t)e.data.size());
        definition.entries.push_back(e);
    }
    return definition;
}

// Runs the installer in dir with its console discarded; the status and
// the seconds it took.
int run_in(const fs::path& installer, const fs::path& dir, double* seconds)
{
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        execl(installer.c_str(), installer.c_str(), (char*)nullptr);
        _exit(127);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Seconds to install count new files into an empty directory of work: the
// best of runs, so that other work on the machine weighs least.
double time_install(const fs::path& stub, const fs::path& work, uint32_t count, int runs)
{
    fs::path installer = work / "INSTALL";
    fs::path app = work / "app";
    writer::write_installer(stub, build_package(many_new_files(count)), installer);
    double best = 0;
    for (int run = 0; run < runs; run++) {
        fs::create_directories(app);
        double seconds = 0;
        int status = run_in(installer, app, &seconds);
        size_t made = (size_t)std::distance(fs::directory_iterator(app), fs::directory_iterator());
        if (status != 0 || made != count)
            fprintf(stderr, "the installer ended with status %d and %zu of %u files\n", status,
                    made, (unsigned)count);
        fs::remove_all(app);
        if (run == 0 || seconds < best)
            best = seconds;
    }
    fs::remove(installer);
    return best;
}

int print_times(const fs::path& stub, const fs::path& base)
{
    fs::path work = base / ("veyrand-many-files-" + std::to_string(getpid()));
    fs::create_directories(work);
    const uint32_t SMALL = 5000, LARGE = 50000;
    const int RUNS = 3;
    double small = time_install(stub, work, SMALL, RUNS);
    double large = time_install(stub, work, LARGE, RUNS);
    fs::remove_all(work);
    printf("%6u new files in one directory: %8.2f s (%5.1f us a file)\n", (unsigned)SMALL, small,
           small / SMALL * 1e6);
    printf("%6u new files in one directory: %8.2f s (%5.1f us a file)\n", (unsigned)LARGE, large,
           large / LARGE * 1e6);
    printf("ratio: %.1fx the time for %ux the files\n", large / small, (unsigned)(LARGE / SMALL));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string base;
    CLI::App command(
        "Times the host stub installing 5,000 and then 50,000 new files into one empty\n"
        "directory (best of three runs each) and prints both times and their ratio: a\n"
        "name lookup that costs the same for any directory keeps the ratio near 10.\n",
        PROGRAM);
    cli::describe_command(command, PROGRAM, "veyrand-many-files [DIRECTORY]");
    command
        .add_option("DIRECTORY", base,
                    "where the work directory is made (default: the temporary directory)")
        ->check(CLI::ExistingDirectory);
    int parsed = cli::parse_command_line(command, argc, argv, PROGRAM);
    if (parsed >= 0)
        return parsed;
    fs::path stub = fs::path(argv[0]).parent_path() / "veyrand-install";
    return cli::run_work(PROGRAM, [&] {
        return print_times(stub, base.empty() ? fs::temp_directory_path() : fs::path(base));
    });
}
