#!/usr/bin/env python3
"""Times two commands alternately (A B A B ...) in one run and prints their ratio.

Alternating spreads whatever else the machine does over both commands alike, which timing one
command's runs in a block and then the other's does not. Before every run the --prepare
command runs (untimed), e.g. to empty the output folder.

  bench/alternate.py --pairs 7 --prepare "rm -rf out && mkdir out" \
      --name-a korvex-unzip --name-b "bsdtar -xf" -- "CMD A" "CMD B"

Prints each pair, then for each command the median wall time with its minimum and maximum,
and the ratio A/B: the ratio of the medians and the median, minimum and maximum of the
ratios within each pair.
"""
import argparse
import statistics
import subprocess
import sys
import time


def run(command, prepare):
    if prepare:
        subprocess.run(prepare, shell=True, check=True)
    start = time.perf_counter()
    result = subprocess.run(command, shell=True, stdout=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit("failed with status %d: %s" % (result.returncode, command))
    return elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pairs", type=int, default=7)
    parser.add_argument("--warmup", type=int, default=1, help="untimed pairs first")
    parser.add_argument("--prepare", default="")
    parser.add_argument("--name-a", default="A")
    parser.add_argument("--name-b", default="B")
    parser.add_argument("command_a")
    parser.add_argument("command_b")
    args = parser.parse_args()

    for _ in range(args.warmup):
        run(args.command_a, args.prepare)
        run(args.command_b, args.prepare)
    times_a, times_b = [], []
    for pair in range(args.pairs):
        times_a.append(run(args.command_a, args.prepare))
        times_b.append(run(args.command_b, args.prepare))
        print("  pair %d: %s %.3f s, %s %.3f s, ratio %.3f" % (
            pair + 1, args.name_a, times_a[-1], args.name_b, times_b[-1],
            times_a[-1] / times_b[-1]), flush=True)
    ratios = [a / b for a, b in zip(times_a, times_b)]
    for name, times in ((args.name_a, times_a), (args.name_b, times_b)):
        print("  %-24s median %.3f s (min %.3f, max %.3f)" % (
            name, statistics.median(times), min(times), max(times)))
    print("  ratio %s / %s: %.3f of the medians; per pair median %.3f (min %.3f, max %.3f)" % (
        args.name_a, args.name_b, statistics.median(times_a) / statistics.median(times_b),
        statistics.median(ratios), min(ratios), max(ratios)))


if __name__ == "__main__":
    main()
