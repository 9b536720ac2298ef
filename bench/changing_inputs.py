#!/usr/bin/env python3
"""Builds while a file of the trees is being rewritten: veyrand-pack builds a
large pair over and over while another thread rewrites one file of it every
few milliseconds, by turns a file of the old tree and one of the new, in
three ways: in place (cut to nothing, then written again), append then cut
(bytes added at its end, then cut off again) and rename (the other version
written outside the trees and renamed over it). Each rewrite gives the file the
other of two real versions.

Every build must end either with an installer that works (run on a copy of
the old tree it turns it into the new one, the rewritten file as one of its
two versions) or with status 2 and a refusal that names the file; a build
ended by a signal, or an installer that does not work, is counted as a
failure. Prints the count of each ending per way and in all; status 0 when
there is no failure, 1 otherwise. Scratch data goes to the temporary
directory and is removed afterwards.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True  # the checkout stays as it is
import command_line

from pairs import PACK

WAYS = ["in place", "append then cut", "rename"]


def application_like(size, seed):
    """Bytes shaped like a program's: repeated stretches with changes, text."""
    rng = random.Random(seed)
    chunks = [bytes(rng.getrandbits(4) for _ in range(4096)) for _ in range(16)]
    out = bytearray()
    while len(out) < size:
        if rng.random() < 0.3:
            out += b"setting %d = value of the program\r\n" % rng.randrange(5000)
        else:
            chunk = bytearray(rng.choice(chunks))
            chunk[rng.randrange(len(chunk))] ^= 0x40
            out += chunk
    return bytes(out[:size])


