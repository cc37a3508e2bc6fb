#!/usr/bin/env bash
# Runs every fuzz target (or the ones named) for a given time under ASan+UBSan, merges the
# inputs that reach new code into the kept corpora (fuzz/corpus/<target>/, minimised by
# libFuzzer's merge), uses fuzz/<target>.dict where there is one, keeps crashing inputs in
# fuzz/findings/<target>/, and prints a table of executions, coverage and findings per target.
#
#   fuzz/campaign.sh [-j PARALLEL] SECONDS [TARGET...]
#
# Example: fuzz/campaign.sh -j 2 1800     (every target for 30 minutes, two at a time)
set -euo pipefail
cd "$(dirname "$0")/.."

parallel=1
if [ "${1:-}" = "-j" ]; then
    parallel=$2
    shift 2
fi
seconds=${1:?usage: fuzz/campaign.sh [-j PARALLEL] SECONDS [TARGET...]}
shift
build=build/fuzz

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEX_BUILD_FUZZ=ON \
    -DKORVEX_BUILD_TESTS=OFF -DKORVEX_BUILD_GUI=OFF -DKORVEX_BUILD_BENCH=OFF \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang > /dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    mapfile -t targets < <(sed -n '/^set(KORVEX_FUZZ_TARGETS/,/)/p' fuzz/CMakeLists.txt |
        grep -o '[a-z_]*_fuzz')
fi
cmake --build "$build" -j2 --target "${targets[@]}" > /dev/null

logs=$(mktemp -d /tmp/korvex-fuzz-campaign-XXXXXX)
trap 'rm -rf "$logs"' EXIT

# Fuzzes one target into a scratch corpus, then merges what is new into the kept one.
run_target() {
    local target=$1 seconds=$2 build=$3 logs=$4
    local kept=fuzz/corpus/$target scratch=$logs/$target.corpus findings=fuzz/findings/$target
    local dict=()
    if [ -f "fuzz/$target.dict" ]; then
        dict=(-dict="fuzz/$target.dict")
    fi
    mkdir -p "$kept" "$scratch" "$findings"
    "$build/fuzz/$target" "$scratch" "$kept" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$findings/" "${dict[@]}" -close_fd_mask=3 \
        > "$logs/$target.log" 2>&1 || true
    # Keeps a minimal set: the smallest inputs that together reach every code edge the kept
    # corpus and this run's finds reach (hit counts left out, which keeps the corpus small).
    # Hand-written seeds (named, not a hash) always stay.
    local minimal=$logs/$target.minimal
    mkdir -p "$minimal"
    if "$build/fuzz/$target" -merge=1 -use_counters=0 "$minimal" "$kept" "$scratch" \
        > "$logs/$target.merge.log" 2>&1; then
        find "$kept" -type f -regextype egrep -regex '.*/[0-9a-f]{40}' -delete
        local seeds
        seeds=$(find "$kept" -type f -exec sha1sum {} + | cut -c1-40)
        for input in "$minimal"/*; do
            grep -qx "$(basename "$input")" <<< "$seeds" || cp "$input" "$kept"/
        done
    fi
    rmdir "$findings" 2> /dev/null || true
}
export -f run_target
printf '%s\n' "${targets[@]}" |
    xargs -P "$parallel" -I{} bash -c 'run_target "$@"' _ {} "$seconds" "$build" "$logs"

printf '| target | seconds | executions | coverage (edges) | features | corpus files | findings |\n'
printf '|---|---|---|---|---|---|---|\n'
for target in "${targets[@]}"; do
    log=$logs/$target.log
    executions=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 |
        grep -o '[0-9]*$' || echo ?)
    last=$(grep -E '^#[0-9]+' "$log" | tail -1)
    coverage=$(grep -o 'cov: [0-9]*' <<< "$last" | grep -o '[0-9]*' || echo ?)
    features=$(grep -o 'ft: [0-9]*' <<< "$last" | grep -o '[0-9]*' || echo ?)
    files=$(find "fuzz/corpus/$target" -type f | wc -l)
    found=0
    if [ -d "fuzz/findings/$target" ]; then
        found=$(find "fuzz/findings/$target" -type f | wc -l)
    fi
    printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$target" "$seconds" "$executions" \
        "$coverage" "$features" "$files" "$found"
done
