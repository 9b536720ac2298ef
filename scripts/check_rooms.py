#!/usr/bin/env python3
"""Checks that the includes of the installer and the builder run one way,
down the order of their rooms: a file may include a file of its own room or
of a room below it, never one of a room above it or beside it. Given the
map of the rooms' libraries that a build writes, it checks their links too.

    scripts/check_rooms.py [ROOT] [--libraries MAP]
    ROOT: the checkout, by default this one
    MAP:  build/room_libraries.txt (cmake/Rooms.cmake), after a build

Each room library may hold only its own room's sources and link only the
libraries of rooms below it (or of its own room), as CMake holds its links;
and every symbol it leaves undefined that a room library defines must be
defined in its own room or one below it (nm over the built libraries), so
that a call up the order fails here even where the final link would
resolve it. Weak definitions (inline functions, templates) are left out of
the comparison: a room that uses one has it itself.

Each part's order is a list of tiers, top first; a tier lists rooms that
stand side by side, which include none of each other. An include is
resolved as the compiler resolves it: beside the including file, then
under the part's own folder, then (for the builder) under installer/. The
builder's own rooms stand above the installer, all of whose rooms count
as one tier there. Prints every include that runs up or sideways and
exits 1 if there is one.

Each builder room's code is in the namespace veyrand::ROOM; the
installer's core stays at global scope and each platform layer is in the
namespace of its folder below platform/ (the Windows layer's is win). A
file that opens another namespace by name fails the check as well.
"""
import os
import re
import subprocess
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


# A namespace opened at the start of a line, by name (not an alias).
NAMESPACE = re.compile(r"^namespace\s+([A-Za-z_][\w:]*)\s*\{", re.M)
# The Windows stub's linker lays its functions out sorted by their mangled
# names, so its layer keeps the name its bytes were laid out with.
PLATFORM_NAMESPACES = {"windows": "win"}


def wanted_namespace(part_name, path, part):
    """The namespace a file of part may open, or None where it may open
    none: a builder room's is veyrand::ROOM; in the installer only a
    platform layer has one, named after its folder below platform/. The
    core stays at global scope, for the Windows stub's layout likewise."""
    relative = os.path.relpath(path, part).split(os.sep)
    if part_name == "builder":
        return "veyrand::" + relative[0]
    if relative[0] == "platform" and len(relative) > 2:
        return PLATFORM_NAMESPACES.get(relative[1], relative[1])
    return None


def check_namespaces(part, part_name):
    """The files of part that open a namespace other than their room's:
    (file, why)."""
    faults = []
    for path in sources(part):
        wanted = wanted_namespace(part_name, path, part)
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for name in NAMESPACE.findall(text):
            if wanted is None or (name != wanted and not name.startswith(wanted + "::")):
                faults.append((path, f"opens namespace {name}, not its room's "
                                     f"({wanted or 'none: global scope'})"))
    return faults


ORDERS = {"installer": INSTALLER_ORDER, "builder": BUILDER_ORDER}
# nm's kinds of a strong definition; U is a symbol left undefined.
STRONG = set("TDBRCGSAi")


def rank_of(part, room):
    """Where a room stands, for comparing: higher stands above; rooms of
    one tier share a rank. Every builder room stands above the installer."""
    level, _ = place_of(ORDERS[part], room)
    if level is None:
        return None
    return (part == "builder", len(ORDERS[part]) - level)


def read_map(path):
    """The room libraries of the map: dicts of target, part, room, file,
    links, sources and the folder they are relative to."""
    libraries = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            kind, _, rest = line.rstrip("\n").partition(" ")
            if kind == "library":
                target, part, room, file = rest.split(" ")
                libraries.append({"target": target, "part": part, "room": room,
                                  "file": None if file == "-" else file})
            elif kind in ("links", "sources"):
                libraries[-1][kind] = rest.split()
            elif kind == "folder":
                libraries[-1][kind] = rest
    return libraries


def link_name(item):
    """The target a link item names, without what CMake decorates it with."""
    item = re.sub(r"^\$<LINK_ONLY:(.*)>$", r"\1", item)
    return re.sub(r"::@\(.*\)$", "", item)


