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
  g++-mingw-w64-x86-64-posix wine64 osslsigncode openssl
  binutils-aarch64-linux-gnu libgcc-12-dev-arm64-cross qemu-user
)
# musl for arm64, which the arm64 stub is linked with. Debian's
# musl-dev:arm64 depends on the arm64 cross gcc, which Debian keeps from
# being installed beside g++-multilib, so the package is unpacked here
# instead of installed (the build takes either place).
musl_arm64=/opt/veyrand/musl-arm64
musl_arm64_present() {
  [ -f /usr/lib/aarch64-linux-musl/libc.a ] || [ -f "$musl_arm64/usr/lib/aarch64-linux-musl/libc.a" ]
}
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -ne 0 ] || ! musl_arm64_present; then
  if [ "$(id -u)" -ne 0 ]; then
    musl_arm64_present || missing+=("musl-dev:arm64 (unpacked into $musl_arm64)")
    echo "missing Debian packages (install them as root): ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  if ! musl_arm64_present && ! dpkg --print-foreign-architectures | grep -qx arm64; then
    dpkg --add-architecture arm64
  fi
  apt-get update -qq
  if [ ${#missing[@]} -gt 0 ]; then
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
  if ! musl_arm64_present; then
    download=$(mktemp -d)
    (cd "$download" && apt-get download -qq musl-dev:arm64)
    mkdir -p "$musl_arm64"
    dpkg-deb -x "$download"/musl-dev_*_arm64.deb "$musl_arm64"
    rm -rf "$download"
  fi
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
