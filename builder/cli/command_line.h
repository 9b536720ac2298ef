// The command line of every command of this repository: CLI11 with one
// usage style, --help and --version alike everywhere, and bad usage ended
// with status 2 and a line saying which help to read.
#pragma once

#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace veyrand::cli {

constexpr int EXIT_USAGE = 2;
constexpr int EXIT_FAILED = 1;

// Help that opens with the command's usage lines as its users write them
// (CLI11 would make one up from the options), then the description, the
// options and the footer.
class UsageFormatter : public CLI::Formatter {
public:
    explicit UsageFormatter(std::string usage) : usage_(std::move(usage)) { column_width(28); }
    std::string make_usage(const CLI::App* app, std::string) const override
    {
        return "usage: " + usage_ + "\n\n" + app->get_description() + "\n";
    }
    std::string make_description(const CLI::App*) const override { return ""; }

    // A positional is shown by its name, a flag alone, an option with the
    // name of its value ("--keep DIR", "... " after one given again for
    // more), never with CLI11's own type words or its "REQUIRED".
    std::string make_option_opts(const CLI::Option* opt) const override
    {
        if (!opt->nonpositional() || opt->get_type_size() == 0)
            return "";
        return " " + opt->get_type_name() + (opt->get_expected_max() > 1 ? " ..." : "");
    }

    // CLI11 leaves long descriptions on one line; these are wrapped to the
    // terminal's customary 80 columns, under their own column.
    std::string make_option(const CLI::Option* opt, bool is_positional) const override
    {
        std::string name = "  " + make_option_name(opt, is_positional) + make_option_opts(opt);
        std::string out = name;
        size_t column = get_column_width();
        if (name.size() >= column)
            out += "\n" + std::string(column, ' ');
        else
            out += std::string(column - name.size(), ' ');
        size_t room = LINE_WIDTH > column + 20 ? LINE_WIDTH - column : 20;
        size_t used = 0;
        for (const std::string& word : words_of(make_option_desc(opt))) {
            if (used > 0 && used + 1 + word.size() > room) {
                out += "\n" + std::string(column, ' ');
                used = 0;
            } else if (used > 0) {
                out += ' ';
                used++;
            }
            out += word;
            used += word.size();
        }
        return out + "\n";
    }

private:
    static constexpr size_t LINE_WIDTH = 79;

    static std::vector<std::string> words_of(const std::string& text)
    {
        std::vector<std::string> words;
        std::string word;
        for (char c : text + " ") {
            if (c != ' ' && c != '\n') {
                word += c;
            } else if (!word.empty()) {
                words.push_back(word);
                word.clear();
            }
        }
        return words;
    }

    std::string usage_;
};

// Gives app its usage lines, --help, and --version with the repository's
// one version number. name is the command as its users type it.
inline void describe_command(CLI::App& app, const std::string& name, const std::string& usage)
{
    app.formatter(std::make_shared<UsageFormatter>(usage));
    app.set_help_flag("-h,--help", "show this help and end");
    app.set_version_flag("--version", name + " " VEYRAND_VERSION, "show the version and end");
    // Unknown options are told in this repository's words, not CLI11's.
    app.allow_extras();
    // Options begin with '-' on every system: on Windows a path may begin
    // with '/', which CLI11 would otherwise take for an option there.
    app.allow_windows_style_options(false);
}

// Tells a usage error on stderr with the help to read; returns its status.
// command is the program's name and any subcommand; the line begins with
// the program's name alone, as every error of the program does.
inline int usage_error(const std::string& command, const std::string& message)
{
    std::cerr << command.substr(0, command.find(' ')) << ": error: " << message << "; see "
              << command << " --help\n";
    return EXIT_USAGE;
}

// What app (parsed with extras allowed) did not take: an unknown option or
// an argument too many; empty when there is none.
inline std::string unexpected_argument(const CLI::App& app)
{
    std::vector<std::string> rest = app.remaining();
    if (rest.empty())
        return "";
    const std::string& first = rest.front();
    bool option = first.size() > 1 && first[0] == '-';
    return (option ? "unknown option " : "unexpected argument ") + first;
}

// Parses argv for app. Returns -1 when the command is to go on; otherwise
// the status to end with: 0 after --help or --version, EXIT_USAGE after a
// usage error. command names the command in messages; a chosen subcommand
// is added to it.
inline int parse_command_line(CLI::App& app, int argc, const char* const* argv, std::string command)
{
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0)
            return app.exit(e);
        for (const CLI::App* sub : app.get_subcommands())
            command += " " + sub->get_name();
        return usage_error(command, e.what());
    }
    const CLI::App* chosen = &app;
    while (!chosen->get_subcommands().empty()) {
        chosen = chosen->get_subcommands().front();
        command += " " + chosen->get_name();
    }
    std::string extra = unexpected_argument(*chosen);
    return extra.empty() ? -1 : usage_error(command, extra);
}

// Runs work, a command's doing once its command line is taken, and returns
// its status. What it throws ends the command with a line on stderr and
// EXIT_FAILED: a file that vanished or a full disk in the middle of a
// measurement is told, never an abort.
template <class Work>
int run_work(const std::string& command, Work&& work)
{
    try {
        return work();
    } catch (const std::exception& e) {
        std::cerr << command << ": " << e.what() << "\n";
    } catch (...) {
        std::cerr << command << ": stopped by an unexpected failure\n";
    }
    return EXIT_FAILED;
}

}  // namespace veyrand::cli
