#!/usr/bin/env bash
# The Windows build of veyrand-pack (mingw-w64, warnings as errors), run
# under wine: laid out as installed, beside the stubs of the Linux build in
# build/ (run after it), it builds the demo's installers for the host, for
# MS-DOS and for Windows, which must equal byte for byte those of the Linux
# veyrand-pack from the same trees, both with TZ=UTC; the DOS one built
# again with one encoder thread is the same too, and `list`, `check` and
# `try` tell of it what the Linux tool tells; `try` of the Windows one runs
# it as it is there, and under wine on Linux, with the same rehearsal.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
cmake --preset windows -DVEYRAND_WERROR=ON >/dev/null
cmake --build --preset windows >/dev/null
# The Windows build's room libraries hold the room order too: what each links
# and leaves undefined differs there (the host layer's Windows files).
python3 scripts/check_rooms.py "$root" --libraries build-windows/room_libraries.txt >/dev/null

wine=/usr/lib/wine/wine64
# wine's own settings go inside the build tree; the first start makes them
# without asking to install the .NET and browser runtimes, which it lacks.
export WINEPREFIX=$root/build-windows/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# So do the temporary files, wine's server directory among them, which it
# makes under TMPDIR and leaves behind.
export TMPDIR=$root/build-windows/temp
mkdir -p "$TMPDIR"
work=$(mktemp -d)
# Where try finds DOSBox as its Windows installer leaves it; the stand-in
# goes there only for the rehearsals below.
dosbox_folder="$WINEPREFIX/drive_c/Program Files (x86)/DOSBox-0.74-3"
trap '"${wine%/*}/wineserver" -k 2>/dev/null || true; "${wine%/*}/wineserver" -w 2>/dev/null || true
      rm -rf "$work" "$dosbox_folder" "$TMPDIR"/wine-*' EXIT
"$wine" wineboot --init >/dev/null 2>&1
rm -rf "$dosbox_folder"

mkdir -p "$work/root/bin" "$work/root/lib/veyrand"
cp build-windows/bin/veyrand-pack.exe "$work/root/bin/"
cp build/bin/veyrand-install build/bin/INSTALL.EXE build/bin/veyrand-install-windows.exe \
    "$work/root/lib/veyrand/"
windows_pack() { "$wine" "$work/root/bin/veyrand-pack.exe" "$@"; }

export TZ=UTC
old=samples/hello-1.0
new=samples/hello-1.1
for stub in host dos windows; do
    build/bin/veyrand-pack build "$old" "$new" -o "$work/linux-$stub" --stub "$stub" -q
    windows_pack build "$old" "$new" -o "$work/windows-$stub" --stub "$stub" -q
    if ! cmp "$work/linux-$stub" "$work/windows-$stub"; then
        echo "check_windows: the $stub installer built on Windows differs from Linux's" >&2
        exit 1
    fi
done
VEYRAND_THREADS=1 windows_pack build "$old" "$new" -o "$work/windows-one-thread" --stub dos -q
cmp "$work/linux-dos" "$work/windows-one-thread"
# The Windows tool ends its lines as Windows does.
windows_pack list "$work/windows-dos" | tr -d '\r' >"$work/windows-list.txt"
build/bin/veyrand-pack list "$work/windows-dos" >"$work/linux-list.txt"
diff "$work/linux-list.txt" "$work/windows-list.txt"

# check finds and tells apart the installed files as the Linux tool does,
# in the same words and with the same status: in a copy of each version, in
# an empty directory, and (with a subdirectory search) in a tree whose names
# differ in letter case, one file moved two levels down, one changed.
build/bin/veyrand-pack build "$old" "$new" -o "$work/linux-search" --stub dos -q --search-subdirs
mkdir -p "$work/trees/empty" "$work/trees/mixed/Sub/deeper"
cp -rp "$old" "$work/trees/old"
cp "$old/README.TXT" "$work/trees/mixed/readme.txt"
cp "$new/HELLO.BIN" "$work/trees/mixed/Sub/deeper/Hello.Bin"
cp "$new/CHANGES.TXT" "$work/trees/mixed/changes.txt"
mkdir "$work/trees/mixed/data"
echo "changed" >"$work/trees/mixed/data/Words.Dat"
for installer in linux-dos linux-search; do
    for tree in "$work/trees/old" "$new" "$work/trees/empty" "$work/trees/mixed"; do
        linux_status=0 windows_status=0
        build/bin/veyrand-pack check "$work/$installer" "$tree" >"$work/linux-check.txt" ||
            linux_status=$?
        windows_pack check "$work/$installer" "$tree" >"$work/windows-check.txt" ||
            windows_status=$?
        if ! tr -d '\r' <"$work/windows-check.txt" | diff "$work/linux-check.txt" - ||
            [ "$linux_status" != "$windows_status" ]; then
            echo "check_windows: check of $installer in $tree differs from Linux's" \
                 "(status $windows_status, Linux's $linux_status)" >&2
            exit 1
        fi
    done
