#!/usr/bin/env bash
# Fetches real version pairs of public software into a cache that is never
# committed: two versions of npm packages (npm pack) and of Debian packages
# (apt-get download), each unpacked as PAIR/old and PAIR/new, and releases
# of one npm package in a row, unpacked as SERIES/v1, SERIES/v2, ... Pairs
# already there are kept; a pair that cannot be had is left out with a note.
# The cache: $VEYRAND_PAIRS (default ~/.cache/veyrand/pairs).
#   scripts/fetch_pairs.sh              fetches what is missing; prints the cache
#   scripts/fetch_pairs.sh --help | --version
set -u
name=fetch_pairs.sh
case "${1:-}" in
    -h | --help)
        # The comment at the top of this file, without its marks.
        awk 'NR == 1 { next } /^#/ { sub(/^# ?/, ""); print; next } { exit }' "$0"
        exit 0
        ;;
    --version)
        echo "$name $(python3 "$(dirname "$0")/../bench/command_line.py")"
        exit 0
        ;;
    "") ;;
    -*)
        echo "$name: unknown option $1; see $name --help" >&2
        exit 2
        ;;
    *)
        echo "$name: unexpected argument $1; see $name --help" >&2
        exit 2
        ;;
esac
cache="${VEYRAND_PAIRS:-$HOME/.cache/veyrand/pairs}"
mkdir -p "$cache"

npm_pair() {    # name label old new
    local name=$1 label=$2 old=$3 new=$4 dir="$cache/$2"
    [ -d "$dir/new" ] && return 0
    local tmp; tmp=$(mktemp -d)
    for side in old new; do
        local version; [ $side = old ] && version=$old || version=$new
        mkdir -p "$tmp/$side"
        if ! (cd "$tmp" && npm pack --silent "$name@$version" >"$tmp/$side.name" 2>/dev/null); then
            echo "fetch_pairs: npm pack $name@$version failed; $label left out" >&2
            rm -rf "$tmp"; return 0
        fi
        tar -xzf "$tmp/$(cat "$tmp/$side.name")" -C "$tmp/$side" --strip-components=1
    done
    mkdir -p "$dir" && mv "$tmp/old" "$tmp/new" "$dir/" && rm -rf "$tmp"
    echo "fetch_pairs: $label $old -> $new" >&2
}

npm_series() {    # name label version...
    local name=$1 label=$2 dir="$cache/$2"; shift 2
    local count=$#
    [ -d "$dir/v$count" ] && return 0
    local tmp; tmp=$(mktemp -d)
    local k=0
    for version in "$@"; do
        k=$((k + 1))
        mkdir -p "$tmp/v$k"
        if ! (cd "$tmp" && npm pack --silent "$name@$version" >"$tmp/v$k.name" 2>/dev/null); then
            echo "fetch_pairs: npm pack $name@$version failed; $label left out" >&2
            rm -rf "$tmp"; return 0
        fi
        tar -xzf "$tmp/$(cat "$tmp/v$k.name")" -C "$tmp/v$k" --strip-components=1
    done
    mkdir -p "$dir" && mv "$tmp"/v[0-9]* "$dir/" && rm -f "$dir"/v*.name && rm -rf "$tmp"
    echo "fetch_pairs: $label $*" >&2
}

deb_pair() {    # name label old new
    local name=$1 label=$2 old=$3 new=$4 dir="$cache/$2"
    [ -d "$dir/new" ] && return 0
    local tmp; tmp=$(mktemp -d)
    for side in old new; do
        local version; [ $side = old ] && version=$old || version=$new
        mkdir -p "$tmp/$side" "$tmp/dl-$side"
        if ! (cd "$tmp/dl-$side" && apt-get download -qq "$name=$version" >/dev/null 2>&1); then
            echo "fetch_pairs: apt-get download $name=$version failed; $label left out" >&2
            rm -rf "$tmp"; return 0
        fi
        dpkg-deb -x "$tmp"/dl-$side/*.deb "$tmp/$side"
    done
    # The installer carries ordinary files and directories only.
    find "$tmp/old" "$tmp/new" -type l -delete
    mkdir -p "$dir" && mv "$tmp/old" "$tmp/new" "$dir/" && rm -rf "$tmp"
    echo "fetch_pairs: $label $old -> $new" >&2
}

npm_pair @esbuild/linux-x64 esbuild-linux-x64 0.28.1 0.28.2
npm_pair typescript typescript 5.8.3 5.9.2
npm_pair lodash lodash 4.17.20 4.17.21
# Releases that rename and move files.
npm_pair chalk chalk 4.1.2 5.0.0
npm_pair uuid uuid 3.4.0 7.0.0
# Releases in a row, for installers that bring any of several old versions.
npm_series lodash lodash-series 4.17.19 4.17.20 4.17.21
deb_pair libssl3 libssl3 3.0.17-1~deb12u2 3.0.20-1~deb12u2
deb_pair git git 1:2.39.5-0+deb12u2 1:2.39.5-0+deb12u3
deb_pair zlib1g zlib1g 1:1.2.13.dfsg-1 1:1.2.13.dfsg-1+deb12u1
echo "$cache"
