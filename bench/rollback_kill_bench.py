#!/usr/bin/env python3
"""The way back after a killed update: the update of a real version pair
(lodash by default, from scripts/fetch_pairs.sh; cache $VEYRAND_PAIRS,
default ~/.cache/veyrand/pairs) is built with its rollback (--rollback),
host stub, and timed once whole on a copy of the old tree. Each round then
copies the old tree, starts the update there, kills it (SIGKILL) at a
random moment within that time, and runs the rollback once. A round passes
when the tree then equals the old tree exactly: the same names, the same
bytes, no file of either installer's left.

It prints the rollback's statuses, how many rounds passed, and how each
failed round differs. With --stub another host stub is measured (an older
build's, say). The status is 0 when every round passes, 1 when one does not.
"""
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from collections import Counter

sys.dont_write_bytecode = True  # the checkout stays as it is
import command_line
from pairs import DEFAULT_PAIRS, PACK, differences, tree_of


def run(installer, app):
    return subprocess.run([installer], cwd=app, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode


def main():
    parser = command_line.Parser("rollback_kill_bench.py", __doc__)
    parser.add_argument("--pairs", type=command_line.existing_directory, metavar="DIR",
                        help=f"the cache of pairs (default {DEFAULT_PAIRS})")
    parser.add_argument("--pair", default="lodash", metavar="NAME",
                        help="the pair of the cache to update (default lodash)")
    parser.add_argument("--rounds", type=command_line.count_in(1, 10000), default=20,
                        metavar="N", help="killed updates, each rolled back (default 20)")
    parser.add_argument("--seed", type=int, default=26, help="the kill times' seed (default 26)")
    parser.add_argument("--stub", metavar="FILE", help="the host stub to build with")
    args = parser.parse_args()
    pair = os.path.join(args.pairs or DEFAULT_PAIRS, args.pair)
    old, new = os.path.join(pair, "old"), os.path.join(pair, "new")
    if not os.path.isfile(PACK):
        sys.exit("rollback_kill_bench.py: build/bin/veyrand-pack is not built; build first")
    if not os.path.isdir(new):
        sys.exit(f"rollback_kill_bench.py: no pair {pair}; run scripts/fetch_pairs.sh first")
    wanted = tree_of(old)
    chance = random.Random(args.seed)
    with tempfile.TemporaryDirectory() as scratch:
        update, back = os.path.join(scratch, "SETUP"), os.path.join(scratch, "BACK")
        subprocess.run([PACK, "build", old, new, "-o", update, "--rollback", back,
                        "--no-progress", "-q", *(["--stub", args.stub] if args.stub else [])],
                       check=True)
        app = os.path.join(scratch, "app")
        shutil.copytree(old, app, symlinks=True)
        started = time.monotonic()
        run(update, app)
        whole = time.monotonic() - started
        shutil.rmtree(app)
        statuses, failed, finished, killed = Counter(), [], 0, 0
        # An update that ended before its kill came is no round: it is
        # started again with another moment.
        while killed < args.rounds:
            shutil.copytree(old, app, symlinks=True)
            running = subprocess.Popen([update], cwd=app, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(chance.uniform(0, whole))
            running.send_signal(signal.SIGKILL)
            if running.wait() == -signal.SIGKILL:
                killed += 1
                statuses[run(back, app)] += 1
                left = differences(tree_of(app), wanted)
                if left:
                    failed.append(f"round {killed}: {left}")
            else:
                finished += 1
            shutil.rmtree(app)
    print(f"{args.rounds} updates of {args.pair} killed at random within {whole:.3f} s "
          f"(a whole run's time; {finished} more ended before their kill), each rolled back:")
    for status, count in sorted(statuses.items()):
        print(f"  rollback status {status}: {count}")
    print(f"  rounds that gave the old tree exactly: {args.rounds - len(failed)}")
    for line in failed:
        print("    " + line)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