def symbols(archive):
    """The symbols an archive defines strongly and those it leaves undefined."""
    listing = subprocess.run(["nm", "-P", "-g", archive], check=True,
                             capture_output=True, text=True).stdout
    defined, undefined = set(), set()
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) < 2 or line.endswith(":"):
            continue
        if fields[1] == "U":
            undefined.add(fields[0])
        elif fields[1] in STRONG:
            defined.add(fields[0])
    return defined, undefined - defined


def describe(library):
    return f"{library['target']} ({library['part']}/{library['room']}/)"


def check_libraries(root, path):
    """The faults of the room libraries of the map: (library, why)."""
    libraries = read_map(path)
    by_target = {library["target"]: library for library in libraries}
    faults = []
    for library in libraries:
        library["rank"] = rank_of(library["part"], library["room"])
        if library["rank"] is None:
            faults.append((library["target"], f"room {library['room']!r} is in no tier of the order"))
    if faults:
        return faults
    for library in libraries:
        room_folder = os.path.join(root, library["part"], library["room"]) + os.sep
        for source in library.get("sources", []):
            source = os.path.join(library.get("folder", root), source)
            if not os.path.abspath(source).startswith(room_folder):
                faults.append((library["target"], f"holds {os.path.relpath(source, root)}, "
                                                  f"which is not of {library['room']}/"))
        for item in library.get("links", []):
            other = by_target.get(link_name(item))
            if other is None or other["part"] == library["part"] and other["room"] == library["room"]:
                continue
            if other["rank"] >= library["rank"]:
                way = "up" if other["rank"] > library["rank"] else "sideways"
                faults.append((library["target"], f"links {describe(other)}, {way} the order"))
    defined_by = {}
    for library in libraries:
        if library["file"]:
            library["defined"], library["undefined"] = symbols(library["file"])
            for name in library["defined"]:
                defined_by.setdefault(name, []).append(library)
    for library in libraries:
        for name in sorted(library.get("undefined", ())):
            owners = defined_by.get(name, [])
            if not owners or any(o["rank"] < library["rank"] or
                                 (o["part"], o["room"]) == (library["part"], library["room"])
                                 for o in owners):
                continue
            shown = ", ".join(describe(o) for o in owners)
            faults.append((library["target"], f"calls {demangled(name)}, which only {shown} "
                                              "defines, above it or beside it"))
    return faults


def demangled(name):
    try:
        return subprocess.run(["c++filt", name], capture_output=True, text=True,
                              check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return name


def main():
    arguments = sys.argv[1:]
    libraries_map = None
    if "--libraries" in arguments:
        at = arguments.index("--libraries")
        libraries_map = arguments[at + 1]
        del arguments[at:at + 2]
    root = os.path.abspath(arguments[0] if arguments else
                           os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    installer = os.path.join(root, "installer")
    builder = os.path.join(root, "builder")
    faults = check_part(installer, INSTALLER_ORDER, [installer], None)
    faults += check_part(builder, BUILDER_ORDER, [builder, installer], installer)
    for path, included, why in faults:
        shown = f' includes "{included}"' if included else ""
        print(f"{os.path.relpath(path, root)}{shown}: {why}", file=sys.stderr)
    namespace_faults = check_namespaces(installer, "installer") + check_namespaces(builder, "builder")
    for path, why in namespace_faults:
        print(f"{os.path.relpath(path, root)}: {why}", file=sys.stderr)
    link_faults = check_libraries(root, libraries_map) if libraries_map else []
    for target, why in link_faults:
        print(f"{target}: {why}", file=sys.stderr)
    if faults or link_faults or namespace_faults:
        print(f"check_rooms: {len(faults)} include(s) and {len(link_faults)} link(s) or call(s) "
              f"against the room order, {len(namespace_faults)} namespace(s) not their room's",
              file=sys.stderr)
        return 1
    print("check_rooms: every include of installer/ and builder/ runs down the room order")
    print("check_rooms: every room's code is in its room's namespace")
    if libraries_map:
        print("check_rooms: every room library holds its own room's sources and links "
              "only down the order")
    return 0


if __name__ == "__main__":
    sys.exit(main())
