#!/usr/bin/env bash
# The room check's reading of the room libraries, on a scratch map of small
# libraries of its own: it passes them as they are, and refuses a call up
# the order (declared by hand, with no include to show it), a call sideways,
# a link up the order and a source of another room, each naming the fault.
set -eu
python=$1
compiler=$2
archiver=$3
root=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/scripts" "$scratch/installer/format" "$scratch/installer/run" \
         "$scratch/builder/writer" "$scratch/builder/delta"
cp "$root/scripts/check_rooms.py" "$scratch/scripts/"

# library TARGET PART ROOM LINKS SOURCE: SOURCE, already written, built alone.
library() {
    local target=$1 part=$2 room=$3 links=$4 source=$5
    "$compiler" -c "$scratch/$source" -o "$scratch/$target.o"
    rm -f "$scratch/lib$target.a"
    "$archiver" qc "$scratch/lib$target.a" "$scratch/$target.o"
    printf 'library %s %s %s %s\nlinks %s\nsources %s\n' "$target" "$part" "$room" \
        "$scratch/lib$target.a" "$links" "$scratch/$source" >>"$scratch/map.txt"
}

# The libraries as they stand: format below run, writer beside delta.
fresh() {
    rm -f "$scratch/map.txt"
    echo 'int format_sum() { return 1; }' >"$scratch/installer/format/sum.cpp"
    echo 'int format_sum(); int run_all() { return format_sum(); }' \
        >"$scratch/installer/run/run.cpp"
    echo 'int write_block() { return 2; }' >"$scratch/builder/writer/writer.cpp"
    echo 'int encode_delta() { return 3; }' >"$scratch/builder/delta/delta.cpp"
}
build_all() {
    library fixture_format installer format "" installer/format/sum.cpp
    library fixture_run installer run "fixture_format" installer/run/run.cpp
    library fixture_writer builder writer "fixture_run" builder/writer/writer.cpp
    library fixture_delta builder delta "${1:-}" builder/delta/delta.cpp
}

# expect_refusal WHAT TEXT: the check fails, naming TEXT.
expect_refusal() {
    if out=$("$python" "$scratch/scripts/check_rooms.py" "$scratch" \
             --libraries "$scratch/map.txt" 2>&1); then
        echo "planted_links.sh: $1 passed the check" >&2
        exit 1
    fi
    if ! grep -qF "$2" <<<"$out"; then
        echo "planted_links.sh: the check refused $1 without naming it ($2):" >&2
        echo "$out" >&2
        exit 1
    fi
}

fresh
build_all
"$python" "$scratch/scripts/check_rooms.py" "$scratch" --libraries "$scratch/map.txt" >/dev/null

fresh
echo 'int run_all(); int format_check() { return run_all(); }' \
    >>"$scratch/installer/format/sum.cpp"
build_all
expect_refusal "a call from format/ up to run/" \
    "fixture_format: calls run_all(), which only fixture_run (installer/run/) defines"

fresh
echo 'int write_block(); int delta_size() { return write_block(); }' \
    >>"$scratch/builder/delta/delta.cpp"
build_all
expect_refusal "a call from delta/ to writer/ beside it" \
    "fixture_delta: calls write_block(), which only fixture_writer (builder/writer/) defines"

fresh
build_all "fixture_writer"
expect_refusal "a link from delta/ to writer/ beside it" \
    "fixture_delta: links fixture_writer (builder/writer/), sideways the order"

fresh
library fixture_format installer format "fixture_run" installer/format/sum.cpp
library fixture_run installer run "" installer/run/run.cpp
expect_refusal "a link from format/ up to run/" \
    "fixture_format: links fixture_run (installer/run/), up the order"

fresh
library fixture_format installer format "" installer/run/run.cpp
expect_refusal "a source of run/ in format/'s library" \
    "fixture_format: holds installer/run/run.cpp, which is not of format/"

echo "planted_links.sh: the check refused each planted call, link and source"
