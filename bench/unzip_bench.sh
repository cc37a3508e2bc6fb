#!/usr/bin/env bash
# Compares UnzipToFolder (through korvex-unzip) with Info-ZIP unzip and bsdtar on one package of
# about 200 MB in about 2000 files (half compressible text, half random bytes, deflate level 6),
# and measures each one's peak memory. Everything is generated under /tmp and removed at the end.
#
#   bench/unzip_bench.sh [build-dir]      (default: build-bench, configured Release if missing)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-bench}
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEX_BUILD_TESTS=OFF \
        -DKORVEX_BUILD_GUI=OFF > /dev/null
fi
cmake --build "$build" -j2 --target korvex-unzip korvex-make-package > /dev/null
unzip_tool=$(realpath "$build/tools/unzip/korvex-unzip")
make_package=$(realpath "$build/tools/make_package/korvex-make-package")

work=$(mktemp -d /tmp/korvex-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

echo "Generating the tree in $work ..."
python3 - "$work/tree" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(2024)
words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))
         for _ in range(3000)]
total = 0
for i in range(2000):
    folder = os.path.join(root, "Vehicles", "Make%02d" % (i % 40), "V%d.00" % (i % 3))
    os.makedirs(folder, exist_ok=True)
    size = rng.randint(2_000, 200_000)
    if i % 2:
        data = os.urandom(size)
    else:
        parts, length = [], 0
        while length < size:
            line = b" ".join(rng.choice(words) for _ in range(12)) + b"\r\n"
            parts.append(line)
            length += len(line)
        data = b"".join(parts)[:size]
    with open(os.path.join(folder, "file%04d.bin" % i), "wb") as f:
        f.write(data)
    total += size
print("%d files, %.1f MB" % (2000, total / 1e6))
PY

"$make_package" --tree "$work/tree" --code EN --info Bench --level 6 -o "$work/package.zip"
# The same zip data without the package header, for the tools that expect a plain zip file.
python3 - "$work/package.zip" "$work/bare.zip" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
length = struct.unpack_from("<I", data, 4)[0]
block = struct.unpack_from("<H", data, 4 + length)[0]
open(sys.argv[2], "wb").write(data[6 + length + block:])
PY
ls -l "$work/package.zip" "$work/bare.zip" | awk '{print $5, $9}'

out="$work/out"
hyperfine --warmup 1 --runs 5 --export-json "$work/times.json" \
    --prepare "rm -rf '$out' && mkdir -p '$out'" \
    -n UnzipToFolder "'$unzip_tool' '$work/bare.zip' '$out'" \
    -n "UnzipToFolder (package)" "'$unzip_tool' '$work/package.zip' '$out'" \
    -n "unzip -q -o" "unzip -q -o '$work/bare.zip' -d '$out'" \
    -n "bsdtar -xf" "bsdtar -xf '$work/bare.zip' -C '$out'"

python3 - "$work/times.json" <<'PY'
import json, sys
results = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
ours = results["UnzipToFolder"]
for name, mean in results.items():
    print("%-26s %7.3f s   %.2fx the time of UnzipToFolder" % (name, mean, mean / ours))
PY

echo
echo "Peak memory (maximum resident set size):"
peak() {
    rm -rf "$out" && mkdir -p "$out"
    /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {printf "%.1f MB\n", $2 / 1024}'
}
printf '  %-22s %s\n' "UnzipToFolder" "$(peak "$unzip_tool" "$work/bare.zip" "$out")"
printf '  %-22s %s\n' "unzip -q -o" "$(peak unzip -q -o "$work/bare.zip" -d "$out")"
printf '  %-22s %s\n' "bsdtar -xf" "$(peak bsdtar -xf "$work/bare.zip" -C "$out")"
