#!/usr/bin/env python3
"""Checks that the includes of the installer and the builder run one way,
down the order of their rooms: a file may include a file of its own room or
of a room below it, never one of a room above it or beside it.

    scripts/check_rooms.py [ROOT]   ROOT: the checkout, by default this one

Each part's order is a list of tiers, top first; a tier lists rooms that
stand side by side, which include none of each other. An include is
resolved as the compiler resolves it: beside the including file, then
under the part's own folder, then (for the builder) under installer/. The
builder's own rooms stand above the installer, all of whose rooms count
as one tier there. Prints every include that runs up or sideways and
exits 1 if there is one.
"""
import os
import re
import sys

INSTALLER_ORDER = [
    ["start"],
    ["run"],
    ["update"],
    ["outcome"],
    ["package"],
    ["format"],
    ["platform"],
    ["base"],
]

# The builder's rooms, top first: the commands, the rehearsal and its two
# DOS runners over the batch they share, the rollback's plan, the planner
# above the reading of installers, then the comparison of the trees and
# what it stands on, down to the writer, the encoders and the system's
# shims. inspect/ also uses the installer's update/ rules (its search,
# locate, place_file), which stand below every builder room.
BUILDER_ORDER = [
    ["cli"],
    ["rehearse"],
    ["freedos", "dosbox"],
    ["dos"],
    ["rollback"],
    ["plan"],
    ["inspect"],
    ["compare"],
    ["similar"],
    ["inputs"],
    ["report"],
    ["names"],
    ["writer", "delta"],
    ["lh5", "window"],
    ["system"],
]

SOURCE = re.compile(r"\.(cpp|h|S)$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def sources(folder):
    for top, _, names in os.walk(folder):
        for name in sorted(names):
            if SOURCE.search(name):
                yield os.path.join(top, name)


def resolve(path, included, search):
    """The file the include names, or None when it is none of ours."""
    for base in [os.path.dirname(path)] + search:
        candidate = os.path.normpath(os.path.join(base, included))
        if os.path.isfile(candidate):
            return candidate
    return None


def folder_of(path, part):
    """The folder of part a file stands in: the first one below part."""
    relative = os.path.relpath(path, part)
    return relative.split(os.sep)[0] if os.sep in relative else None


def place_of(order, folder):
    """The tier and the room of a folder in the order, or (None, folder)."""
    for level, rooms in enumerate(order):
        for room in rooms:
            if folder == room:
                return level, room
    return None, folder


def check_part(part, order, search, below):
    """The faults of one part: (file, include, why). below is the folder of
    the part beneath it, every file of which stands below all its rooms."""
    faults = []
    for path in sources(part):
        level, room = place_of(order, folder_of(path, part))
        if level is None:
            faults.append((path, "", f"room {room!r} is in no tier of the order"))
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for included in INCLUDE.findall(text):
            target = resolve(path, included, search)
            if target is None or (below and target.startswith(below + os.sep)):
                continue
            if not target.startswith(part + os.sep):
                faults.append((path, included, "reaches outside its part"))
                continue
            other_level, other = place_of(order, folder_of(target, part))
            if other == room:
                continue
            if other_level is None:
                faults.append((path, included, f"room {other!r} is in no tier of the order"))
            elif other_level < level:
                faults.append((path, included,
                               f"runs up from {room}/ to {other}/"))
            elif other_level == level:
                faults.append((path, included,
                               f"runs sideways from {room}/ to {other}/"))
    return faults


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    installer = os.path.join(root, "installer")
    builder = os.path.join(root, "builder")
    faults = check_part(installer, INSTALLER_ORDER, [installer], None)
    faults += check_part(builder, BUILDER_ORDER, [builder, installer], installer)
    for path, included, why in faults:
        shown = f' includes "{included}"' if included else ""
        print(f"{os.path.relpath(path, root)}{shown}: {why}", file=sys.stderr)
    if faults:
        print(f"check_rooms: {len(faults)} include(s) against the room order", file=sys.stderr)
        return 1
    print("check_rooms: every include of installer/ and builder/ runs down the room order")
    return 0


if __name__ == "__main__":
    sys.exit(main())
