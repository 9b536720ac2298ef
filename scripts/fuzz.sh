#!/usr/bin/env bash
# Fuzzes one target of fuzz/ for a given time under ASan and UBSan:
#   scripts/fuzz.sh TARGET SECONDS     targets: block_decoder block_stream delta run
#                                      run_faults
#   scripts/fuzz.sh all SECONDS        every target, one after the other
#   scripts/fuzz.sh merge TARGET       keeps in fuzz/corpus/TARGET the grown
#                                      corpus's inputs that add coverage
#   scripts/fuzz.sh ci                 builds the fuzz preset and runs each
#                                      target briefly (VEYRAND_FUZZ_SECONDS, 20)
#   scripts/fuzz.sh coverage           line and branch coverage of the core by
#                                      all corpora (fuzz/ and build-fuzz/)
#   scripts/fuzz.sh --help | --version this text; the version
# SECONDS is a whole number from 1 to 999999 (60 when a TARGET is given alone).
# The corpus grows in build-fuzz/corpus/TARGET, seeded from fuzz/corpus/TARGET;
# an input that crashes, hangs (10 s) or trips a sanitizer is written to
# build-fuzz/findings/TARGET/ and the command fails. VEYRAND_WERROR=ON makes
# compiler warnings errors, as CI does.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=build-fuzz
targets=(block_decoder block_stream delta run run_faults)
name=fuzz.sh

# The comment at the top of this file, without its marks.
help_text() {
    awk 'NR == 1 { next } /^#/ { sub(/^# ?/, ""); print; next } { exit }' "$0"
}

# Bad usage is told in one line before anything is built.
usage_error() {
    echo "$name: $1; see $name --help" >&2
    exit 2
}

known_target() {
    [ -n "$1" ] || usage_error "TARGET is required"
    local t
    for t in "${targets[@]}"; do
        [ "$t" = "$1" ] && return 0
    done
    usage_error "no target '$1'; the targets are ${targets[*]}"
}

# No leading zero, which the shell's arithmetic would read as octal.
whole_seconds() {
    [ -n "$1" ] || usage_error "SECONDS is required"
    [[ "$1" =~ ^[1-9][0-9]{0,5}$ ]] || usage_error "SECONDS '$1' is not a whole number from 1 to 999999"
}

no_more_arguments() {
    [ $# -eq 0 ] || usage_error "unexpected argument $1"
}

build_fuzzers() {
    cmake --preset fuzz -DVEYRAND_WERROR="${VEYRAND_WERROR:-OFF}" >/dev/null
    cmake --build --preset fuzz >/dev/null
}

run_target() {
    local target=$1 seconds=$2
    local corpus=$build/corpus/$target findings=$build/findings/$target
    mkdir -p "$corpus" "$findings"
    local log=$build/fuzz-$target.log
    local status=0
    # VEYRAND_FUZZ_JOBS=N fuzzes with N processes sharing the corpus.
    local fork=()
    [ "${VEYRAND_FUZZ_JOBS:-1}" -gt 1 ] && fork=(-fork="$VEYRAND_FUZZ_JOBS")
    # The inputs of faults the target once found run first, under the
    # sanitizers that found them.
    local seeds=("fuzz/corpus/$target")
    [ -d "fuzz/regressions/$target" ] && seeds+=("fuzz/regressions/$target")
    "$build/bin/fuzz_$target" "${fork[@]}" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=1024 -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/" \
        "$corpus" "${seeds[@]}" >"$log" 2>&1 || status=$?
    local runs cov ft
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
    [ -z "$runs" ] && runs=$(grep -o '^#[0-9]*' "$log" | tail -1 | tr -d '#' || true)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || true)
    ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || true)
    echo "fuzz $target: ${seconds}s, ${runs:-?} runs ($(( ${runs:-0} / (seconds > 0 ? seconds : 1) ))/s), coverage ${cov:-?} edges, ${ft:-?} features, corpus $(ls "$corpus" | wc -l) inputs"
    if [ $status -ne 0 ]; then
        echo "fuzz $target FOUND A FAULT (status $status); input in $findings/, log $log" >&2
        grep -E 'ERROR|invariant|SUMMARY|Test unit written' "$log" | head -20 >&2 || true
        return 1
    fi
}

# Replays every corpus through targets built for source coverage and
# prints the core's coverage by all of them together.
coverage() {
    local out=$build/coverage
    mkdir -p "$out"
    # The core's sources as CMake lists them, and the rooms they lie in.
    cmake --preset fuzz >/dev/null
    local core rooms
    mapfile -t core <"$build/core_sources.txt"
    mapfile -t rooms < <(for source in "${core[@]}"; do dirname "$source"; done | sort -u)
    local objects=()
    for t in "${targets[@]}"; do
        clang++ -std=c++20 -O1 -fprofile-instr-generate -fcoverage-mapping -Iinstaller -Ifuzz \
            "${core[@]}" installer/platform/memory/memory_dos.cpp fuzz/fuzz_support.cpp \
            "fuzz/${t}_fuzz.cpp" fuzz/replay_main.cpp -o "$out/replay_$t"
        local kept=("fuzz/corpus/$t")
        [ -d "$build/corpus/$t" ] && kept+=("$build/corpus/$t")
        [ -d "fuzz/regressions/$t" ] && kept+=("fuzz/regressions/$t")
        LLVM_PROFILE_FILE="$out/$t.profraw" "$out/replay_$t" "${kept[@]}" >/dev/null
        objects+=(-object "$out/replay_$t")
    done
    llvm-profdata-14 merge -o "$out/all.profdata" "$out"/*.profraw
    llvm-cov-14 report "$out/replay_${targets[0]}" "${objects[@]}" -instr-profile="$out/all.profdata" \
        "${rooms[@]}"
}

case "${1:-}" in
    -h | --help)
        help_text
        ;;
    --version)
        echo "$name $(python3 bench/command_line.py)"
        ;;
    coverage)
        no_more_arguments "${@:2}"
        coverage
        ;;
    --built)
        known_target "${2:-}"
        seconds=${3:-${VEYRAND_FUZZ_SECONDS:-20}}
        whole_seconds "$seconds"
        no_more_arguments "${@:4}"
        run_target "$2" "$seconds"
        ;;
    ci)
        no_more_arguments "${@:2}"
        build_fuzzers
        VEYRAND_FUZZ_SECONDS=${VEYRAND_FUZZ_SECONDS:-20} ctest --preset fuzz
        ;;
    merge)
        target=${2:-}
        known_target "$target"
        no_more_arguments "${@:3}"
        build_fuzzers
        mkdir -p "fuzz/corpus/$target"
        "$build/bin/fuzz_$target" -merge=1 -timeout=10 "fuzz/corpus/$target" \
            "$build/corpus/$target" 2>&1 | tail -2
        ;;
    all)
        whole_seconds "${2:-}"
        no_more_arguments "${@:3}"
        build_fuzzers
        for t in "${targets[@]}"; do run_target "$t" "$2"; done
        ;;
    "")
        # Too few arguments: the whole usage, as this is where users start.
        help_text >&2
        exit 2
        ;;
    -*)
        usage_error "unknown option $1"
        ;;
    *)
        known_target "$1"
        whole_seconds "${2:-60}"
        no_more_arguments "${@:3}"
        build_fuzzers
        run_target "$1" "${2:-60}"
        ;;
esac
