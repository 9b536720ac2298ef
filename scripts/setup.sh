#!/usr/bin/env bash
# Installs the Debian packages that building and testing Veyrand need, where
# they are missing. Runs as root (as CI does); otherwise only reports.
set -eu
# The 32-bit C library comes with g++-12-multilib rather than the
# g++-multilib meta-package, which Debian's cross compilers conflict with.
packages=(
  build-essential musl-tools cmake ninja-build libgtest-dev dosbox
  clang libclang-rt-14-dev time
  libtomlplusplus-dev libcli11-dev nlohmann-json3-dev
  help2man dpkg-dev fakeroot file clang-format lintian
  libssl-dev lhasa jlha-utils gzip python3
  xdelta3 bsdiff zstd valgrind g++-12-multilib libdeflate-tools
  qemu-system-x86 mtools dosfstools
  g++-mingw-w64-x86-64-posix wine64
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -ne 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing Debian packages (install them as root): ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The build compiles zstd for each stub's toolchain from Debian's own source
# package, which apt-get fetches through a deb-src entry for the archive.
cd "$(dirname "$0")/.."
if [ ! -f .cache/zstd/source/lib/zstd.h ]; then
  sources=/etc/apt/sources.list.d/veyrand-sources.sources
  if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    if [ "$(id -u)" -ne 0 ]; then
      echo "no deb-src entry for Debian's archive (add one as root, or run this as root)" >&2
      exit 1
    fi
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s %s-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$codename" "$codename" >"$sources"
    apt-get update -qq
  fi
  bash scripts/zstd_source.sh
fi
