#!/usr/bin/env bash
# Compiles every core source as real-mode code for MS-DOS and refuses any
# include of a library header beyond <stdint.h> and <stddef.h> in the core's
# rooms (the folders of its sources) and in the DOS services' header.
#   check_freestanding.sh COMPILER INCLUDE_DIR FLAG... -- SOURCE...
# The flags are the MS-DOS build's own, handed in by CMake.
set -u
compiler=$1
include_dir=$2
shift 2
flags=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    flags+=("$1")
    shift
done
shift
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
for source in "$@"; do
    if ! "$compiler" "${flags[@]}" -I"$include_dir" -c "$source" -o "$out/$(basename "$source").o"; then
        echo "does not compile for real mode: $source"
        status=1
    fi
done
rooms=$(for source in "$@"; do dirname "$source"; done | sort -u)
core_files=$(find $rooms -maxdepth 1 \( -name '*.h' -o -name '*.cpp' \); echo "$include_dir/platform/dos.h")
bad=$(grep -n -E '#include <' $core_files | grep -v -E '<(stdint|stddef)\.h>')
if [ -n "$bad" ]; then
    echo "library headers in the core:"
    echo "$bad"
    status=1
fi
[ $status -eq 0 ] && echo "$# core sources compile for real mode; $(echo "$rooms" | wc -l) rooms hold no library header"
exit $status
