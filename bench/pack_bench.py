#!/usr/bin/env python3
"""Package size, build time and apply time of veyrand-pack against xdelta3,
bsdiff and zstd on real version pairs of public software, measured side by
side in one run and printed as one table.

Rows per pair:
  largest  the largest changed file alone (an installer holding that one file)
  files    every changed file, each patched on its own (sizes and build times summed)
  tree     the whole tree: our installer against the peers' patches of the
           tree's tar archive

Sizes are the package (the installer less its stub) against each patch and
against the limit that build/bin/veyrand-size-limit finds for this format (a
much harder delta search, each stream chosen by its packed size; "-" where it
is not measured); build
is the time to make it; apply is the installer run on a copy of the old tree
(the copy not timed) against each peer's decoder, with cp -r of the new tree
as the floor; memory is the peak resident size.

The pairs come from scripts/fetch_pairs.sh (cache: $VEYRAND_PAIRS, default
~/.cache/veyrand/pairs). The table is also drawn as a chart (SVG, --chart).
"""
import argparse
import filecmp
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile

sys.dont_write_bytecode = True  # the checkout stays as it is
import command_line

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BIN = os.path.join(ROOT, "build", "bin")


def timed(cmd, cwd=None, stdout=subprocess.DEVNULL):
    """Runs cmd; returns (seconds, peak MiB) as /usr/bin/time measures them."""
    with tempfile.NamedTemporaryFile("r") as report:
        subprocess.run(["/usr/bin/time", "-q", "-o", report.name, "-f", "%e %M"] + cmd, cwd=cwd,
                       stdout=stdout, stderr=subprocess.DEVNULL, check=False)
        seconds, kib = report.read().split()[-2:]
    return float(seconds), int(kib) / 1024.0


def files_of(root):
    out = {}
    for base, _, names in os.walk(root):
        for n in names:
            p = os.path.join(base, n)
            if os.path.isfile(p) and not os.path.islink(p):
                out[os.path.relpath(p, root)] = p
    return out


def changed_files(old, new):
    o, n = files_of(old), files_of(new)
    return sorted((o[k], n[k]) for k in n if k in o and not filecmp.cmp(o[k], n[k], shallow=False))


def make_tar(root, path):
    with tarfile.open(path, "w", format=tarfile.GNU_FORMAT) as t:
        for rel in sorted(files_of(root)):
            info = t.gettarinfo(os.path.join(root, rel), rel)
            info.mtime = 0
            info.uid = info.gid = 0
            info.uname = info.gname = ""
            with open(os.path.join(root, rel), "rb") as f:
                t.addfile(info, f)


class Refused(Exception):
    pass


class Peers:
    """Each peer's encode and decode of one old/new file pair."""

    def __init__(self, work):
        self.work = work

    def encode(self, tool, old, new):
        patch = os.path.join(self.work, "patch." + tool)
        if tool == "xdelta3":
            cmd = ["xdelta3", "-e", "-9", "-S", "djw", "-f", "-s", old, new, patch]
        elif tool == "bsdiff":
            cmd = ["bsdiff", old, new, patch]
        else:
            cmd = ["zstd", "-q", "-f", "-19", "--long=30", "--patch-from=" + old, new, "-o", patch]
        seconds, _ = timed(cmd)
        return os.path.getsize(patch), seconds, patch

    def decode(self, tool, old, patch, new):
        out = os.path.join(self.work, "out." + tool)
        if tool == "xdelta3":
            cmd = ["xdelta3", "-d", "-f", "-s", old, patch, out]
        elif tool == "bsdiff":
            cmd = ["bspatch", old, out, patch]
        else:
            cmd = ["zstd", "-q", "-d", "-f", "--long=30", "--patch-from=" + old, patch, "-o", out]
        seconds, mib = timed(cmd)
        if not filecmp.cmp(out, new, shallow=False):
            sys.exit(f"pack_bench: {tool} did not rebuild {new}")
        os.remove(out)
        return seconds, mib


TOOLS = ["xdelta3", "bsdiff", "zstd"]


