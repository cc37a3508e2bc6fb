#!/usr/bin/env bash
# Time from process start to the first painted page, on the offscreen platform.
# Usage: bench/startup_bench.sh [build-dir]   (target: under 300 ms)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEX_BUILD_BENCH=ON -DKORVEX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target korvex-startup-bench language_libraries >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/card/Brindlemar"
printf '[CFG_INFO]\r\nlanguage=en\r\nSN=KX0000000001\r\n' > "$work/card/Brindlemar/cfg.ini"

export QT_QPA_PLATFORM=offscreen LANG=en_US.UTF-8
"$build/korvex-startup-bench" --card "$work/card" --data-dir "$work/data"
hyperfine --warmup 3 --runs 20 \
    "$build/korvex-startup-bench --card $work/card --data-dir $work/data"
