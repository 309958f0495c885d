#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
LUMORA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$LUMORA_ROOT/scripts/setup.sh"

# The CommonMark examples for the conformance test, as an npm package in the build folder. Optional: without
# npm or a network the test falls back to the anchors copy of the examples, or skips.
lumora_install_reference_data() {
    local prefix="$1/reference"
    local package="$prefix/node_modules/commonmark-spec"
    if [ -f "$package/spec.txt" ] && grep -q '"version": *"0.31.2"' "$package/package.json" 2>/dev/null; then
        return 0
    fi
    if ! command -v npm >/dev/null 2>&1; then
        echo "npm not found: the CommonMark test uses the anchors copy of the examples or skips"
        return 0
    fi
    timeout 300 npm install --prefix "$prefix" commonmark-spec@0.31.2 --no-audit --no-fund --loglevel=error ||
        echo "warning: could not install commonmark-spec; the CommonMark test uses the anchors copy or skips"
}

# lumora_sanitize_stage: the library's and the programs' tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan, any report stopping the test. Each test executable runs split into
# shards, nproc at a time.
# clang++ builds it: it compiles the instrumented tests in a third of the time g++ takes. The folder is
# configured for the fuzz targets too (the library carries their coverage hooks, which do nothing in a test),
# so that fuzz.sh, given LUMORA_FUZZ_BUILD=build-asan, links them against the same objects.
lumora_sanitize_stage() {
    local dir="$LUMORA_ROOT/build-asan"
    lumora_install_packages "${LUMORA_FUZZ_PACKAGES[@]}"
    # The reference examples are shared with the normal build's folder.
    lumora_install_reference_data "$LUMORA_ROOT/build" || true
    cmake -S "$LUMORA_ROOT" -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DLUMORA_SANITIZE=ON -DLUMORA_FUZZ=ON \
        -DLUMORA_BUILD_BENCH=OFF -DLUMORA_PRECOMPILED_HEADERS=ON -DLUMORA_REFERENCE_DIR="$LUMORA_ROOT/build/reference" \
        >/dev/null
    # Every test executable: the targets named lumora_…_tests or vesk_…_tests, with one word or several between.
    # They must be exactly those that tests/ defines, so that none is left out unnoticed.
    local targets defined
    targets="$(cmake --build "$dir" --target help | grep -oE '^(lumora|vesk)(_[a-z0-9]+)+_tests:' | tr -d : | sort -u)"
    defined="$(grep -rhoE --include=CMakeLists.txt '^ *lumora_test_target\([A-Za-z0-9_-]+' "$LUMORA_ROOT/tests" |
        sed 's/.*(//' | sort -u)"
    if [ "$targets" != "$defined" ]; then
        echo "sanitize: test executables of tests/ that the pattern misses:" \
            "$(comm -13 <(echo "$targets") <(echo "$defined") | paste -sd ' ')"
        echo "sanitize: targets taken for test executables that tests/ does not define:" \
            "$(comm -23 <(echo "$targets") <(echo "$defined") | paste -sd ' ')"
        return 1
    fi
    # The viewer and the editor programs too, which their smoke tests start under xvfb (they skip where that
    # is missing).
    # shellcheck disable=SC2086
    cmake --build "$dir" --parallel "$(nproc)" --target $targets vesk veskedit
    export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:${ASAN_OPTIONS:-}"
    export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}"
    export LSAN_OPTIONS="suppressions=$LUMORA_ROOT/tests/lsan.supp:print_suppressions=0:${LSAN_OPTIONS:-}"
    export QT_QPA_PLATFORM=offscreen
    local shards
    shards="$(nproc)"
    local logs="$dir/sanitize-logs"
    rm -rf "$logs"
    mkdir -p "$logs"
    local target shard
    for target in $targets; do
        for ((shard = 0; shard < shards; shard++)); do
            (
                cd "$dir/tests"
                GTEST_TOTAL_SHARDS="$shards" GTEST_SHARD_INDEX="$shard" \
                    "./$target" --gtest_brief=1 >"$logs/$target.$shard.log" 2>&1 ||
                    touch "$logs/$target.$shard.failed"
            ) &
            while [ "$(jobs -rp | wc -l)" -ge "$shards" ]; do
                wait -n || true
            done
        done
    done
    wait
    local passed=0 failed=0 log
    for log in "$logs"/*.log; do
        passed=$((passed + $(grep -o '\[  PASSED  \] [0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)))
        failed=$((failed + $(grep -o '\[  FAILED  \] [0-9]* test' "$log" | grep -o '[0-9]*' | head -n 1 || echo 0)))
        if [ -f "${log%.log}.failed" ]; then
            echo "==== ${log##*/}"
            tail -n 60 "$log"
            if ! grep -q '\[  FAILED  \] [0-9]* test' "$log"; then
                failed=$((failed + 1)) # stopped by a sanitizer report
            fi
        fi
    done
    echo "sanitize: $passed passed, $failed failed"
    [ "$failed" -eq 0 ] && ! ls "$logs"/*.failed >/dev/null 2>&1
}

lumora_install_missing
if [ "${1:-}" = "--sanitize" ]; then
    lumora_sanitize_stage
    exit
fi
lumora_install_reference_data "$LUMORA_ROOT/build" || true
# CI sets LUMORA_WERROR=ON so that a new warning fails the run.
lumora_build "$LUMORA_ROOT/build" -DLUMORA_WERROR="${LUMORA_WERROR:-OFF}"
cd "$LUMORA_ROOT/build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