def ours_tree(old, new, work):
    """Our installer for the pair of trees: package size, build time, apply time and memory."""
    installer = os.path.join(work, "SETUP.EXE")
    stub = os.path.getsize(os.path.join(BIN, "veyrand-install"))
    build_s, _ = timed([os.path.join(BIN, "veyrand-pack"), "build", old, new, "-o", installer, "--no-progress"])
    if not os.path.exists(installer):
        raise Refused(f"veyrand-pack refused {old} -> {new}")
    app = os.path.join(work, "app")
    shutil.rmtree(app, ignore_errors=True)
    shutil.copytree(old, app)
    apply_s, mib = timed([installer], cwd=app)
    if set(files_of(app)) != set(files_of(new)) or any(
            not filecmp.cmp(os.path.join(app, k), os.path.join(new, k), shallow=False) for k in files_of(new)):
        sys.exit(f"pack_bench: the installer did not rebuild {new}")
    shutil.rmtree(app)
    size = os.path.getsize(installer) - stub
    os.remove(installer)
    return size, build_s, apply_s, mib


def size_limit(old, new):
    """The reference size of a package of this format for the pair of trees, and its fixed cost."""
    out = subprocess.run([os.path.join(BIN, "veyrand-size-limit"), old, new], capture_output=True, text=True)
    if out.returncode != 0:
        return None
    _, limit, fixed = (int(x) for x in out.stdout.split())
    return limit, fixed


def single_file_trees(old_file, new_file, work):
    old, new = os.path.join(work, "one-old"), os.path.join(work, "one-new")
    for d, f in ((old, old_file), (new, new_file)):
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)
        shutil.copy2(f, os.path.join(d, "FILE.BIN"))
    return old, new


def cp_floor(new, work):
    dest = os.path.join(work, "copy")
    shutil.rmtree(dest, ignore_errors=True)
    seconds, mib = timed(["cp", "-r", new, dest])
    shutil.rmtree(dest)
    return seconds, mib


def progress(row, tool):
    """One line on stderr as each tool's figures of a row come in, so that a
    run over every pair shows where it is long before its table."""
    size, secs = row[tool][0], row[tool][1]
    label = "veyrand-pack" if tool == "ours" else tool
    print(f"  {row['pair']} {row['scope']}: {label} {kib(size)}B, built in {secs:.2f} s",
          file=sys.stderr, flush=True)


def measure_pair(name, old, new, work):
    peers = Peers(work)
    rows = []
    changed = changed_files(old, new)
    if not changed:
        return rows
    # The largest changed file alone.
    o, n = max(changed, key=lambda p: os.path.getsize(p[1]))
    one_old, one_new = single_file_trees(o, n, work)
    row = {"pair": name, "scope": "largest " + os.path.basename(n), "bytes_in": os.path.getsize(n)}
    row["ours"] = ours_tree(one_old, one_new, work)
    row["limit"] = size_limit(one_old, one_new)
    progress(row, "ours")
    for t in TOOLS:
        size, secs, patch = peers.encode(t, o, n)
        row[t] = (size, secs) + peers.decode(t, o, patch, n)
        progress(row, t)
    row["cp"] = cp_floor(one_new, work)
    rows.append(row)
    # Every changed file on its own: sizes and build times summed.
    row = {"pair": name, "scope": f"files ({len(changed)} changed)", "bytes_in": sum(os.path.getsize(n) for _, n in changed)}
    args = [x for p in changed for x in p]
    out = subprocess.run([os.path.join(BIN, "veyrand-delta-size")] + args, capture_output=True, text=True, check=True)
    lines = [l.split() for l in out.stdout.splitlines()]
    row["ours"] = (sum(int(l[0]) for l in lines), sum(float(l[1]) for l in lines), None, None)
    progress(row, "ours")
    for t in TOOLS:
        total, secs = 0, 0.0
        for o, n in changed:
            size, s, _ = peers.encode(t, o, n)
            total, secs = total + size, secs + s
        row[t] = (total, secs, None, None)
        progress(row, t)
    rows.append(row)
    # The whole tree.
    old_tar, new_tar = os.path.join(work, "old.tar"), os.path.join(work, "new.tar")
    make_tar(old, old_tar)
    make_tar(new, new_tar)
    row = {"pair": name, "scope": "tree", "bytes_in": sum(os.path.getsize(p) for p in files_of(new).values())}
    row["ours"] = ours_tree(old, new, work)
    row["limit"] = size_limit(old, new)
    progress(row, "ours")
    for t in TOOLS:
        size, secs, patch = peers.encode(t, old_tar, new_tar)
        row[t] = (size, secs) + peers.decode(t, old_tar, patch, new_tar)
        progress(row, t)
    row["cp"] = cp_floor(new, work)
    rows.append(row)
    return rows


