#!/usr/bin/env bash
# Times reading and merging a server's software list of 10,000 and of 100,000 entries into the
# rows of a card with 300 installed makes (a Release build), and prints the medians with the
# fastest and slowest runs and the growth ratio, which should stay close to 10.
#
# Usage: bench/software_list_bench.sh [BUILD_DIR [RUNS]]   (default build-bench, 15 runs)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEX_BUILD_BENCH=ON \
    -DKORVEX_BUILD_TESTS=OFF -DKORVEX_BUILD_GUI=OFF >/dev/null
cmake --build "$build" -j2 --target korvex-software-list-bench >/dev/null
"$build/bench/korvex-software-list-bench" "${2:-15}"
