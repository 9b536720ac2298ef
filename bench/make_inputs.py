#!/usr/bin/env python3
"""Builds the benchmark inputs from what this machine has: about 100 MB of
text (sources, headers and documents under /usr) and about 64 MB of binaries
(shared libraries and programs). Files are taken in sorted path order and
cut at the size, so a machine gives the same inputs every time."""
import os
import sys

sys.dont_write_bytecode = True  # the checkout stays as it is
import command_line

TEXT_SIZE = 100_000_000
BINARY_SIZE = 64_000_000
TEXT_ROOTS = ["/usr/include", "/usr/share", "/usr/lib/python3", "/usr/lib/python3.11"]
TEXT_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".py", ".pm", ".pl", ".pod", ".txt", ".html",
                 ".xml", ".rst", ".md", ".tcl", ".el", ".scm", ".js", ".css", ".tex", ".sh")
BINARY_ROOTS = ["/usr/lib/x86_64-linux-gnu", "/usr/bin", "/usr/libexec", "/usr/lib"]


def files_under(roots):
    seen = set()
    for root in roots:
        for dirpath, dirnames, filenames in os.walk(root):
            dirnames.sort()
            for name in sorted(filenames):
                path = os.path.join(dirpath, name)
                if os.path.islink(path) or not os.path.isfile(path):
                    continue
                real = os.path.realpath(path)
                if real in seen:
                    continue
                seen.add(real)
                yield path


def is_text(data):
    return b"\0" not in data


def collect(out_path, size, roots, accept):
    with open(out_path + ".part", "wb") as out:
        written = 0
        for path in files_under(roots):
            try:
                with open(path, "rb") as f:
                    data = f.read()
            except OSError:
                continue
            if not data or not accept(path, data):
                continue
            data = data[: size - written]
            out.write(data)
            written += len(data)
            if written >= size:
                break
    if written < size:
        sys.exit(f"only {written} bytes found for {out_path}")
    os.replace(out_path + ".part", out_path)


def main():
    parser = command_line.Parser("make_inputs.py", __doc__)
    parser.add_argument("out_dir", metavar="OUT_DIR",
                        help="where the inputs text and binary go (made when missing)")
    out_dir = parser.parse_args().out_dir
    if os.path.exists(out_dir) and not os.path.isdir(out_dir):
        parser.error(f"{out_dir} is not a directory")
    os.makedirs(out_dir, exist_ok=True)
    text = os.path.join(out_dir, "text")
    if not os.path.exists(text):
        collect(text, TEXT_SIZE, TEXT_ROOTS,
                lambda p, d: p.endswith(TEXT_SUFFIXES) and is_text(d))
    binary = os.path.join(out_dir, "binary")
    if not os.path.exists(binary):
        collect(binary, BINARY_SIZE, BINARY_ROOTS, lambda p, d: d[:4] == b"\x7fELF")


main()
