#!/usr/bin/env bash
# Writes the manual page of veyrand-pack from its own --help texts: the
# command's, with each subcommand's help as a section of its own.
#   ManPage.sh PACK VERSION OUTPUT
set -eu
pack=$1
version=$2
output=$3
include=$(mktemp)
trap 'rm -f "$include"' EXIT
# Roff reads a backslash as an escape and a line that starts with a dot or
# a quote as a request: both are kept as text.
as_roff() { sed -e 's/\\/\\e/g' -e 's/^\([.'"'"']\)/\\\&\1/'; }
# The commands are the ones the program's own help lists, each on a line
# of its "commands:" section that begins with two spaces and its name.
commands=$("$pack" --help | sed -n '/^commands:$/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p')
[ -n "$commands" ] || { echo "ManPage.sh: $pack --help lists no commands" >&2; exit 1; }
for command in $commands; do
    upper=$(echo "$command" | tr a-z A-Z)
    # The help is laid out for 80 columns already: it goes in from the
    # page's left edge, so that the manual's indent takes nothing off it.
    {
        echo "[VEYRAND-PACK $upper]"
        echo ".nf"
        echo ".in 0"
        "$pack" "$command" --help | as_roff
        echo ".in"
        echo ".fi"
    } >>"$include"
done
# The sections of the manual that no help holds: examples, exit statuses,
# files, limits and where to read more.
cat "$(dirname "$0")/veyrand-pack.h2m" >>"$include"
help2man --no-info --no-discard-stderr --version-string="$version" \
    --name="build self-contained update installers and show what they hold" \
    --include="$include" --output="$output" "$pack"
