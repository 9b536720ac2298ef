#!/usr/bin/env python3
"""The way back on real version pairs: for each pair, veyrand-pack builds the
update with its rollback (--rollback), rehearses both with try --rollback
(the update on a copy of the old tree, then the rollback where the update
left it; each result compared with its tree by bytes and by DOS file times),
and prints the rollback's package size beside the update's.

The pairs come from scripts/fetch_pairs.sh (cache: $VEYRAND_PAIRS, default
~/.cache/veyrand/pairs), each PAIR/old and PAIR/new; a series SERIES/v1,
v2, ... gives one update from every earlier version to the last, whose
rollback goes back to the one before the last. The sample application
(samples/hello-1.0 to 1.1) comes first, with the MS-DOS stub as well.
The status is 0 when every round trip gives the old tree back, 1 when one
does not.
"""
import json
import os
import re
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # the checkout stays as it is
import command_line

from pairs import DEFAULT_PAIRS, PACK, ROOT


def package_size(installer):
    listed = json.loads(subprocess.run([PACK, "list", installer, "--json"], check=True,
                                       capture_output=True, text=True).stdout)
    return listed["file_size"] - listed["package_offset"]


def round_trip(label, olds, new, stub, scratch):
    """Builds and rehearses one update with its rollback; returns the table row."""
    update = os.path.join(scratch, f"{label}-{stub}.update")
    back = os.path.join(scratch, f"{label}-{stub}.back")
    built = subprocess.run([PACK, "build", *olds, new, "-o", update, "--rollback", back,
                            "--stub", stub, "--no-progress", "-q"], capture_output=True, text=True)
    if built.returncode != 0:
        return [label, stub, "-", "-", "not built: " + built.stderr.strip().splitlines()[-1]]
    tried = subprocess.run([PACK, "try", update, olds[-1], new, "--rollback", back],
                           capture_output=True)
    said = tried.stdout.decode("utf-8", "replace")
    equal = re.findall(r"^The result equals .*$", said, re.M)
    if tried.returncode == 0 and len(equal) == 2:
        verdict = "old tree back: " + equal[1].split(": ", 1)[1]
    else:
        verdict = f"FAILED (try status {tried.returncode})"
    return [label, stub, f"{package_size(update):,}", f"{package_size(back):,}", verdict]


def cases(cache):
    yield "hello-1.0-1.1", [os.path.join(ROOT, "samples", "hello-1.0")], \
        os.path.join(ROOT, "samples", "hello-1.1"), ["host", "dos"]
    if not os.path.isdir(cache):
        return
    for name in sorted(os.listdir(cache)):
        d = os.path.join(cache, name)
        if os.path.isdir(os.path.join(d, "new")):
            yield name, [os.path.join(d, "old")], os.path.join(d, "new"), ["host"]
        series = sorted((v for v in os.listdir(d) if re.fullmatch(r"v\d+", v)),
                        key=lambda v: int(v[1:])) if os.path.isdir(d) else []
        if len(series) >= 2:
            yield name, [os.path.join(d, v) for v in series[:-1]], \
                os.path.join(d, series[-1]), ["host"]


def main():
    parser = command_line.Parser("rollback_bench.py", __doc__)
    parser.add_argument("--pairs", type=command_line.existing_directory, metavar="DIR",
                        help=f"the cache of pairs (default {DEFAULT_PAIRS})")
    args = parser.parse_args()
    cache = args.pairs or DEFAULT_PAIRS
    if not os.path.isfile(PACK):
        sys.exit("rollback_bench.py: build/bin/veyrand-pack is not built; build first")
    rows = [["pair", "stub", "update package", "rollback package", "round trip"]]
    with tempfile.TemporaryDirectory() as scratch:
        for label, olds, new, stubs in cases(cache):
            for stub in stubs:
                rows.append(round_trip(label, olds, new, stub, scratch))
                print(" | ".join(rows[-1]), file=sys.stderr, flush=True)
    widths = [max(len(r[k]) for r in rows) for k in range(len(rows[0]))]
    for r in rows:
        print("  ".join(c.ljust(w) if k in (0, 1, 4) else c.rjust(w)
                        for k, (c, w) in enumerate(zip(r, widths))).rstrip())
    return 0 if all(r[4].startswith("old tree back") for r in rows[1:]) else 1


if __name__ == "__main__":
    sys.exit(main())
