#!/usr/bin/env bash
# The Debian package as a user gets it: CPack makes it from the default
# build, lintian finds no error in it, it recommends DOSBox and suggests
# QEMU with mtools and dosfstools, QEMU's user mode and wine (for try) and
# carries its compressed manual page and copyright file; dpkg -x unpacks it
# into a scratch root, and the unpacked
# veyrand-pack builds the demo's installer with the stubs it finds beside
# itself, for the host, for arm64 and for MS-DOS. The host installer, and
# the arm64 one under qemu-aarch64, then turn a copy of the sample
# application's 1.0 into 1.1, and the installed tool's `try`
# rehearses the MS-DOS one on FreeDOS, with the helper and the boot floppy
# it finds beside itself, and under DOSBox; it builds the Windows installer
# too, the same bytes as the build tree's builder, and tries it under wine
# (with the build tree's wine prefix, which the tests made).
set -eu
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd build && cpack -G DEB -B "$work/deb" >/dev/null)
deb=$(ls "$work"/deb/*.deb)
lintian --allow-root --fail-on error --tag-display-limit 0 "$deb"
for field in "Recommends: dosbox" "Suggests: qemu-system-x86, mtools, dosfstools, qemu-user, wine"; do
    if ! dpkg-deb -f "$deb" "${field%%:*}" | grep -qx "${field#*: }"; then
        echo "check_package: $(basename "$deb") lacks \"$field\"" >&2
        exit 1
    fi
done
dpkg -x "$deb" "$work/root"
pack=$work/root/usr/bin/veyrand-pack
gzip -t "$work/root/usr/share/man/man1/veyrand-pack.1.gz"
test -s "$work/root/usr/share/doc/veyrand/copyright"
# The package grants the MIT licence of LICENSE, whose terms it carries.
if ! grep -qx "License: MIT" "$work/root/usr/share/doc/veyrand/copyright"; then
    echo "check_package: the copyright file does not grant the MIT licence" >&2
    exit 1
fi

old=samples/hello-1.0
new=samples/hello-1.1
"$pack" build "$old" "$new" -o "$work/HELLO11.EXE" --no-progress >/dev/null
"$pack" build "$old" "$new" -o "$work/HELLODOS.EXE" --stub dos --no-progress >/dev/null
"$pack" build "$old" "$new" -o "$work/HELLOARM" --stub linux-arm64 --no-progress >/dev/null
for run in ../HELLO11.EXE "qemu-aarch64 ../HELLOARM"; do
    rm -rf "$work/app"
    cp -rp "$old" "$work/app"
    status=0
    (cd "$work/app" && $run </dev/null >/dev/null 2>&1) || status=$?
    if [ $status -ne 0 ] || ! diff -r "$work/app" "$new" >/dev/null; then
        echo "check_package: the installed builder's installer ($run) did not make $new" \
             "(status $status)" >&2
        exit 1
    fi
done
for dos in freedos dosbox; do
    if ! "$pack" try "$work/HELLODOS.EXE" "$old" "$new" --dos $dos </dev/null >"$work/try.txt" 2>&1
    then
        cat "$work/try.txt" >&2
        echo "check_package: the installed builder's try of the MS-DOS installer on $dos did not" \
             "make $new" >&2
        exit 1
    fi
done
test -s "$work/root/usr/lib/veyrand/freedos/NOTICE"
TZ=UTC "$pack" build "$old" "$new" -o "$work/HELLOWIN.EXE" --stub windows --no-progress >/dev/null
TZ=UTC build/bin/veyrand-pack build "$old" "$new" -o "$work/HELLOWIN-BUILD.EXE" --stub windows \
    --no-progress >/dev/null
cmp "$work/HELLOWIN.EXE" "$work/HELLOWIN-BUILD.EXE"
mkdir -p build/wine-temp
if ! WINEPREFIX=$(pwd)/build/wine TMPDIR=$(pwd)/build/wine-temp WINEDLLOVERRIDES="mscoree,mshtml=" \
    "$pack" try "$work/HELLOWIN.EXE" "$old" "$new" </dev/null >"$work/try.txt" 2>&1; then
    cat "$work/try.txt" >&2
    echo "check_package: the installed builder's try of the Windows installer did not make $new" >&2
    exit 1
fi
echo "$(basename "$deb"): no lintian error; installed veyrand-pack built the demo for the host," \
     "arm64, MS-DOS and Windows; the host installer and the arm64 one under qemu-aarch64 made" \
     "$new, and try ran the MS-DOS one on FreeDOS and under DOSBox and the Windows one under wine"
