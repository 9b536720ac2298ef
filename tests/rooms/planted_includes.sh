#!/usr/bin/env bash
# The room check run on a scratch copy of installer/ and builder/, once with
# nothing planted (it passes) and then with one include planted at a time
# that runs up or sideways the order (each must fail, naming that include).
set -eu
python=$1
root=$2
. "$(dirname "$0")/scratch_copy.sh"

# FILE INCLUDE: a line planted at the end of FILE.
plants=(
    "installer/base/text.h run/installer_run.h"
    "installer/package/layout.cpp update/locate.h"
    "installer/outcome/console.cpp run/verify_pass.h"
    "installer/format/records.h package/block_stream.h"
    "builder/lh5/lh5_encoder.cpp inputs/options.h"
    "builder/delta/delta_stream.cpp dosbox/dosbox_runner.h"
    "builder/freedos/fat_disk.cpp rehearse/try.h"
    "builder/freedos/fat_disk.cpp dosbox/dosbox_runner.h"
    "builder/lh5/lh5_encoder.cpp dos/dos_batch.h"
    "builder/inputs/manifest.cpp inspect/list.h"
    "builder/writer/package_writer.cpp delta/delta.h"
)
for plant in "${plants[@]}"; do
    read -r file include <<<"$plant"
    fresh_copy
    echo "#include \"$include\"" >>"$scratch/$file"
    expect_refusal planted_includes.sh "$file including $include" \
        "$file includes \"$include\""
done
echo "planted_includes.sh: the check refused each of ${#plants[@]} planted includes"
