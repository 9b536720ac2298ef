#!/usr/bin/env bash
# Assembles the lh5 benchmark inputs from this machine's own files, once:
# text.bin (100 MiB of source code, manual pages and documents) and
# binaries.bin (64 MiB of executables and shared libraries). The files are
# taken in sorted order so that a machine gives the same inputs every time.
# Usage: lh5-corpus.sh DIR
set -eu
dir=$1
mkdir -p "$dir"
text=$dir/text.bin
bins=$dir/binaries.bin
text_size=$((100 * 1024 * 1024))
bins_size=$((64 * 1024 * 1024))

# Prints the files' bytes (gzip-compressed ones unpacked) until the caller's
# head has enough.
emit_text() {
    find /usr/lib/python3* -name '*.py' -type f 2>/dev/null | LC_ALL=C sort | xargs -r cat
    find /usr/share/man -name '*.gz' -type f 2>/dev/null | LC_ALL=C sort | xargs -r zcat -f
    find /usr/include -name '*.h' -type f 2>/dev/null | LC_ALL=C sort | xargs -r cat
    find /usr/share/doc -type f \( -name '*.txt' -o -name 'README*' -o -name 'changelog*' \) 2>/dev/null |
        LC_ALL=C sort | xargs -r zcat -f
}

emit_binaries() {
    find /usr/bin /usr/lib/x86_64-linux-gnu -maxdepth 1 -type f -size -8M 2>/dev/null |
        LC_ALL=C sort | while read -r f; do
            head -c 4 "$f" 2>/dev/null | grep -q 'ELF' && cat "$f"
        done
}

if [ ! -s "$text" ] || [ "$(stat -c %s "$text")" -ne "$text_size" ]; then
    (emit_text 2>/dev/null || true) | head -c "$text_size" > "$text.tmp"
    mv "$text.tmp" "$text"
fi
if [ ! -s "$bins" ] || [ "$(stat -c %s "$bins")" -ne "$bins_size" ]; then
    (emit_binaries 2>/dev/null || true) | head -c "$bins_size" > "$bins.tmp"
    mv "$bins.tmp" "$bins"
fi
