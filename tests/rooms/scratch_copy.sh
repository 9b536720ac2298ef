# Sourced by the planted-source tests with $python and $root set: a scratch
# copy of installer/ and builder/ beside the room check, which passes on it
# as it stands; fresh_copy makes it anew before each plant, and
# expect_refusal runs the check, which must fail naming what was planted.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/scripts"
cp "$root/scripts/check_rooms.py" "$scratch/scripts/"

fresh_copy() {
    rm -rf "$scratch/installer" "$scratch/builder"
    cp -r "$root/installer" "$root/builder" "$scratch/"
}

# expect_refusal TEST PLANTED NAMED: the check fails on the copy, and its
# output holds NAMED; PLANTED says what was planted, for the test's words.
expect_refusal() {
    local test=$1 planted=$2 named=$3 out
    if out=$("$python" "$scratch/scripts/check_rooms.py" "$scratch" 2>&1); then
        echo "$test: $planted passed the check" >&2
        exit 1
    fi
    if ! grep -qF "$named" <<<"$out"; then
        echo "$test: the check failed without naming $planted:" >&2
        echo "$out" >&2
        exit 1
    fi
}

fresh_copy
"$python" "$scratch/scripts/check_rooms.py" "$scratch" >/dev/null
