#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz into build-fuzz (or LUMORA_FUZZ_BUILD) and runs each for SECONDS
# (default 60).
# Usage: ./fuzz.sh [-j JOBS] [SECONDS] [TARGET...]   (JOBS also from FUZZ_JOBS; targets run JOBS at a time)
# Exits non-zero when any target finds a crash, a hang, a leak or a sanitizer report; the input that caused
# it is kept in build-fuzz/findings/TARGET/. Each target's corpus grows in build-fuzz/corpus/TARGET.
set -euo pipefail
LUMORA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$LUMORA_ROOT/scripts/setup.sh"

jobs="${FUZZ_JOBS:-1}"
seconds=60
targets=()
while [ $# -gt 0 ]; do
    case "$1" in
    -j) jobs="$2"; shift 2 ;;
    -j*) jobs="${1#-j}"; shift ;;
    [0-9]*) seconds="$1"; shift ;;
    *) targets+=("fuzz_$1"); shift ;;
    esac
done
# Every tests/fuzz/fuzz_*.cpp is a target.
if [ ${#targets[@]} -eq 0 ]; then
    for source in "$LUMORA_ROOT"/tests/fuzz/fuzz_*.cpp; do
        targets+=("$(basename "$source" .cpp)")
    done
fi

lumora_install_missing
lumora_install_packages "${LUMORA_FUZZ_PACKAGES[@]}"

# LUMORA_FUZZ_BUILD names another folder configured with -DLUMORA_FUZZ=ON, such as test.sh's build-asan
# (CI), whose library objects the targets then share.
build="${LUMORA_FUZZ_BUILD:-$LUMORA_ROOT/build-fuzz}"
if [ ! -f "$build/CMakeCache.txt" ]; then
    CXX=clang++ cmake -S "$LUMORA_ROOT" -B "$build" -G Ninja -DLUMORA_FUZZ=ON -DLUMORA_BUILD_TESTS=OFF \
        -DLUMORA_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
elif ! grep -q '^LUMORA_FUZZ:BOOL=ON$' "$build/CMakeCache.txt"; then
    echo "fuzz: $build is not configured with -DLUMORA_FUZZ=ON"
    exit 1
fi
cmake --build "$build" --parallel "$(nproc)" --target lumora_fuzz

# Longest input per target, from a line "// fuzz-max-len: N" of its source (default 1024): documents need
# room for nesting, the small parsers do not.
max_len() {
    local value
    value="$(grep -o -m 1 '^// fuzz-max-len: *[0-9]*' "$LUMORA_ROOT/tests/fuzz/$1.cpp" | grep -o '[0-9]*$' || true)"
    echo "${value:-1024}"
}

export ASAN_OPTIONS="abort_on_error=1:halt_on_error=1:detect_leaks=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}"
export QT_QPA_PLATFORM=offscreen

run_target() {
    local target="$1"
    local name="${target#fuzz_}"
    local corpus="$build/corpus/$name" findings="$build/findings/$name" log="$build/logs/$target.log"
    mkdir -p "$corpus" "$findings" "$build/logs"
    local dict=()
    if [ -f "$LUMORA_ROOT/tests/fuzz/$name.dict" ]; then
        dict=(-dict="$LUMORA_ROOT/tests/fuzz/$name.dict")
    fi
    # -timeout makes an input that runs 10 s a finding (a hang); the memory limit makes one that needs
    # 2 GB a finding too.
    local status=0
    rm -f "$build/logs/$target.failed"
    "$build/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len="$(max_len "$target")" -print_final_stats=1 -artifact_prefix="$findings/" "${dict[@]}" \
        "$corpus" "$LUMORA_ROOT/tests/fuzz/corpus/$name" >"$log" 2>&1 || status=$?
    local runs
    runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')"
    if [ "$status" -ne 0 ]; then
        echo "$target: FOUND a problem after $runs runs (exit $status); input in $findings/, log $log"
        grep -m 20 -E 'ERROR:|runtime error:|SUMMARY:|Test unit written' "$log" || true
        touch "$build/logs/$target.failed"
        return 1
    fi
    echo "$target: $runs runs in ${seconds}s, nothing found"
}

for target in "${targets[@]}"; do
    run_target "$target" &
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
        wait -n || true
    done
done
wait
failed=0
for target in "${targets[@]}"; do
    if [ -f "$build/logs/$target.failed" ] || [ ! -f "$build/logs/$target.log" ]; then
        failed=1
    fi
done
if [ "$failed" -ne 0 ]; then
    echo "fuzzing found problems"
    exit 1
fi
echo "fuzzing: ${#targets[@]} targets, nothing found"
