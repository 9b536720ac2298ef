#!/usr/bin/env python3
"""The host stub's package packed by zstd (the default) and by lh5, on the
real version pairs, against the best of the peers that write one patch
(`xdelta3 -9 -S djw` and `zstd -19 --long=31 --patch-from`, on tar archives
of the trees) and against the same package with nothing packed, packed
whole by `xz -9e`; and the time to apply it against `zstd -d --patch-from`.

    python3 bench/packing_bench.py [--rounds N] [NAME...]

Rows per pair: the whole tree, and its largest changed file alone. Sizes
are the package (the installer less its stub) and the patches in bytes;
"best" is the smaller peer; apply is the least of N rounds (5 unless
given; the rounds of the two tools interleaved) of our installer run on a
copy of the old tree (the copy not timed) and of zstd rebuilding the new
tar or file from the old; memory is our installer's peak resident size in
MiB. The pairs come from scripts/fetch_pairs.sh ($VEYRAND_PAIRS, default
~/.cache/veyrand/pairs). Needs a build, xdelta3, zstd and xz.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # the checkout stays as it is
import command_line
from pack_bench import files_of, changed_files, make_tar, single_file_trees

from pairs import DEFAULT_PAIRS, PACK

BIN = os.path.dirname(PACK)
STUB = os.path.join(BIN, "veyrand-install")


def build(old, new, out, packing):
    if os.path.exists(out):
        os.remove(out)
    subprocess.run([PACK, "build", old, new, "-o", out, "--packing", packing, "-q", "--no-progress"],
                   check=True)
    return os.path.getsize(out) - os.path.getsize(STUB)


def same_trees(a, b):
    fa, fb = files_of(a), files_of(b)
    return set(fa) == set(fb) and all(open(fa[k], "rb").read() == open(fb[k], "rb").read() for k in fa)


def timed_alone(cmd, cwd=None):
    """Seconds of one run of cmd."""
    start = time.perf_counter()
    if subprocess.run(cmd, cwd=cwd, stdout=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL).returncode != 0:
        sys.exit(f"packing_bench: {cmd[0]} failed")
    return time.perf_counter() - start, 0.0


def peak_ours(installer, old, work):
    app = os.path.join(work, "app")
    shutil.rmtree(app, ignore_errors=True)
    shutil.copytree(old, app)
    with tempfile.NamedTemporaryFile("r") as report:
        subprocess.run(["/usr/bin/time", "-q", "-o", report.name, "-f", "%M", installer], cwd=app,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        return int(report.read().split()[-1]) / 1024.0


def apply_ours(installer, old, new, work):
    app = os.path.join(work, "app")
    shutil.rmtree(app, ignore_errors=True)
    shutil.copytree(old, app)
    seconds, _ = timed_alone([installer], cwd=app)
    if not same_trees(app, new):
        sys.exit(f"packing_bench: the installer did not rebuild {new}")
    return seconds, 0.0


def xz_size(path):
    out = subprocess.run(["xz", "-9e", "-c", path], capture_output=True, check=True).stdout
    return len(out)


def measure(name, scope, old, new, old_file, new_file, work, rounds):
    installer = os.path.join(work, "SETUP")
    lh5 = build(old, new, installer, "lh5")
    zstd_ours = build(old, new, installer, "zstd")
    stored = os.path.join(work, "stored")
    subprocess.run([os.path.join(BIN, "veyrand-stored-package"), old, new, stored], check=True)
    xz = xz_size(stored)
    patch_x = os.path.join(work, "patch.xdelta3")
    subprocess.run(["xdelta3", "-e", "-9", "-S", "djw", "-f", "-s", old_file, new_file, patch_x],
                   check=True)
    patch_z = os.path.join(work, "patch.zst")
    subprocess.run(["zstd", "-q", "-f", "-19", "--long=31", "--patch-from=" + old_file, new_file,
                    "-o", patch_z], check=True, stderr=subprocess.DEVNULL)
    sizes = {"xdelta3": os.path.getsize(patch_x), "zstd": os.path.getsize(patch_z)}
    best_tool = min(sizes, key=sizes.get)
    ours_s, peer_s = [], []
    out = os.path.join(work, "out")
    ours_mib = peak_ours(installer, old, work)
    for _ in range(rounds):
        s, _ = apply_ours(installer, old, new, work)
        ours_s.append(s)
        s, _ = timed_alone(["zstd", "-q", "-d", "-f", "--long=31", "--patch-from=" + old_file, patch_z,
                      "-o", out])
        peer_s.append(s)
    if open(out, "rb").read() != open(new_file, "rb").read():
        sys.exit(f"packing_bench: zstd did not rebuild {new_file}")
    return {"pair": name, "scope": scope, "zstd_ours": zstd_ours, "lh5": lh5, "xz": xz,
            "best": sizes[best_tool], "best_tool": best_tool, "xdelta3": sizes["xdelta3"],
            "zstd_peer": sizes["zstd"], "apply": min(ours_s), "apply_peer": min(peer_s),
            "memory": ours_mib}


def print_table(rows):
    print("| pair | ours, zstd | ours, lh5 | best peer | zstd ÷ best | stored package by xz -9e "
          "| zstd ÷ xz | apply ours | apply zstd -d | memory |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for r in rows:
        print(f"| {r['pair']} {r['scope']} | {r['zstd_ours']:,} | {r['lh5']:,} | "
              f"{r['best']:,} ({r['best_tool']}) | {r['zstd_ours'] / r['best']:.2f} | "
              f"{r['xz']:,} | {r['zstd_ours'] / r['xz']:.2f} | {r['apply'] * 1000:.1f} ms | "
              f"{r['apply_peer'] * 1000:.1f} ms | {r['memory']:.1f} MiB |")


def main():
    parser = command_line.Parser("packing_bench.py", __doc__)
    parser.add_argument("--rounds", type=int, default=5, metavar="N",
                        help="apply rounds per row, the least taken (default 5)")
    parser.add_argument("names", nargs="*", metavar="NAME", help="pairs (default: all in the cache)")
    args = parser.parse_args()
    if args.rounds < 1:
        parser.error("--rounds takes 1 or more")
    for tool in ("xdelta3", "zstd", "xz"):
        if shutil.which(tool) is None:
            sys.exit(f"packing_bench: {tool} is missing (scripts/setup.sh installs it)")
    names = args.names or sorted(d for d in os.listdir(DEFAULT_PAIRS)
                                 if os.path.isdir(os.path.join(DEFAULT_PAIRS, d, "new")))
    rows = []
    with tempfile.TemporaryDirectory(prefix="packing-bench-") as work:
        for name in names:
            old, new = (os.path.join(DEFAULT_PAIRS, name, side) for side in ("old", "new"))
            changed = changed_files(old, new)
            if not changed:
                continue
            old_tar, new_tar = os.path.join(work, "old.tar"), os.path.join(work, "new.tar")
            make_tar(old, old_tar)
            make_tar(new, new_tar)
            rows.append(measure(name, "tree", old, new, old_tar, new_tar, work, args.rounds))
            print(f"  {name} tree done", file=sys.stderr, flush=True)
            o, n = max(changed, key=lambda p: os.path.getsize(p[1]))
            one_old, one_new = single_file_trees(o, n, work)
            rows.append(measure(name, "largest " + os.path.basename(n), one_old, one_new, o, n,
                                work, args.rounds))
            print(f"  {name} largest done", file=sys.stderr, flush=True)
    print_table(rows)


if __name__ == "__main__":
    main()
