#!/usr/bin/env bash
# Times installing a package of 2,000 files onto a card folder with korvex-cli install-local
# (with and without the read-back check) against the bare work: korvex-unzip of the same zip,
# cp -r of the tree onto the card and one sync. Runs alternate (A B C A B C ...), each from an
# empty card, and each figure is a median with its min-max. Then the same with every flush
# slowed to 15 ms by bench/slow_flush.c (LD_PRELOAD), standing in for an SD card, and the
# flushes of one install counted with strace.
#
#   bench/install_bench.sh [build-dir] [rounds]     (default: build-bench, 7)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-bench}
rounds=${2:-7}
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEX_BUILD_BENCH=ON \
        -DKORVEX_BUILD_TESTS=OFF -DKORVEX_BUILD_GUI=OFF > /dev/null
fi
cmake --build "$build" -j2 --target korvex-cli korvex-unzip korvex-make-package > /dev/null
cli=$(realpath "$build/korvex-cli")
unzip_tool=$(realpath "$build/tools/unzip/korvex-unzip")
make_package=$(realpath "$build/tools/make_package/korvex-make-package")

work=$(mktemp -d /tmp/korvex-install-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
cc -shared -fPIC -O2 -o "$work/slow_flush.so" bench/slow_flush.c -ldl

python3 - "$work/tree" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(2026)
version = os.path.join(root, "Vehicles", "Arvena", "V10.20")
os.makedirs(version)
open(os.path.join(root, "Vehicles", "Arvena", "ICON.BMP"), "wb").write(b"BM" + bytes(100))
open(os.path.join(version, "diag.bin"), "wb").write(os.urandom(200_000))
total = 0
for i in range(1999):
    folder = os.path.join(version, "data%02d" % (i % 20))
    os.makedirs(folder, exist_ok=True)
    size = rng.randint(1_000, 40_000)
    data = os.urandom(size // 2) + bytes(rng.choice(b"ACGT") for _ in range(size - size // 2))
    open(os.path.join(folder, "f%04d.dat" % i), "wb").write(data)
    total += size
print("tree: 2000 files, %.1f MB" % ((total + 200_000) / 1e6))
PY
printf '[Config]\r\n' > "$work/block.ini"
mkdir -p "$work/packages"
"$make_package" --tree "$work/tree" --code EN --config "$work/block.ini" --info Bench \
    --level 6 -o "$work/packages/Arvena_V10.20_EN.zip" > /dev/null
ls -l "$work/packages/Arvena_V10.20_EN.zip" | awk '{print "package:", $5, "bytes"}'

card="$work/card"
fresh_card() {
    rm -rf "$card" "$work/out"
    mkdir -p "$card/Brindlemar"
    printf '[SN]\r\nSN=BENCH0001\r\n' > "$card/Brindlemar/cfg.ini"
    sync
}

# Prints the seconds one command takes.
timed() {
    local start end
    start=$(date +%s.%N)
    "$@" > /dev/null 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}

install_verified() {
    "$cli" --card "$card" --data-dir "$work/data" install-local "$work/packages" --yes
}
install_unverified() {
    "$cli" --card "$card" --data-dir "$work/data" install-local "$work/packages" --yes --no-verify
}
bare_copy() {
    "$unzip_tool" "$work/packages/Arvena_V10.20_EN.zip" "$work/out" &&
        cp -r "$work/out/." "$card/Brindlemar/" && sync
}

stats() { # name, then the times
    local name=$1
    shift
    printf '%s\n' "$@" | sort -g | awk -v name="$name" '
        { t[NR] = $1 }
        END { m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2;
              printf "  %-34s median %7.3f s  (min %.3f, max %.3f, n=%d)\n", name, m, t[1], t[NR], NR }'
}

median() {
    printf '%s\n' "$@" | sort -g | awk '{ t[NR] = $1 } END {
        print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'
}

run_model() { # label, then an optional LD_PRELOAD value
    local label=$1 preload=${2:-}
    local a=() b=() c=()
    for _ in $(seq "$rounds"); do
        fresh_card
        a+=("$(LD_PRELOAD=$preload timed install_verified)")
        fresh_card
        b+=("$(LD_PRELOAD=$preload timed bare_copy)")
        fresh_card
        c+=("$(LD_PRELOAD=$preload timed install_unverified)")
    done
    echo "$label"
    stats "A install (verified)" "${a[@]}"
    stats "B korvex-unzip + cp -r + sync" "${b[@]}"
    stats "C install --no-verify" "${c[@]}"
    local ma mb mc
    ma=$(median "${a[@]}")
    mb=$(median "${b[@]}")
    mc=$(median "${c[@]}")
    echo "  A/B $(echo "scale=3; $ma / $mb" | bc)   C/B $(echo "scale=3; $mc / $mb" | bc)" \
        "  verification share of A: $(echo "scale=1; 100 * ($ma - $mc) / $ma" | bc) %"
}

run_model "Page cache and disk of this machine:"
run_model "Every flush slowed to 15 ms (SD card model):" "$work/slow_flush.so"

if command -v strace > /dev/null; then
    fresh_card
    echo "Flushes of one install (strace -c -f):"
    strace -f -c -e trace=fsync,fdatasync,syncfs,sync,msync \
        "$cli" --card "$card" --data-dir "$work/data" install-local "$work/packages" --yes \
        2>&1 >/dev/null | sed -n '/% time/,$p'
fi
