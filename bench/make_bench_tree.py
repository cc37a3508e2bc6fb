#!/usr/bin/env python3
"""Writes a tree of files for the extraction benchmarks, half compressible text and half random
bytes, laid out like a card's product folder (Vehicles/<make>/<version>/...).

  make_bench_tree.py ROOT [--copies N]   about 220 MB in 2000 files of 2-200 kB, and N-1 more
                                         copies of them (hard links) under other makes
  make_bench_tree.py ROOT --large        about 1 GB: files of 16-24 MB (streamed by the reader),
                                         4-8 MB (inflated whole) and 50-300 kB
"""
import argparse
import os
import random

rng = random.Random(2024)
WORDS = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))
         for _ in range(3000)]


def text(size):
    parts, length = [], 0
    while length < size:
        line = b" ".join(rng.choice(WORDS) for _ in range(12)) + b"\r\n"
        parts.append(line)
        length += len(line)
    return b"".join(parts)[:size]


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def standard(root, copies):
    total = 0
    for i in range(2000):
        size = rng.randint(2_000, 200_000)
        data = os.urandom(size) if i % 2 else text(size)
        path = os.path.join(root, "Vehicles", "Make%02d" % (i % 40), "V%d.00" % (i % 3),
                            "file%04d.bin" % i)
        write(path, data)
        for copy in range(1, copies):
            other = os.path.join(root, "Vehicles", "Copy%d-Make%02d" % (copy, i % 40),
                                 "V%d.00" % (i % 3), "file%04d.bin" % i)
            os.makedirs(os.path.dirname(other), exist_ok=True)
            os.link(path, other)
        total += size * copies
    print("%d files, %.1f MB" % (2000 * copies, total / 1e6))


def large(root):
    # Large text files are slices of one pool: text generation is slow, and the pool is far
    # larger than the 32 KB deflate window, so the slices compress like any text.
    pool = text(8 << 20)
    def some_text(size):
        parts, length = [], 0
        while length < size:
            start = rng.randrange(0, len(pool) - 65536)
            parts.append(pool[start:start + 65536])
            length += 65536
        return b"".join(parts)[:size]
    groups = [(24, 16 << 20, 24 << 20), (80, 4 << 20, 8 << 20), (1000, 50_000, 300_000)]
    total, count = 0, 0
    for group, (files, low, high) in enumerate(groups):
        for i in range(files):
            size = rng.randint(low, high)
            data = os.urandom(size) if i % 2 else some_text(size)
            write(os.path.join(root, "Vehicles", "Make%02d" % (i % 20), "V%d.00" % group,
                               "file%04d.bin" % i), data)
            total += size
            count += 1
    print("%d files, %.1f MB" % (count, total / 1e6))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--copies", type=int, default=1)
    parser.add_argument("--large", action="store_true")
    args = parser.parse_args()
    if args.large:
        large(args.root)
    else:
        standard(args.root, args.copies)


if __name__ == "__main__":
    main()
