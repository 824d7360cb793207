#!/usr/bin/env python3
"""Builds the writer benchmark's inputs, the same bytes on every run.

Writes into the directory given as the only argument:
  files/F0001.DAT ... F1024.DAT  the member files (random bytes, 1 KB to 2 MB, 256 MB in all)
  BIG.ARC                        an ARC archive of them, every member stored (method 2)
The stored zip for zipsplit is made by the calling script with `zip -0`.
"""
import math
import os
import random
import struct
import sys

MEMBERS = 1024
TOTAL = 256 * 1024 * 1024
SMALLEST = 1024
LARGEST = 2 * 1024 * 1024


def member_sizes(rng):
    # Log-uniform between the bounds, then scaled so that the data comes to TOTAL bytes.
    raw = [math.exp(rng.uniform(math.log(SMALLEST), math.log(LARGEST))) for _ in range(MEMBERS)]
    scale = TOTAL / sum(raw)
    sizes = [min(LARGEST, max(SMALLEST, int(size * scale))) for size in raw]
    sizes[-1] = min(LARGEST, max(SMALLEST, sizes[-1] + TOTAL - sum(sizes)))
    return sizes


def header(name, size):
    # 0x1A, method 2 (stored), 13 name bytes, compressed size, date, time, crc, original size.
    return (b"\x1a\x02" + name.encode("ascii").ljust(13, b"\0") +
            struct.pack("<IHHHI", size, 0x5A21, 0x6000, 0, size))


def main():
    out = sys.argv[1]
    os.makedirs(os.path.join(out, "files"), exist_ok=True)
    rng = random.Random(20251222)
    with open(os.path.join(out, "BIG.ARC"), "wb") as archive:
        for number, size in enumerate(member_sizes(rng), start=1):
            name = "F%04d.DAT" % number
            data = rng.randbytes(size)
            with open(os.path.join(out, "files", name), "wb") as member:
                member.write(data)
            archive.write(header(name, size) + data)
        archive.write(b"\x1a\x00")


if __name__ == "__main__":
    main()
