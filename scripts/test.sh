#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and runs every test.
set -eu
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Compiler warnings are errors here, as they must be before a merge.
cmake --preset default -DVEYRAND_WERROR=ON
cmake --build --preset default
ctest --preset default
# Each fuzz target briefly, as a regression check.
VEYRAND_WERROR=ON bash scripts/fuzz.sh ci
