#!/usr/bin/env bash
# Compiles every core source as real-mode code for MS-DOS and refuses any
# include of a library header beyond <stdint.h> and <stddef.h>.
set -u
include_dir=$1
shift
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
for source in "$@"; do
    if ! g++ -m16 -march=i386 -fno-pie -fno-pic -ffreestanding -fno-exceptions -fno-rtti \
            -fno-threadsafe-statics -nostdlib -Os -std=c++20 -I"$include_dir" \
            -c "$source" -o "$out/$(basename "$source").o"; then
        echo "does not compile for real mode: $source"
        status=1
    fi
done
core_files=$(find "$include_dir/run" "$include_dir/package" "$include_dir/update" \
                  "$include_dir/platform/dos.h" -name '*.h' -o -name '*.cpp' 2>/dev/null)
bad=$(grep -n -E '#include <' $core_files | grep -v -E '<(stdint|stddef)\.h>')
if [ -n "$bad" ]; then
    echo "library headers in the core:"
    echo "$bad"
    status=1
fi
[ $status -eq 0 ] && echo "$# core sources compile for real mode"
exit $status
