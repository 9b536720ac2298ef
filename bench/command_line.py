#!/usr/bin/env python3
"""The command line of the repository's scripts, taken as its C++ commands
take theirs: -h/--help and --version alike everywhere, and bad usage refused
before any work with one line on standard error naming the help to read, and
status 2.

    python3 bench/command_line.py      prints the version alone (for the shell scripts)

The version is the one of project() in the top CMakeLists.txt."""
import argparse
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXIT_USAGE = 2


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        found = re.search(r"\bproject\s*\([^)]*\bVERSION\s+([0-9][0-9.]*)", f.read())
    if found is None:
        sys.exit("command_line: no VERSION in project() of CMakeLists.txt")
    return found.group(1)


class Parser(argparse.ArgumentParser):
    """argparse with the repository's --help, --version and usage errors; prog
    is the command as its users type it."""

    def __init__(self, prog, description, **kwargs):
        super().__init__(prog=prog, description=description, add_help=False,
                         formatter_class=argparse.RawDescriptionHelpFormatter, **kwargs)
        self.add_argument("-h", "--help", action="help", help="show this help and end")
        self.add_argument("--version", action="version", version=f"{prog} {project_version()}",
                          help="show the version and end")

    def error(self, message):
        self.exit(EXIT_USAGE, f"{self.prog}: {message}; see {self.prog} --help\n")


def count_in(low, high):
    """An argument type: a whole number from low to high."""
    def parse(text):
        try:
            value = int(text)
        except ValueError:
            raise argparse.ArgumentTypeError(f"{text} is not a number")
        if not low <= value <= high:
            raise argparse.ArgumentTypeError(f"{text} is not in range {low} to {high}")
        return value
    return parse


def existing_directory(text):
    """An argument type: a directory that is there."""
    if not os.path.isdir(text):
        raise argparse.ArgumentTypeError(f"no directory {text}")
    return text


if __name__ == "__main__":
    print(project_version())