done

# A program started on Windows reads back the arguments it was given,
# blanks, quotes and backslashes included, with its input, environment,
# output and status as the runner gives them.
"$wine" build-windows/tests/veyrand-process-test.exe >/dev/null

# try: a Linux installer cannot run on Windows, and without DOSBox an
# MS-DOS one cannot be rehearsed; each is told, with status 2.
cp build/bin/DOSRUN.EXE "$work/root/lib/veyrand/"
expect_refusal() {
    local expected=$1 status=0
    shift
    windows_pack try "$@" "$old" "$new" >"$work/try-out.txt" 2>"$work/try-err.txt" || status=$?
    if [ "$status" != 2 ] || ! tr -d '\r' <"$work/try-err.txt" | grep -qF "$expected"; then
        echo "check_windows: try $* gave status $status, not 2 with \"$expected\":" >&2
        cat "$work/try-out.txt" "$work/try-err.txt" >&2
        exit 1
    fi
}
expect_refusal "is a Linux installer (made with the host stub), which cannot run on Windows" \
    "$work/linux-host"
expect_refusal "veyrand-pack: error: DOSBox is not installed: install DOSBox for Windows, or put the" \
    "$work/linux-dos"

# With DOSBox installed (a stand-in that hands the batch to the Linux
# DOSBox) and a temporary folder whose name holds a space, the rehearsals
# show what the Linux tool shows under DOSBox and end with its status: one equal to the
# new version, one compared with the old version, which differs, and kept.
windows_path() { echo "Z:$1" | tr / '\\'; }
temp="$root/build-windows/wine-temp folder"
mkdir -p "$temp"
for variable in TEMP TMP; do
    "$wine" reg add 'HKCU\Environment' /v "$variable" /d "$(windows_path "$temp")" /f \
        >/dev/null 2>&1
done
mkdir -p "$dosbox_folder"
cp build-windows/tests/veyrand-dosbox-bridge.exe "$dosbox_folder/DOSBox.exe"
for compared in "$new" "$old"; do
    linux_status=0 windows_status=0
    # The console's exact bytes, as the Windows tool writes them to a file.
    VEYRAND_CONSOLE=dos build/bin/veyrand-pack try "$work/linux-dos" "$old" "$compared" \
        --dos dosbox >"$work/linux-try.txt" || linux_status=$?
    windows_pack try "$work/linux-dos" "$old" "$compared" --keep "$work/kept-$linux_status" \
        >"$work/windows-try.txt" || windows_status=$?
    echo "The updated copy is kept in $work/kept-$linux_status." >>"$work/linux-try.txt"
    # The console's own CR LF stays on both; the tool's lines end in CR LF
    # on Windows alone.
    if ! diff <(tr -d '\r' <"$work/linux-try.txt") <(tr -d '\r' <"$work/windows-try.txt") ||
        [ "$linux_status" != "$windows_status" ]; then
        echo "check_windows: try against $compared differs from Linux's" \
             "(status $windows_status, Linux's $linux_status)" >&2
        exit 1
    fi
done
diff -r "$new" "$work/kept-1"
if [ -n "$(ls -A "$temp")" ]; then
    echo "check_windows: try left its scratch space in $temp" >&2
    exit 1
fi

# The Windows installer: the Windows tool runs it as it is, the Linux tool
# under wine; both show the same rehearsal, which makes the new version.
linux_status=0 windows_status=0
build/bin/veyrand-pack try "$work/linux-windows" "$old" "$new" >"$work/linux-try.txt" ||
    linux_status=$?
windows_pack try "$work/linux-windows" "$old" "$new" >"$work/windows-try.txt" || windows_status=$?
# Linux's says that it runs the installer under wine.
if ! diff <(tr -d '\r' <"$work/linux-try.txt" | sed 's/ under wine[0-9]* in a copy/ in a copy/') \
        <(tr -d '\r' <"$work/windows-try.txt") ||
    [ "$linux_status" != 0 ] || [ "$windows_status" != 0 ]; then
    echo "check_windows: try of the Windows installer differs between the two tools" \
         "(status $windows_status, Linux's $linux_status)" >&2
    exit 1
fi
echo "veyrand-pack.exe under wine built the demo's host, MS-DOS and Windows installers, the" \
     "same bytes as the Linux builder's, listed one, checked four trees as the Linux tool does," \
     "refused to try what it cannot run and rehearsed the MS-DOS and Windows ones as Linux's does"