def edited(data, seed):
    rng = random.Random(seed)
    out = bytearray(data)
    for _ in range(max(1, len(out) // 200000)):
        at = rng.randrange(len(out))
        out[at] ^= 0x21
    return bytes(out)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


class Rewriter(threading.Thread):
    """Rewrites path in one way, giving it each of versions by turns."""

    def __init__(self, path, versions, way):
        super().__init__(daemon=True)
        self.path, self.versions, self.way = path, versions, way
        self.stop = threading.Event()

    def run(self):
        turn = 0
        while not self.stop.is_set():
            data = self.versions[turn % 2]
            turn += 1
            if self.way == "in place":
                write(self.path, data)  # opened with truncation: briefly shorter
            elif self.way == "append then cut":
                with open(self.path, "ab") as f:
                    f.write(b"\0" * 65536)
                os.truncate(self.path, len(data))
            else:
                # Written outside the trees, so that no scan meets it.
                beside = os.path.join(os.path.dirname(os.path.dirname(self.path)), "next")
                write(beside, data)
                os.replace(beside, self.path)
            time.sleep(0.003)


def tree_bytes(root):
    out = {}
    for dirpath, _, names in os.walk(root):
        for name in names:
            path = os.path.join(dirpath, name)
            with open(path, "rb") as f:
                out[os.path.relpath(path, root)] = f.read()
    return out


def one_build(scratch, k, way, which, versions, trees):
    """Builds once while the file of tree `which` is rewritten; returns
    (ending, detail)."""
    name = "PROG.EXE"
    path = os.path.join(scratch, which, name)
    write(path, versions[0])
    rewriter = Rewriter(path, versions, way)
    installer = os.path.join(scratch, f"SETUP-{k}.EXE")
    rewriter.start()
    try:
        built = subprocess.run([PACK, "build", "old", "new", "-o", installer, "-q"], cwd=scratch,
                               capture_output=True, text=True)
    finally:
        rewriter.stop.set()
        rewriter.join()
    if built.returncode < 0:
        return "signal", f"ended by signal {-built.returncode}"
    if built.returncode == 2:
        named = f"{which}/{name}" in built.stderr
        return ("refused" if named else "failure"), built.stderr.strip()
    if built.returncode != 0:
        return "failure", f"status {built.returncode}: {built.stderr.strip()}"
    # The installer holds one version of the file that changed: for the new
    # tree's, the result is one of them; for the old tree's, it works on a
    # copy of one of the old versions.
    olds = versions if which == "old" else [trees["old"][name]]
    news = versions if which == "new" else [trees["new"][name]]
    for old_version in olds:
        app = os.path.join(scratch, "app")
        shutil.rmtree(app, ignore_errors=True)
        os.makedirs(app)
        for rel, data in trees["old"].items():
            write(os.path.join(app, rel), data)
        write(os.path.join(app, name), old_version)
        run = subprocess.run([installer], cwd=app, capture_output=True)
        result = tree_bytes(app)
        expected_rest = {r: d for r, d in trees["new"].items() if r != name}
        if (run.returncode == 0 and result.get(name) in news
                and {r: d for r, d in result.items() if r != name} == expected_rest):
            os.remove(installer)
            return "working", ""
    os.remove(installer)
    return "failure", "the installer did not turn a copy of the old tree into the new one"


def main():
    parser = command_line.Parser(
        "bench/changing_inputs.py", __doc__.split("\n\n")[0],
        epilog="needs build/bin/veyrand-pack (cmake --build --preset default)")
    parser.add_argument("--builds", type=int, default=102,
                        help="builds in all, shared among the three ways (default 102)")
    parser.add_argument("--megabytes", type=int, default=16,
                        help="size of the rewritten program file (default 16)")
    args = parser.parse_args()
    if not os.path.exists(PACK):
        sys.exit(f"{PACK} is not built; build first (cmake --build --preset default)")
    size = args.megabytes << 20
    old_program = application_like(size, 1)
    trees = {
        "old": {"PROG.EXE": old_program, "README.TXT": b"version 1\r\n"},
        "new": {"PROG.EXE": edited(old_program, 2), "README.TXT": b"version 2\r\n",
                "DATA.BIN": application_like(size // 2, 3)},
    }
    counts = {way: {"working": 0, "refused": 0, "signal": 0, "failure": 0} for way in WAYS}
    failures = []
    with tempfile.TemporaryDirectory(prefix="veyrand-changing-") as scratch:
        for tree, files in trees.items():
            os.makedirs(os.path.join(scratch, tree))
            for rel, data in files.items():
                write(os.path.join(scratch, tree, rel), data)
        # The new tree newer, however often the old file is written again.
        later = time.time() + 86400
        for rel in trees["new"]:
            os.utime(os.path.join(scratch, "new", rel), (later, later))
        for k in range(args.builds):
            way = WAYS[k % 3]
            which = "old" if (k // 3) % 2 == 0 else "new"
            base = trees[which]["PROG.EXE"]
            versions = [base, edited(base, 100 + k)]
            ending, detail = one_build(scratch, k, way, which, versions, trees)
            if which == "new":
                os.utime(os.path.join(scratch, "new", "PROG.EXE"), (later, later))
            write(os.path.join(scratch, which, "PROG.EXE"), base)
            if which == "new":
                os.utime(os.path.join(scratch, "new", "PROG.EXE"), (later, later))
            counts[way][ending] += 1
            if ending in ("signal", "failure"):
                failures.append(f"build {k} ({way}, {which} tree): {detail}")
    print(f"{args.builds} builds of a pair with a {args.megabytes} MiB program file rewritten "
          "every 3 ms, by turns in the old tree and the new:")
    print(f"{'way':<18}{'working':>9}{'refused':>9}{'signal':>8}{'failure':>9}")
    total = {"working": 0, "refused": 0, "signal": 0, "failure": 0}
    for way in WAYS:
        c = counts[way]
        for key in total:
            total[key] += c[key]
        print(f"{way:<18}{c['working']:>9}{c['refused']:>9}{c['signal']:>8}{c['failure']:>9}")
    print(f"{'all':<18}{total['working']:>9}{total['refused']:>9}{total['signal']:>8}"
          f"{total['failure']:>9}")
    for line in failures:
        print("  " + line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
