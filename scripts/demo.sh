#!/usr/bin/env bash
# Builds the installer and runs it end to end on a sample package.
set -eu
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default >/dev/null
build/bin/veyrand_e2e_tests --gtest_filter='*simple_entries*'
