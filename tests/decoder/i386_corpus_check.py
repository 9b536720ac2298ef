#!/usr/bin/env python3
"""The MS-DOS stub's own decoding loops, for the 386, against the C ones:
the block decoder built as the stub builds it (32-bit code over the host
layer, veyrand-lh5-decode-i386) decodes every lh5 stream of the shared
corpus to its recorded SHA-256, and gives byte for byte what the host
build's decoder (veyrand-lh5-decode, the C loops alone) gives for damaged
copies of them: bytes flipped, runs cut out, and random packed bytes.

    i386_corpus_check.py CORPUS_DIR I386_DECODER HOST_DECODER
"""
import csv
import hashlib
import os
import random
import struct
import subprocess
import sys
import tempfile

DAMAGED_PER_MEMBER = 12


def frame(packed, unpacked_size):
    """A framed packed block: its header, the packed bytes, the trailing size."""
    return struct.pack("<II", len(packed), unpacked_size) + packed + struct.pack("<I", len(packed))


def decode(tool, path):
    return subprocess.run([tool, path], capture_output=True, timeout=60).stdout


def main():
    corpus, i386_tool, host_tool = sys.argv[1:4]
    with open(os.path.join(corpus, "MANIFEST.tsv")) as f:
        members = [m for m in csv.DictReader(f, delimiter="\t")
                   if m["class"] in ("positive", "extra") and 0 < int(m["original_size"]) < 1 << 24]
    rng = random.Random(386)
    failures = 0
    checked = damaged = 0
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "block")
        for m in members:
            data = open(os.path.join(corpus, m["archive"]), "rb").read()
            start, size = int(m["data_offset"]), int(m["compressed_size"])
            packed, unpacked = data[start:start + size], int(m["original_size"])
            with open(path, "wb") as out:
                out.write(frame(packed, unpacked))
            checked += 1
            if hashlib.sha256(decode(i386_tool, path)).hexdigest() != m["sha256"]:
                print(f"{m['archive']}:{m['member']}: not the recorded content")
                failures += 1
            for k in range(DAMAGED_PER_MEMBER):
                bad = bytearray(packed)
                if k % 3 == 0:
                    for _ in range(1 + k // 3):
                        bad[rng.randrange(len(bad))] ^= 1 << rng.randrange(8)
                elif k % 3 == 1:
                    cut = rng.randrange(len(bad))
                    del bad[cut:cut + rng.randrange(1, 64)]
                else:
                    bad = bytearray(rng.randrange(256) for _ in range(rng.randrange(8, 600)))
                with open(path, "wb") as out:
                    out.write(frame(bytes(bad), min(unpacked, 1 << 16)))
                damaged += 1
                if decode(i386_tool, path) != decode(host_tool, path):
                    print(f"{m['archive']}:{m['member']}: damaged copy {k} decodes otherwise")
                    failures += 1
    print(f"{checked} corpus streams, {damaged} damaged copies: {failures} differences")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
