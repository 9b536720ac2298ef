#!/usr/bin/env bash
# The room check run on a scratch copy of installer/ and builder/, once as
# it stands (it passes) and then with one namespace planted at a time that
# is not its room's (each must fail, naming that file).
set -eu
python=$1
root=$2
. "$(dirname "$0")/scratch_copy.sh"

# FILE FROM TO: FILE's namespace FROM opened as TO, or TO opened at its end
# when FROM is -.
plants=(
    "builder/lh5/lh5_encoder.h veyrand::lh5 veyrand::writer"
    "builder/plan/plan.h veyrand::plan veyrand"
    "builder/cli/stubs.cpp veyrand::cli veyrand::clip"
    "installer/platform/host/host_paths.h host posix"
    "installer/platform/windows/windows_paths.h win windows"
    "installer/format/records.h - format"
)
for plant in "${plants[@]}"; do
    read -r file from to <<<"$plant"
    fresh_copy
    if [ "$from" = - ]; then
        printf 'namespace %s {\n}\n' "$to" >>"$scratch/$file"
    else
        sed -i "s/^namespace $from {/namespace $to {/" "$scratch/$file"
        grep -q "^namespace $to {" "$scratch/$file"
    fi
    expect_refusal planted_namespaces.sh "$file opening namespace $to" \
        "$file: opens namespace $to,"
done
echo "planted_namespaces.sh: the check refused each of ${#plants[@]} planted namespaces"
