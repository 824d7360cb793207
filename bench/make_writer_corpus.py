#!/usr/bin/env python3
"""Builds the writer benchmark's inputs, the same bytes on every run.

Writes into the directory given as the last argument:
  files/F0001.DAT ... F1024.DAT  the member files (random bytes, 1 KB to 2 MB, 256 MB in all)
  BIG.ARC                        an ARC archive of them, every member stored (method 2)
The stored zip for zipsplit is made by the calling script with `zip -0`.

With --gigabyte it writes only GIG.ARC: 1,024 stored members of 16 KB to 2,032 KB (uniform, so
that 1,024 members, the most an archive holds, come to 1 GiB), without the member files.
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


def gigabyte_sizes(rng):
    low, high = 16 * 1024, 2032 * 1024
    sizes = [rng.randrange(low, high + 1) for _ in range(MEMBERS)]
    scale = 1024 * 1024 * 1024 / sum(sizes)
    sizes = [min(high, max(low, int(size * scale))) for size in sizes]
    sizes[-1] += 1024 * 1024 * 1024 - sum(sizes)
    return sizes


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
    gigabyte = "--gigabyte" in sys.argv[1:-1]
    out = sys.argv[-1]
    rng = random.Random(20251222)
    if gigabyte:
        with open(os.path.join(out, "GIG.ARC"), "wb") as archive:
            for number, size in enumerate(gigabyte_sizes(rng), start=1):
                archive.write(header("G%04d.DAT" % number, size) + rng.randbytes(size))
            archive.write(b"\x1a\x00")
        return
    os.makedirs(os.path.join(out, "files"), exist_ok=True)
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
