// run_process on Windows, run under wine: the arguments that a program
// started by it reads back are the ones given (blanks, quotes, backslashes
// before a quote or at the end, an empty one), its input is the file
// named, its environment carries the values set over ours, its output and
// error arrive on one pipe, and its exit status comes back.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "system/process.h"

namespace {

const std::vector<std::string> ARGUMENTS = {
    "plain", "two words", "say \"hi\"",        "trailing\\",     "a\\\\\"b",
    "",      "tab\there", "\\\\server\\share", "C:\\a folder\\", "a \\\\\"b c\\"};

// As the started program: each argument in brackets, the first line of its
// input, the variable set for it, and status 7.
int report()
{
    std::string line;
    std::getline(std::cin, line);
    const char* value = std::getenv("VEYRAND_PROCESS_TEST");
    std::printf("input [%s] variable [%s]\n", line.c_str(), value != nullptr ? value : "");
    std::fflush(stdout);
    std::fprintf(stderr, "on the error stream\n");
    return 7;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--report") {
        for (int i = 2; i < argc; i++)
            std::printf("[%s]\n", argv[i]);
        return report();
    }
    namespace fs = std::filesystem;
    fs::path input = fs::temp_directory_path() / "veyrand process test input.txt";
    std::ofstream(input) << "typed line\n";
    veyrand::system::ProcessLaunch launch;
    launch.program = fs::absolute(argv[0]);
    launch.args = {"--report"};
    launch.args.insert(launch.args.end(), ARGUMENTS.begin(), ARGUMENTS.end());
    launch.directory = fs::temp_directory_path();
    launch.environment = {"veyrand_process_test=set over ours"};
    launch.input = input;
    std::string output;
    veyrand::system::ProcessEnd end = veyrand::system::run_process(
        launch, [&](std::string_view text) { output += text; });
    fs::remove(input);
    std::string expected;
    for (const std::string& argument : ARGUMENTS)
        expected += "[" + argument + "]\r\n";
    expected += "input [typed line] variable [set over ours]\r\non the error stream\r\n";
    if (!end.started || end.status != 7 || output != expected) {
        std::cerr << "process_test: status " << end.status << ", output:\n"
                  << output << "\nexpected:\n"
                  << expected;
        return 1;
    }
    std::cout << "process_test: arguments, input, environment, output and status as given\n";
    return 0;
}
