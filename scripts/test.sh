#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and runs every test.
set -eu
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default
cmake --build --preset default
ctest --preset default
# Each fuzz target briefly, as a regression check.
bash scripts/fuzz.sh ci