def kib(n):
    return f"{n / 1024:.1f}K" if n < 10 * 1024 * 1024 else f"{n / 1048576:.2f}M"


def print_table(rows):
    head = ["pair", "scope", "new", "ours", "limit", "fixed", "xdelta3", "bsdiff", "zstd", "/limit", "/xd", "/zstd", "/bsd",
            "build ours", "xd", "bsd", "zstd", "x/xd", "apply ours", "xd", "bspatch", "zstd", "cp", "MiB ours", "xd", "bsp", "zstd"]
    table = [head]
    for r in rows:
        ours = r["ours"]
        limit = r.get("limit")
        line = [r["pair"], r["scope"], kib(r["bytes_in"]), kib(ours[0])]
        line += [kib(limit[0]), kib(limit[1])] if limit else ["-", "-"]
        line += [kib(r[t][0]) for t in TOOLS]
        line += [f"{ours[0] / limit[0]:.3f}" if limit else "-"]
        line += [f"{ours[0] / r[t][0]:.2f}" for t in ("xdelta3", "zstd", "bsdiff")]
        line += [f"{ours[1]:.2f}"] + [f"{r[t][1]:.2f}" for t in ("xdelta3", "bsdiff", "zstd")]
        line += [f"{ours[1] / max(r['xdelta3'][1], 0.005):.2f}"]
        if ours[2] is not None:
            line += [f"{ours[2]:.2f}"] + [f"{r[t][2]:.2f}" for t in ("xdelta3", "bsdiff", "zstd")] + [f"{r['cp'][0]:.3f}"]
            line += [f"{ours[3]:.1f}"] + [f"{r[t][3]:.1f}" for t in ("xdelta3", "bsdiff", "zstd")]
        else:
            line += ["-"] * 10
        table.append(line)
    widths = [max(len(row[i]) for row in table) for i in range(len(head))]
    for k, row in enumerate(table):
        print("  ".join(c.ljust(w) if i < 2 else c.rjust(w) for i, (c, w) in enumerate(zip(row, widths))))
        if k == 0:
            print("  ".join("-" * w for w in widths))
    print()
    print("Sizes: the package (installer less stub), the limit of this format that veyrand-size-limit finds and the")
    print("fixed cost in it (message block, header, records), and each peer's patch; /limit, /xd, /zstd, /bsd: ours")
    print("over each.")
    print("build: seconds to make it; x/xd: our build time over xdelta3's. apply: seconds to rebuild")
    print("(the installer on a copy of the old tree; peers on the file or the tree's tar), cp: cp -r of the")
    print("new version; MiB: peak resident memory of the apply.")


CHART_SERIES = [("ours", "#1f5fa8"), ("limit", "#8fb4e0"), ("xdelta3", "#d9822b"), ("bsdiff", "#5a9e4b"),
                ("zstd", "#9c5aa8")]


def size_of(row, series):
    if series == "limit":
        return row["limit"][0] if row.get("limit") else None
    return row[series][0]


