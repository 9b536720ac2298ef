#!/usr/bin/env bash
# The demo: builds an installer that turns the sample application
# samples/hello-1.0 into samples/hello-1.1, shows what it holds, runs it on a
# copy of the old version and confirms that the result is the new version,
# byte for byte and by file dates.
set -eu
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Configured as the test command configures it (warnings are errors there),
# so that scripts/test.sh afterwards builds only what the demo left out.
echo "== configuring the build in build/"
cmake --preset default -DVEYRAND_WERROR=ON
echo
echo "== building veyrand-pack and the host installer stub (a minute or so the first time)"
cmake --build --preset default --target veyrand-pack veyrand-install
echo

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$(pwd)
old=samples/hello-1.0
new=samples/hello-1.1
pack=build/bin/veyrand-pack

echo "== veyrand-pack build $old $new -o HELLO11.EXE"
"$pack" build "$old" "$new" -o "$work/HELLO11.EXE" --no-progress \
    --notice "HELLO 1.0 to 1.1 update" --description "Updates HELLO to version 1.1"
echo
echo "== veyrand-pack list HELLO11.EXE"
"$pack" list "$work/HELLO11.EXE"
echo
cp -rp "$old" "$work/app"
echo "== veyrand-pack check HELLO11.EXE app   (a copy of version 1.0)"
"$pack" check "$work/HELLO11.EXE" "$work/app"
echo
echo "== HELLO11.EXE, run in app"
set +e
(cd "$work/app" && ../HELLO11.EXE 2>&1)
status=$?
set -e
echo
echo "(exit status $status)"
echo
echo "== comparing app with $new"
if ! diff -r "$work/app" "$new"; then
    echo "demo: the updated tree differs from $new" >&2
    exit 1
fi
# The files the installer wrote carry the new version's dates, as DOS
# keeps them: seconds in twos.
written=$(cd "$new" && find . -type f | while read -r f; do cmp -s "$f" "$root/$old/$f" 2>/dev/null || echo "$f"; done | sort)
dos_times() { (cd "$1" && for f in $written; do echo "$f $(( $(stat -c %Y "$f") / 2 ))"; done); }
if [ "$(dos_times "$work/app")" != "$(dos_times "$new")" ]; then
    echo "demo: file dates differ from $new" >&2
    diff <(dos_times "$work/app") <(dos_times "$new") >&2 || true
    exit 1
fi
echo "The updated copy equals $new: every file byte for byte, and every file the"
echo "installer wrote has the date and time of its new version."
