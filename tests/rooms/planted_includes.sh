#!/usr/bin/env bash
# The room check run on a scratch copy of installer/ and builder/, once with
# nothing planted (it passes) and then with one include planted at a time
# that runs up or sideways the order (each must fail, naming that include).
set -eu
python=$1
root=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/scripts"
cp "$root/scripts/check_rooms.py" "$scratch/scripts/"

fresh_copy() {
    rm -rf "$scratch/installer" "$scratch/builder"
    cp -r "$root/installer" "$root/builder" "$scratch/"
}

fresh_copy
"$python" "$scratch/scripts/check_rooms.py" "$scratch" >/dev/null

# FILE INCLUDE: a line planted at the end of FILE.
plants=(
    "installer/base/text.h run/installer_run.h"
    "installer/package/layout.cpp update/locate.h"
    "installer/outcome/console.cpp run/verify_pass.h"
    "builder/lh5/lh5_encoder.cpp pack/options.h"
    "builder/delta/delta_stream.cpp dosbox/dosbox_runner.h"
    "builder/freedos/fat_disk.cpp pack/options.h"
    "builder/lh5/lh5_encoder.cpp dos/dos_batch.h"
)
for plant in "${plants[@]}"; do
    read -r file include <<<"$plant"
    fresh_copy
    echo "#include \"$include\"" >>"$scratch/$file"
    if out=$("$python" "$scratch/scripts/check_rooms.py" "$scratch" 2>&1); then
        echo "planted_includes.sh: $file including $include passed the check" >&2
        exit 1
    fi
    if ! grep -qF "$file includes \"$include\"" <<<"$out"; then
        echo "planted_includes.sh: the check failed without naming $file's include:" >&2
        echo "$out" >&2
        exit 1
    fi
done
echo "planted_includes.sh: the check refused each of ${#plants[@]} planted includes"
