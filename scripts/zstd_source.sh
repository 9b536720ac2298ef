#!/usr/bin/env bash
# Unpacks Debian's zstd source package into .cache/zstd/source (outside the
# repository's files), where the build compiles the library for each
# toolchain from it. Needs a deb-src entry for Debian's archive, which
# scripts/setup.sh adds; does nothing when the source is there.
set -eu
cd "$(dirname "$0")/.."
dest=.cache/zstd
[ -f "$dest/source/lib/zstd.h" ] && exit 0
mkdir -p "$dest"
(
  cd "$dest"
  rm -rf source
  apt-get source --download-only zstd
  dpkg-source -x --no-check ./*.dsc source
)
[ -f "$dest/source/lib/zstd.h" ]
