#!/usr/bin/env bash
# Times the inventory walk against `find -type f` on the same generated card: 300 makes with 5
# versions of 30 files each (diag.bin, three language files, 26 data files). The walk lists
# every folder once and reads one value per language file, so it should stay within about
# 1.5 times the plain listing.
#
# Usage: bench/inventory_bench.sh [BUILD_DIR]   (default build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEX_BUILD_BENCH=ON \
    -DKORVEX_BUILD_TESTS=OFF -DKORVEX_BUILD_GUI=OFF >/dev/null
cmake --build "$build" -j2 --target korvex-inventory-bench >/dev/null
bench="$(cd "$build" && pwd)/bench/korvex-inventory-bench"

tree=$(mktemp -d /tmp/korvex-inventory-bench.XXXXXX)
trap 'rm -rf "$tree"' EXIT
vehicles="$tree/Brindlemar/Vehicles"
mkdir -p "$vehicles"
printf 'SN=BENCH0000001\r\n[CFG_INFO]\r\nlanguage=en\r\n' >"$tree/Brindlemar/cfg.ini"
for m in $(seq -w 1 300); do
    make="$vehicles/Make$m"
    mkdir -p "$make"
    : >"$make/ICON.BMP"
    for v in 1 2 3 4 5; do
        version="$make/V$v.0$m"
        mkdir "$version"
        for lang in en cn de; do
            printf '[VER_INFO]\r\ntitle=Make%s %s\r\narea=1%s\r\n' "$m" "$lang" "$v" \
                >"$version/cfg_$lang.ini"
        done
        touch "$version/diag.bin" "$version"/data{01..26}.dat
    done
done
echo "card: $(find "$tree" -type f | wc -l) files; walk: $("$bench" "$tree")"

hyperfine -N --warmup 3 --min-runs 30 --export-json "$tree/times.json" \
    -n inventory "$bench $tree" -n find "find $tree -type f"
python3 - "$tree/times.json" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
for measure in ("mean", "median"):
    ratio = results["inventory"][measure] / results["find"][measure]
    print(f"inventory / find ({measure}) = {ratio:.2f}")
PY
