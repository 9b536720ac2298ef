#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and runs every test.
set -eu
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Compiler warnings are errors here, as they must be before a merge.
cmake --preset default -DVEYRAND_WERROR=ON
cmake --build --preset default
ctest --preset default
# The Debian package, unpacked into a scratch root, builds the demo.
bash scripts/check_package.sh
# The Windows veyrand-pack.exe under wine: the demo's installers it builds
# are byte for byte those of the Linux builder, and its check and try say
# what the Linux tool says.
bash scripts/check_windows.sh
# The other generator: the two stubs and the builder built by make, so that
# a plain `cmake -S . -B DIR && cmake --build DIR` keeps working.
cmake -S . -B build-make -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release -DVEYRAND_TESTS=OFF \
    -DVEYRAND_WERROR=ON >/dev/null
cmake --build build-make --target veyrand-install veyrand-install-dos veyrand-pack -j "$(nproc)" \
    >/dev/null
echo "Unix Makefiles: veyrand-install, INSTALL.EXE and veyrand-pack built in build-make/"
# The layout of the C++ sources against .clang-format.
bash scripts/check_format.sh
# Each fuzz target briefly, as a regression check.
VEYRAND_WERROR=ON bash scripts/fuzz.sh ci
