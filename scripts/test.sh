#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and runs every test.
set -eu
cd "$(dirname "$0")/.."
bash scripts/setup.sh

# Each phase says what it does before it starts.
phase() {
    echo
    echo "== $*"
}

# The reason each skipped test gave, from ctest's log of the last run: gtest
# writes "FILE:LINE: Skipped" and the reason on the lines after it, up to
# the test's own "[  SKIPPED ]" line; a test of ours outside gtest writes
# one line "skipped: NAME: REASON".
skip_reasons() {
    local log=build/Testing/Temporary/LastTest.log
    [ -f "$log" ] || return 0
    awk '
        /^skipped: / { print; next }
        /^\[ RUN      \] / { name = $4; reason = ""; in_reason = 0; next }
        / Skipped$/ && name != "" { in_reason = 1; next }
        /^\[  SKIPPED \] / {
            if (in_reason) print "skipped: " name ": " reason
            in_reason = 0; name = ""; next
        }
        in_reason && NF > 0 { reason = reason == "" ? $0 : reason " " $0 }
    ' "$log" | sort -u
}

# Compiler warnings are errors here, as they must be before a merge.
phase "configuring and building everything in build/ (warnings are errors)"
cmake --preset default -DVEYRAND_WERROR=ON
cmake --build --preset default
phase "ctest: every test, the MS-DOS suite under DOSBox and the arm64 stub under qemu-aarch64 included"
status=0
ctest --preset default || status=$?
skip_reasons
[ $status -eq 0 ] || exit $status

phase "the Debian package: made by cpack, checked by lintian, unpacked, building the demo"
bash scripts/check_package.sh
phase "veyrand-pack.exe for Windows (mingw-w64), run under wine against the Linux builder"
bash scripts/check_windows.sh
# The other generator, so that a plain `cmake -S . -B DIR && cmake --build
# DIR` keeps working.
phase "the stubs and the builder built once more with Unix Makefiles, in build-make/"
cmake -S . -B build-make -G "Unix Makefiles" -DVEYRAND_TESTS=OFF -DVEYRAND_WERROR=ON >/dev/null
cmake --build build-make --target veyrand-install veyrand-install-arm64 veyrand-install-dos \
    veyrand-windows-stub veyrand-pack -j "$(nproc)" >/dev/null
# The Windows stub carries no time stamp or path of its build: the same bytes.
cmp build/bin/veyrand-install-windows.exe build-make/bin/veyrand-install-windows.exe
echo "Unix Makefiles: veyrand-install, veyrand-install-arm64, INSTALL.EXE," \
     "veyrand-install-windows.exe (the same bytes as build/'s) and veyrand-pack built in" \
     "build-make/"
# Configured with no build type at all, the builder is optimised as Release.
plain=$(mktemp -d)
cmake -S . -B "$plain" -G "Unix Makefiles" -DVEYRAND_TESTS=OFF >/dev/null
if ! grep -q "^CXX_FLAGS = -O2 -DNDEBUG" "$plain/builder/CMakeFiles/veyrand-pack.dir/flags.make"; then
    echo "test.sh: a configure without a build type does not build Release" >&2
    exit 1
fi
rm -rf "$plain"
echo "Unix Makefiles without a build type: configured as Release"
phase "the layout of the C++ sources against .clang-format"
bash scripts/check_format.sh
phase "each fuzz target briefly, as a regression check (the fuzz preset, in build-fuzz/)"
VEYRAND_WERROR=ON bash scripts/fuzz.sh ci
