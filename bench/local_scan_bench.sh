#!/usr/bin/env bash
# Times the local-update page's folder scan against unpacking every package completely (the
# way that learns the same titles and sizes by extraction), on one folder of 10 packages of
# about 50 MB each (random bytes, so deflate cannot shrink them; a language file with a title
# in each). Both ways must print identical titles and sizes; the scan should be at least 20
# times faster. Everything is generated under /tmp and removed at the end.
#
# Usage: bench/local_scan_bench.sh [BUILD_DIR]   (default build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEX_BUILD_BENCH=ON \
    -DKORVEX_BUILD_TESTS=OFF -DKORVEX_BUILD_GUI=OFF >/dev/null
cmake --build "$build" -j2 --target korvex-local-scan-bench korvex-make-package >/dev/null
bench=$(realpath "$build/bench/korvex-local-scan-bench")
make_package=$(realpath "$build/tools/make_package/korvex-make-package")

work=$(mktemp -d /tmp/korvex-local-scan-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME="$work/cache"
mkdir -m 700 "$XDG_CACHE_HOME"

echo "Generating 10 packages of about 50 MB in $work ..."
mkdir "$work/packages"
for p in $(seq 0 9); do
    version="$work/tree$p/Vehicles/Make$p/V1.0$p"
    mkdir -p "$version"
    printf '[VER_INFO]\r\ntitle=Make %s software\r\narea=1\r\n' "$p" >"$version/cfg_en.ini"
    for f in $(seq -w 1 25); do
        head -c 2000000 /dev/urandom >"$version/data$f.bin"
    done
    printf '[Config]\r\n' >"$work/config.ini"
    "$make_package" --tree "$work/tree$p" --code en --config "$work/config.ini" \
        --info "Pkg $p" -o "$work/packages/Make${p}_V1.0${p}_EN.zip"
    rm -rf "$work/tree$p"
done
du -sh "$work/packages"

"$bench" scan "$work/packages" >"$work/scan.txt"
"$bench" extract "$work/packages" >"$work/extract.txt"
if ! cmp -s "$work/scan.txt" "$work/extract.txt"; then
    echo "The two ways disagree:" >&2
    diff "$work/scan.txt" "$work/extract.txt" >&2
    exit 1
fi
echo "Both ways list the same $(wc -l <"$work/scan.txt") packages with the same titles and sizes."

hyperfine -N --warmup 1 --runs 10 --export-json "$work/times.json" \
    -n scan "$bench scan $work/packages" -n extract "$bench extract $work/packages"
python3 - "$work/times.json" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
for measure in ("mean", "median"):
    ratio = results["extract"][measure] / results["scan"][measure]
    print(f"extract / scan ({measure}) = {ratio:.1f}")
PY
