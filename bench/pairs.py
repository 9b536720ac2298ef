"""What the benchmarks over real version pairs share: the builder they run,
the cache of pairs that scripts/fetch_pairs.sh fills ($VEYRAND_PAIRS,
default ~/.cache/veyrand/pairs), and a tree read whole to compare."""
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PACK = os.path.join(ROOT, "build", "bin", "veyrand-pack")
DEFAULT_PAIRS = os.environ.get("VEYRAND_PAIRS",
                               os.path.join(os.path.expanduser("~"), ".cache", "veyrand", "pairs"))


def tree_of(root):
    """Every file's bytes and every directory, by the path below root."""
    found = {}
    for where, dirs, files in os.walk(root):
        rel = os.path.relpath(where, root)
        for d in dirs:
            found[os.path.normpath(os.path.join(rel, d)) + "/"] = None
        for f in files:
            with open(os.path.join(where, f), "rb") as data:
                found[os.path.normpath(os.path.join(rel, f))] = data.read()
    return found


def differences(tree, wanted):
    """A few words on how tree differs from wanted; empty when it does not."""
    extra = sorted(set(tree) - set(wanted))
    missing = sorted(set(wanted) - set(tree))
    changed = sorted(k for k in set(tree) & set(wanted) if tree[k] != wanted[k])
    parts = []
    for what, names in (("extra", extra), ("missing", missing), ("changed", changed)):
        if names:
            parts.append(f"{len(names)} {what} ({', '.join(names[:3])})")
    return "; ".join(parts)
