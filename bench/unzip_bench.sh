#!/usr/bin/env bash
# Extraction benchmarks of UnzipToFolder (through korvex-unzip), each a ratio measured in one run
# with the two commands alternated A B A B (bench/alternate.py), as medians with min-max:
#   - against `bsdtar -xf` and against a zlib floor (bench/zlib_floor.cpp: inflate and CRC-32 of
#     every entry, nothing written), on a package of about 200 MB in 2000 files (half text, half
#     random bytes, deflate level 6) and on its 4x version (8000 files);
#   - the peak memory (maximum resident set size) of korvex-unzip on a package of about 1 GB
#     with entries of every size class, beside bsdtar's, and of installing that package onto
#     a card folder with korvex-cli install-local (read-back included).
# Everything is generated under /tmp and removed at the end (about 4 GB at the peak).
#
#   bench/unzip_bench.sh [build-dir] [pairs]   (default: build-bench, configured Release if
#                                               missing; 7 pairs after one untimed pair)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-bench}
pairs=${2:-7}
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEX_BUILD_TESTS=OFF \
        -DKORVEX_BUILD_GUI=OFF -DKORVEX_BUILD_BENCH=ON > /dev/null
fi
cmake --build "$build" -j2 --target korvex-unzip korvex-make-package korvex-zlib-floor \
    korvex-cli > /dev/null
cli=$(realpath "$build/korvex-cli")
unzip_tool=$(realpath "$build/tools/unzip/korvex-unzip")
make_package=$(realpath "$build/tools/make_package/korvex-make-package")
floor=$(realpath "$build/bench/korvex-zlib-floor")
alternate=$(realpath bench/alternate.py)

work=$(mktemp -d /tmp/korvex-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
out="$work/out"
prepare="rm -rf '$out' && mkdir -p '$out' && sync"

# package TREE NAME: builds NAME.pkg (a package) and NAME.zip (the same zip data without the
# package header, for the tools that expect a plain zip file) from TREE.
package() {
    "$make_package" --tree "$1" --code EN --info Bench --level 6 -o "$work/$2.pkg"
    python3 - "$work/$2.pkg" "$work/$2.zip" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
length = struct.unpack_from("<I", data, 4)[0]
block = struct.unpack_from("<H", data, 4 + length)[0]
open(sys.argv[2], "wb").write(data[6 + length + block:])
PY
    ls -l "$work/$2.pkg" | awk '{printf "package: %.1f MB\n", $5 / 1e6}'
}

# compare NAME: korvex-unzip against bsdtar and against the zlib floor on package NAME.
compare() {
    echo "korvex-unzip vs bsdtar -xf ($1):"
    python3 "$alternate" --pairs "$pairs" --prepare "$prepare" \
        --name-a korvex-unzip --name-b "bsdtar -xf" \
        "'$unzip_tool' '$work/$1.pkg' '$out'" "bsdtar -xf '$work/$1.zip' -C '$out'"
    echo "korvex-unzip vs zlib floor ($1):"
    python3 "$alternate" --pairs "$pairs" --prepare "$prepare" \
        --name-a korvex-unzip --name-b "zlib floor" \
        "'$unzip_tool' '$work/$1.pkg' '$out'" "'$floor' '$work/$1.pkg'"
}

# peak COMMAND...: the maximum resident set size of the command, in MB, and whether it failed.
peak() {
    rm -rf "$out" && mkdir -p "$out"
    /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '
        /Maximum resident/ { rss = $2 / 1024 }
        /Exit status/ { status = $2 }
        END { printf "%.1f MB%s\n", rss, status == 0 ? "" : " (FAILED, exit status " status ")" }'
}

echo "== 1x: generating the tree in $work ..."
python3 bench/make_bench_tree.py "$work/tree"
package "$work/tree" x1
rm -rf "$out" && mkdir -p "$out"
"$unzip_tool" "$work/x1.pkg" "$out"
diff -r "$work/tree" "$out" > /dev/null && echo "korvex-unzip's tree is the original tree"
rm -rf "$work/tree"
compare x1
rm -f "$work/x1.pkg" "$work/x1.zip"

echo
echo "== 4x: generating the tree ..."
python3 bench/make_bench_tree.py "$work/tree" --copies 4
package "$work/tree" x4
rm -rf "$work/tree"
compare x4
rm -f "$work/x4.pkg" "$work/x4.zip"

echo
echo "== Peak memory on a large package: generating the tree ..."
python3 bench/make_bench_tree.py "$work/tree" --large
package "$work/tree" large
rm -rf "$work/tree"
printf '  %-14s %s\n' "korvex-unzip" "$(peak "$unzip_tool" "$work/large.pkg" "$out")"
printf '  %-14s %s\n' "bsdtar -xf" "$(peak bsdtar -xf "$work/large.zip" -C "$out")"
rm -rf "$out"
mkdir -p "$work/packages" "$work/card/Brindlemar"
printf '[SN]\r\nSN=BENCH0001\r\n' > "$work/card/Brindlemar/cfg.ini"
mv "$work/large.pkg" "$work/packages/Make00_V0.00_EN.zip"
printf '  %-14s %s\n' "install-local" "$(peak "$cli" --card "$work/card" --data-dir "$work/data" \
    install-local "$work/packages" --yes)"