def write_chart(rows, path):
    """The table's sizes as an SVG chart: for each pair and scope, a bar per size, each over ours, on a log scale."""
    import math
    label_w, bar_h, gap, width = 330, 7, 10, 520
    lo, hi = 0.25, 4.0
    def x_of(ratio):
        ratio = min(max(ratio, lo), hi)
        return label_w + width * (math.log(ratio) - math.log(lo)) / (math.log(hi) - math.log(lo))
    group_h = bar_h * len(CHART_SERIES) + gap
    top = 40
    height = top + group_h * len(rows) + 40
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{label_w + width + 20}" height="{height}" '
           f'font-family="sans-serif" font-size="11">',
           f'<rect width="100%" height="100%" fill="white"/>',
           f'<text x="{label_w}" y="14" font-size="12">Size over our package (log scale; left of 1 is smaller than ours)</text>']
    for k, (series, colour) in enumerate(CHART_SERIES):
        out.append(f'<rect x="{label_w + k * 90}" y="22" width="10" height="10" fill="{colour}"/>'
                   f'<text x="{label_w + k * 90 + 14}" y="31">{series}</text>')
    for ratio in (0.25, 0.5, 1, 2, 4):
        x = x_of(ratio)
        out.append(f'<line x1="{x:.1f}" y1="{top}" x2="{x:.1f}" y2="{height - 30}" stroke="#999" '
                   f'stroke-width="{1.2 if ratio == 1 else 0.4}"/>'
                   f'<text x="{x:.1f}" y="{height - 16}" text-anchor="middle">{ratio:g}</text>')
    for i, r in enumerate(rows):
        y = top + i * group_h
        ours = r["ours"][0]
        out.append(f'<text x="{label_w - 6}" y="{y + group_h / 2:.1f}" text-anchor="end">'
                   f'{r["pair"]} {r["scope"]} ({kib(ours)})</text>')
        for k, (series, colour) in enumerate(CHART_SERIES):
            size = size_of(r, series)
            if size is None:
                continue
            x0, x1 = x_of(1.0), x_of(size / ours)
            out.append(f'<rect x="{min(x0, x1):.1f}" y="{y + k * bar_h}" width="{max(abs(x1 - x0), 1):.1f}" '
                       f'height="{bar_h - 1}" fill="{colour}"><title>{series}: {kib(size)}</title></rect>')
    out.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


DEFAULT_PAIRS = os.environ.get("VEYRAND_PAIRS", os.path.expanduser("~/.cache/veyrand/pairs"))


def pairs_in(cache):
    return sorted(d for d in os.listdir(cache) if os.path.isdir(os.path.join(cache, d, "new"))) \
        if os.path.isdir(cache) else []


def parse_arguments():
    parser = command_line.Parser("pack_bench.py", __doc__)
    parser.add_argument("--pairs", type=command_line.existing_directory, metavar="DIR",
                        help=f"the cache of pairs (default {DEFAULT_PAIRS})")
    parser.add_argument("--chart", default=os.path.join(ROOT, "bench", "pack_bench.svg"),
                        metavar="FILE", help="where the chart of the table goes (SVG; default bench/pack_bench.svg)")
    parser.add_argument("names", nargs="*", metavar="NAME",
                        help="pairs to measure, NAME or NAME:SUBDIR (default: all in the cache)")
    args = parser.parse_args()
    args.pairs = args.pairs or DEFAULT_PAIRS
    if not os.path.isdir(os.path.dirname(os.path.abspath(args.chart))):
        parser.error(f"no directory for the chart {args.chart}")
    for name in args.names:
        pair, _, sub = name.partition(":")
        if not all(os.path.isdir(os.path.join(args.pairs, pair, side, sub)) for side in ("old", "new")):
            parser.error(f"no pair {name} in {args.pairs}")
    return args


def main():
    args = parse_arguments()
    for tool in ("xdelta3", "bsdiff", "bspatch", "zstd"):
        if shutil.which(tool) is None:
            sys.exit(f"pack_bench: {tool} is missing (scripts/setup.sh installs it)")
    for binary in ("veyrand-pack", "veyrand-install", "veyrand-delta-size", "veyrand-size-limit"):
        if not os.path.exists(os.path.join(BIN, binary)):
            sys.exit(f"pack_bench: build/bin/{binary} is missing; build first")
    names = args.names or pairs_in(args.pairs)
    if not names:
        sys.exit(f"pack_bench: no pairs in {args.pairs}; run scripts/fetch_pairs.sh first")
    rows = []
    with tempfile.TemporaryDirectory() as work:
        for name in names:
            # NAME:SUBDIR measures one directory of a pair.
            pair, _, sub = name.partition(":")
            print(f"measuring {name} ...", file=sys.stderr, flush=True)
            try:
                rows += measure_pair(name, os.path.join(args.pairs, pair, "old", sub),
                                     os.path.join(args.pairs, pair, "new", sub), work)
            except Refused as e:
                print(f"pack_bench: {name} left out: {e}", file=sys.stderr)
    print_table(rows)
    if rows:
        write_chart(rows, args.chart)
        print(f"chart: {args.chart}")


if __name__ == "__main__":
    main()
