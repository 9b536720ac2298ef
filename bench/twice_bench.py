#!/usr/bin/env python3
"""Two installers started at once in one directory, as a double-click or two
terminals start them: the update of a real version pair (lodash by default,
from scripts/fetch_pairs.sh; cache $VEYRAND_PAIRS, default
~/.cache/veyrand/pairs) is built with the host stub, and each round copies
the old tree, starts the installer twice in the copy within a moment,
waits for both, and, where the tree is not the new one, runs it once more.
A round passes when the tree then equals the new tree exactly: the same
names, the same bytes, no file of the installer's left and nothing lost.

It prints how each round's two runs ended (their statuses, 6 being the
refusal of a second run while the first holds the directory), how many
rounds needed the rerun, and how many failed. With --stub another host stub
is measured (an older build's, say). The status is 0 when every round
passes, 1 when one does not.
"""
import os
import shutil
import subprocess
import sys
import tempfile
from collections import Counter

sys.dont_write_bytecode = True  # the checkout stays as it is
import command_line
from pairs import DEFAULT_PAIRS, PACK, differences, tree_of


def run_twice(installer, app):
    """Starts the installer twice in app at once; their statuses, sorted."""
    runs = [subprocess.Popen([installer], cwd=app, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            for _ in range(2)]
    for run in runs:
        run.communicate()
    return sorted(run.returncode for run in runs)


def main():
    parser = command_line.Parser("twice_bench.py", __doc__)
    parser.add_argument("--pairs", type=command_line.existing_directory, metavar="DIR",
                        help=f"the cache of pairs (default {DEFAULT_PAIRS})")
    parser.add_argument("--pair", default="lodash", metavar="NAME",
                        help="the pair of the cache to update (default lodash)")
    parser.add_argument("--rounds", type=command_line.count_in(1, 10000), default=50,
                        metavar="N", help="rounds of two runs at once (default 50)")
    parser.add_argument("--stub", metavar="FILE", help="the host stub to build with")
    args = parser.parse_args()
    pair = os.path.join(args.pairs or DEFAULT_PAIRS, args.pair)
    old, new = os.path.join(pair, "old"), os.path.join(pair, "new")
    if not os.path.isfile(PACK):
        sys.exit("twice_bench.py: build/bin/veyrand-pack is not built; build first")
    if not os.path.isdir(new):
        sys.exit(f"twice_bench.py: no pair {pair}; run scripts/fetch_pairs.sh first")
    wanted = tree_of(new)
    with tempfile.TemporaryDirectory() as scratch:
        installer = os.path.join(scratch, "SETUP")
        subprocess.run([PACK, "build", old, new, "-o", installer, "--no-progress", "-q",
                        *(["--stub", args.stub] if args.stub else [])], check=True)
        endings, reruns, failed = Counter(), 0, []
        for round_ in range(args.rounds):
            app = os.path.join(scratch, f"app{round_}")
            shutil.copytree(old, app, symlinks=True)
            statuses = run_twice(installer, app)
            endings[" and ".join(map(str, statuses))] += 1
            if differences(tree_of(app), wanted):
                reruns += 1
                subprocess.run([installer], cwd=app, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            left = differences(tree_of(app), wanted)
            if left:
                failed.append(f"round {round_ + 1}: {left}")
            shutil.rmtree(app)
    print(f"{args.rounds} rounds of two runs at once, {args.pair} "
          f"({sum(1 for k in wanted if not k.endswith('/'))} files):")
    for ending, count in sorted(endings.items()):
        print(f"  statuses {ending}: {count}")
    print(f"  rounds that needed the rerun: {reruns}")
    print(f"  rounds without the new tree after it: {len(failed)}")
    for line in failed:
        print("    " + line)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
