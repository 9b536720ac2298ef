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
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "missing Debian packages (install them as root): ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
