#!/usr/bin/env bash
# Runs the publisher's guide's commands as they stand: each block of
# docs/publishing.md marked "<!-- run: NAME -->", in a scratch directory
# holding a copy of the samples, with the built veyrand-pack first on PATH.
#   check_guide.sh BIN_DIR
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:?usage: check_guide.sh BIN_DIR}" && pwd)
guide=$root/docs/publishing.md
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
names=$(sed -n 's/^<!-- run: \([a-z-]*\) -->$/\1/p' "$guide")
[ -n "$names" ] || { echo "check_guide: $guide marks no block to run" >&2; exit 1; }
for name in $names; do
    # The fenced block that follows the mark, without its fences.
    awk -v mark="<!-- run: $name -->" '
        $0 == mark { found = 1; next }
        found && !inside && /^```sh$/ { inside = 1; next }
        inside && /^```$/ { exit }
        inside { print }
    ' "$guide" >"$work/$name.sh"
    [ -s "$work/$name.sh" ] || { echo "check_guide: the $name mark has no sh block" >&2; exit 1; }
    mkdir "$work/$name"
    cp -r "$root/samples" "$work/$name/"
    if ! (cd "$work/$name" && PATH="$bin:$PATH" bash -eu "$work/$name.sh" \
        >"$work/$name.log" 2>&1 </dev/null); then
        echo "check_guide: the guide's $name commands failed:" >&2
        cat "$work/$name.log" >&2
        exit 1
    fi
    echo "check_guide: the guide's $name commands ran"
done
